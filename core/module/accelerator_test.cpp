/*
 * Compares many spellings with one reference shortcut, first those that must match it and then
 * those that must not. Each failure prints the normalized form, which shows the step that went
 * wrong.
 */
#include "core/module/accelerator.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(Accelerator, SpellingsOfOneShortcutCompareEqual) {
  for (const char* same : {"<Ctrl><Shift>space", "<Control><Shift>space", "<Shift><Ctrl>space", "<ctrl><shift>Space",
                           "<Primary><Shift>space", "<Ctl><Shft>space", "Ctrl+Shift+Space", "Shift+Control+space",
                           "CommandOrControl+Shift+Space", "CmdOrCtrl+Shift+Space", "<Ctrl><Shift><Release>space",
                           "<Ctrl><Shift><Mod2>space", "<Ctrl><Shift><Lock>space", " <Ctrl> <Shift> space "})
    EXPECT_TRUE(same_accelerator(same, "<Ctrl><Shift>space")) << same << " -> " << normalize_accelerator(same);

  // "<Ctrl><Shift>" has no key and becomes "ctrl+shift+", while the unknown modifier in
  // "<Ctrl><Bogus>space" makes the whole text pass through with its brackets.
  for (const char* other : {"<Ctrl>space", "<Shift>space", "<Ctrl><Shift><Alt>space", "<Ctrl><Shift>s",
                            "<Ctrl><Shift>KP_Space", "Ctrl+Space", "<Super><Shift>space", "<Ctrl><Shift>", "space",
                            "<Ctrl><Bogus>space"})
    EXPECT_FALSE(same_accelerator(other, "<Ctrl><Shift>space")) << other << " -> " << normalize_accelerator(other);

  // The plus key itself, in both forms.
  EXPECT_TRUE(same_accelerator("Ctrl++", "<Control>+"));
}

}  // namespace
}  // namespace lumo
