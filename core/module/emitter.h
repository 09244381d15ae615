#pragma once
// How the core broadcasts: an Emitter sends an event of its catalog through the
// host's bus. A name outside the catalog is a programming error: the process stops
// with a diagnostic line, so a test that reaches the emit catches it.
//
// Cheap to copy; the host and the catalog must outlive every copy. Any thread.

#include <string_view>

#include "core/host/host.h"
#include "core/module/catalog.h"

namespace lumo {

class Emitter {
 public:
  explicit Emitter(Host& host, const Catalog& catalog = app_catalog()) : host_(&host), catalog_(&catalog) {}

  void emit(std::string_view event, const Json& payload) const;
  void operator()(std::string_view event, const Json& payload) const { emit(event, payload); }

 private:
  Host* host_;
  const Catalog* catalog_;
};

}  // namespace lumo
