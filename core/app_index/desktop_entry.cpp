#include "core/app_index/desktop_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace lumo::app_index {
namespace {

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(sep, start);
    if (end == std::string_view::npos) end = s.size();
    if (end > start) out.emplace_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Resolves \s \n \t \r \\ as the desktop-entry format defines them; with `list`,
// also \; (a literal semicolon) and splits at unescaped ';'.
std::vector<std::string> unescape(std::string_view v, bool list) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\\' && i + 1 < v.size()) {
      char n = v[++i];
      switch (n) {
        case 's': out.back() += ' '; break;
        case 'n': out.back() += '\n'; break;
        case 't': out.back() += '\t'; break;
        case 'r': out.back() += '\r'; break;
        case '\\': out.back() += '\\'; break;
        case ';': out.back() += list ? ";" : "\\;"; break;
        default: out.back() += '\\'; out.back() += n;
      }
    } else if (list && c == ';') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  if (list) std::erase_if(out, [](const std::string& s) { return s.empty(); });
  return out;
}

bool truthy(std::string_view v) { return v == "true" || v == "1"; }

bool executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool intersects(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (const auto& x : a)
    if (std::find(b.begin(), b.end(), x) != b.end()) return true;
  return false;
}

}  // namespace

std::vector<std::string> locale_candidates(const char* language, const char* lc_all, const char* lc_messages,
                                           const char* lang) {
  const char* chosen = nullptr;
  for (const char* v : {language, lc_all, lc_messages, lang})
    if (v && *v) { chosen = v; break; }
  std::vector<std::string> out;
  if (!chosen) return out;
  auto add = [&](std::string s) {
    if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
  };
  for (const std::string& item : split(chosen, ':')) {
    if (item == "C" || item == "POSIX" || item.rfind("C.", 0) == 0) continue;
    // lang[_COUNTRY][.ENCODING][@MODIFIER]
    std::string lang_part = item, modifier;
    if (auto at = lang_part.find('@'); at != std::string::npos) {
      modifier = lang_part.substr(at);
      lang_part.resize(at);
    }
    if (auto dot = lang_part.find('.'); dot != std::string::npos) lang_part.resize(dot);
    std::string country;
    if (auto us = lang_part.find('_'); us != std::string::npos) {
      country = lang_part.substr(us);
      lang_part.resize(us);
    }
    if (!country.empty() && !modifier.empty()) add(lang_part + country + modifier);
    if (!country.empty()) add(lang_part + country);
    if (!modifier.empty()) add(lang_part + modifier);
    add(lang_part);
  }
  return out;
}

EntryEnv EntryEnv::from_environment() {
  EntryEnv env;
  env.locales = locale_candidates(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                  std::getenv("LANG"));
  if (const char* d = std::getenv("XDG_CURRENT_DESKTOP")) env.desktops = split(d, ':');
  if (const char* p = std::getenv("PATH")) env.path_dirs = split(p, ':');
  return env;
}

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text, const std::vector<std::string>& locales) {
  DesktopEntry e;
  bool in_group = false, seen_group = false;
  std::string plain_name;
  // Best localised Name so far, as an index into `locales` (lower is better).
  size_t name_rank = locales.size();
  std::string localised_name;

  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = trim_spaces(text.substr(pos, nl - pos));
    pos = nl + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Only the first group may be [Desktop Entry]; actions and other groups follow it.
      if (in_group) break;
      in_group = line == "[Desktop Entry]";
      seen_group = seen_group || in_group;
      if (!in_group) break;
      continue;
    }
    if (!in_group) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim_spaces(line.substr(0, eq));
    std::string_view value = trim_spaces(line.substr(eq + 1));

    std::string_view base = key, locale;
    if (auto lb = key.find('['); lb != std::string_view::npos && key.back() == ']') {
      base = key.substr(0, lb);
      locale = key.substr(lb + 1, key.size() - lb - 2);
    }
    if (base == "Name") {
      if (locale.empty()) {
        plain_name = unescape(value, false)[0];
      } else {
        auto it = std::find(locales.begin(), locales.end(), locale);
        size_t rank = size_t(it - locales.begin());
        if (rank < name_rank) {
          name_rank = rank;
          localised_name = unescape(value, false)[0];
        }
      }
      continue;
    }
    if (!locale.empty()) continue;
    if (key == "Type") e.type = unescape(value, false)[0];
    else if (key == "Icon") e.icon = unescape(value, false)[0];
    else if (key == "TryExec") e.try_exec = unescape(value, false)[0];
    else if (key == "NoDisplay") e.no_display = truthy(value);
    else if (key == "Hidden") e.hidden = truthy(value);
    else if (key == "OnlyShowIn") e.only_show_in = unescape(value, true);
    else if (key == "NotShowIn") e.not_show_in = unescape(value, true);
  }
  if (!seen_group) return std::nullopt;
  e.name = name_rank < locales.size() ? localised_name : plain_name;
  return e;
}

bool is_listed(const DesktopEntry& e, const EntryEnv& env) {
  if (e.type != "Application" || e.no_display || e.hidden) return false;
  if (!e.only_show_in.empty() && !intersects(env.desktops, e.only_show_in)) return false;
  if (intersects(env.desktops, e.not_show_in)) return false;
  if (!e.try_exec.empty()) {
    if (e.try_exec.find('/') != std::string::npos) return executable_file(e.try_exec);
    return std::any_of(env.path_dirs.begin(), env.path_dirs.end(),
                       [&](const std::string& d) { return executable_file(d + "/" + e.try_exec); });
  }
  return true;
}

}  // namespace lumo::app_index
