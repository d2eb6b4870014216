/*
 * Follows a time from a key press or push-button to the document's list of pushed times.
 * CKeypadCapture is first tested alone with callbacks, for which keys it swallows and how it holds
 * presses while busy. PushTimes is then tested on a real document, where a time goes to an open
 * window or to the list, with or without a bib. A controlled clock stands still between explicit
 * advances, so instants can be compared for equality. The fixture resets the global windows, flags
 * and hooks that these paths share.
 */
#include "operations/keypad_capture.h"

#include <gtest/gtest.h>

#include <chrono>

#include "controls/dlg_progress.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/pushed_time.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/key_filter.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;

// Defaults describe a first press with Ctrl held. The structure's order is key, down, repeat,
// ctrl, which is not the order of the parameters.
ui::KeyStroke Key(int32_t key, bool ctrl = true, bool down = true, bool repeat = false) {
  return {key, down, repeat, ctrl};
}

// Reads the clock that the tests control: called before or after a press without an advance
// between, it gives the very instant that the press records.
CChrono Now() {
  CChrono t;
  t.SetToCurrentTimestamp();
  return t;
}

TEST(CKeypadCapture, OnlyCtrlAndAKeypadDigitRecordAndAreSwallowed) {
  struct Case {
    ui::KeyStroke stroke;
    bool swallowed;
    int32_t pushed;
    const char* why;
  };
  // Swallowing and recording are separate results: the release and the repeat are kept from the
  // focused control although they add no time.
  const Case kCases[] = {
      {Key(ui::VK_NUMPAD0 + 3), true, 3, "Ctrl and keypad 3: three times"},
      {Key(ui::VK_NUMPAD9), true, 9, "keypad 9"},
      {Key(ui::VK_NUMPAD0), false, 0, "keypad 0 passes"},
      {Key(0x33), false, 0, "the 3 of the main keyboard passes"},
      {Key(ui::VK_NUMPAD0 + 3, false), false, 0, "without Ctrl the digit is typed"},
      {Key(ui::VK_NUMPAD0 + 3, true, false), true, 0, "the release is swallowed, records nothing"},
      {Key(ui::VK_NUMPAD0 + 1, true, true, true), true, 0,
       "a repeat of a held key records nothing"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    int32_t pushed = 0;
    // A new capture for each row, so nothing pending carries over. It reports not busy, which
    // sends a recorded press straight to the callback.
    CKeypadCapture capture([&](int32_t count, CChrono) { pushed += count; }, [] { return false; });
    EXPECT_EQ(capture.OnKey(c.stroke), c.swallowed);
    EXPECT_EQ(pushed, c.pushed);
  }
}

TEST(CKeypadCapture, PressesWhileBusyAreKeptWithTheirTimeAndRecordedAfter) {
  testkit::ScopedClock clock(2026, 6, 1, 10, 0, 0);
  bool busy = true;
  std::vector<std::pair<int32_t, CChrono>> pushed;
  CKeypadCapture capture([&](int32_t n, CChrono t) { pushed.emplace_back(n, t); },
                         [&] { return busy; });
  const CChrono first = Now();
  EXPECT_TRUE(capture.OnKey(Key(ui::VK_NUMPAD0 + 2)));
  clock.Clock().Advance(1500ms);
  const CChrono second = Now();
  EXPECT_TRUE(capture.OnKey(Key(ui::VK_NUMPAD0 + 1)));
  EXPECT_TRUE(pushed.empty());
  // Counts presses, not times: the two presses here stand for 2 + 1 = 3 times.
  EXPECT_EQ(capture.GetPendingCount(), 2u);
  // True means presses are still waiting, so the caller has to try again; false, below, means the
  // queue has been emptied.
  EXPECT_TRUE(capture.Flush()) << "still busy";
  busy = false;
  // Moves the clock on before the flush, so a time taken when flushing would differ from the time
  // of the press.
  clock.Clock().Advance(3s);
  EXPECT_FALSE(capture.Flush());
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[0].first, 2);
  EXPECT_EQ(pushed[0].second, first) << "the time of the press, not of the end of the save";
  EXPECT_EQ(pushed[1].second, second);
}

TEST(AdvanceOneMillisecond, CarriesIntoTheSeconds) {
  CChrono t;
  // The last millisecond of a second: adding one must give 0 and raise the seconds field, while
  // the next step changes the milliseconds alone.
  t.SetTime(0, 0, 1780000000, 999);
  AdvanceOneMillisecond(t);
  EXPECT_EQ(t.GetSecondsField(), 1780000001);
  EXPECT_EQ(t.GetMilliseconds(), 0);
  AdvanceOneMillisecond(t);
  EXPECT_EQ(t.GetMilliseconds(), 1);
}

