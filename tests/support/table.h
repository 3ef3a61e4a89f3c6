// Table tests: one check run over every row of a table of cases, each failure naming the
// row it came from, so a table of twenty cases reads as twenty tests when one breaks.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

namespace testing_support {

// How a failing row is named: describe(row) where the test defines one (found by argument
// lookup), else its `name` member, else the row as it streams, else only its number.
template <class Row> std::string row_description(const Row& row) {
    if constexpr (requires { describe(row); }) {
        return describe(row);
    } else if constexpr (requires { row.name; }) {
        std::ostringstream s;
        s << row.name;
        return s.str();
    } else if constexpr (requires(std::ostream& out) { out << row; }) {
        std::ostringstream s;
        s << row;
        return s.str();
    } else {
        return {};
    }
}

// Runs `check(row)` for every row of `table`. A fatal assertion ends that row's check only;
// the other rows still run.
template <class Table, class Check> void for_each_case(const Table& table, Check check) {
    const size_t rows = size_t(std::size(table));
    size_t number = 0;
    for (const auto& row : table) {
        const std::string description = row_description(row);
        SCOPED_TRACE(testing::Message() << "case " << number + 1 << " of " << rows
                                        << (description.empty() ? "" : ": ") << description);
        check(row);
        ++number;
    }
}

template <class Row, class Check> void for_each_case(std::initializer_list<Row> table, Check check) {
    for_each_case<std::initializer_list<Row>, Check>(table, check);
}

}  // namespace testing_support
