/*
 * Holds the fixed table of commands with their argument declarations and run modes, and the
 * functions that search it and check a call against a row. A caller gets a row from find_command
 * and passes it to decode_args, which walks the row's specs and either builds a new object or
 * stops at the first bad argument. Rows view constexpr arrays and literals with static storage, so
 * the pointers and spans handed out stay valid while the program runs.
 */
#include "core/app/command_table.h"

#include <array>
#include <cstdint>

namespace lumo {
namespace {

using enum ArgType;
// These name the values of ArgSpec's third field, `optional`, which is why required is false and
// optional is true.
constexpr bool req = false;
constexpr bool opt = true;

constexpr ArgSpec kNone[] = {{"", Bool, opt}};  // placeholder; sliced to zero length
// With zero length, the loop in decode_args does not run and the result is an empty object; the
// placeholder element is not read.
constexpr std::span<const ArgSpec> none{kNone, 0};

constexpr ArgSpec kSyncTray[] = {{"alwaysOnTop", Bool, req}, {"clickThrough", Bool, req}, {"autostart", Bool, req}};
constexpr ArgSpec kEnabled[] = {{"enabled", Bool, req}};
constexpr ArgSpec kHeight[] = {{"height", Number, req}};
constexpr ArgSpec kPath[] = {{"path", String, req}};
constexpr ArgSpec kStart[] = {{"activityId", String, req}, {"targetSeconds", Integer, req}};
constexpr ArgSpec kSessionId[] = {{"sessionId", String, req}};
constexpr ArgSpec kFinalize[] = {{"sessionId", String, req}, {"reason", String, req}};
constexpr ArgSpec kDays[] = {{"activityId", String, opt}, {"fromDate", String, opt}, {"toDate", String, opt}, {"cursor", String, opt}};
constexpr ArgSpec kSessions[] = {{"day", String, req}, {"activityId", String, opt}, {"fromDate", String, opt},
                                 {"toDate", String, opt}, {"cursor", String, opt}};
constexpr ArgSpec kHistory[] = {{"request", Object, req}};
constexpr ArgSpec kEntries[] = {{"cursor", String, opt}, {"limit", Integer, opt}};
constexpr ArgSpec kExport[] = {{"ui", Object, req}};
constexpr ArgSpec kPreview[] = {{"content", String, req}};
constexpr ArgSpec kImport[] = {{"content", String, req}, {"expectedDigest", String, req},
                               {"expectedRevision", Integer, req}, {"currentUi", Object, req}};
constexpr ArgSpec kAck[] = {{"id", String, req}};

using enum RunMode;
// The size is part of the type, so a new row means raising 37 as well. One row too many does not
// compile, but a number set too high compiles and leaves rows with empty names at the end.
const std::array<CommandSpec, 37> kCommands{{
    {"quit_app", none, Inline},
    {"sync_tray", kSyncTray, Inline},
    {"set_main_always_on_top", kEnabled, Inline},
    {"set_main_click_through", kEnabled, Inline},
    {"set_autostart", kEnabled, Inline},
    {"get_autostart", none, Inline},
    {"open_settings", none, Blocking},
    {"search_startup_settings", none, Blocking},
    {"prepare_search_window", kHeight, Inline},
    {"prepare_settings_window", none, Inline},
    {"show_prepared_window", none, Inline},
    {"resize_search", kHeight, Inline},
    {"close_command", none, Inline},
    {"accessory_editing_enabled", none, Inline},
    // These two wait on a worker of their own (the index scan, the icon service), so
    // they wait on blocking workers and never hold up the pool the ledger runs on.
    {"index_apps", none, Blocking},
    {"app_icon", kPath, Blocking},
    {"launch_app", kPath, Background},
    {"companion_restore", none, Background},
    {"companion_start", kStart, Background},
    {"companion_pause", kSessionId, Background},
    {"companion_resume", kSessionId, Background},
    {"companion_checkpoint", kSessionId, Background},
    {"companion_finalize", kFinalize, Background},
    {"companion_overview", none, Background},
    {"companion_days", kDays, Background},
    {"companion_sessions", kSessions, Background},
    {"companion_detail", kSessionId, Background},
    {"affinity_overview", none, Background},
    {"affinity_history", kHistory, Background},
    {"affinity_entries", kEntries, Background},
    {"affinity_settlement", kSessionId, Background},
    {"affinity_page_data", none, Background},
    {"backup_export", kExport, Background},
    {"backup_preview", kPreview, Background},
    {"backup_import", kImport, Background},
    {"backup_pending", none, Background},
    {"backup_ack", kAck, Background},
}};

const char* type_name(ArgType t) {
  switch (t) {
    case Bool: return "a boolean";
    case String: return "a string";
    case Number: return "a number";
    case Integer: return "an unsigned integer";
    case Object: return "an object";
  }
  return "?";
}

// Json built in C++ from a signed int, such as Json(1500), is stored as signed, so Integer accepts
// that form too when it is not negative. The text 1500.0 parses as a float: refused as Integer,
// accepted as Number.
bool has_type(const Json& v, ArgType t) {
  switch (t) {
    case Bool: return v.is_boolean();
    case String: return v.is_string();
    case Number: return v.is_number();
    // The reader stores non-negative whole numbers as unsigned; anything else
    // (negative, fractional, beyond 2^64-1 which parses as a float) is refused.
    case Integer: return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
    case Object: return v.is_object();
  }
  return false;
}

}  // namespace

std::span<const CommandSpec> all_commands() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

Result<Json> decode_args(const CommandSpec& spec, const Json& args) {
  const std::string cmd(spec.name);
  if (!args.is_null() && !args.is_object())
    return Err{"invalid args for command `" + cmd + "`: the arguments must be an object"};
  Json out = Json::object();
  for (const auto& a : spec.args) {
    const std::string key(a.key);
    const Json* v = nullptr;
    // Null arguments leave v null for each key and so act like an empty object. That suits
    // companion_days, whose keys are all optional, while companion_start fails on its first key,
    // activityId.
    if (args.is_object()) {
      auto it = args.find(key);
      if (it != args.end()) v = &*it;
    }
    // An explicit null counts as absent. The key is still written to the result, because indexing
    // a const Json with a key it lacks is undefined, and bodies index declared keys directly.
    if (!v || v->is_null()) {
      if (!a.optional) return Err{"invalid args `" + key + "` for command `" + cmd + "`: missing required key " + key};
      out[key] = nullptr;
      continue;
    }
    // For companion_start with targetSeconds given as the string "1500", the message ends:
    // expected an unsigned integer, found "1500". The quotes come from dump and show that a string
    // was sent.
    if (!has_type(*v, a.type))
      return Err{"invalid args `" + key + "` for command `" + cmd + "`: expected " + type_name(a.type) +
                 ", found " + v->dump()};
    out[key] = *v;
  }
  return out;
}

}  // namespace lumo