// A window that takes the times while it is open.
struct FakeTimesWindow : ITimeReceiver {
  void AddTimes(int32_t count, const CChrono& time) override { calls.emplace_back(count, time); }
  std::vector<std::pair<int32_t, CChrono>> calls;
};

class PushTimesTest : public ::testing::Test {
 protected:
  // The queued message texts are French, so the language is fixed before a test runs.
  PushTimesTest() { g_bLangFR = true; }
  // Runs while the members still exist, so the headless interface can be read and the capture
  // removed before the document goes. The window pointers and the prompt may refer to locals of
  // the finished test and must not reach the next one.
  ~PushTimesTest() override {
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    g_pOpenTimesWindow = nullptr;
    g_pOpenRepairWindow = nullptr;
    g_bDocumentBusy = false;
    SetPushedTimeBibPrompt({});
    RemoveKeypadCapture();
  }

  // A started race without detectors takes manual times; one with the ordinary detector D1 does
  // not.
  CCourse& AddRace(bool detectors) {
    auto race = std::make_unique<CCourse>();
    race->m_startTime.SetTime(9, 0, 0, 0);
    if (detectors) {
      race->GetDetector(0).m_strId = "D1";
      race->m_wDetectorCount = 1;
    }
    // Taken before the move, which leaves the local pointer null. The race stays at the same
    // address under the document's ownership.
    CCourse& ref = *race;
    m_doc.InsertObject(std::move(race));
    return ref;
  }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 6, 1, 10, 0, 0};
  ui::headless::HeadlessBackend m_ui;
  // Refers to m_ui and so must be declared after it; members are destroyed in reverse order, which
  // uninstalls the backend first.
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
};

