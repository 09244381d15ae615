#include "core/app/dispatcher.h"

#include <exception>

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
  const CommandRow* row = registry_.find(name);
  if (!row) {
    if (registry_.catalog().has_command(name))
      return reply(Err{"command " + std::string(name) + " is not available in this build of Lumo"});
    return reply(Err{command_not_found(name)});
  }

  auto decoded = decode_args(*row, args);
  if (!decoded) return reply(std::move(decoded).take_error());

  switch (row->mode) {
    case RunMode::Inline:
      return reply(run_body(row->body, *decoded));
    // A task holds its own copy of the body (and so of the state the body shares), so
    // a worker still running at exit never reaches into a registry already gone.
    case RunMode::Background:
      host_.spawn([body = row->body, args = std::move(*decoded), reply = std::move(reply)] { reply(run_body(body, args)); });
      return;
    case RunMode::Blocking:
      host_.spawn_blocking(
          [body = row->body, args = std::move(*decoded), reply = std::move(reply)] { reply(run_body(body, args)); });
      return;
  }
}

}  // namespace lumo
