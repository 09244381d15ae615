/*
 * Checks through PageBridge::handle, with a fake host, that host operations obey the window grants
 * and that notification titles are validated. The registry stays empty because op messages do not
 * go through the dispatcher. Each test sends the same kind of message under different window
 * labels and compares the answers, and the first also looks at the state of the fake windows.
 */
#include "core/app/page_bridge.h"

#include <gtest/gtest.h>

#include "core/host/fake/fake_host.h"

namespace lumo {
namespace {

// The pet window's own operations: the launcher window is refused them with the same
// text as any operation outside the grants, and nothing reaches a window.
TEST(PageBridgeGrants, PetWindowOperationsAreTheMainWindowsAlone) {
  FakeHost host;
  for (const char* label : {"main", "search"}) {
    // Window operations find their target by the sender's label, so both labels need a real window
    // behind them.
    WindowSpec spec;
    spec.label = label;
    ASSERT_TRUE(host.create_window(spec).ok());
  }
  CommandRegistry registry;
  Dispatcher dispatcher(host, registry);
  PageBridge bridge(host, dispatcher);
  // The reply writes to a local of this helper, so the answer has to arrive before the helper
  // returns, as it does for op messages.
  auto op = [&](const std::string& window, const std::string& name, Json args) {
    std::optional<Result<Json>> out;
    bridge.handle(window, Json{{"kind", "op"}, {"op", name}, {"args", args}},
                  [&](Result<Json> r) { out.emplace(std::move(r)); });
    host.settle();
    EXPECT_TRUE(out.has_value()) << name;
    return std::move(*out);
  };

  // These rows are granted to main alone. The arguments are valid, so a refusal of the search
  // window can come only from the grant.
  const std::vector<std::pair<std::string, Json>> pet_ops = {
      {"window.outer_position", Json::object()},
      {"window.scale_factor", Json::object()},
      {"window.cursor_position", Json::object()},
      {"window.set_focus", Json::object()},
      {"window.set_always_on_top", {{"enabled", true}}},
      {"window.set_ignore_cursor_events", {{"enabled", true}}},
      {"window.set_position", {{"x", 70}, {"y", 80}}},
  };
  for (const auto& [name, args] : pet_ops) {
    auto refused = op("search", name, args);
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error(), "host operation " + name + " is not allowed");
  }
  // The refused calls asked for x 70 and for both flags on; the unchanged values show that no
  // handler ran for this window.
  EXPECT_EQ(host.fake_window("search")->outer_rect().x, 0);
  EXPECT_FALSE(host.fake_window("search")->ignores_cursor_events());
  EXPECT_FALSE(host.fake_window("search")->is_always_on_top());

  // Repeating the same list from main shows that the operations work and that the label made the
  // difference.
  for (const auto& [name, args] : pet_ops) EXPECT_TRUE(op("main", name, args).ok()) << name;
  EXPECT_EQ(host.fake_window("main")->outer_rect().x, 70);
  EXPECT_TRUE(host.fake_window("main")->ignores_cursor_events());
  EXPECT_TRUE(host.fake_window("main")->is_always_on_top());

  // What the launcher still needs stays granted to it.
  EXPECT_TRUE(op("search", "window.hide", Json::object()).ok());
  EXPECT_TRUE(op("search", "window.available_monitors", Json::object()).ok());
}

// Desktop notifications: the pet page's alone, and a title is checked before anything
// is sent to the session bus.
TEST(PageBridgeGrants, DesktopNotificationsAreThePetPagesAndNeedATitle) {
  EXPECT_TRUE(is_granted_operation("notification.send", "main"));
  EXPECT_FALSE(is_granted_operation("notification.send", "search"));
  // No window is created, since notification.send uses the sender's label only for the grant.
  FakeHost host;
  CommandRegistry registry;
  Dispatcher dispatcher(host, registry);
  PageBridge bridge(host, dispatcher);
  auto send = [&](const std::string& window, const Json& args) {
    std::optional<Result<Json>> out;
    bridge.handle(window, Json{{"kind", "op"}, {"op", "notification.send"}, {"args", args}},
                  [&](Result<Json> r) { out.emplace(std::move(r)); });
    EXPECT_TRUE(out.has_value());
    return std::move(*out);
  };
  // The title itself is acceptable, so the refusal is about the window.
  auto refused = send("search", {{"title", "⏰ 喝水"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "host operation notification.send is not allowed");
  // The missing title and the number 7 fail in decoding. The empty one and the one of 513 bytes,
  // one over the limit, fail in the handler before it sends anything.
  for (const Json& bad : {Json::object(), Json{{"title", 7}}, Json{{"title", ""}}, Json{{"title", std::string(513, 'x')}}})
    EXPECT_FALSE(send("main", bad).ok()) << bad.dump();
}

}  // namespace
}  // namespace lumo
