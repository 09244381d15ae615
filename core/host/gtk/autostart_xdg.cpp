// Start at login through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<application id>.desktop, starting this program by its
// absolute path. Enabled = the file exists, does not say Hidden=true, and the program it
// starts is still there; an entry left behind by a moved or removed program reads as off,
// so the next toggle writes it again for the program that runs now.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/host/gtk/gtk_internal.h"
#include "core/platform/folders.h"

namespace lumo::gtkhost {
namespace {

// Exec= quoting: the argument in double quotes with ", `, $ and \ escaped, and every
// backslash then doubled for the key file's own string escaping.
std::string exec_quote(const std::string& path) {
  std::string q = "\"";
  for (char c : path) {
    if (c == '\\') {
      q += "\\\\\\\\";  // \\ once quoted, doubled by the key file's escaping
    } else {
      if (c == '"' || c == '`' || c == '$') q += "\\\\";
      q += c;
    }
  }
  return q + "\"";
}

// Undoes exec_quote on an Exec= value: the key file's escapes first, then the first
// argument, quoted or not. Returns the program the entry starts.
std::string exec_program(const std::string& value) {
  std::string v;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char c = value[++i];
      v += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      v += value[i];
    }
  }
  std::string program;
  if (!v.empty() && v[0] == '"') {
    for (size_t i = 1; i < v.size() && v[i] != '"'; ++i) program += v[i] == '\\' && i + 1 < v.size() ? v[++i] : v[i];
  } else {
    program = v.substr(0, v.find(' '));
  }
  return program;
}

class XdgAutostart : public AutostartService {
 public:
  explicit XdgAutostart(std::string app_id) : app_id_(std::move(app_id)) {}

  Result<bool> is_enabled() override {
    auto file = path();
    if (!file) return Err{file.error()};
    std::ifstream in(*file);
    if (!in) {
      if (errno == ENOENT || access(file->c_str(), F_OK) != 0) return false;
      return Err{"cannot read " + *file + ": " + std::strerror(errno)};
    }
    std::string line;
    while (std::getline(in, line)) {
      if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
      if (line.rfind("Exec=", 0) == 0) {
        auto program = exec_program(line.substr(5));
        if (!program.empty() && program[0] == '/' && access(program.c_str(), X_OK) != 0) return false;
      }
    }
    return true;
  }

  Status enable() override {
    auto file = path();
    if (!file) return Err{file.error()};
    auto dir = file->substr(0, file->rfind('/'));
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return Err{"cannot create " + dir + ": " + std::strerror(errno)};
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return Err{std::string("cannot find the program: ") + std::strerror(errno)};
    exe[n] = 0;
    std::ostringstream body;
    body << "[Desktop Entry]\nType=Application\nName=Lumo\nComment=Desktop companion\nExec=" << exec_quote(exe)
         << "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    std::string tmp = *file + ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      out << body.str();
      if (!out.flush()) return Err{"cannot write " + tmp};
    }
    if (std::rename(tmp.c_str(), file->c_str()) != 0) return Err{"cannot write " + *file + ": " + std::strerror(errno)};
    return Ok();
  }

  Status disable() override {
    auto file = path();
    if (!file) return Err{file.error()};
    if (unlink(file->c_str()) != 0 && errno != ENOENT) return Err{"cannot remove " + *file + ": " + std::strerror(errno)};
    return Ok();
  }

 private:
  Result<std::string> path() {
    auto home = config_home();
    if (!home) return home;
    return *home + "/autostart/" + app_id_ + ".desktop";
  }
  std::string app_id_;
};

}  // namespace

std::unique_ptr<AutostartService> make_xdg_autostart(const std::string& app_id) {
  return std::make_unique<XdgAutostart>(app_id);
}

}  // namespace lumo::gtkhost
