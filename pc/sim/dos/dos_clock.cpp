// DOS's clock: the date as days since 1980 over the BIOS tick count and its midnight
// rollover, set from the host's local time at power-on (INT 21h 2Ah, 2Ch).
#include <algorithm>
#include <ctime>
#include <optional>

#include "pc/sim/dos/dos_kernel.h"

namespace sim {

namespace {

struct CivilDate {
    int year;
    unsigned month, day;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t days_from_civil(CivilDate date) {
    const int y = date.year - (date.month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned mp = date.month > 2 ? date.month - 3 : date.month + 9;
    const unsigned doy = (153 * mp + 2) / 5 + date.day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return int64_t(era) * 146097 + doe - 719468;
}

CivilDate civil_from_days(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return CivilDate{int(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

constexpr int64_t CLOCK_EPOCH = days_from_civil(CivilDate{CLOCK_FIRST_YEAR, 1, 1});

// Days since 1980-01-01, or nothing for a date DOS's clock cannot hold.
std::optional<int64_t> clock_days(CivilDate date) {
    if (date.year < CLOCK_FIRST_YEAR || date.year > CLOCK_LAST_YEAR || date.month < 1 || date.month > 12 ||
        date.day < 1)
        return std::nullopt;
    const int64_t days = days_from_civil(date) - CLOCK_EPOCH;
    const CivilDate back = civil_from_days(days + CLOCK_EPOCH);
    if (back.month != date.month || back.day != date.day) return std::nullopt;
    return days;
}

}  // namespace

// The host's local time, once: the date into DOS's clock, the time of day into the BIOS
// tick count, rounded up so that the time read back is not a second early.
void Dos::Impl::start_clock() {
    const time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    days_since_1980 =
        clock_days(CivilDate{local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)}).value_or(0);
    const uint64_t seconds =
        std::min<uint64_t>(uint64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec, SECONDS_PER_DAY - 1);
    const uint64_t ticks = (seconds * CLOCK_PIT_HZ + CLOCK_TICK_PIT_CLOCKS - 1) / CLOCK_TICK_PIT_CLOCKS;
    store32(BDA_ADDR(timer_ticks), uint32_t(ticks));
}

// The clock driver's read: the BIOS sets the rollover flag when its count passes midnight,
// and DOS, seeing it, clears it and moves the date on by a day.
void Dos::Impl::read_clock() {
    if (load8(BDA_ADDR(timer_rollover)) == 0) return;
    store8(BDA_ADDR(timer_rollover), 0);
    ++days_since_1980;
}

void Dos::Impl::get_date(pc::Regs& r) {
    read_clock();
    const CivilDate d = civil_from_days(days_since_1980 + CLOCK_EPOCH);
    r.cx = uint16_t(d.year);
    r.dx = pc::Regs::pair(uint8_t(d.month), uint8_t(d.day));
    r.ax = pc::Regs::pair(r.ah(), uint8_t((days_since_1980 + CLOCK_EPOCH_WEEKDAY) % 7));
    succeed(r);
}

void Dos::Impl::get_time(pc::Regs& r) {
    read_clock();
    const uint64_t ticks = load32(BDA_ADDR(timer_ticks)) % BIOS_TICKS_PER_DAY;
    const uint64_t hundredths = ticks * CLOCK_TICK_PIT_CLOCKS * 100 / CLOCK_PIT_HZ;
    r.cx = pc::Regs::pair(uint8_t(hundredths / 360'000), uint8_t(hundredths / 6'000 % 60));
    r.dx = pc::Regs::pair(uint8_t(hundredths / 100 % 60), uint8_t(hundredths % 100));
    succeed(r);
}

bool Dos::set_date(uint16_t year, uint8_t month, uint8_t day) {
    const std::optional<int64_t> days = clock_days(CivilDate{year, month, day});
    if (!days) return false;
    impl_->days_since_1980 = *days;
    return true;
}

}  // namespace sim
