#pragma once
// The texts the statistics queries read from the pages: calendar dates, decimal
// numbers inside cursors, and the local day of an instant in the same form.
//
// Pure functions; any thread (local_date reads the C library's zone, see
// core/platform/local_time.h).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::companion_query {

inline constexpr std::string_view kDateFormatText = "日期格式应为 YYYY-MM-DD";

// A proleptic Gregorian calendar date. Ordered chronologically.
struct Date {
  std::int64_t year = 0;
  int month = 1;
  int day = 1;
  friend auto operator<=>(const Date&, const Date&) = default;
};

// "YYYY-MM-DD" read the way the "%Y-%m-%d" pattern reads it: a year of 1 to 9
// digits, a month and a day of 1 or 2 digits, hyphens between, nothing before or
// after, and a date that exists (no February 30, no month 13). No signs, no spaces.
std::optional<Date> parse_date(std::string_view text);

// The calendar day after `date`.
Date next_day(const Date& date);

// "YYYY-MM-DD" (the year at least four digits).
std::string format_date(const Date& date);

// The local calendar date of an instant; none when the C library cannot place it.
std::optional<Date> local_date(std::uint64_t instant_ms);

// A decimal u64: an optional leading "+", then one or more ASCII digits, nothing
// else, and a value that fits in 64 bits.
std::optional<std::uint64_t> parse_decimal(std::string_view text);

}  // namespace lumo::companion_query
