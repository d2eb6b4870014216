/*
 * Drives the shared-folders dialog through a headless UI and checks what ends up in the settings.
 * A test queues a script for the dialog's id, then calls OnSharedDirectories, which opens the
 * dialog and lets the script play the user; the expectations inside a script therefore run during
 * that call. Afterwards the keys of section "SharedDir" are read back. The folder chooser is a
 * replaceable global hook, so a test that installs one has to take it out again. One test opens
 * nothing and measures the dialog's template alone.
 */
#include "dialogs/dlg_directories.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "controls/folder_chooser.h"
#include "operations/shared_folders.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgDirectories = CDlgDirectories;

class DirectoriesTest : public ::testing::Test {
 protected:
  // The tests compare captions and notes with French text, so the language has to be set before a
  // dialog object is built.
  DirectoriesTest() { g_bLangFR = true; }
  // An answer queued for a message that never came would be left over and fail the test here. The
  // destructor body runs before the members are destroyed, so m_ui is still usable.
  ~DirectoriesTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Declared after m_ui because members are destroyed in reverse order: the installation is undone
  // while the backend it refers to still exists.
  ui::ScopedBackend m_installed{m_ui};
};

// The fallback "<absent>" tells a key that was never written from one written with an empty value
// or with the default "A:".
std::string Setting(const char* key) { return GetSettingString("SharedDir", key, "<absent>"); }

}  // namespace

TEST_F(DirectoriesTest, ShowsTheFiveFoldersAndWritesAllOfThemOnOk) {
  // Only this key is seeded. The other four edits must then show "A:", the value displayed for a
  // folder that has no setting yet.
  ASSERT_TRUE(WriteSettingString("SharedDir", "ImpTimesDir", "/srv/temps"));
  m_ui.QueueDialog(DlgDirectories::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Répertoires d'import / export");
    EXPECT_EQ(d.GetItemText(DlgDirectories::IDC_EXP_DISK), "A:");
    EXPECT_EQ(d.GetItemText(DlgDirectories::IDC_EXP_TIMES), "A:");
    EXPECT_EQ(d.GetItemText(DlgDirectories::IDC_IMP_TIMES), "/srv/temps");
    EXPECT_EQ(d.GetItemText(DlgDirectories::IDC_EXP_COUL), "A:");
    EXPECT_EQ(d.GetItemText(DlgDirectories::IDC_IMP_COUL), "A:");
    EXPECT_EQ(d.GetItemText(ui::IDOK), "OK");
    EXPECT_EQ(d.GetItemText(ui::IDCANCEL), "Annuler");
    // Every control lies inside the dialog.
    for (const ui::ControlDesc& c : d.GetTemplate().controls) {
      EXPECT_GE(c.rect.left, 0) << c.text;
      EXPECT_LE(c.rect.right, d.GetTemplate().size.cx) << c.text;
      EXPECT_LE(c.rect.bottom, d.GetTemplate().size.cy) << c.text;
    }
    // Two of the five folders are changed, so the checks after the call cover three origins: typed
    // here, read from a setting, and the untouched default.
    d.SetItemText(DlgDirectories::IDC_EXP_DISK, "/media/cle");
    d.SetItemText(DlgDirectories::IDC_EXP_COUL, "/srv/couloirs");
    d.PressEnter();
  });
  OnSharedDirectories();
  EXPECT_EQ(Setting("ExpDiskDir"), "/media/cle");
  EXPECT_EQ(Setting("ExpCoulDir"), "/srv/couloirs");
  EXPECT_EQ(Setting("ImpTimesDir"), "/srv/temps");
  // The unchanged ones are written too.
  EXPECT_EQ(Setting("ImpCoulDir"), "A:");
  EXPECT_EQ(Setting("ExpTimesDir"), "A:");
}

TEST_F(DirectoriesTest, CancelWritesNothing) {
  m_ui.QueueDialog(DlgDirectories::IDD, [](ui::Dialog& d) {
    // Something must differ from the opening state, otherwise the test could not tell a discarded
    // edit from one that was never made.
    d.SetItemText(DlgDirectories::IDC_EXP_DISK, "/media/cle");
    d.PressEscape();
  });
  OnSharedDirectories();
  for (const std::string_view key : kSharedDirKeys)
    EXPECT_EQ(Setting(std::string(key).c_str()), "<absent>") << key;
}

