// Table tests: one check run over every row of a table of cases, each failure naming the
// row it came from, so a table of twenty cases reads as twenty tests when one breaks.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

namespace testing_support {

template <class T> struct is_reference_wrapper : std::false_type {};
template <class T> struct is_reference_wrapper<std::reference_wrapper<T>> : std::true_type {};

// How a failing row is named: describe(row) where the test defines one (found by argument
// lookup), else its `name` member, else the row as it streams, else only its number. A row
// held by reference (a std::reference_wrapper or a pointer into a table) is named as the
// row it refers to; a C string is its own name.
template <class Row> std::string row_description(const Row& row) {
    if constexpr (is_reference_wrapper<Row>::value) {
        return row_description(row.get());
    } else if constexpr (std::is_pointer_v<Row> && !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<Row>>, char>) {
        return row == nullptr ? std::string() : row_description(*row);
    } else if constexpr (requires { describe(row); }) {
        return describe(row);
    } else if constexpr (requires { row.name; }) {
        std::ostringstream s;
        s << row.name;
        return s.str();
    } else if constexpr (std::is_same_v<Row, bool>) {
        return row ? "true" : "false";
    } else if constexpr (std::is_integral_v<Row> && sizeof(Row) == 1) {
        return std::to_string(int(row));  // a byte is a number here, not a character
    } else if constexpr (requires(std::ostream& out) { out << row; }) {
        std::ostringstream s;
        s << row;
        return s.str();
    } else {
        return {};
    }
}

// Runs `check(row)` for every row of `table`, a failure naming its row by `name(row)`. A
// fatal assertion ends that row's check only; the other rows still run.
template <class Table, class Name, class Check> void for_each_case(const Table& table, Name name, Check check) {
    const size_t rows = size_t(std::size(table));
    size_t number = 0;
    for (const auto& row : table) {
        const std::string description = name(row);
        SCOPED_TRACE(testing::Message() << "case " << number + 1 << " of " << rows
                                        << (description.empty() ? "" : ": ") << description);
        check(row);
        ++number;
    }
}

// The same, each row named as row_description names it.
template <class Table, class Check> void for_each_case(const Table& table, Check check) {
    for_each_case(table, [](const auto& row) { return row_description(row); }, check);
}

template <class Row, class Check> void for_each_case(std::initializer_list<Row> table, Check check) {
    for_each_case<std::initializer_list<Row>, Check>(table, check);
}

template <class Row, class Name, class Check>
void for_each_case(std::initializer_list<Row> table, Name name, Check check) {
    for_each_case<std::initializer_list<Row>, Name, Check>(table, name, check);
}

}  // namespace testing_support
