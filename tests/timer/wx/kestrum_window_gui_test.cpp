// The timing program's main window on a real display, driven as the timekeeper drives it: the
// picture of the direct-connection button in each state of the link, the clock offset set by a
// Ctrl+click of the pointer, and a bib typed after the trace level was changed.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrum_display_fixture.h"
#include "screen_drawings.h"
#include "timer/dlg_config.h"
#include "timer/dlg_link_bar.h"
#include "timer/doz_result.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "testkit/testkit.h"
#include "timer/timing_link.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

namespace {

using namespace std::chrono_literals;
using timer_display_test::KestrumOnDisplay;
using timer_display_test::ScreenDrawings;
using vantorix::CWinKestrumDlg;
using D = CWinKestrumDlg;

wxWindow* WidgetOf(const ui::Dialog& dlg, int32_t id) {
  wxWindow* window = ui::wx::WxWindowOf(&dlg);
  return window != nullptr ? window->FindWindow(id) : nullptr;
}

// Where a window is on the screen.
platform::Rect ScreenRectOf(const wxWindow* window) {
  const wxRect r = window->GetScreenRect();
  return {r.x, r.y, r.GetRight() + 1, r.GetBottom() + 1};
}

// Lets the window system lay out and paint what changed.
void Settle() {
  const auto until = std::chrono::steady_clock::now() + 300ms;
  ui::wx::ProcessEventsUntil([&] { return std::chrono::steady_clock::now() > until; }, 1s);
}

// The pixels of a control as the window shows it, read from a picture of the window.
std::optional<wxImage> ControlPicture(const ui::Dialog& dlg, int32_t id, const std::string& name) {
  const std::string path = (std::filesystem::current_path() / name).string();
  if (!ui::wx::SaveWindowPicture(dlg, path)) return std::nullopt;
  wxImage window;
  if (!window.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) return std::nullopt;
  const platform::Rect r = dlg.GetControlRect(id);
  const wxRect inside = wxRect(r.left, r.top, r.Width(), r.Height())
                            .Intersect(wxRect(0, 0, window.GetWidth(), window.GetHeight()));
  if (inside.IsEmpty()) return std::nullopt;
  return window.GetSubImage(inside);
}

// How many pixels differ between two pictures of one control.
int DifferingPixels(const wxImage& a, const wxImage& b) {
  if (a.GetSize() != b.GetSize()) return a.GetWidth() * a.GetHeight();
  int count = 0;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x)
      if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
          a.GetBlue(x, y) != b.GetBlue(x, y))
        ++count;
  return count;
}

// Seconds since midnight of a time text "HH:MM:SS.hh".
int SecondsOfDay(const std::string& text) {
  int h = 0, m = 0, s = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s), 3) << text;
  return h * 3600 + m * 60 + s;
}

// A click of the real pointer in the middle of a control, with Ctrl held or not.
bool ClickControl(const ui::Dialog& dlg, int32_t id, bool ctrl) {
  wxWindow* widget = WidgetOf(dlg, id);
  if (widget == nullptr) return false;
  const wxRect rect = widget->GetScreenRect();
  wxUIActionSimulator user;
  if (!user.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2)) return false;
  ui::PumpMessages();
  if (ctrl && !user.KeyDown(WXK_CONTROL)) return false;
  const bool clicked = user.MouseClick();
  if (ctrl) user.KeyUp(WXK_CONTROL);
  return clicked;
}

// A click of the real pointer at a point of the screen.
bool ClickAt(int x, int y) {
  wxUIActionSimulator user;
  if (!user.MouseMove(x, y)) return false;
  ui::PumpMessages();
  return user.MouseClick();
}

// What a command prints (xdotool on the test's display).
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char block[512];
    for (size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
    ::pclose(pipe);
  }
  return out;
}

