// Dates as the publishing code keeps them: days since 30 December 1899, the
// time of day as the fraction of a day (local time, no zone).
#pragma once

#include <cstdint>

namespace tavora {

struct TDateParts {
    int year = 0, month = 0, day = 0;  // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0;
    int dayOfWeek = 0;  // 0 Sunday .. 6 Saturday
};

// True when year (1..9999), month and day name a day of the calendar.
bool ValidDate(int year, int month, int day);
bool ValidTime(int hour, int minute, int second);
// The date and time as a day number; call only with valid parts.
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The parts of a day number (seconds rounded to the nearest).
TDateParts DecodeDateTime(double value);

}  // namespace tavora
