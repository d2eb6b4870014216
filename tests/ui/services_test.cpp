#include "ui/services.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/menu.h"

namespace {

using namespace std::chrono_literals;
using ui::headless::HeadlessBackend;
using ui::headless::UnexpectedWindow;

class ServicesTest : public ::testing::Test {
 protected:
  HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
};

TEST_F(ServicesTest, CallsPostedByAWorkerRunInOrderOnTheUiThread) {
  constexpr int kCalls = 1000;
  std::vector<int> seen;
  std::vector<std::thread::id> threads;
  std::jthread worker([&] {
    for (int i = 0; i < kCalls; ++i) {
      ui::PostToUiThread([&seen, &threads, i] {
        seen.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  });
  ASSERT_TRUE(backend.WaitForPostedCalls(kCalls, 30s));
  worker.join();
  EXPECT_TRUE(seen.empty()) << "posted calls wait for the user-interface thread";
  EXPECT_EQ(backend.RunPostedCalls(), static_cast<size_t>(kCalls));
  ASSERT_EQ(seen.size(), static_cast<size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) ASSERT_EQ(seen[i], i);
  for (std::thread::id id : threads) ASSERT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(ui::IsUiThread());
}

TEST_F(ServicesTest, CallsPostedWhileDrainingRunInTheSameDrain) {
  std::vector<int> seen;
  ui::PostToUiThread([&] {
    seen.push_back(1);
    ui::PostToUiThread([&] { seen.push_back(3); });
  });
  ui::PostToUiThread([&] { seen.push_back(2); });
  ui::PumpMessages();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(ServicesTest, TimersFollowTheAdvancedClock) {
  int owner = 0;
  std::vector<std::string> fired;
  ui::SetTimer(&owner, 950, 950, [&] { fired.push_back("950"); });
  ui::SetOneShotTimer(&owner, 30, 30, [&] { fired.push_back("30"); });
  ui::SetTimer(&owner, 1000, 1000, [&] { fired.push_back("1000"); });
  backend.AdvanceTime(29ms);
  EXPECT_TRUE(fired.empty());
  backend.AdvanceTime(2000ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"30", "950", "1000", "950", "1000"}));
  EXPECT_FALSE(backend.HasTimer(&owner, 30)) << "a one-shot timer is gone once fired";
  fired.clear();
  // Re-arming restarts the delay, as the re-ranking timer relies on.
  ui::SetOneShotTimer(&owner, 30, 300, [&] { fired.push_back("rerank"); });
  backend.AdvanceTime(200ms);
  ui::SetOneShotTimer(&owner, 30, 300, [&] { fired.push_back("rerank"); });
  backend.AdvanceTime(200ms);
  EXPECT_TRUE(std::find(fired.begin(), fired.end(), "rerank") == fired.end());
  backend.AdvanceTime(100ms);
  EXPECT_EQ(std::count(fired.begin(), fired.end(), "rerank"), 1);
  EXPECT_TRUE(ui::KillTimer(&owner, 950));
  EXPECT_FALSE(ui::KillTimer(&owner, 950));
  ui::KillTimers(&owner);
  EXPECT_FALSE(backend.HasTimer(&owner, 1000));
}

TEST_F(ServicesTest, TimerMayKillItselfAndFixedClockMovesAlong) {
  testkit::ScopedClock clock(2026, 5, 17, 9, 0, 0);
  backend.FollowClock(&clock.Clock());
  int owner = 0;
  int count = 0;
  ui::SetTimer(&owner, 1, 1000, [&] {
    if (++count == 3) ui::KillTimer(&owner, 1);
  });
  backend.AdvanceTime(10s);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(platform::LocalNow().second, 10);
  backend.FollowClock(nullptr);
}

TEST_F(ServicesTest, ChoosersTakeQueuedAnswers) {
  backend.QueueFile(std::string("/tmp/résultats"));
  backend.QueueFile(std::nullopt);
  backend.QueueFolder(std::string("/tmp"));
  backend.QueueFont(ui::FontDesc{.face = "Arial", .pointSize = 12, .weight = 700});
  backend.QueueColor(ui::Rgb(255, 128, 0));
  ui::FileDialogOptions save{.save = true, .title = "Exporter sous...", .defaultExt = "txt"};
  EXPECT_EQ(ui::PromptForFile(save), "/tmp/résultats.txt") << "default extension appended";
  EXPECT_EQ(ui::PromptForFile(save), std::nullopt);
  EXPECT_EQ(ui::PromptForFolder("Dossier", "/"), "/tmp");
  ui::FontDesc font;
  EXPECT_TRUE(ui::ChooseFont(font));
  EXPECT_EQ(font.weight, 700);
  ui::Color color = 0;
  EXPECT_TRUE(ui::ChooseColor(color));
  EXPECT_EQ(ui::RedOf(color), 255);
  EXPECT_EQ(ui::GreenOf(color), 128);
  EXPECT_THROW(ui::PromptForFile(save), UnexpectedWindow);
  EXPECT_THROW(ui::ChooseColor(color), UnexpectedWindow);
  EXPECT_EQ(backend.UnusedAnswers(), "");
}

TEST_F(ServicesTest, QuestionWithUnexpectedTextFails) {
  backend.QueueAnswer(ui::IDOK, "Export terminé");
  EXPECT_THROW(ui::MessageBox("Erreur création de fichier", "", ui::MB_OK), UnexpectedWindow);
}

TEST_F(ServicesTest, PopupMenuReturnsTheQueuedEnabledChoice) {
  ui::Menu menu;
  menu.AppendItem(1501, "Ajuster la largeur des colonnes");
  menu.AppendSeparator();
  menu.AppendItem(1502, "Dossard", false, true);
  menu.AppendSubMenu("Plus", {{.id = 1600, .text = "Nom"}});
  backend.QueueMenuChoice(1600);
  backend.QueueMenuChoice(0);
  backend.QueueMenuChoice(1502);
  EXPECT_EQ(ui::TrackPopupMenu(menu, {10, 10}), 1600);
  EXPECT_EQ(ui::TrackPopupMenu(menu, {10, 10}), 0);
  try {
    ui::TrackPopupMenu(menu, {10, 10});
    FAIL() << "a greyed entry cannot be chosen";
  } catch (const UnexpectedWindow& e) {
    EXPECT_NE(std::string(e.what()).find("1502 Dossard"), std::string::npos) << e.what();
  }
}

TEST_F(ServicesTest, ClipboardSoundsAndNotifications) {
  EXPECT_EQ(ui::GetClipboardText(), std::nullopt);
  EXPECT_TRUE(ui::SetClipboardText("Dossard\t12"));
  EXPECT_EQ(ui::GetClipboardText(), "Dossard\t12");
  ui::MessageBeep(ui::MB_ICONEXCLAMATION);
  EXPECT_EQ(backend.Beeps(), (std::vector<uint32_t>{ui::MB_ICONEXCLAMATION}));
  testkit::TempDir dir;
  testkit::WriteFile(dir / "bip.wav", "RIFF");
  EXPECT_TRUE(ui::PlaySound((dir / "bip.wav").string()));
  EXPECT_FALSE(ui::PlaySound((dir / "absent.wav").string()));
  EXPECT_TRUE(ui::ShowNotification("Alerte", "Dossard 12"));
  ASSERT_EQ(backend.Notifications().size(), 1u);
  EXPECT_EQ(backend.Notifications()[0].second, "Dossard 12");
}

TEST(StyleWord, ButtonsIconsAndDefaults) {
  struct Case {
    uint32_t style;
    std::vector<int> buttons;
    int def;
    ui::MessageIcon icon;
    const char* why;
  };
  const Case kCases[] = {
      {ui::MB_OK, {ui::IDOK}, ui::IDOK, ui::MessageIcon::None, "plain box"},
      {0x24, {ui::IDYES, ui::IDNO}, ui::IDYES, ui::MessageIcon::Question, "yes/no question"},
      {0x1000031,
       {ui::IDOK, ui::IDCANCEL},
       ui::IDOK,
       ui::MessageIcon::Warning,
       "own high bits are ignored here"},
      {ui::MB_YESNOCANCEL | ui::MB_DEFBUTTON3,
       {ui::IDYES, ui::IDNO, ui::IDCANCEL},
       ui::IDCANCEL,
       ui::MessageIcon::None,
       "third button default"},
      {ui::MB_YESNO | 0x300,
       {ui::IDYES, ui::IDNO},
       ui::IDYES,
       ui::MessageIcon::None,
       "default bits past the set keep the set's default"},
      {0xC | 0x50, {ui::IDOK}, ui::IDOK, ui::MessageIcon::None, "unknown set and icon"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ui::ButtonsOfStyle(c.style), c.buttons);
    EXPECT_EQ(ui::DefaultButtonOfStyle(c.style), c.def);
    EXPECT_EQ(ui::IconOfStyle(c.style), c.icon);
  }
}

TEST_F(ServicesTest, WaitCursorLastsItsScopeAndNests) {
  {
    ui::WaitCursor outer;
    {
      ui::WaitCursor inner;
      EXPECT_EQ(backend.WaitCursorDepth(), 2);
    }
    EXPECT_EQ(backend.WaitCursorDepth(), 1);
  }
  EXPECT_EQ(backend.WaitCursorDepth(), 0);
  // A worker thread (a background export reading a second file) never touches the pointer.
  std::thread worker([this] {
    ui::WaitCursor busy;
    EXPECT_EQ(backend.WaitCursorDepth(), 0);
  });
  worker.join();
  EXPECT_EQ(backend.WaitCursorDepth(), 0);
}

// A window system whose user-interface thread runs what was posted itself, as the program's
// does: its pump between the steps of a command runs the posted calls, never the input.
class AnsweringBackend : public HeadlessBackend {
 public:
  AnsweringBackend() : HeadlessBackend(Mode::DefaultAnswers) {}
  bool RunsPostedCalls() const override { return true; }
  void PumpMessagesButInput() override {
    ++pumps;
    RunPostedCalls();
  }
  std::atomic<int> pumps{0};
};

// The long step runs on a thread of its own while the window's thread runs what waits; the calls
// that change the competition wait for the end; what the step threw reaches the command.
TEST(RunWhileWindowAnswers, TheWindowAnswersWhileTheStepRunsElsewhere) {
  AnsweringBackend backend;
  const ui::ScopedBackend installed(backend);
  std::thread::id stepThread;
  bool answeredDuringTheStep = false;
  bool commandRan = false;
  ui::PostDocumentCall([&] { commandRan = true; });
  ui::RunWhileWindowAnswers([&] {
    stepThread = std::this_thread::get_id();
    std::atomic<bool> answered{false};
    ui::PostToUiThread([&] { answered = true; });
    // Bounded: a window that does not answer fails the test instead of hanging it.
    for (int i = 0; i < 3000 && !answered; ++i) std::this_thread::sleep_for(10ms);
    answeredDuringTheStep = answered;
  });
  EXPECT_NE(stepThread, std::this_thread::get_id());
  EXPECT_TRUE(answeredDuringTheStep);
  EXPECT_GT(backend.pumps.load(), 0);
  EXPECT_FALSE(commandRan) << "a command waits for the end of the step";
  backend.RunPostedCalls();
  EXPECT_TRUE(commandRan);
  EXPECT_FALSE(ui::IsProgressPumping());

  EXPECT_THROW(ui::RunWhileWindowAnswers([] { throw std::runtime_error("refused"); }),
               std::runtime_error);
  EXPECT_FALSE(ui::IsProgressPumping());
}

// Should the window's pump throw (a posted call that fails), the step is waited for all the same
// and the pump scope ends: the failure reaches the command instead of ending the program.
TEST(RunWhileWindowAnswers, APumpThatThrowsEndsItsScopeAndWaitsForTheStep) {
  AnsweringBackend backend;
  const ui::ScopedBackend installed(backend);
  std::atomic<bool> stepEnded{false};
  ui::PostToUiThread([] { throw std::logic_error("posted call failed"); });
  EXPECT_THROW(ui::RunWhileWindowAnswers([&] {
                 std::this_thread::sleep_for(20ms);
                 stepEnded = true;
               }),
               std::logic_error);
  EXPECT_TRUE(stepEnded.load()) << "the step was waited for";
  EXPECT_FALSE(ui::IsProgressPumping());
}

// The competition held by the window's thread, as an open holds it while its window answers: a
// worker's box and question wait for its release, in their order; the other posted calls run.
TEST(QuestionsAndTheCompetition, PostedBoxesWaitUntilTheWindowsThreadReleasesTheCompetition) {
  HeadlessBackend backend(HeadlessBackend::Mode::DefaultAnswers);
  const ui::ScopedBackend installed(backend);
  std::thread([] {
    static_cast<void>(ui::MessageBox("worker box", "Rimbo", ui::MB_OK));
    static_cast<void>(ui::AskOnUiThread(
        [] { return ui::MessageBox("worker question", "Rimbo", ui::MB_YESNO); }, ui::IDNO));
    ui::PostQuestionToUiThread(
        [] { static_cast<void>(ui::MessageBox("failure to tell", "Rimbo", ui::MB_OK)); });
  }).join();
  bool plainRan = false;
  ui::PostToUiThread([&] { plainRan = true; });

  ui::NoteCompetitionHold(true);
  EXPECT_TRUE(ui::HoldsCompetition());
  backend.RunPostedCalls();
  EXPECT_TRUE(plainRan) << "a call that shows nothing runs in the pump";
  EXPECT_TRUE(backend.Questions().empty()) << backend.Questions().front().text;
  ui::NoteCompetitionHold(false);
  EXPECT_FALSE(ui::HoldsCompetition());
  backend.RunPostedCalls();
  std::vector<std::string> shown;
  for (const auto& q : backend.Questions()) shown.push_back(q.text);
  EXPECT_EQ(shown, (std::vector<std::string>{"worker box", "worker question", "failure to tell"}));
  EXPECT_TRUE(backend.RuleBreaches().empty());
}

// A box, chooser or dialog shown while the window's thread holds the competition breaks the rule
// and fails the test, unless the call says that the detections are meant to wait for its answer.
TEST(QuestionsAndTheCompetition, AModalUnderTheCompetitionIsReportedUnlessItSaysSo) {
  HeadlessBackend backend(HeadlessBackend::Mode::DefaultAnswers);
  const ui::ScopedBackend installed(backend);
  ui::NoteCompetitionHold(true);
  EXPECT_NONFATAL_FAILURE(
      static_cast<void>(ui::MessageBox("asked under the lock", "Rimbo", ui::MB_OK)),
      "modal window shown while the competition is held: message box \"asked under the lock\"");
  {
    const ui::QuestionHoldingCompetition meant("the arrivals repair");
    static_cast<void>(ui::MessageBox("repair the arrivals?", "Rimbo", ui::MB_YESNO));
    static_cast<void>(ui::PromptForFolder("Dossier", "/tmp"));
  }
  ui::NoteCompetitionHold(false);
  static_cast<void>(ui::MessageBox("asked with the lock free", "Rimbo", ui::MB_OK));
  ASSERT_EQ(backend.RuleBreaches().size(), 1u);
  EXPECT_NE(backend.RuleBreaches()[0].find("asked under the lock"), std::string::npos);
}

// The progress pump is the window's thread's: begun or ended elsewhere, it is reported and left
// as it was. What a pump inside a hold runs must not change the competition.
TEST(QuestionsAndTheCompetition, PumpRulesAreReportedWhereBroken) {
  AnsweringBackend backend;
  const ui::ScopedBackend installed(backend);
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
      std::thread([] { ui::BeginProgressPump(); }).join(),
      "progress pump begun off the user-interface thread");
  EXPECT_FALSE(ui::IsProgressPumping());

  ui::PostToUiThread([] { ui::CheckCompetitionChangeOutsidePump("SetModifiedFlag"); });
  ui::NoteCompetitionHold(true);
  EXPECT_NONFATAL_FAILURE(ui::PumpMessagesButInput(),
                          "competition changed inside a pump of a hold: SetModifiedFlag");
  ui::NoteCompetitionHold(false);
  // Outside a hold, the pump may run what changes the competition.
  ui::PostToUiThread([] { ui::CheckCompetitionChangeOutsidePump("SetModifiedFlag"); });
  ui::PumpMessagesButInput();
  EXPECT_EQ(backend.RuleBreaches().size(), 2u);
}

}  // namespace
