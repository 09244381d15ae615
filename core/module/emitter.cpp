/*
 * Checks the name before the host sees the event, so an unknown one is never broadcast.
 */
#include "core/module/emitter.h"

#include <cstdio>
#include <cstdlib>

namespace lumo {

void Emitter::emit(std::string_view event, const Json& payload) const {
  if (!catalog_->has_event(event)) {
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "[lumo] emitting unknown event %.*s\n", int(event.size()), event.data());
    std::abort();
  }
  host_->emit(event, payload);
}

}  // namespace lumo
