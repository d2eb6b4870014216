/*
 * Runs message boxes, balloons and the rich tip on real toolkit windows. A modal box blocks its
 * caller, so each test queues a player first; the player works the box from inside DoModal, and
 * its click becomes the result. Modeless windows are created by the test, which then processes
 * events itself until the expected state appears. Mouse and key events are handed straight to a
 * window's handler, and pictures of the windows are saved, decoded and examined.
 */
#include <gtest/gtest.h>
#include <wx/image.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "controls/message_box_dialog.h"
#include "controls/rich_tooltip.h"
#include "demo_dialog.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/popup.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

namespace {

using namespace std::chrono_literals;

// The pictures go to the build folder, where the test runs.
std::string ControlsWxPicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// The picture decodes to the window's size and shows more than one colour.
void ControlsWxExpectPicture(const std::string& path, const platform::Size& size) {
  wxImage image;
  // A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) << path;
  EXPECT_EQ(image.GetWidth(), size.cx);
  EXPECT_EQ(image.GetHeight(), size.cy);
  std::set<uint32_t> colours;
  // Every second pixel is enough, and the search stops at the third colour: background, frame and
  // text already give three.
  for (int y = 0; y < image.GetHeight() && colours.size() < 3; y += 2) {
    for (int x = 0; x < image.GetWidth() && colours.size() < 3; x += 2) {
      // Packs red, green and blue into one number, so that the set counts distinct colours.
      colours.insert((static_cast<uint32_t>(image.GetRed(x, y)) << 16) |
                     (static_cast<uint32_t>(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y));
    }
  }
  EXPECT_GE(colours.size(), 3u) << "text and frame drawn on the background";
}

// Points the program's settings at a file in the common data folder for the length of one test.
// m_root is constructed before SetUp and destroyed after TearDown, so it covers both.
class ControlsWx : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ini = GetCommonDataFolder() + "/Rimbo.ini";
    g_strSettingsPath = m_ini;
    g_strAppTitle = "Rimbo";
  }
  void TearDown() override { g_strSettingsPath.clear(); }

  testkit::DataRoot m_root;
  std::string m_ini;
};

TEST_F(ControlsWx, MessageBoxWithCheckBoxAndCountDown) {
  // 4711 is the question's number: the remembered answer is read back under that key at the end of
  // the test.
  CMessageBoxDialog box(nullptr,
                        "Le fichier \"résultats.txt\" existe déjà.\nVoulez-vous le remplacer ? "
                        "Les résultats & classements qu'il contient seront perdus.",
                        "", ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION | ui::MBX_REMEMBER_QUESTION,
                        4711);
  // Counts from 9, so the first tick shows 8.
  box.SetTimeout(9, false);
  // Shows afterwards that the player reached its end; a result from DoModal alone could also come
  // from the time-out.
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    // The first tick relabels the default button.
    EXPECT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return d.GetItemText(ui::IDYES) == "&Oui = 8"; }, 10s));
    const platform::Rect yes = d.GetControlClientRect(ui::IDYES);
    const platform::Rect no = d.GetControlClientRect(ui::IDNO);
    const platform::Rect cancel = d.GetControlClientRect(ui::IDCANCEL);
    EXPECT_EQ(yes.Width(), no.Width()) << "buttons of one size";
    EXPECT_EQ(no.Width(), cancel.Width());
    EXPECT_EQ(yes.top, cancel.top) << "one row";
    const platform::Rect check = d.GetControlClientRect(CMessageBoxDialog::IDC_MBX_REMEMBER);
    EXPECT_LT(check.bottom, yes.top) << "the check box above the buttons";
    // The row is centred in the box.
    const int32_t clientWidth = d.GetWindowRect().Width();
    // Compares the margin left of the first button with the one right of the last, with 12 pixels
    // of play.
    EXPECT_NEAR(yes.left, clientWidth - cancel.right, 12);
    // Ticked before the answer is given, since the answer is stored only with this box checked.
    EXPECT_TRUE(d.UserClick(CMessageBoxDialog::IDC_MBX_REMEMBER));
    ui::wx::WaitUntilShown(d, 10s);
    const std::string picture = ControlsWxPicturePath("message_box_countdown.png");
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, picture));
    ControlsWxExpectPicture(picture, d.GetClientSize());
    played = true;
    // No is not the default button, so neither the count-down nor a default answer can pass for
    // this click.
    EXPECT_TRUE(d.UserClick(ui::IDNO));
  });
  EXPECT_EQ(box.DoModal(), ui::IDNO);
  EXPECT_TRUE(played);
  EXPECT_EQ(GetSettingInt("MessageBoxes", "4711", -1), ui::IDNO);
}