// Whether the window named `upper` is above the one named `lower` on the screen: xwininfo lists
// the screen's windows from the top down.
bool ShownAbove(const std::string& upper, const std::string& lower) {
  std::istringstream windows(CommandOutput("xwininfo -root -children"));
  int place = 0, upperPlace = -1, lowerPlace = -1;
  for (std::string line; std::getline(windows, line); ++place) {
    if (upperPlace < 0 && line.find("\"" + upper + "\"") != std::string::npos) upperPlace = place;
    if (lowerPlace < 0 && line.find("\"" + lower + "\"") != std::string::npos) lowerPlace = place;
  }
  return upperPlace >= 0 && lowerPlace >= 0 && upperPlace < lowerPlace;
}

// What the link reports, held until released: the window has not heard of it yet, as when a
// click is taken before the window handled the drop of the link.
class HeldLinkReports : public vantorix::ITimingLinkWindow {
 public:
  explicit HeldLinkReports(vantorix::ITimingLinkWindow& window) : m_window(window) {
    vantorix::SetTimingLinkWindow(this);
  }
  ~HeldLinkReports() override { Release(); }
  void OnLinkLine(std::string line) override {
    m_held.push_back([this, line] { m_window.OnLinkLine(line); });
  }
  void OnLinkState(int32_t state, bool retrying) override {
    ended = ended || state == vantorix::kLinkEnded;
    m_held.push_back([this, state, retrying] { m_window.OnLinkState(state, retrying); });
  }
  void OnLinkUnanswered(std::vector<std::string> lines) override {
    m_held.push_back([this, lines] { m_window.OnLinkUnanswered(lines); });
  }
  void OnLinkRefusedForNow() override {
    m_held.push_back([this] { m_window.OnLinkRefusedForNow(); });
  }
  void OnLinkDetectionTaken() override {
    m_held.push_back([this] { m_window.OnLinkDetectionTaken(); });
  }
  void OnLinkStoppedOutOfOrder() override {
    m_held.push_back([this] { m_window.OnLinkStoppedOutOfOrder(); });
  }
  // The window hears what was held, and what comes next.
  void Release() {
    vantorix::SetTimingLinkWindow(&m_window);
    for (const auto& report : m_held) report();
    m_held.clear();
  }
  bool ended = false;

 private:
  vantorix::ITimingLinkWindow& m_window;
  std::vector<std::function<void()>> m_held;
};

// Every modal box over `main` is noted and closed ("Non"): a test that meets one fails instead of
// waiting for an answer.
class ModalBoxWatch {
 public:
  explicit ModalBoxWatch(const ui::Dialog& main) : m_main(ui::wx::WxWindowOf(&main)) {
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      for (wxWindow* w : wxTopLevelWindows) {
        auto* d = dynamic_cast<wxDialog*>(w);
        if (d && d != m_main && d->IsModal()) {
          shown.push_back(ui::wx::FromWx(d->GetTitle()));
          d->EndModal(wxID_NO);
        }
      }
    });
    m_timer.Start(100);
  }
  std::vector<std::string> shown;

 private:
  wxWindow* m_main;
  wxTimer m_timer;
};

class KestrumWindowOnDisplay : public KestrumOnDisplay {
 protected:
  // Times taken by the button 1001, bibs given to them afterwards.
  void WriteTimesByButton() {
    testkit::WriteFile(DataFolder() / "Vantorix.ini", "[Settings]\r\nBUseDozInputTime=0\r\n");
  }
};

