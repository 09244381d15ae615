/*
 * Connects the session ledger to the page commands and to the program's exit. A command body reads
 * its arguments from the JSON, calls one Sessions method and answers with the resulting value as
 * JSON or with the error. The lambdas share one Sessions object through a pointer that also keeps
 * its store alive. Exceptions become error results at this boundary, in the commands as well as in
 * the exit step.
 */
#include "core/companionship/register.h"

#include <cstdio>
#include <exception>

#include "core/companionship/archive_json.h"
#include "core/companionship/sessions.h"

namespace lumo {
namespace {

using companionship::Sessions;

// No exception may leave a command body: answer it as an error text instead. (The
// store has already poisoned its lock if the failure happened inside a hold.)
template <class F>
Result<Json> guarded(const char* name, F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[companionship] %s failed: %s\n", name, e.what());
    return Err{std::string("[companionship] ") + name + " failed: " + e.what()};
  }
}

template <class T>
Result<Json> as_json(Result<T> r) {
  // Errors from Sessions go to the page word for word; only exceptions get the prefix added in
  // guarded().
  if (!r) return std::move(r).take_error();
  return companionship::to_json(*r);
}

}  // namespace

Module companionship_module(Emitter emit, std::shared_ptr<companionship::Store> store, Clock& clock) {
  using enum ArgType;
  constexpr auto bg = RunMode::Background;
  // The sessions point at the store; keep both alive together in the bodies.
  struct Ledger {
    // Declared before `sessions`, so it is destroyed after it: Sessions holds the store by
    // reference only.
    std::shared_ptr<companionship::Store> store;
    Sessions sessions;
  };
  auto ledger = std::make_shared<Ledger>(Ledger{store, Sessions(*store, clock, emit)});
  // Aliasing pointer: it points at the Sessions but owns the whole Ledger, so a lambda that
  // captures `s` also holds the store.
  std::shared_ptr<Sessions> s(ledger, &ledger->sessions);

  Module m;
  m.name = "companionship";
  m.commands = {
      {"companion_restore", {}, bg,
       [s](const Json&) { return guarded("companion_restore", [&] { return as_json(s->restore()); }); }},
      {"companion_start", {{"activityId", String}, {"targetSeconds", Integer}}, bg,
       [s](const Json& a) {
         return guarded("companion_start", [&] {
           return as_json(s->start(a["activityId"].get_ref<const std::string&>(), a["targetSeconds"].get<std::uint64_t>()));
         });
       }},
      {"companion_pause", {{"sessionId", String}}, bg,
       [s](const Json& a) {
         return guarded("companion_pause", [&] { return as_json(s->pause(a["sessionId"].get_ref<const std::string&>())); });
       }},
      {"companion_resume", {{"sessionId", String}}, bg,
       [s](const Json& a) {
         return guarded("companion_resume", [&] { return as_json(s->resume(a["sessionId"].get_ref<const std::string&>())); });
       }},
      {"companion_checkpoint", {{"sessionId", String}}, bg,
       [s](const Json& a) {
         // The return type is spelled out because the two returns below have different types, an
         // error and a Json.
         return guarded("companion_checkpoint", [&]() -> Result<Json> {
           if (auto st = s->checkpoint(a["sessionId"].get_ref<const std::string&>()); !st) return std::move(st).take_error();
           return Json(nullptr);
         });
       }},
      {"companion_finalize", {{"sessionId", String}, {"reason", String}}, bg,
       [s](const Json& a) {
         return guarded("companion_finalize", [&] {
           return as_json(
               s->finalize(a["sessionId"].get_ref<const std::string&>(), a["reason"].get_ref<const std::string&>()));
         });
       }},
  };
  m.before_exit = [s]() -> Status {
    // Same rule as guarded(), written out here because this step answers a Status and not a
    // Result<Json>.
    try {
      return s->exit_checkpoint();
    } catch (const std::exception& e) {
      return Err{std::string("[companionship] exit checkpoint failed: ") + e.what()};
    }
  };
  return m;
}

}  // namespace lumo
