/*
 * Sends events through a fake host that records them, once with the application's catalog and once
 * with a wider one.
 */
#include "core/module/emitter.h"

#include <gtest/gtest.h>

#include "core/host/fake/fake_host.h"

namespace lumo {
namespace {

TEST(Emitter, SendsTableEventsAndStopsOnAnUnknownName) {
  FakeHost host;
  Emitter emit(host);
  emit(events::kTrayAction, "autostart");
  ASSERT_EQ(host.events().size(), 1u);
  EXPECT_EQ(host.events()[0].name, "tray-action");
  EXPECT_EQ(host.events()[0].payload, "autostart");

  // A misspelt name is a programming error, not a broadcast nobody hears.
  EXPECT_DEATH(emit("tray_action", nullptr), "unknown event tray_action");
  // EXPECT_DEATH runs its statement in a child process, so the abort does not end the test and
  // this host's record keeps its single event.
  EXPECT_DEATH(emit("companionship-update", nullptr), "unknown event");
  EXPECT_EQ(host.events().size(), 1u);
}

TEST(Emitter, AWiderCatalogAcceptsItsOwnNames) {
  FakeHost host;
  Catalog wider = app_catalog();
  wider.events.push_back("extra-event");
  // The catalog is a named local because the emitter keeps only a pointer to it.
  Emitter{host, wider}("extra-event", 1);
  EXPECT_EQ(host.events().back().name, "extra-event");
  EXPECT_DEATH(Emitter{host}("extra-event", 1), "unknown event extra-event");
}

}  // namespace
}  // namespace lumo