// The link's box shows where the link stands: connecting, connected and off each have their own
// picture on the button, which stays a button the timekeeper presses.
TEST_F(KestrumWindowOnDisplay, TheLinkButtonShowsEachStateInItsPicture) {
  Run([&](CWinKestrumDlg& main) {
    EXPECT_NE(dynamic_cast<wxAnyButton*>(WidgetOf(main, D::IDC_DIRECT_CONNECTION)), nullptr)
        << "a push-like button, not a tick box";
    struct State {
      int32_t link;
      bool retrying;
      const char* name;
    };
    const State kStates[] = {{vantorix::kLinkAttemptStarts, true, "connecting"},
                             {vantorix::kLinkConnected, false, "connected"},
                             {vantorix::kLinkEnded, true, "off"}};
    // Each picture is 16 x 16 with colours of its own: a good part of it differs from the
    // others. The window is read again until it shows the new state (or 5 s have passed).
    constexpr int kDiffering = 20;
    std::vector<wxImage> pictures;
    for (const State& s : kStates) {
      SCOPED_TRACE(s.name);
      main.OnLinkState(s.link, s.retrying);
      std::optional<wxImage> picture;
      const auto shown = [&] {
        picture = ControlPicture(main, D::IDC_DIRECT_CONNECTION,
                                 std::string("vantorix-link-") + s.name + ".png");
        if (!picture) return false;
        for (const wxImage& before : pictures)
          if (DifferingPixels(before, *picture) < kDiffering) return false;
        return true;
      };
      ui::wx::ProcessEventsUntil(shown, 5s);
      ASSERT_TRUE(picture);
      pictures.push_back(*picture);
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
      for (size_t j = i + 1; j < pictures.size(); ++j) {
        SCOPED_TRACE(std::string(kStates[i].name) + " against " + kStates[j].name);
        EXPECT_GE(DifferingPixels(pictures[i], pictures[j]), kDiffering);
      }
    }
  });
}

// rimbo32 froze after it took the connection: its computer takes the lines, nobody answers.
// The box clicked with the pointer, a bib typed and Return: 15 s later the button shows its
// fourth picture (an amber light), the trace says so once, and the pointer resting on the
// button shows the tip that explains it. The box stays checked.
TEST_F(KestrumWindowOnDisplay, AFrozenServerShowsTheLinkNotAnswering) {
  std::error_code error;
  platform::UniqueFd listen(platform::ListenTcp(0, error));
  ASSERT_GE(listen.Get(), 0) << error.message();
  const int port = platform::GetLocalPort(listen.Get());
  std::thread server([&] {
    std::error_code acceptError;
    platform::UniqueFd fd(platform::AcceptTcp(listen.Get(), false, acceptError));
    char block[4096];
    while (fd.Get() >= 0 && ::recv(fd.Get(), block, sizeof block, 0) > 0) {
    }
  });
  // Every trace shown: the window's line of the connection tells that it heard of it.
  testkit::WriteFile(DataFolder() / "Vantorix.ini",
                     "[DirectConnection]\r\nPort=" + std::to_string(port) +
                         "\r\nReconnectSeconds=0\r\n[Settings]\r\nLogWinLevel=100\r\n");
  Run([&](CWinKestrumDlg& main) {
    const auto traced = [&](const std::string& text) {
      int count = 0;
      for (int32_t i = 0; i < main.GetCount(D::IDC_TRACES); ++i)
        if (main.GetString(D::IDC_TRACES, i).find(text) != std::string::npos) ++count;
      return count;
    };
    ASSERT_TRUE(ClickControl(main, D::IDC_DIRECT_CONNECTION, false));
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([] { return vantorix::IsTimingLinkConnected(); }, 10s));
    // The window hears of the connection through its queue, a moment after the link has it (the
    // button's picture says nothing then: the click shows it connected at once).
    ASSERT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return traced("+ Connexion à Rimbo effectuée avec succès") == 1; }, 5s));
    EXPECT_EQ(main.GetLinkImage(), D::kLinkConnectedBitmap);
    main.SetFocusItem(D::IDC_BIB);
    Settle();
    wxUIActionSimulator user;
    ASSERT_TRUE(user.Text("7"));
    ASSERT_TRUE(user.Char(WXK_RETURN));
    ASSERT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return vantorix::GetUnansweredDetectionCount() == 1; }, 5s));
    ASSERT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return main.GetLinkImage() == D::kLinkNotAnsweringBitmap; }, 30s));
    // The amber light on the button as the window shows it.
    bool amber = false;
    ui::wx::ProcessEventsUntil(
        [&] {
          const std::optional<wxImage> picture =
              ControlPicture(main, D::IDC_DIRECT_CONNECTION, "vantorix-link-not-answering.png");
          for (int y = 0; picture && y < picture->GetHeight() && !amber; ++y)
            for (int x = 0; x < picture->GetWidth() && !amber; ++x)
              amber = picture->GetRed(x, y) == 255 && picture->GetGreen(x, y) == 150 &&
                      picture->GetBlue(x, y) == 0;
          return amber;
        },
        5s);
    EXPECT_TRUE(amber);
    EXPECT_EQ(traced("Rimbo ne répond pas depuis 15 s"), 1);
    EXPECT_EQ(main.GetCheck(D::IDC_DIRECT_CONNECTION), 1);
    // The pointer rests on the button.
    wxWindow* button = WidgetOf(main, D::IDC_DIRECT_CONNECTION);
    ASSERT_NE(button, nullptr);
    const wxRect rect = button->GetScreenRect();
    ASSERT_TRUE(user.MouseMove(rect.x + rect.width / 3, rect.y + rect.height / 3));
    ui::PumpMessages();
    ASSERT_TRUE(user.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2));
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return main.GetToolTips().IsVisible(); }, 5s));
    ASSERT_FALSE(main.GetToolTips().GetText().paragraphs.empty());
    EXPECT_EQ(main.GetToolTips().GetText().paragraphs[0].Text(), "Rimbo ne répond pas");
    vantorix::CloseTimingLink();
  });
  platform::ShutdownSocket(listen.Get());
  server.join();
}

