/*
 * Fixes which texts the date and number readers accept, using tables that pair each text with the
 * wanted value, or with nullopt where it must be refused. Formatting and ordering are checked
 * separately on Date values built directly, so a parsing failure cannot hide there.
 */
#include "core/companion_query/query_text.h"

#include <gtest/gtest.h>

namespace lumo::companion_query {
namespace {

TEST(QueryText, DatesAreReadAsCalendarDates) {
  struct Case {
    const char* text;
    std::optional<Date> want;
  };
  // 1900 is divisible by 100 but not by 400, so it has no February 29, while 2000 has one.
  // Refusing "1900-01-00" matters beyond typed input: local_date() relies on it to detect a failed
  // conversion.
  const Case cases[] = {
      {"2024-02-29", Date{2024, 2, 29}},
      {"2024-3-5", Date{2024, 3, 5}},  // the pattern's month and day take one or two digits
      {"2000-02-29", Date{2000, 2, 29}},
      {"2024-12-31", Date{2024, 12, 31}},
      {"2024-02-30", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"2024-04-31", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"1900-01-00", std::nullopt},
      {"2024-01-001", std::nullopt},
      {" 2024-01-01", std::nullopt},
      {"2024-01-01 ", std::nullopt},
      {"+2024-01-01", std::nullopt},
      {"2024/01/01", std::nullopt},
      {"2024-01-", std::nullopt},
      {"1234567890-01-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_date(c.text);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.text;
    // A mismatch in presence is already reported above; this guard keeps an empty optional from
    // being dereferenced.
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.text;
    }
  }
}

TEST(QueryText, DatesFormatPaddedAndOrderChronologically) {
  EXPECT_EQ(format_date({2024, 3, 5}), "2024-03-05");
  EXPECT_EQ(format_date({12024, 11, 30}), "12024-11-30");
  // Text order would put "12024" before "2024"; dates compare as dates.
  EXPECT_LT((Date{2024, 12, 31}), (Date{12024, 1, 1}));
  EXPECT_LT((Date{2024, 1, 31}), (Date{2024, 2, 1}));
}

TEST(QueryText, DecimalsTakeDigitsWithAnOptionalPlus) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> want;
  };
  // The largest accepted value is 2^64 - 1, and one more must fail instead of wrapping to 0.
  const Case cases[] = {
      {"0", 0},
      {"+12", 12},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace lumo::companion_query
