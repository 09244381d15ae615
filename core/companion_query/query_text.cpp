/*
 * Turns text into dates and numbers with strict readers that give nullopt at the first mismatch.
 * parse_date() passes one view through take_digits() and take_hyphen() in turn, each removing what
 * it accepted from the front, and then requires the view to be empty. local_date() sends the
 * platform's day text through the same reader, so local days and typed dates become comparable
 * Date values.
 */
#include "core/companion_query/query_text.h"

#include <cstdio>

#include "core/platform/local_time.h"

namespace lumo::companion_query {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads min..max digits from the front of `text`.
std::optional<std::int64_t> take_digits(std::string_view& text, std::size_t min, std::size_t max) {
  std::size_t n = 0;
  // Cannot overflow with the limits used here, since parse_date() asks for at most nine digits.
  std::int64_t value = 0;
  while (n < text.size() && n < max && is_digit(text[n])) {
    value = value * 10 + (text[n] - '0');
    ++n;
  }
  // A digit beyond the maximum refuses the whole number, so with a maximum of 2 "001" fails
  // instead of being read as 00.
  if (n < min || (n < text.size() && is_digit(text[n]))) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

bool take_hyphen(std::string_view& text) {
  if (text.empty() || text.front() != '-') return false;
  text.remove_prefix(1);
  return true;
}

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<Date> parse_date(std::string_view text) {
  auto year = take_digits(text, 1, 9);
  if (!year || !take_hyphen(text)) return std::nullopt;
  auto month = take_digits(text, 1, 2);
  if (!month || !take_hyphen(text)) return std::nullopt;
  auto day = take_digits(text, 1, 2);
  if (!day || !text.empty()) return std::nullopt;
  // Must come before the day check, because days_in_month() indexes its table with month - 1.
  if (*month < 1 || *month > 12) return std::nullopt;
  Date d{*year, static_cast<int>(*month), static_cast<int>(*day)};
  if (d.day < 1 || d.day > days_in_month(d.year, d.month)) return std::nullopt;
  return d;
}

Date next_day(const Date& date) {
  if (date.day < days_in_month(date.year, date.month)) return {date.year, date.month, date.day + 1};
  if (date.month < 12) return {date.year, date.month + 1, 1};
  return {date.year + 1, 1, 1};
}

std::string format_date(const Date& date) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(date.year), date.month, date.day);
  return buf;
}

std::optional<Date> local_date(std::uint64_t instant_ms) {
  // local_day() writes an impossible date ("1900-01-00") when the C library cannot
  // convert the instant, so the strict reader doubles as the failure check.
  return parse_date(local_day(instant_ms));
}

std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value never wraps: after 1844674407370955161 a digit 5
    // still fits, while a 6 lowers the limit to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace lumo::companion_query