// Ctrl and a click of the pointer on the offset label: five minutes more on the next time taken,
// shown in the label; a click without Ctrl changes nothing.
TEST_F(KestrumWindowOnDisplay, ACtrlClickOnTheOffsetLabelMovesTheNextTime) {
  WriteTimesByButton();
  Run([&](CWinKestrumDlg& main) {
    ASSERT_TRUE(main.UserClick(D::IDC_PUSH_TIME));
    const std::string before = main.GetCapture().GetEntry(0).m_strTime;

    ASSERT_TRUE(ClickControl(main, D::IDC_CLOCK_OFFSET, false));
    Settle();
    EXPECT_FALSE(main.GetClockOffset().IsSet()) << "a click without Ctrl";

    ASSERT_TRUE(ClickControl(main, D::IDC_CLOCK_OFFSET, true));
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return main.GetClockOffset().IsSet(); }, 5s))
        << "the Ctrl+click reached the label";
    EXPECT_EQ(main.GetItemText(D::IDC_CLOCK_OFFSET), "+ " + main.GetClockOffset().FormatDuration());
    EXPECT_EQ(ui::wx::FromWx(WidgetOf(main, D::IDC_CLOCK_OFFSET)->GetLabel()),
              main.GetItemText(D::IDC_CLOCK_OFFSET))
        << "the label shows it";

    ASSERT_TRUE(main.UserClick(D::IDC_PUSH_TIME));
    ASSERT_EQ(main.GetCapture().GetEntryCount(), 2);
    const std::string after = main.GetCapture().GetEntry(1).m_strTime;
    const int moved = (SecondsOfDay(after) - SecondsOfDay(before) + 86400) % 86400;
    EXPECT_GE(moved, 300) << before << " then " << after;
    EXPECT_LT(moved, 360) << before << " then " << after;
  });
}