// Hands one mouse or key event to a window as the toolkit would.
void SendEvent(wxWindow* w, wxEvent& e);

// The box has no caption to hold: it is dragged by its text. Its text reads right to left when
// asked, and Ctrl+Break cancels it as Escape does.
TEST_F(ControlsWx, MessageBoxDraggedByItsTextRightToLeftAndCancelledByCtrlBreak) {
  CMessageBoxDialog box(nullptr, "Fichier enregistré.", "",
                        ui::MB_OKCANCEL | ui::MB_RTLREADING | ui::MB_SETFOREGROUND, 0);
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    wxWindow* window = ui::wx::WxWindowOf(&d);
    wxStaticText* text = nullptr;
    for (wxWindow* child : window->GetChildren()) {
      // The label has no id to look for, so it is recognised by the start of its text.
      if (auto* t = dynamic_cast<wxStaticText*>(child); t && t->GetLabel().StartsWith("Fichier")) {
        text = t;
      }
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLayoutDirection(), wxLayout_RightToLeft);
    const platform::Rect before = d.GetWindowRect();
    auto send = [&](wxEventType type, wxPoint screen) {
      wxMouseEvent e(type);
      // Converted again at each event: the box may have moved since the last one, and the same
      // screen point then lies elsewhere in the text.
      const wxPoint at = text->ScreenToClient(screen);
      e.m_x = at.x;
      e.m_y = at.y;
      SendEvent(text, e);
    };
    const wxPoint start = text->ClientToScreen(wxPoint(3, 3));
    send(wxEVT_LEFT_DOWN, start);
    send(wxEVT_MOTION, start + wxPoint(70, 50));
    // Released where the last motion ended, so the release adds no further movement.
    send(wxEVT_LEFT_UP, start + wxPoint(70, 50));
    // The window system may apply a move later, so the position is awaited rather than read at
    // once.
    EXPECT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return d.GetWindowRect().left == before.left + 70; }, 5s));
    EXPECT_EQ(d.GetWindowRect().top, before.top + 50);
    // Set before the key is sent, because that key is expected to end the dialog.
    played = true;
    wxKeyEvent ctrlBreak(wxEVT_CHAR_HOOK);
    ctrlBreak.m_keyCode = WXK_CANCEL;
    ctrlBreak.SetControlDown(true);
    SendEvent(window, ctrlBreak);
    // If the key did not end the box, OK does: DoModal then returns and the check for IDCANCEL
    // fails, instead of the test hanging.
    if (!d.HasEnded()) {
      EXPECT_TRUE(d.UserClick(ui::IDOK));
    }
  });
  EXPECT_EQ(box.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(played);
}

// A worker that asks waits for the person at the screen: the box is shown by the
// user-interface thread, and the button clicked there is the worker's answer.
TEST_F(ControlsWx, WorkerWaitsForTheAnswerClickedInTheBox) {
  bool shown = false;
  // Queued before the worker starts, so a player is ready however soon the question arrives.
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    shown = true;
    EXPECT_EQ(d.GetItemText(ui::IDNO), "&Non");
    EXPECT_TRUE(d.UserClick(ui::IDNO));
  });
  // 0 stands for no answer yet, as the buttons' ids are not 0. Atomic, because the worker writes
  // it while this thread polls it.
  std::atomic<int> answer{0};
  std::jthread worker([&] {
    answer = AppMessageBox("Remplacer le fichier des résultats ?", ui::MB_YESNO | ui::MB_ICONQUESTION);
  });
  // This thread has to process events here: it is the one that shows the box. Joining first would
  // leave both threads waiting for each other.
  EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return answer.load() != 0; }, 20s));
  worker.join();
  EXPECT_TRUE(shown);
  EXPECT_EQ(answer.load(), ui::IDNO) << "Yes is the default: the worker got the user's answer";
}

