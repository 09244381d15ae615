/*
 * Builds the rows of the affinity queries. Each handler reads a new snapshot from the store,
 * passes on the store's error if that fails, and otherwise hands the snapshot to a function that
 * computes the answer. No result is kept between calls, so two calls may see different archives.
 */
#include "core/affinity/commands.h"

#include "core/affinity/affinity_query.h"
#include "core/affinity_history/history.h"

namespace lumo::affinity {

std::vector<CommandRow> commands(std::shared_ptr<companionship::Store> store, Clock& clock) {
  using enum ArgType;
  constexpr auto bg = RunMode::Background;
  std::shared_ptr<companionship::Store> s = std::move(store);
  // The handlers copy this pointer without owning the clock, while their copies of the shared_ptr
  // keep the store alive.
  Clock* c = &clock;

  std::vector<CommandRow> rows;
  rows.push_back({"affinity_overview", {}, bg, [s, c](const Json&) -> Result<Json> {
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return overview(*archive, c->now_ms(), false);
  }});

  rows.push_back({"affinity_page_data", {}, bg, [s, c](const Json&) -> Result<Json> {
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return page_data(*archive, c->now_ms());
  }});

  rows.push_back({"affinity_entries", {{"cursor", String, true}, {"limit", Integer, true}}, bg, [s](const Json& args) -> Result<Json> {
    std::optional<std::uint64_t> limit;
    // A limit that is absent, negative or fractional stays empty instead of failing here: 20 is
    // passed on, -1 and 2.5 are not.
    if (auto it = args.find("limit"); it != args.end() && it->is_number_unsigned()) limit = it->get<std::uint64_t>();
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return entries(*archive, limit, string_arg(args, "cursor"));
  }});

  rows.push_back({"affinity_settlement", {{"sessionId", String}}, bg, [s](const Json& args) -> Result<Json> {
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return settlement(*archive, string_arg(args, "sessionId").value_or(""));
  }});

  rows.push_back({"affinity_history", {{"request", Object}}, bg, [s](const Json& args) -> Result<Json> {
    auto it = args.find("request");
    // Decoded before the snapshot, so a badly typed request fails without reading the store. A
    // missing request becomes null, which read_query refuses as not an object.
    auto query = affinity_history::read_query(it == args.end() ? Json(nullptr) : *it);
    if (!query) return std::move(query).take_error();
    auto archive = s->read_snapshot();
    if (!archive) return std::move(archive).take_error();
    return affinity_history::history(*archive, *query);
  }});
  return rows;
}

}  // namespace lumo::affinity
