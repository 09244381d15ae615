/*
 * Binds the companion query functions to named command rows. The two list commands check their
 * dates and filter before the store is read, so a refused argument costs no load. Each call takes
 * its own snapshot and keeps nothing afterwards; a paged list continues only through the cursor
 * text that the caller sends back.
 */
#include "core/companion_query/commands.h"

#include "core/companion_query/companion_query.h"

namespace lumo::companion_query {

std::vector<CommandRow> commands(std::shared_ptr<companionship::Store> store, Clock& clock) {
  using enum ArgType;
  constexpr auto bg = RunMode::Background;
  // Each body captures its own copy of this pointer. Moving `store` straight into the first row
  // would leave nothing for the later ones.
  std::shared_ptr<companionship::Store> s = std::move(store);
  Clock* c = &clock;

  std::vector<CommandRow> rows;
  rows.push_back({"companion_overview", {}, bg, [s, c](const Json&) -> Result<Json> {
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return overview(*archive, c->now_ms());
  }});

  rows.push_back({"companion_days",
                  {{"activityId", String, true}, {"fromDate", String, true}, {"toDate", String, true}, {"cursor", String, true}},
                  bg, [s](const Json& args) -> Result<Json> {
    auto filter = read_filter(args);
    if (!filter) return std::move(filter).take_error();
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    // The cursor goes in as raw text because it can be judged only against the revision of the
    // snapshot just read.
    return days(*archive, *filter, string_arg(args, "cursor"));
  }});

  rows.push_back({"companion_sessions",
                  {{"day", String}, {"activityId", String, true}, {"fromDate", String, true}, {"toDate", String, true},
                   {"cursor", String, true}},
                  bg, [s](const Json& args) -> Result<Json> {
    auto day = parse_date(string_arg(args, "day").value_or(""));
    // Tested before the filter, so a bad day is the error reported when both are wrong.
    if (!day) return Err{std::string(kDateFormatText)};
    auto filter = read_filter(args);
    if (!filter) return std::move(filter).take_error();
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return sessions(*archive, *day, *filter, string_arg(args, "cursor"));
  }});

  rows.push_back({"companion_detail", {{"sessionId", String}}, bg, [s](const Json& args) -> Result<Json> {
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return detail(*archive, string_arg(args, "sessionId").value_or(""));
  }});
  return rows;
}

}  // namespace lumo::companion_query
