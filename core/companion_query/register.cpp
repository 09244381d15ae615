#include "core/companion_query/register.h"

#include "core/companion_query/commands.h"
#include "core/companionship/register.h"

namespace lumo {

void register_companion_query(ModuleContext& ctx) {
  companion_query::add_commands(ctx.commands, process_companionship_store(ctx.host), system_clock());
}

}  // namespace lumo
