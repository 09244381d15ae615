#include "core/app_index/desktop_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_front(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_back(std::string_view s) {
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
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

// A single value; most have no escape at all and are copied as they stand.
std::string unescape_string(std::string_view v) {
  if (v.find('\\') == std::string_view::npos) return std::string(v);
  return std::move(unescape(v, false)[0]);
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

// One pass over the text without copying: every line is looked at only as far as its
// first character unless that can start a key listed in DesktopEntry or a group
// header. The values kept are views into `text`, resolved once at the end, so a key
// given twice costs nothing more and the last one still wins.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text, const std::vector<std::string>& locales) {
  bool in_group = false, seen_group = false;
  // An empty value and a missing key read the same, save for the localised Name.
  std::string_view plain_name, localised_name, type, icon, try_exec, only_show_in, not_show_in;
  // Rank of the best localised Name so far, as an index into `locales` (lower is better).
  size_t name_rank = locales.size();
  bool no_display = false, hidden = false;

  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    if (!nl) nl = end;
    const char* b = p;
    p = nl + 1;
    while (b < nl && is_blank(*b)) ++b;
    if (b == nl) continue;
    switch (*b) {
      case '[': case 'N': case 'T': case 'I': case 'H': case 'O': break;
      default: continue;  // a comment, or a key nobody reads
    }
    std::string_view line = trim_back(std::string_view(b, size_t(nl - b)));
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
    std::string_view key = trim_back(line.substr(0, eq));
    std::string_view value = trim_front(line.substr(eq + 1));

    if (key.starts_with("Name")) {
      // "Name", "Name[]" (no locale: the plain name) or "Name[locale]".
      std::string_view locale;
      if (key.size() > 4) {
        if (key[4] != '[' || key.back() != ']') continue;
        locale = key.substr(5, key.size() - 6);
      }
      if (locale.empty()) {
        plain_name = value;
      } else {
        size_t rank = size_t(std::find(locales.begin(), locales.end(), locale) - locales.begin());
        if (rank < name_rank) {
          name_rank = rank;
          localised_name = value;
        }
      }
    } else if (key == "Type") type = value;
    else if (key == "Icon") icon = value;
    else if (key == "TryExec") try_exec = value;
    else if (key == "NoDisplay") no_display = truthy(value);
    else if (key == "Hidden") hidden = truthy(value);
    else if (key == "OnlyShowIn") only_show_in = value;
    else if (key == "NotShowIn") not_show_in = value;
  }
  if (!seen_group) return std::nullopt;
  DesktopEntry e;
  e.name = unescape_string(name_rank < locales.size() ? localised_name : plain_name);
  e.type = unescape_string(type);
  e.icon = unescape_string(icon);
  e.try_exec = unescape_string(try_exec);
  e.no_display = no_display;
  e.hidden = hidden;
  if (!only_show_in.empty()) e.only_show_in = unescape(only_show_in, true);
  if (!not_show_in.empty()) e.not_show_in = unescape(not_show_in, true);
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
