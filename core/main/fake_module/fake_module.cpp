/*
 * Extends a copy of the application's catalog with one command and one event, and builds the
 * module whose handler emits that event before it answers.
 */
#include "core/main/fake_module/fake_module.h"

namespace lumo::fake {

const Catalog& catalog() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const Catalog c = [] {
    Catalog out = app_catalog();
    out.commands.push_back(kPing);
    out.events.push_back(kPinged);
    return out;
  }();
  return c;
}

Module module(Emitter emit) {
  Module m;
  m.name = "fake";
  m.commands = {
      {kPing, {{"text", ArgType::String}}, RunMode::Inline,
       [emit](const Json& a) -> Result<Json> {
         const std::string text = a["text"].get<std::string>();
         emit(kPinged, text);
         return Json("pong: " + text);
       }},
  };
  return m;
}

}  // namespace lumo::fake