// The timekeeper changes the trace level with the keyboard, then types a bib and Enter: the
// digits go to the bib edit (not to the level list, where "1" would choose 100) and Enter
// records the detection.
TEST_F(KestrumWindowOnDisplay, ABibTypedAfterTheLevelChangeIsRecorded) {
  vantorix::RecordedDetectionList().ClearRecordedDetections();
  WriteTimesByButton();
  Run([&](CWinKestrumDlg& main) {
    ASSERT_TRUE(main.UserClick(D::IDC_PUSH_TIME));
    const int32_t level = main.GetCurSel(D::IDC_LEVEL);
    ASSERT_TRUE(main.UserFocus(D::IDC_LEVEL));
    WidgetOf(main, D::IDC_LEVEL)->SetFocus();
    Settle();
    wxUIActionSimulator user;
    ASSERT_TRUE(user.Char(WXK_DOWN));
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return main.GetCurSel(D::IDC_LEVEL) != level; }, 5s))
        << "Down chose the next level";
    Settle();
    ASSERT_TRUE(user.Text("12"));
    ASSERT_TRUE(user.Char(WXK_RETURN));
    ASSERT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return vantorix::RecordedDetectionList().CountRecordedDetections() == 1; }, 5s))
        << "bib edit \"" << main.GetItemText(D::IDC_BIB) << "\", level "
        << main.GetCurSel(D::IDC_LEVEL);
    EXPECT_EQ(main.GetCurSel(D::IDC_LEVEL), level + 1) << "the digits did not choose a level";
    ASSERT_EQ(main.GetCapture().GetEntryCount(), 1);
    EXPECT_EQ(main.GetCapture().GetEntry(0).m_strBib, "12");
  });
}

// The configuration's caution (a detector other than the classic 31) blinks in a row kept for it
// from the start: the window keeps its size and Port and OK stay under the pointer.
TEST_F(KestrumWindowOnDisplay, TheCautionBlinksWithoutMovingTheConfiguration) {
  using vantorix::CDlgConfig;
  Run([&](CWinKestrumDlg& main) {
    bool played = false;
    ui::wx::QueueDialogPlayer([&](ui::Dialog& config) {
      played = true;
      ASSERT_TRUE(ui::wx::WaitUntilShown(config, 10s));
      Settle();
      ASSERT_FALSE(config.IsItemVisible(CDlgConfig::IDC_CAUTION_TEXT));
      const platform::Rect window = config.GetWindowRect();
      const platform::Rect port = config.GetControlRect(CDlgConfig::IDC_PORT);
      const platform::Rect ok = config.GetControlRect(ui::IDOK);
      const int32_t lap = config.FindStringExact(CDlgConfig::IDC_DETECTOR, "LAP");
      ASSERT_GE(lap, 0);
      ASSERT_TRUE(config.UserSelect(CDlgConfig::IDC_DETECTOR, lap));
      ASSERT_TRUE(config.IsItemVisible(CDlgConfig::IDC_CAUTION_TEXT));
      Settle();
      EXPECT_EQ(config.GetWindowRect().Width(), window.Width());
      EXPECT_EQ(config.GetWindowRect().Height(), window.Height());
      EXPECT_EQ(config.GetControlRect(CDlgConfig::IDC_PORT), port) << "Port stays";
      EXPECT_EQ(config.GetControlRect(ui::IDOK), ok) << "OK stays";
      config.PressEscape();
    });
    ASSERT_TRUE(main.UserClick(D::IDC_CONFIGURATION));
    EXPECT_TRUE(played);
  });
}

