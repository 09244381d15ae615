#include <gtest/gtest.h>

#include "core/host/gtk/gtk_internal.h"

namespace lumo::gtkhost {
namespace {

// The one check between a document and the command channel.
TEST(PageBoundary, OnlyTheProgramsOwnDocumentsAreItsOwn) {
  const struct {
    const char* uri;
    bool own;
  } cases[] = {
      {"lumo://app/index.html", true},
      {"lumo://app/search.html?x=1#y", true},
      {"lumo://app/", true},
      {"lumo://app", false},
      {"lumo://app.example.com/index.html", false},
      {"lumo://app@example.com/index.html", false},
      {"lumo://app:80/index.html", false},
      {"lumo://other/index.html", false},
      {"http://127.0.0.1:8000/lumo://app/", false},
      {"file:///tmp/lumo://app/x.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_address(c.uri), c.own) << c.uri;
}

}  // namespace
}  // namespace lumo::gtkhost
