#include "core/app/dispatcher.h"

#include <exception>

#include "core/app/command_table.h"

namespace lumo {
namespace {

// Bodies are written not to throw; this keeps a stray exception (bad_alloc, a
// library throwing) from taking the process down or leaving a call unanswered.
Result<Json> run_body(const CommandBody& body, const Json& args) {
  try {
    return body(args);
  } catch (const std::exception& e) {
    return Err{e.what()};
  } catch (...) {
    return Err{"unexpected failure"};
  }
}

}  // namespace

std::string command_not_found(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

void Dispatcher::call(std::string_view name, const Json& args, Reply reply) {
  const CommandSpec* spec = find_command(name);
  if (!spec) return reply(Err{command_not_found(name)});

  auto decoded = decode_args(*spec, args);
  if (!decoded) return reply(std::move(decoded).take_error());

  const CommandBody* body = registry_.find(name);
  if (!body) return reply(Err{"command " + std::string(name) + " is not available in this build of Lumo"});

  switch (spec->mode) {
    case RunMode::Inline:
      return reply(run_body(*body, *decoded));
    case RunMode::Background:
      host_.spawn([body, args = std::move(*decoded), reply = std::move(reply)] { reply(run_body(*body, args)); });
      return;
    case RunMode::Blocking:
      host_.spawn_blocking([body, args = std::move(*decoded), reply = std::move(reply)] { reply(run_body(*body, args)); });
      return;
  }
}

}  // namespace lumo