// Keeps the log lines in memory. The lock is needed because lines can be posted by a worker
// thread.
struct LogLines : ILogWindowOutput {
  void EnsureCreated() override {}
  void PostLine(uint16_t, std::string line) override {
    std::scoped_lock lock(mutex);
    lines.push_back(std::move(line));
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// A worker holding the competition lock would hold up every other thread while it waits: it
// gets the default at once, and the log says so; a program that is closing answers the same.
TEST_F(ControlsWx, WorkerUnderTheLockOrAtTheEndGetsTheDefaultAtOnce) {
  LogLines log;
  // The log only borrows this object, so it is taken out again below before the local variable
  // goes away.
  SetLogWindowOutput(&log);
  int underLock = 0;
  // Joined without a message pumped: the worker did not wait.
  std::thread([&] {
    // The name given to the lock is looked for in the log line, which must tell who held it.
    CDocLocker lock("PushDetection");
    // MB_DEFBUTTON2 makes the second button of Yes and No the default, so the expected answer is
    // No.
    underLock = AppMessageBox("Détecteur inconnu : l'ajouter ?",
                              ui::MB_YESNO | ui::MB_DEFBUTTON2 | ui::MB_ICONQUESTION);
  }).join();
  EXPECT_EQ(underLock, ui::IDNO);
  SetLogWindowOutput(nullptr);
  // Read without the mutex: the worker has been joined and the log no longer points here.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("PushDetection"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("inconnu"), std::string::npos) << log.lines[0];
  // The box posted for the user closes as it came (nobody reads it here).
  bool closed = false;
  // The worker returned without waiting, yet its question is still shown to the user. The Yes
  // clicked here comes too late to change the No it already received.
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(ui::IDYES));
    closed = true;
  });
  EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return closed; }, 10s));

  // Set around this one question and cleared right after the join, or questions in later tests
  // would be answered without being shown.
  ui::SetClosingForQuestions(true);
  int closing = 0;
  // No default button is named, so the first one, Yes, is the answer. The join again happens
  // without any event processed, so a worker that waited would hang the test.
  std::thread([&] { closing = AppMessageBox("Enregistrer ?", ui::MB_YESNOCANCEL); }).join();
  ui::SetClosingForQuestions(false);
  EXPECT_EQ(closing, ui::IDYES);
}

// Hands one mouse or key event to a window as the toolkit would.
void SendEvent(wxWindow* w, wxEvent& e) {
  e.SetEventObject(w);
  // The handlers run before this returns; what they merely ask of the window system may come
  // later, which is why callers wait for the effect.
  w->GetEventHandler()->ProcessEvent(e);
}

TEST_F(ControlsWx, RefusedFieldBalloonOnTheDemoDialogClosedByAClick) {
  demo::DemoDialog dlg;
  // Created without a modal loop, so the test has to process events itself.
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  const platform::Rect field = dlg.GetControlClientRect(demo::IDC_DISTANCE);
  ShowControlBalloonText(dlg, "La distance doit être un nombre de kilomètres, par exemple 42.195",
                         demo::IDC_DISTANCE);
  ASSERT_EQ(CBalloonHelp::OpenBalloonCount(), 1u);
  const CBalloonHelp* balloon = CBalloonHelp::Launched().front();
  const ui::Popup& popup = balloon->GetWindow();
  ASSERT_TRUE(ui::wx::WaitUntilShown(popup, 10s));
  // The tip touches the field's top-left corner + (2, 2).
  const platform::Point tip = balloon->GetPlacement().tail[1];
  const platform::Rect at = popup.GetWindowRect();
  const platform::Point anchor = dlg.ClientToScreen({field.left + 2, field.top + 2});
  EXPECT_EQ((platform::Point{at.left + tip.x, at.top + tip.y}), anchor);
  const std::string picture = ControlsWxPicturePath("balloon_refused_field.png");
  EXPECT_TRUE(ui::wx::SaveWindowPicture(popup, picture));
  ControlsWxExpectPicture(picture, {at.Width(), at.Height()});

  // Moving the dialog moves the balloon with it.
  const platform::Rect before = dlg.GetWindowRect();
  dlg.MoveWindow({before.left + 40, before.top + 30, before.right + 40, before.bottom + 30});
  EXPECT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return popup.GetWindowRect().left == at.left + 40; }, 10s));

  // A click anywhere in the program closes it.
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  // Sent to the dialog, not to the balloon, and without a position: where the click lands does not
  // matter.
  SendEvent(ui::wx::WxWindowOf(&dlg), click);
  EXPECT_TRUE(ui::wx::ProcessEventsUntil([] { return CBalloonHelp::OpenBalloonCount() == 0; }, 10s));
  dlg.DestroyWindow();
}

// Pixels of a picture written by the window test, decoded.
wxImage LoadPicture(const std::string& path) {
  wxImage image;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_TRUE(image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) << path;
  return image;
}

