#pragma once
// Reading freedesktop desktop entries (".desktop" files): the keys of the
// [Desktop Entry] group that decide whether and under which name a program is listed.
// Pure text processing plus the executable lookup of TryExec; safe on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::app_index {

struct DesktopEntry {
  std::string type;
  std::string name;  // localised Name, escapes resolved, not trimmed; empty if absent
  std::string icon;
  std::string try_exec;
  bool no_display = false;
  bool hidden = false;
  std::vector<std::string> only_show_in;
  std::vector<std::string> not_show_in;
};

// The environment the listing depends on, read once per scan.
struct EntryEnv {
  // Locale names to try for localised keys, most preferred first ("zh_CN", "zh").
  std::vector<std::string> locales;
  // XDG_CURRENT_DESKTOP split at ':'.
  std::vector<std::string> desktops;
  // PATH split at ':'.
  std::vector<std::string> path_dirs;

  static EntryEnv from_environment();
};

// Locale candidates from the first non-empty of LANGUAGE, LC_ALL, LC_MESSAGES, LANG
// (each ':'-separated item expanded to lang_COUNTRY@mod, lang_COUNTRY, lang@mod, lang;
// "C" and "POSIX" contribute nothing).
std::vector<std::string> locale_candidates(const char* language, const char* lc_all,
                                           const char* lc_messages, const char* lang);

// Parses the [Desktop Entry] group. nullopt when the text has no such group.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text, const std::vector<std::string>& locales);

// True when the entry is a launcher to list: Type=Application, neither NoDisplay nor
// Hidden, TryExec (if any) names an executable file, and OnlyShowIn/NotShowIn allow
// the current desktop.
bool is_listed(const DesktopEntry& e, const EntryEnv& env);

}  // namespace lumo::app_index
