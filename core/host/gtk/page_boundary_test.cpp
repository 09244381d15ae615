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

// Object addresses are saved as downloads only when one of our documents made them.
TEST(PageBoundary, OnlyOurOwnObjectAddressesAreDownloads) {
  EXPECT_TRUE(is_app_object_address("blob:lumo://app/6f1c2a9e-0d1b-4c8e-9a7b-2f3e4d5c6b7a"));
  EXPECT_FALSE(is_app_object_address("blob:https://example.com/6f1c2a9e"));
  EXPECT_FALSE(is_app_object_address("blob:lumo://app.example.com/x"));
  EXPECT_FALSE(is_app_object_address("lumo://app/index.html"));
  EXPECT_FALSE(is_app_object_address("blob:"));
}

}  // namespace
}  // namespace lumo::gtkhost
