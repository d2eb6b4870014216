// The background export settings in the running program: Ctrl+F3 opens them, and once the
// competition's activation is ticked and confirmed, "Spécial" shows its switch checked.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "rimbo32_fixture.h"

namespace rimbo_process_test {
namespace {

// Ink in the band at the left of a menu, where check marks stand.
int64_t CheckMarkInk(const Picture& p) {
  int64_t n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < std::min(p.width, 28); ++x)
      if (p.Dark(x, y)) ++n;
  return n;
}

class BackgroundSettingsProcess : public Rimbo32Process {
 protected:
  // "Spécial" opened from the main window: its picture, the menu closed again.
  std::optional<Picture> SpecialMenu(const std::string& main, const char* png) {
    const std::string menu = KeysOpenMenu(main, "alt+s");
    if (menu.empty() || !SavePainted(menu, png)) return std::nullopt;
    std::optional<Picture> picture = Grab(menu);
    static_cast<void>(EscapeCloses(menu));
    static_cast<void>(PressKeys(main, "Escape"));
    return picture;
  }
};

}  // namespace

TEST_F(BackgroundSettingsProcess, CtrlF3SettingsThenTheSwitchIsChecked) {
  const pid_t pid = StartRimbo("background");
  ASSERT_GT(pid, 0);
  const std::string main = MainWindowWithoutSplash(pid);
  ASSERT_FALSE(main.empty());
  const std::optional<Picture> before = SpecialMenu(main, "rimbo32_special_menu_before.png");
  ASSERT_TRUE(before);

  const std::string pattern = "^Param.+tre?age de l'export en t";
  const std::string dialog = KeysOpenWindow(pid, main, "ctrl+F3", pattern);
  ASSERT_FALSE(dialog.empty());
  EXPECT_TRUE(SavePainted(dialog, "rimbo32_background_export_settings.png"));
  // The focus on the computer's box: the competition's box below it ticked, then past the
  // sound box into the file's edit, where Enter confirms.
  ASSERT_TRUE(PressKeys(dialog, "Tab space Tab Tab Return"));
  ASSERT_TRUE(Eventually([&] { return Windows(pid, pattern).empty(); }));

  const std::optional<Picture> after = SpecialMenu(main, "rimbo32_special_menu_after.png");
  ASSERT_TRUE(after);
  EXPECT_GT(CheckMarkInk(*after), CheckMarkInk(*before)) << "the switch shows a check mark";
  ExpectCleanEnd(pid, "background");
}

}  // namespace rimbo_process_test
