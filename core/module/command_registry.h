#pragma once
// The merged command rows of every module. add() refuses a name outside the catalog
// and a name that already has a body, so a wrong module list fails at start instead
// of answering the wrong body later.

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "core/module/catalog.h"
#include "core/module/command.h"
#include "core/module/module.h"

namespace lumo {

class CommandRegistry {
 public:
  explicit CommandRegistry(const Catalog& catalog = app_catalog()) : catalog_(&catalog) {}

  Status add(CommandRow row);
  // Every row of the module; stops at the first refused one.
  Status add_all(std::vector<CommandRow> rows);
  const CommandRow* find(std::string_view name) const;
  const Catalog& catalog() const { return *catalog_; }
  std::size_t size() const { return rows_.size(); }

 private:
  const Catalog* catalog_;
  std::map<std::string, CommandRow, std::less<>> rows_;
};

}  // namespace lumo
