#include "core/affinity/register.h"

#include "core/affinity/commands.h"
#include "core/companionship/register.h"

namespace lumo {

void register_affinity(ModuleContext& ctx) {
  affinity::add_commands(ctx.commands, process_companionship_store(ctx.host), system_clock());
}

}  // namespace lumo
