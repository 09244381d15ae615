#pragma once
// Routes a page's command call to its row: exact name lookup in the registry,
// argument decoding against the row's declaration, then the body inline on the UI
// thread or as a task on the host's pool, as the row says. Every call is answered
// exactly once.

#include <functional>
#include <string_view>

#include "core/host/host.h"
#include "core/module/command_registry.h"

namespace lumo {

using Reply = std::function<void(Result<Json>)>;

class Dispatcher {
 public:
  Dispatcher(Host& host, const CommandRegistry& registry) : host_(host), registry_(registry) {}

  // UI thread. `reply` runs exactly once: before call() returns for unknown names,
  // decoding errors and inline commands; from a pool thread for the others.
  void call(std::string_view name, const Json& args, Reply reply);

 private:
  Host& host_;
  const CommandRegistry& registry_;
};

// The host's answer for a name that is not a command.
std::string command_not_found(std::string_view name);

}  // namespace lumo