// Each "..." opens the folder chooser at its own edit's folder; the chosen folder comes back
// without its final separator, what was typed in another edit stays, and a cancelled chooser
// leaves the edit as it was.
TEST_F(DirectoriesTest, TheFolderButtonsChooseEachEditsFolder) {
  std::vector<std::string> starts;
  // An empty optional plays a cancelled chooser. The hook below reads this variable by reference,
  // so each case sets it before clicking.
  std::optional<std::string> answer;
  // The hook captures locals of this test by reference; it must be removed before they go out of
  // scope, which is done right after the command returns.
  SetFolderChooser([&](const std::string& start) {
    starts.push_back(start);
    return answer;
  });
  ASSERT_TRUE(WriteSettingString("SharedDir", "ExpTimesDir", "/srv/temps"));
  m_ui.QueueDialog(DlgDirectories::IDD, [&](ui::Dialog& d) {
    ASSERT_EQ(DlgDirectories::kBrowseButtons.size(), DlgDirectories::kEdits.size());
    for (const int32_t button : DlgDirectories::kBrowseButtons) {
      EXPECT_EQ(d.GetItemText(button), "...") << button;
      EXPECT_TRUE(d.IsItemEnabled(button)) << button;
    }
    // Typed but not saved. The last case expects the chooser to start here, which shows that the
    // start folder comes from the edit's current text and not from the setting.
    d.SetItemText(DlgDirectories::IDC_EXP_DISK, "/media/cle");
    struct Case {
      int32_t button;
      std::optional<std::string> chosen;
      int32_t edit;
      const char* start;
      const char* after;
      const char* why;
    };
    // The order matters: IDC_EXP_DISK comes last, so the text typed above has to survive the four
    // other choices first. "/srv/echange/" loses its last character and becomes "/srv/echange",
    // while "/" stays whole because cutting it would leave an empty path.
    const Case cases[] = {
        {DlgDirectories::IDC_BROWSE_EXP_TIMES, "/srv/echange/", DlgDirectories::IDC_EXP_TIMES, "/srv/temps", "/srv/echange",
         "the final separator taken off"},
        {DlgDirectories::IDC_BROWSE_IMP_TIMES, std::nullopt, DlgDirectories::IDC_IMP_TIMES, "A:", "A:",
         "cancelled: the edit as it was"},
        {DlgDirectories::IDC_BROWSE_EXP_COUL, "/", DlgDirectories::IDC_EXP_COUL, "A:", "/", "the root keeps its separator"},
        {DlgDirectories::IDC_BROWSE_IMP_COUL, "/srv/couloirs/", DlgDirectories::IDC_IMP_COUL, "A:", "/srv/couloirs",
         "exit lanes imported"},
        {DlgDirectories::IDC_BROWSE_EXP_DISK, "/media/disque/", DlgDirectories::IDC_EXP_DISK, "/media/cle",
         "/media/disque", "the chooser opens at the folder typed"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.why);
      answer = c.chosen;
      // Counting before the click proves that one click opens the chooser exactly once, and the
      // ASSERT that follows keeps back() from being called on an empty vector.
      const size_t asked = starts.size();
      EXPECT_TRUE(d.UserClick(c.button));
      ASSERT_EQ(starts.size(), asked + 1);
      EXPECT_EQ(starts.back(), c.start);
      EXPECT_EQ(d.GetItemText(c.edit), c.after);
    }
    // Choosing folders must not close the dialog; only the OK click on the next line ends it and
    // stores the edits.
    EXPECT_FALSE(d.HasEnded());
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  OnSharedDirectories();
  SetFolderChooser({});
  EXPECT_EQ(Setting("ExpTimesDir"), "/srv/echange");
  // The chooser was cancelled for this folder, yet OK writes the key all the same, with the "A:"
  // the edit was showing.
  EXPECT_EQ(Setting("ImpTimesDir"), "A:");
  EXPECT_EQ(Setting("ExpCoulDir"), "/");
  EXPECT_EQ(Setting("ImpCoulDir"), "/srv/couloirs");
  EXPECT_EQ(Setting("ExpDiskDir"), "/media/disque");
}

// Folders chosen and then Cancel: no setting is written.
TEST_F(DirectoriesTest, CancelAfterChoosingFoldersWritesNothing) {
  SetFolderChooser([](const std::string&) { return std::optional<std::string>("/srv/x/"); });
  m_ui.QueueDialog(DlgDirectories::IDD, [](ui::Dialog& d) {
    for (const int32_t button : DlgDirectories::kBrowseButtons) EXPECT_TRUE(d.UserClick(button));
    // Confirms that a choice really reached an edit, so that Cancel has something to throw away.
    EXPECT_EQ(d.GetItemText(DlgDirectories::IDC_EXP_DISK), "/srv/x");
    d.PressEscape();
  });
  OnSharedDirectories();
  SetFolderChooser({});
  for (const std::string_view key : kSharedDirKeys)
    EXPECT_EQ(Setting(std::string(key).c_str()), "<absent>") << key;
}

TEST_F(DirectoriesTest, ThreeFramesEachWithItsPictureAndTheModeAboveEachFolder) {
  // The dialog is built but never opened, so no script is queued; only the positions in its
  // template are examined.
  const DlgDirectories dlg;
  const auto& controls = dlg.GetTemplate().controls;
  std::vector<platform::Rect> frames;
  for (const ui::ControlDesc& c : controls)
    if (c.kind == ui::ControlKind::GroupBox) frames.push_back(c.rect);
  // Fatal on a mismatch, because the checks below index frames 0 to 2.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_LT(frames[0].bottom, frames[1].top) << "the frames stand one under the other";
  EXPECT_LT(frames[1].bottom, frames[2].top);
  // Finds a control's rectangle by id. A missing id records a failure and yields an empty
  // rectangle, so the remaining cases are still examined.
  const auto rectOf = [&controls](int32_t id) {
    for (const ui::ControlDesc& c : controls)
      if (c.id == id) return c.rect;
    ADD_FAILURE() << "no control " << id;
    return platform::Rect{};
  };
  // The notes are found by their exact French text, which works because the fixture chose the
  // language before the dialog was built.
  const auto noteRect = [&controls](const std::string& text) {
    for (const ui::ControlDesc& c : controls)
      if (c.text == text) return c.rect;
    ADD_FAILURE() << "no note " << text;
    return platform::Rect{};
  };
  // Touching edges count as inside, since the comparisons are not strict.
  const auto inside = [](const platform::Rect& inner, const platform::Rect& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
  };
  struct Case {
    int32_t edit;
    size_t frame;
    const char* note;
  };
  // The frame numbers follow the order of the group boxes in the template, which the checks above
  // have shown to be top to bottom: 0 is the highest frame.
  const Case kCases[] = {{DlgDirectories::IDC_EXP_DISK, 0, "Fonctionnement dans tous les modes"},
                         {DlgDirectories::IDC_EXP_TIMES, 1, "Fonctionnement en mode CHRONO"},
                         {DlgDirectories::IDC_IMP_TIMES, 1, "Fonctionnement en mode Saisie des ARRIVEES"},
                         {DlgDirectories::IDC_EXP_COUL, 2, "Fonctionnement en mode COULOIR"},
                         {DlgDirectories::IDC_IMP_COUL, 2, "Fonctionnement en mode NORMAL"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.note);
    const platform::Rect edit = rectOf(c.edit);
    const platform::Rect note = noteRect(c.note);
    EXPECT_TRUE(inside(edit, frames[c.frame]));
    EXPECT_TRUE(inside(note, frames[c.frame]));
    EXPECT_LE(note.bottom, edit.top) << "the note stands above its folder";
    // With an edit whose top is at 40, the note must end at 40 or higher and start no higher than
    // 24. This ties the note to its own edit when a frame holds two of them.
    EXPECT_GE(note.top, edit.top - 16) << "and right above it";
  }
  const int32_t pictures[] = {DlgDirectories::IDC_PICTURE_DISK, DlgDirectories::IDC_PICTURE_TIMES,
                              DlgDirectories::IDC_PICTURE_LANES};
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(inside(rectOf(pictures[i]), frames[i])) << i;
}

TEST_F(DirectoriesTest, EveryFrameShowsItsPictureAndEveryControlIsEnabled) {
  m_ui.QueueDialog(DlgDirectories::IDD, [](ui::Dialog& d) {
    // The pictures are asked of the open dialog, so this test needs a queued script, unlike the
    // layout test that reads the template alone.
    for (int32_t id : {DlgDirectories::IDC_PICTURE_DISK, DlgDirectories::IDC_PICTURE_TIMES,
                       DlgDirectories::IDC_PICTURE_LANES})
      EXPECT_FALSE(d.GetControlLook(id).picture.IsEmpty()) << id;
    for (const ui::ControlDesc& c : d.GetTemplate().controls) {
      if (c.id > 0) {
        EXPECT_TRUE(d.IsItemEnabled(c.id)) << c.id;
      }
    }
    d.PressEscape();
  });
  OnSharedDirectories();
}
