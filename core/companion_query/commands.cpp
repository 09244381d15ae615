#include "core/companion_query/commands.h"

#include "core/companion_query/companion_query.h"

namespace lumo::companion_query {

void add_commands(CommandRegistry& commands, std::shared_ptr<companionship::Store> store, Clock& clock) {
  std::shared_ptr<companionship::Store> s = std::move(store);
  Clock* c = &clock;

  commands.add("companion_overview", [s, c](const Json&) -> Result<Json> {
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return overview(*archive, c->now_ms());
  });

  commands.add("companion_days", [s](const Json& args) -> Result<Json> {
    auto filter = read_filter(args);
    if (!filter) return std::move(filter).take_error();
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return days(*archive, *filter, string_arg(args, "cursor"));
  });

  commands.add("companion_sessions", [s](const Json& args) -> Result<Json> {
    auto day = parse_date(string_arg(args, "day").value_or(""));
    if (!day) return Err{std::string(kDateFormatText)};
    auto filter = read_filter(args);
    if (!filter) return std::move(filter).take_error();
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return sessions(*archive, *day, *filter, string_arg(args, "cursor"));
  });

  commands.add("companion_detail", [s](const Json& args) -> Result<Json> {
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return detail(*archive, string_arg(args, "sessionId").value_or(""));
  });
}

}  // namespace lumo::companion_query