// A bib's Return key changes a few captions, drawn once; then the window rests until the next
// key. With the toolkit's animations on, as a desktop has them, the record button faded back and
// the trace list's scroll bar faded out, and each of their frames drew most of the window again
// for up to a second, while the next bib's keys waited behind them.
TEST_F(KestrumWindowOnDisplay, TheWindowRestsOnceABibIsRecorded) {
  vantorix::RecordedDetectionList().ClearRecordedDetections();
  ASSERT_TRUE(ui::wx::SetAnimations(true));
  ScreenDrawings drawings;
  ASSERT_TRUE(drawings.IsOpen()) << "the display has no damage extension";
  Run([&](CWinKestrumDlg& main) {
    ASSERT_TRUE(main.UserFocus(D::IDC_BIB));
    WidgetOf(main, D::IDC_BIB)->SetFocus();
    Settle();
    wxUIActionSimulator user;
    ASSERT_TRUE(user.Text("7"));
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return main.GetItemText(D::IDC_BIB) == "7"; }, 5s));
    Settle();
    const platform::Rect area = ScreenRectOf(ui::wx::WxWindowOf(&main));
    // The edit's caret blinks on its own.
    const platform::Rect caret = ScreenRectOf(WidgetOf(main, D::IDC_BIB));
    static_cast<void>(drawings.Take(area, caret));
    ASSERT_TRUE(user.Char(WXK_RETURN));
    ASSERT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return vantorix::RecordedDetectionList().CountRecordedDetections() == 1; }, 5s));
    // A second in which the window draws what the key changed, and nothing more. Without a
    // link the bib is stored: the link's bar beside the connection's button says so, drawn in
    // a window of its own.
    const auto until = std::chrono::steady_clock::now() + 1s;
    ui::wx::ProcessEventsUntil([&] { return std::chrono::steady_clock::now() > until; }, 2s);
    ASSERT_NE(main.GetLinkBar(), nullptr);
    ASSERT_TRUE(main.GetLinkBar()->IsWindowVisible());
    const platform::Rect bar = ScreenRectOf(ui::wx::WxWindowOf(main.GetLinkBar()));
    EXPECT_LE(drawings.Take(area, {caret, bar}), 3) << "drawings of the window after the key";
  });
  ASSERT_TRUE(ui::wx::DisableAnimations());
}

// The window sets its captions again after each key, most of them to the text they show: the
// record button's three lines, the counter. A caption that does not change is not measured and
// drawn again (the record button's was, with the list beside it, after every bib).
TEST_F(KestrumWindowOnDisplay, ACaptionSetToWhatItShowsDrawsNothing) {
  ScreenDrawings drawings;
  ASSERT_TRUE(drawings.IsOpen()) << "the display has no damage extension";
  Run([&](CWinKestrumDlg& main) {
    ASSERT_TRUE(main.UserFocus(D::IDC_BIB));
    Settle();
    const platform::Rect area = ScreenRectOf(ui::wx::WxWindowOf(&main));
    // The edit's caret blinks on its own.
    const platform::Rect caret = ScreenRectOf(WidgetOf(main, D::IDC_BIB));
    static_cast<void>(drawings.Take(area, caret));
    for (const int32_t id : {1, D::IDC_COUNTER, D::IDC_CLEAR_TRACES})
      main.SetItemText(id, main.GetItemText(id));
    Settle();
    EXPECT_EQ(drawings.Take(area, caret), 0) << "drawings of the window";
    // A caption that changes is still shown.
    main.SetItemText(D::IDC_COUNTER, "123 détections");
    Settle();
    EXPECT_EQ(WidgetOf(main, D::IDC_COUNTER)->GetLabel(), wxString(L"123 détections"));
    EXPECT_GE(drawings.Take(area, caret), 1);
  });
}

