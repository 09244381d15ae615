#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/host/gtk/gtk_internal.h"

// Every umask() the code under test makes lands here: the mask is process-wide, and
// changing it even briefly changes the mode of files other threads create meanwhile.
static std::atomic<int> g_umask_calls{0};
extern "C" mode_t umask(mode_t mask) {
  ++g_umask_calls;
  static auto real = reinterpret_cast<mode_t (*)(mode_t)>(dlsym(RTLD_NEXT, "umask"));
  return real(mask);
}

namespace lumo::gtkhost {
namespace {

TEST(AutomationSocket, IsOwnerOnlyAndConnectableWithoutTouchingTheUmask) {
  char dir_template[] = "/tmp/lumo-automation-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string path = std::string(dir_template) + "/socket";
  umask(022);  // the usual mask, which alone would leave the socket 0755
  g_umask_calls = 0;

  auto socket = listen_owner_only(path);
  ASSERT_TRUE(socket.ok()) << socket.error();
  EXPECT_EQ(g_umask_calls.load(), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  close(client);
  g_object_unref(*socket);

  // A path that cannot be bound is an error, not a crash or a half-made socket.
  auto missing = listen_owner_only(std::string(dir_template) + "/no/such/folder/socket");
  EXPECT_FALSE(missing.ok());
  unlink(path.c_str());
  rmdir(dir_template);
}

}  // namespace
}  // namespace lumo::gtkhost
