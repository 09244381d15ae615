#include "core/app/page_bridge.h"

#include <gtest/gtest.h>

#include "core/host/fake/fake_host.h"
#include "core/module/catalog.h"

namespace lumo {
namespace {

TEST(PageBridge, DesktopNotificationsAreThePetPagesOnlyAndNeedATitle) {
  EXPECT_TRUE(is_granted_operation("notification.send", "main"));
  EXPECT_FALSE(is_granted_operation("notification.send", "search"));

  FakeHost host;
  CommandRegistry commands(app_catalog());
  Dispatcher dispatcher(host, commands);
  PageBridge bridge(host, dispatcher);
  auto send = [&](const std::string& window, const Json& args) {
    std::optional<Result<Json>> out;
    bridge.handle(window, Json{{"kind", "op"}, {"op", "notification.send"}, {"args", args}},
                  [&](Result<Json> r) { out.emplace(std::move(r)); });
    EXPECT_TRUE(out.has_value());
    return std::move(*out);
  };
  auto refused = send("search", {{"title", "⏰ 喝水"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("not allowed"), std::string::npos);
  // Refused before anything is sent: no title, an empty one, a title too long.
  EXPECT_FALSE(send("main", Json::object()).ok());
  EXPECT_FALSE(send("main", {{"title", 7}}).ok());
  EXPECT_FALSE(send("main", {{"title", ""}}).ok());
  EXPECT_FALSE(send("main", {{"title", std::string(513, 'x')}}).ok());
}

}  // namespace
}  // namespace lumo