// rimbo32's connection drops while the link's bar asks to send the stored detections, and the
// timekeeper clicks "Oui" before the window heard of the drop: the bar tells it ("La connection
// a été refusée..."), no box comes up for the next bib's digits and Return to answer, and the bib
// typed next is recorded. A click on the bar beside its buttons, or where its buttons were once
// gone, leaves the keyboard with the bib field and answers nothing: the digits typed next make
// a bib.
TEST_F(KestrumWindowOnDisplay, ClicksOnTheLinkBarLeaveTheKeysToTheBib) {
  using vantorix::CDlgLinkBar;
  const char* const kCases[] = {"Oui once the link dropped, then a click where it was",
                                "a click beside the buttons while the bar asks"};
  for (const char* c : kCases) {
    SCOPED_TRACE(c);
    const bool dropped = c == kCases[0];
    vantorix::RecordedDetectionList().ClearRecordedDetections();
    std::error_code error;
    platform::UniqueFd listen(platform::ListenTcp(0, error));
    ASSERT_GE(listen.Get(), 0) << error.message();
    const int port = platform::GetLocalPort(listen.Get());
    std::atomic<int> connection{-1};
    // The requests answered, the detections not: rimbo32 busy, then gone.
    std::thread server([&] {
      std::error_code acceptError;
      platform::UniqueFd fd(platform::AcceptTcp(listen.Get(), false, acceptError));
      connection = fd.Get();
      char block[4096];
      for (ssize_t n; fd.Get() >= 0 && (n = ::recv(fd.Get(), block, sizeof block, 0)) > 0;) {
        const std::string_view got(block, static_cast<size_t>(n));
        for (size_t at = 0; (at = got.find("Get", at)) != std::string_view::npos; ++at) {
          std::error_code sendError;
          platform::SendAll(fd.Get(), "NFO:20 \r\n", sendError);
        }
      }
    });
    testkit::WriteFile(
        DataFolder() / "Vantorix.ini",
        "[DirectConnection]\r\nPort=" + std::to_string(port) + "\r\nReconnectSeconds=0\r\n");
    Run([&](CWinKestrumDlg& main) {
      ModalBoxWatch boxes(main);
      wxUIActionSimulator user;
      wxWindow* bib = WidgetOf(main, D::IDC_BIB);
      ASSERT_NE(bib, nullptr);
      const auto recorded = [] {
        std::vector<std::string> bibs;
        const vantorix::CRecordedDetections& list = vantorix::RecordedDetectionList();
        for (int32_t i = 0; i < list.CountRecordedDetections(); ++i)
          bibs.push_back(list.GetAt(i)->m_strBib);
        return bibs;
      };
      // Typed key by key, as read off a runner; whether one more detection was recorded.
      const auto typeBib = [&](const std::string& digits) {
        const size_t count = recorded().size() + 1;
        for (const char digit : digits) {
          EXPECT_TRUE(user.Char(digit));
          ui::PumpMessages();
        }
        EXPECT_TRUE(user.Char(WXK_RETURN));
        return ui::wx::ProcessEventsUntil([&] { return recorded().size() == count; }, 5s);
      };
      const auto barText = [&] {
        const CDlgLinkBar* bar = main.GetLinkBar();
        return bar && bar->IsWindowVisible() ? bar->GetItemText(CDlgLinkBar::IDC_TEXT)
                                             : std::string();
      };
      // A click right of where the bar's buttons are, in their row; then a bib typed.
      const auto clickBesideTheButtonsThenType = [&](const std::string& digits) {
        wxWindow* bar = ui::wx::WxWindowOf(main.GetLinkBar());
        wxWindow* no = bar ? bar->FindWindow(CDlgLinkBar::IDC_NO) : nullptr;
        ASSERT_NE(no, nullptr);
        const wxRect whole = bar->GetScreenRect();
        const wxRect button = no->GetScreenRect();
        ASSERT_TRUE(
            ClickAt((button.GetRight() + whole.GetRight()) / 2, button.y + button.height / 2));
        Settle();
        EXPECT_TRUE(typeBib(digits)) << "bib edit \"" << main.GetItemText(D::IDC_BIB) << "\"";
        EXPECT_EQ(wxWindow::FindFocus(), bib) << "the keyboard with the bib";
        EXPECT_TRUE(main.GetLinkBar()->IsWindowVisible());
        EXPECT_TRUE(ShownAbove("Liaison Rimbo", "Vantorix")) << "the bar in sight";
      };

      main.SetFocusItem(D::IDC_BIB);
      bib->SetFocus();
      Settle();
      ASSERT_TRUE(typeBib("7")) << "stored while the link is off";
      ASSERT_TRUE(ClickControl(main, D::IDC_DIRECT_CONNECTION, false));
      const std::string question = "Désirez vous envoyer maintenant les détections stockées ?";
      ASSERT_TRUE(ui::wx::ProcessEventsUntil(
          [&] { return barText().find(question) != std::string::npos; }, 10s));
      Settle();
      EXPECT_TRUE(ShownAbove("Liaison Rimbo", "Vantorix")) << "the bar in sight";
      if (!dropped) {
        clickBesideTheButtonsThenType("6");
        EXPECT_EQ(recorded(), (std::vector<std::string>{"7", "6"}));
        EXPECT_NE(barText().find(question), std::string::npos) << "nothing answered";
        EXPECT_TRUE(main.GetLinkBar()->IsItemVisible(CDlgLinkBar::IDC_YES));
        EXPECT_EQ(main.GetCapture().CountPendingDetections(), 1) << "7 still stored";
      } else {
        // rimbo32 goes; the window hears of it only after the click.
        {
          HeldLinkReports held(main);
          platform::ShutdownSocket(connection);
          ASSERT_TRUE(ui::wx::ProcessEventsUntil(
              [&] { return held.ended && !vantorix::IsTimingLinkConnected(); }, 10s));
          ASSERT_TRUE(ClickControl(*main.GetLinkBar(), CDlgLinkBar::IDC_YES, false));
          Settle();
        }
        Settle();
        EXPECT_TRUE(typeBib("8")) << "bib edit \"" << main.GetItemText(D::IDC_BIB) << "\"";
        EXPECT_EQ(boxes.shown, std::vector<std::string>{}) << "a box that keys answer";
        EXPECT_EQ(barText(), "2 détections stockées non envoyées\nLa connection a été refusée...");
        EXPECT_FALSE(main.GetLinkBar()->IsItemVisible(CDlgLinkBar::IDC_YES));
        clickBesideTheButtonsThenType("9");
        EXPECT_EQ(recorded(), (std::vector<std::string>{"7", "8", "9"}));
      }
      EXPECT_EQ(boxes.shown, std::vector<std::string>{});
      vantorix::CloseTimingLink();
    });
    platform::ShutdownSocket(listen.Get());
    server.join();
  }
}

}  // namespace

