/*
 * Converts between calendar dates and day numbers with integer arithmetic, going through a count
 * of days from 1970-01-01 that Epoch shifts to the 1899 origin. Encoding checks nothing itself, so
 * ValidDate and ValidTime have to accept the parts first.
 */
#include "publish/uNetDate.h"

#include <cmath>

namespace tavora {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is taken to begin in March, so January and February belong to the one before and a
    // leap day falls at its very end.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: 1 March gives 0, 1 January (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections keep a leap day in its own year: day 1460 gives 1459 / 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t Epoch = -25569;

}  // namespace

bool ValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool ValidTime(int hour, int minute, int second) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    // Epoch is negative, so this adds 25569: 1970-01-01 06:00 becomes 25569.25.
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - Epoch;
    return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

TDateParts DecodeDateTime(double value) {
    TDateParts p;
    // Rounding before the split lets a time just short of midnight carry into the next day instead
    // of giving second 60.
    const std::int64_t totalSeconds = std::llround(value * 86400.0);
    std::int64_t days = totalSeconds / 86400;
    std::int64_t secs = totalSeconds % 86400;
    // Division truncates toward zero, so negative values borrow a day: -0.25 becomes day -1 at
    // 18:00.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    CivilFromDays(days + Epoch, p.year, p.month, p.day);
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    // 1970-01-01 was a Thursday.
    const std::int64_t unixDays = days + Epoch;
    // The added 7 keeps the remainder positive before 1970: day -1 gives (-1 + 7 + 4) % 7 = 3,
    // Wednesday.
    p.dayOfWeek = static_cast<int>(((unixDays % 7) + 7 + 4) % 7);
    return p;
}

}  // namespace tavora
