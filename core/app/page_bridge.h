#pragma once
// Everything a page sends to the core arrives here, tagged with the sender's window
// label: command calls (to the dispatcher), event broadcasts (to the host's bus) and
// host operations. A host operation is a row {operation, arguments, windows granted,
// handler}; its arguments are decoded like a command's. An operation runs only when a
// row grants it to the sending window and no denial matches it; a denial wins over
// any grant. Every message is answered exactly once.
//
// Message forms (JSON objects):
//   {"kind":"invoke","cmd":NAME,"args":{...}}
//   {"kind":"emit","event":NAME,"payload":ANY,"target":LABEL?}
//   {"kind":"op","op":"group.operation","args":{...}}
// UI thread only.

#include "core/app/dispatcher.h"

namespace lumo {

class PageBridge {
 public:
  PageBridge(Host& host, Dispatcher& dispatcher) : host_(host), dispatcher_(dispatcher) {}

  void handle(const std::string& sender, const Json& message, Reply reply);

 private:
  Result<Json> host_operation(const std::string& sender, const std::string& op, const Json& args);

  Host& host_;
  Dispatcher& dispatcher_;
};

// True when `op` ("window.set_position", "autostart.enable", ...) is granted to the
// window labelled `window`.
bool is_granted_operation(std::string_view op, std::string_view window);

// Addresses the link opener may hand to the system: http, https, mailto and tel only.
bool is_openable_address(std::string_view url);

}  // namespace lumo
