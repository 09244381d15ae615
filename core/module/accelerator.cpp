/*
 * Reduces a shortcut's spelling to a string that can be compared with ==. The text is first
 * lowered and stripped of whitespace, then its modifiers are peeled off the front, mapped through
 * an alias table and written back in one fixed order before the key. Text that cannot be read this
 * way is returned in its lowered form, so it equals only the same text.
 */
#include "core/module/accelerator.h"

#include <array>
#include <cctype>
#include <vector>

namespace lumo {
namespace {

// Drops inner whitespace as well as outer. The casts are needed because the character functions
// are undefined for negative char values.
std::string lower(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The canonical modifier for a spelling, "" for one that makes no difference, or
// nothing for a word that is not a modifier.
const char* modifier(const std::string& m) {
  static const std::array<std::pair<const char*, const char*>, 22> kAliases{{
      {"ctrl", "ctrl"}, {"ctl", "ctrl"}, {"control", "ctrl"}, {"primary", "ctrl"}, {"commandorcontrol", "ctrl"},
      {"cmdorctrl", "ctrl"}, {"cmdorcontrol", "ctrl"}, {"commandorctrl", "ctrl"},
      {"shift", "shift"}, {"shft", "shift"},
      {"alt", "alt"}, {"mod1", "alt"}, {"option", "alt"},
      {"super", "super"}, {"mod4", "super"}, {"meta", "meta"}, {"hyper", "hyper"},
      {"release", ""}, {"lock", ""}, {"capslock", ""}, {"mod2", ""}, {"numlock", ""},
  }};
  for (const auto& [from, to] : kAliases)
    if (m == from) return to;
  return nullptr;
}

}  // namespace

std::string normalize_accelerator(std::string_view accelerator) {
  const std::string text = lower(accelerator);
  std::vector<std::string> mods;
  std::string key;
  size_t i = 0;
  // "<Mod><Mod>key" form.
  while (i < text.size() && text[i] == '<') {
    size_t end = text.find('>', i);
    // An unclosed "<" gives up on the whole text, not just on this modifier.
    if (end == std::string::npos) return text;
    mods.push_back(text.substr(i + 1, end - i - 1));
    i = end + 1;
  }
  std::string rest = text.substr(i);
  // "Mod+Mod+key" form; a lone "+" is the plus key.
  size_t plus;
  // The last condition keeps a trailing "+" in the key: "ctrl++" splits at index 4 into "ctrl" and
  // "+", and the loop then ends because one character is left.
  while (rest.size() > 1 && (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size()) {
    mods.push_back(rest.substr(0, plus));
    rest = rest.substr(plus + 1);
  }
  key = rest == " " ? "space" : rest;

  // One flag per kOrder slot removes both order and repeats: "<shift><ctrl><ctl>space" sets slots
  // 1, 0 and 0 again, giving "ctrl+shift+space".
  bool seen[5] = {};
  static const char* kOrder[] = {"ctrl", "shift", "alt", "super", "meta"};
  std::string extra;
  for (const auto& m : mods) {
    const char* c = modifier(m);
    if (!c) return text;  // not an accelerator we understand: compare as written
    if (!*c) continue;
    std::string_view canon(c);
    bool placed = false;
    for (int k = 0; k < 5; ++k)
      if (canon == kOrder[k]) seen[k] = placed = true;
    // A known modifier without a slot in kOrder, such as hyper, still has to tell shortcuts apart,
    // so it follows the ordered ones.
    if (!placed) extra += std::string(canon) + "+";
  }
  std::string out;
  for (int k = 0; k < 5; ++k)
    if (seen[k]) out += std::string(kOrder[k]) + "+";
  return out + extra + key;
}

bool same_accelerator(std::string_view a, std::string_view b) {
  return normalize_accelerator(a) == normalize_accelerator(b);
}

}  // namespace lumo