// Pixels of a rectangle that stand out from a colour.
int CountPixelsOtherThan(const wxImage& image, const platform::Rect& r, ui::Color colour) {
  // The rectangle is cut at the picture's right and bottom edges only, so it must not start at
  // negative coordinates.
  int count = 0;
  for (int y = r.top; y < r.bottom && y < image.GetHeight(); ++y) {
    for (int x = r.left; x < r.right && x < image.GetWidth(); ++x) {
      const int d = std::abs(image.GetRed(x, y) - ui::RedOf(colour)) +
                    std::abs(image.GetGreen(x, y) - ui::GreenOf(colour)) +
                    std::abs(image.GetBlue(x, y) - ui::BlueOf(colour));
      // The three channel differences are added up: 20 in each makes 60 and is not counted, 21 in
      // each makes 63 and is.
      if (d > 60) ++count;
    }
  }
  return count;
}

TEST_F(ControlsWx, BalloonsShowTheirIcons) {
  demo::DemoDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  struct Case {
    int icon;
    const char* why;
  };
  const Case kCases[] = {{IDI_HAND, "error"},
                         {IDI_QUESTION, "question"},
                         {IDI_EXCLAMATION, "warning"},
                         {IDI_ASTERISK, "information"},
                         {IDR_APP_ICON, "the program's icon"},
                         {IDI_REFUSED, "a refused value"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    LaunchBalloonText("Rimbo", "La distance doit être un nombre.", demo::IDC_DISTANCE, c.icon,
                      0, dlg, "", 0);
    ASSERT_EQ(CBalloonHelp::OpenBalloonCount(), 1u);
    const CBalloonHelp* balloon = CBalloonHelp::Launched().front();
    ASSERT_EQ(balloon->GetIcon().width, kBalloonIconSide);
    ASSERT_TRUE(ui::wx::WaitUntilShown(balloon->GetWindow(), 10s));
    const std::string path = ControlsWxPicturePath("balloon_icon.png");
    ASSERT_TRUE(ui::wx::SaveWindowPicture(balloon->GetWindow(), path));
    const wxImage image = LoadPicture(path);
    const platform::Rect client = balloon->GetClientRect();
    const platform::Rect icon{client.left, client.top, client.left + kBalloonIconSide,
                              client.top + kBalloonIconSide};
    // A quarter of the square must differ from the background, which leaves room for transparent
    // corners.
    EXPECT_GT(CountPixelsOtherThan(image, icon, balloon->GetBackColour()),
              kBalloonIconSide * kBalloonIconSide / 4)
        << "the icon is drawn in its place";
    // The title starts past the icon: the header is wider than the title alone.
    EXPECT_GE(balloon->LayoutHeader().cx, kBalloonIconSide + CBalloonHelp::BH_MARGIN);
    // Closed before the next round, which expects exactly one open balloon and takes the first of
    // the list as its own.
    CBalloonHelp::CloseAllBalloons();
    ui::PumpMessages();
  }
  dlg.DestroyWindow();
}

TEST_F(ControlsWx, PrintColumnsRichTip) {
  demo::DemoDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  CRichToolTipCtrl tip;
  tip.SetDisplayTime(20000);
  // Three \par, three paragraphs: a centred bold title, a line with italic words and a line in
  // red.
  const std::string text =
      "{\\rtf1\\ansi{\\colortbl;\\red192\\green0\\blue0;}\\pard\\qc\\b Mise en page des "
      "colonnes\\b0\\par\\pard Chaque ligne d\\'e9crit une colonne : \\i titre\\i0 , "
      "\\i largeur\\i0  et \\i alignement\\i0 .\\par\\cf1 Les colonnes vides ne sont pas "
      "imprim\\'e9es.\\cf0\\par}";
  const platform::Rect r = dlg.GetWindowRect();
  ASSERT_TRUE(tip.ShowTip(text, {r.left + 40, r.top + 60}, &dlg));
  ASSERT_TRUE(ui::wx::WaitUntilShown(tip.GetWindow(), 10s));
  // The text may take half the screen. The window adds 7 pixels, and 5 more because this text is
  // centred: 12.
  EXPECT_LE(tip.GetWindowRect().Width(), ui::GetScreenRect().Width() / 2 + 12);
  EXPECT_EQ(tip.GetText().paragraphs.size(), 3u);
  const std::string picture = ControlsWxPicturePath("rich_tip_print_columns.png");
  EXPECT_TRUE(ui::wx::SaveWindowPicture(tip.GetWindow(), picture));
  ControlsWxExpectPicture(picture, {tip.GetWindowRect().Width(), tip.GetWindowRect().Height()});
  // The tip was shown with the dialog as its parent, so it is hidden before the dialog is
  // destroyed.
  tip.HideTip();
  dlg.DestroyWindow();
}

}  // namespace