namespace {

// The exit question, asked by a click on "Quitter", speaks the window's language on its buttons
// too, and "Non" leaves the timekeeper in the program.
TEST_F(KestrumWindowOnDisplay, TheExitQuestionAnswersInTheWindowsLanguage) {
  Run([&](CWinKestrumDlg& main) {
    bool asked = false;
    std::vector<std::string> captions;
    ui::wx::QueueDialogPlayer([&](ui::Dialog& box) {
      asked = true;
      ASSERT_TRUE(ui::wx::WaitUntilShown(box, 10s));
      EXPECT_EQ(box.GetWindowText(), vantorix::kProgramName);
      for (const int32_t id : {ui::IDYES, ui::IDNO}) {
        wxWindow* button = WidgetOf(box, id);
        ASSERT_NE(button, nullptr) << id;
        captions.push_back(box.GetItemText(id));
        EXPECT_GE(button->GetSize().GetWidth(), button->GetBestSize().GetWidth())
            << "the caption fits its button";
      }
      ASSERT_TRUE(box.UserClick(ui::IDNO));
    });
    // A box of the toolkit's own, which no player is handed, is answered "No" after a while:
    // the test then fails instead of waiting for an answer that never comes.
    wxTimer watchdog;
    wxWindow* const window = ui::wx::WxWindowOf(&main);
    watchdog.Bind(wxEVT_TIMER, [window](wxTimerEvent&) {
      for (wxWindow* w : wxTopLevelWindows) {
        auto* d = dynamic_cast<wxDialog*>(w);
        if (d && d != window && d->IsModal()) d->EndModal(wxID_NO);
      }
    });
    watchdog.StartOnce(10000);
    ASSERT_TRUE(ClickControl(main, ui::IDCANCEL, false));
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return asked; }, 10s))
        << "the question is the program's own box";
    watchdog.Stop();
    Settle();
    EXPECT_EQ(captions, (std::vector<std::string>{"&Oui", "&Non"}));
    EXPECT_TRUE(main.IsWindowVisible()) << "\"Non\" keeps the program running";
  });
}

}  // namespace
