/*
 * Exercises the detection dialogs and the program's key filter against real wxWidgets windows and
 * events. The modal dialogs are driven by a player lambda queued before DoModal, while the server
 * window is modeless and is driven directly once created. Each dialog test waits until its window
 * is shown, acts as a user would, lets pending events run and saves a picture in the current
 * directory. The key test builds key events by hand and passes them to the application's
 * FilterEvent.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <filesystem>

#include "../command_fixture.h"
#include "detections/dlg_broadcast_options.h"
#include "detections/dlg_doz_recal.h"
#include "detections/dlg_server_info.h"
#include "detections/result_lines.h"
#include "ui/key_filter.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;
using dettest::At;

std::string PicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// The documents of these tests on real windows: the wx backend stays installed.
class DetectionDialogsGui : public ::testing::Test {
 protected:
  DetectionDialogsGui() { g_bLangFR = true; }
  // The reference is taken before the move. Moving the unique_ptr hands over ownership without
  // moving the race itself, so the reference stays good while m_doc keeps the race.
  CCourse& AddRace(const char* name) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = name;
    race->m_startTime = At(9, 0, 0);
    race->GetDetector(0).m_strId = "D20";
    race->m_wDetectorCount = 1;
    CCourse& ref = *race;
    m_doc.InsertObject(std::move(race));
    return ref;
  }
  testkit::DataRoot m_root;
  CRimboDoc m_doc;
};

// The runner's passing at D20 is stored as 0:41:10. Typing 00:40:00 as the true time of the first
// detected runner must give the difference between the two.
TEST_F(DetectionDialogsGui, RetimingDialogComputesOnScreen) {
  CCourse& race = AddRace("A");
  auto runner = std::make_unique<CRunner>();
  runner->m_nBib = 12;
  runner->m_pCourse = &race;
  runner->m_passings.push_back(std::make_unique<CIntermChrono>(At(0, 41, 10), "D20", 12));
  m_doc.InsertObject(std::move(runner));
  CDlgDozRecal::ForgetPosition();
  CDlgDozRecal dlg(m_doc, race, race.GetDetector(0));
  // Expectations inside the lambda prove nothing if it did not run, so the flag is checked after
  // DoModal.
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_TRUE(d.UserClick(CDlgDozRecal::IDC_FIRST_DETECTED));
    EXPECT_TRUE(d.UserType(CDlgDozRecal::IDC_TIME, "00:40:00"));
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath("dlg_doz_recal.png")));
    played = true;
    EXPECT_TRUE(d.PressEnter());
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(played);
  // 0:41:10 detected less 0:40:00 typed leaves 0:01:10.
  EXPECT_EQ(dlg.m_strResult, At(0, 1, 10).Format());
}

// Opens on time kind 4 with a split label, where the label control is enabled. Choosing the best
// lap must disable the display kind and store kind 16 at OK.
TEST_F(DetectionDialogsGui, BroadcastOptionsDialogOnScreen) {
  CCourse& race = AddRace("A");
  race.m_splits[0].m_strLabel = "SPRINT";
  CDlgBroadcastOptions dlg(m_doc);
  dlg.m_options = GetBroadcastOptions();
  dlg.m_options.wTimeKind = 4;
  dlg.m_options.strSplitLabel = "SPRINT";
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_TRUE(d.IsItemEnabled(CDlgBroadcastOptions::IDC_SPLIT_LABEL));
    EXPECT_TRUE(d.UserClick(CDlgBroadcastOptions::IDC_BEST_LAP));
    EXPECT_FALSE(d.IsItemEnabled(CDlgBroadcastOptions::IDC_DISPLAY_KIND));
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath("dlg_broadcast_options.png")));
    played = true;
    EXPECT_TRUE(d.PressEnter());
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(played);
  EXPECT_EQ(dlg.m_options.wTimeKind, 16);
}

TEST_F(DetectionDialogsGui, ServerInfoWindowOnScreen) {
  int32_t monitors = 2;
  bool suspended = false;
  ServerStatusSource source;
  // The callbacks capture these locals by reference, so the locals are declared before the dialog
  // and outlive it.
  source.resultMonitorCount = [&] { return monitors; };
  source.isResultServerSuspended = [&] { return suspended; };
  source.setResultServerSuspended = [&](bool on) { suspended = on; };
  CDlgServerInfo dlg(source);
  ASSERT_TRUE(dlg.CreateNear(nullptr, {0, 0, 800, 600}, 30));
  EXPECT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  // The click must go through setResultServerSuspended, which flips the local flag, and the icon
  // must then follow that state.
  EXPECT_TRUE(dlg.UserClick(CDlgServerInfo::IDC_RESULT_ICON));
  EXPECT_TRUE(suspended);
  EXPECT_EQ(dlg.GetResultIcon(), kIconClientsSuspended);
  ui::PumpMessages();
  EXPECT_TRUE(ui::wx::SaveWindowPicture(dlg, PicturePath("dlg_server_info.png")));
  dlg.DestroyWindow();
}

// Ctrl and a keypad digit reach the program's key filter before any window, and are swallowed.
TEST_F(DetectionDialogsGui, KeyFilterSeesKeypadDigitsFirst) {
  std::vector<ui::KeyStroke> seen;
  ui::SetKeyFilter([&](const ui::KeyStroke& k) {
    seen.push_back(k);
    return k.ctrl && k.key == ui::VK_NUMPAD0 + 3;
  });
  wxKeyEvent press(wxEVT_KEY_DOWN);
  press.m_keyCode = WXK_NUMPAD3;
  // On macOS wxWidgets reports Command as Control and the real Ctrl key as RawControl. Setting
  // both makes the event a Ctrl press on each platform.
  press.SetControlDown(true);
  press.SetRawControlDown(true);
  EXPECT_EQ(wxTheApp->FilterEvent(press), wxEventFilter::Event_Processed);
  wxKeyEvent other(wxEVT_KEY_DOWN);
  other.m_keyCode = 'A';
  EXPECT_EQ(wxTheApp->FilterEvent(other), wxEventFilter::Event_Skip);
  // Pressed again without a release while the keyboard says the key is up: the release went to
  // another program, and this is a new press (a time), never a repeat.
  ASSERT_FALSE(wxGetKeyState(WXK_NUMPAD3));
  EXPECT_EQ(wxTheApp->FilterEvent(press), wxEventFilter::Event_Processed);
  // The keyboard repeating a held key: the toolkit's own repeat flag is not set on GTK, its key
  // state says the key is down.
  wxUIActionSimulator keyboard;
  // When the key cannot be held, the event is still filtered below, so the indexes into seen do
  // not change.
  const bool held = keyboard.KeyDown(WXK_NUMPAD3) && wxGetKeyState(WXK_NUMPAD3);
  EXPECT_EQ(wxTheApp->FilterEvent(press), wxEventFilter::Event_Processed);
  if (held) (void)keyboard.KeyUp(WXK_NUMPAD3);
  wxKeyEvent release(wxEVT_KEY_UP);
  release.m_keyCode = WXK_NUMPAD3;
  release.SetControlDown(true);
  release.SetRawControlDown(true);
  EXPECT_EQ(wxTheApp->FilterEvent(release), wxEventFilter::Event_Processed);
  EXPECT_EQ(wxTheApp->FilterEvent(press), wxEventFilter::Event_Processed);
  ui::SetKeyFilter({});
  // In order: the press, the letter A, the second press, the press while held, the release and the
  // last press.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].key, ui::VK_NUMPAD0 + 3);
  EXPECT_TRUE(seen[0].down);
  EXPECT_FALSE(seen[0].repeat);
  EXPECT_FALSE(seen[1].ctrl);
  EXPECT_FALSE(seen[2].repeat) << "pressed again while the keyboard says it is up";
  if (held)
    EXPECT_TRUE(seen[3].repeat) << "pressed again while still down";
  else
    ADD_FAILURE() << "the display cannot hold a key down";
  EXPECT_FALSE(seen[4].down);
  EXPECT_FALSE(seen[5].repeat) << "pressed again after its release";
}

}  // namespace