TEST_F(PushTimesTest, KeypadThreeAppendsThreeTimesOneMillisecondApartAndSoundsThree) {
  AddRace(false);
  // Starting at .998 makes the three times .998, .999 and .000 of the next second, so the spacing
  // crosses a second boundary.
  m_clock.Clock().Advance(998ms);
  InstallKeypadCapture();
  EXPECT_TRUE(ui::RunKeyFilter(Key(ui::VK_NUMPAD0 + 3)));
  const CPushedTimeList& times = m_doc.GetPushedTimes();
  ASSERT_EQ(times.size(), 3u);
  const CChrono pressed = Now();
  EXPECT_EQ(times[0]->m_time, pressed);
  EXPECT_EQ(times[1]->m_time.GetMilliseconds(), 999);
  EXPECT_EQ(times[2]->m_time.GetMilliseconds(), 0);
  EXPECT_EQ(times[2]->m_time.GetSecondsField(), pressed.GetSecondsField() + 1);
  EXPECT_EQ(times[0]->m_wControlBib, 0);
  EXPECT_EQ(m_ui.Beeps().size(), 3u);
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(PushTimesTest, NoRaceForManualTimesIsToldAndRecordsNothing) {
  AddRace(true);
  CCourse& notStarted = AddRace(false);
  // Neither race qualifies now: the first has an ordinary detector, this one has no start time.
  // PushTimes then returns -1.
  notStarted.m_startTime.Clear();
  m_ui.QueueAnswer(ui::IDOK, "Temps non enregistré");
  CChrono t = Now();
  EXPECT_EQ(m_doc.PushTimes(2, t, true), -1);
  EXPECT_TRUE(m_doc.GetPushedTimes().empty());
  EXPECT_LE(m_ui.Beeps().size(), 1u) << "the warning's own sound, no time sound";
}

TEST_F(PushTimesTest, ClassicDetectorRaceTakesTimesAndAnOpenTimingWindowGetsThem) {
  CCourse& race = AddRace(true);
  // This detector name is the exception that lets a race with detectors take pushed times.
  race.GetDetector(0).m_strId = g_strClassicDetector;
  FakeTimesWindow window;
  g_pOpenTimesWindow = &window;
  CChrono t = Now();
  EXPECT_EQ(m_doc.PushTimes(2, t, false), 0);
  // The window gets one call with the count of 2, not one call for each time, and the document's
  // own list stays empty.
  ASSERT_EQ(window.calls.size(), 1u);
  EXPECT_EQ(window.calls[0].first, 2);
  EXPECT_TRUE(m_doc.GetPushedTimes().empty());

  // The arrivals repair takes them when the timing window is closed.
  FakeTimesWindow repair;
  g_pOpenTimesWindow = nullptr;
  g_pOpenRepairWindow = &repair;
  EXPECT_EQ(m_doc.PushTimes(1, t, false), 0);
  EXPECT_EQ(repair.calls.size(), 1u);
  EXPECT_EQ(window.calls.size(), 1u);
}

TEST_F(PushTimesTest, BibsAreAskedForEachTimeAndACancelledPromptKeepsTheTime) {
  AddRace(false);
  // Makes PushTimes ask for a bib for each time it records.
  m_doc.m_bLanesCarryBibs = 1;
  std::vector<std::optional<int32_t>> answers = {42, std::nullopt};
  size_t asked = 0;
  SetPushedTimeBibPrompt([&]() -> std::optional<int32_t> {
    EXPECT_FALSE(GetDocLockHolder().has_value()) << "no lock while the prompt is on screen";
    // at() throws if the prompt is called more often than there are answers, so an extra question
    // fails the test.
    return answers.at(asked++);
  });
  CChrono t = Now();
  EXPECT_EQ(m_doc.PushTimes(2, t, true), 0);
  EXPECT_EQ(asked, 2u);
  ASSERT_EQ(m_doc.GetPushedTimes().size(), 2u);
  EXPECT_EQ(m_doc.GetPushedTimes()[0]->m_wControlBib, 42);
  // Zero means no bib: cancelling loses the number but not the time.
  EXPECT_EQ(m_doc.GetPushedTimes()[1]->m_wControlBib, 0);
}

TEST_F(PushTimesTest, KeyDuringASaveIsRecordedWhenTheSaveEnds) {
  AddRace(false);
  InstallKeypadCapture();
  g_bDocumentBusy = true;
  const CChrono pressed = Now();
  EXPECT_TRUE(ui::RunKeyFilter(Key(ui::VK_NUMPAD0 + 1)));
  // Leaves room for retries while the document is still busy; none may record the press.
  m_ui.AdvanceTime(500ms);
  EXPECT_TRUE(m_doc.GetPushedTimes().empty());
  g_bDocumentBusy = false;
  // Recording needs no further key: time passing after the flag is cleared is enough.
  m_ui.AdvanceTime(200ms);
  ASSERT_EQ(m_doc.GetPushedTimes().size(), 1u);
  EXPECT_EQ(m_doc.GetPushedTimes()[0]->m_time, pressed);
}

// A press while a progress window pumps in the middle of an import or an export is kept with its
// instant and recorded once the window is gone, as is a push-button's time.
TEST_F(PushTimesTest, KeyDuringAProgressWindowIsRecordedAfterIt) {
  AddRace(false);
  InstallKeypadCapture();
  const CChrono pressed = Now();
  {
    CDlgProgress progress;
    ASSERT_TRUE(progress.Create(nullptr));
    EXPECT_TRUE(ui::RunKeyFilter(Key(ui::VK_NUMPAD0 + 2)));
    // Both sources are used under the same progress window: two times from the keypad and one from
    // the button make the three expected at the end.
    CJoystickTimes sink;
    sink.PostJoystickMessage(WM_TK_JOYBUTTONDOWN, 0x1, 0x1);
    progress.SetPos(50);
    m_ui.AdvanceTime(500ms);
    EXPECT_TRUE(m_doc.GetPushedTimes().empty());
  }
  // The button's time waits as a posted call and the key's press for a retry, so both have to be
  // run once the window is gone.
  m_ui.RunPostedCalls();
  m_ui.AdvanceTime(200ms);
  ASSERT_EQ(m_doc.GetPushedTimes().size(), 3u);
  EXPECT_EQ(m_doc.GetPushedTimes()[0]->m_time, pressed);
}

}  // namespace

namespace {

TEST_F(PushTimesTest, PushButtonRecordsOneTimeAtThePress) {
  AddRace(false);
  CJoystickTimes sink;
  const CChrono pressed = Now();
  sink.PostJoystickMessage(WM_TK_JOYBUTTONDOWN, 0x1, 0x1);
  // The release must add nothing: the list ends with one time for the pair of messages.
  sink.PostJoystickMessage(WM_TK_JOYBUTTONUP, 0x1, 0x0);
  // The posted call runs two seconds late, yet the recorded time must be that of the press.
  m_clock.Clock().Advance(2s);
  EXPECT_TRUE(m_doc.GetPushedTimes().empty()) << "recorded on the user-interface thread";
  m_ui.RunPostedCalls();
  ASSERT_EQ(m_doc.GetPushedTimes().size(), 1u);
  EXPECT_EQ(m_doc.GetPushedTimes()[0]->m_time, pressed);
}

}  // namespace
