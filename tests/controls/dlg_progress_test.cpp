#include "controls/dlg_progress.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// The main window of these tests: a plain modeless dialog the progress window disables.
class OwnerWindow : public ui::Dialog {
 public:
  OwnerWindow() : ui::Dialog(Template()) {}
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.id = 901;
    t.caption = "Rimbo";
    t.size = {300, 200};
    t.controls = {{ui::ControlKind::DefPushButton, ui::IDOK, "OK", 0, 0, 0}};
    return t;
  }
};

class DlgProgressTest : public ::testing::Test {
 protected:
  DlgProgressTest() {
    m_owner.Create(nullptr);
    g_pMainWnd = &m_owner;
  }
  ~DlgProgressTest() override {
    g_pMainWnd = m_savedMain;
    CDlgProgress::SetUpdateObserver({});
    m_owner.DestroyWindow();
    EXPECT_FALSE(ui::IsProgressPumping());
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  OwnerWindow m_owner;
  ui::Window* m_savedMain = g_pMainWnd;
};

}  // namespace

// The percentage of a position: the share of the range, 100 at the end, modulo 100 past it
// (as the bar wraps), 0 for a range without extent instead of a division by zero.
TEST(DlgProgressPercent, ShareOfTheRange) {
  struct Case {
    int32_t lower, upper, pos, percent;
  };
  const Case cases[] = {
      {0, 100, 50, 50},  {0, 200, 50, 25},  {0, 100, 100, 100}, {0, 100, 150, 50},
      {0, 100, 200, 0},  {0, 0, 0, 0},      {7, 7, 12, 0},      {100, 300, 150, 25},
      {0, 100, 0, 0},    {0, 2000000000, 2000000000, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lower << ".." << c.upper << " at " << c.pos);
    EXPECT_EQ(CDlgProgress::Percent(c.lower, c.upper, c.pos), c.percent);
  }
  EXPECT_EQ(CDlgProgress::FormatPercent(42), "42%");
}

// What the user sees: the caption of string 125 when none is given, the bar, the percentage,
// the status line and a disabled Cancel; the owner disabled while the window is open.
TEST_F(DlgProgressTest, OpensOverItsDisabledOwnerAndShowsThePercentage) {
  CDlgProgress progress;
  ASSERT_TRUE(progress.Create(nullptr));
  EXPECT_TRUE(progress.IsOpen());
  EXPECT_EQ(progress.GetWindowText(), "Parcours du fichier des licenciés FFA");
  EXPECT_FALSE(progress.GetTemplate().closeBox);
  for (int32_t id : {CDlgProgress::IDC_PROGRESS, CDlgProgress::IDC_PERCENT, CDlgProgress::IDC_STATUS,
                     static_cast<int32_t>(ui::IDCANCEL)}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(progress.HasControl(id));
    EXPECT_TRUE(progress.IsItemVisible(id));
  }
  EXPECT_EQ(progress.GetItemText(CDlgProgress::IDC_PERCENT), " 0 %");
  EXPECT_EQ(progress.GetItemText(ui::IDCANCEL), "Annuler");
  EXPECT_FALSE(progress.IsItemEnabled(ui::IDCANCEL));
  EXPECT_FALSE(m_owner.IsWindowEnabled());
  EXPECT_TRUE(ui::IsProgressPumping());

  progress.SetRange(0, 200);
  progress.SetStatus("Chargement des détections...");
  EXPECT_EQ(progress.SetPos(50), 0);
  EXPECT_EQ(progress.GetItemText(CDlgProgress::IDC_PERCENT), "25%");
  EXPECT_EQ(progress.GetItemText(CDlgProgress::IDC_STATUS), "Chargement des détections...");
  EXPECT_EQ(progress.ui::Dialog::GetPos(CDlgProgress::IDC_PROGRESS), 50);
  EXPECT_EQ(progress.OffsetPos(150), 50);
  EXPECT_EQ(progress.GetItemText(CDlgProgress::IDC_PERCENT), "100%");
  progress.SetStep(40);
  EXPECT_EQ(progress.StepIt(), 200);  // past the end the bar starts again
  EXPECT_EQ(progress.GetPos(), 40);
  EXPECT_EQ(progress.GetItemText(CDlgProgress::IDC_PERCENT), "20%");

  progress.DestroyWindow();
  EXPECT_FALSE(progress.IsOpen());
  EXPECT_TRUE(m_owner.IsWindowEnabled());
  EXPECT_FALSE(ui::IsProgressPumping());

  CDlgProgress export32917(32917);
  ASSERT_TRUE(export32917.Create(nullptr));
  EXPECT_EQ(export32917.GetWindowText(), "Export en cours");
}

// Enter never closes the window; Cancel is only a request that the operation reads, and is
// heard only while it is offered.
TEST_F(DlgProgressTest, EnterAndCancelKeepTheWindowOpen) {
  CDlgProgress progress;
  ASSERT_TRUE(progress.Create(nullptr));
  EXPECT_TRUE(progress.PressEnter());
  EXPECT_TRUE(progress.IsOpen());
  EXPECT_FALSE(progress.HasEnded());
  static_cast<void>(progress.PressEscape());
  EXPECT_FALSE(progress.IsCancelled()) << "Cancel is not offered";
  EXPECT_TRUE(progress.IsOpen());

  progress.EnableCancel(true);
  EXPECT_TRUE(progress.IsItemEnabled(ui::IDCANCEL));
  EXPECT_TRUE(progress.UserClick(ui::IDCANCEL));
  EXPECT_TRUE(progress.IsCancelled());
  EXPECT_TRUE(progress.IsOpen());
  EXPECT_FALSE(progress.HasEnded());
  progress.SetPos(10);
  EXPECT_TRUE(progress.IsCancelled()) << "the flag stays";
}

// An owner that something else disabled stays disabled; one the window disabled is enabled
// again however the window goes: destroyed, its object deleted, or an exception on the way.
TEST_F(DlgProgressTest, TheOwnerIsEnabledAgainOnEveryPath) {
  m_owner.EnableWindow(false);
  {
    CDlgProgress progress;
    ASSERT_TRUE(progress.Create(nullptr));
    progress.DestroyWindow();
  }
  EXPECT_FALSE(m_owner.IsWindowEnabled()) << "it was not the progress window's to enable";

  m_owner.EnableWindow(true);
  { CDlgProgress progress; ASSERT_TRUE(progress.Create(&m_owner)); }
  EXPECT_TRUE(m_owner.IsWindowEnabled());

  try {
    CDlgProgress progress;
    ASSERT_TRUE(progress.Create(nullptr));
    progress.SetPos(5);
    throw std::runtime_error("disk full");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(m_owner.IsWindowEnabled());
  EXPECT_FALSE(ui::IsProgressPumping());
}

// The position calls let the thread handle what waits, but a call that changes the competition
// (a re-ranking, a row update, times of the keypad) waits until the window is gone, in the order
// the calls came; other posted calls run at once.
TEST_F(DlgProgressTest, CallsThatChangeTheCompetitionWaitUntilTheWindowIsGone) {
  std::vector<std::string> ran;
  {
    CDlgProgress progress;
    ASSERT_TRUE(progress.Create(nullptr));
    progress.SetRange(0, 10);
    ui::PostDocumentCall([&] { ran.push_back("re-rank"); });
    ui::PostToUiThread([&] { ran.push_back("log line"); });
    ui::PostDocumentCall([&] { ran.push_back("row update"); });
    progress.SetPos(5);
    EXPECT_EQ(ran, std::vector<std::string>{"log line"});
    progress.SetPos(6);
    EXPECT_EQ(m_ui.RunPostedCalls(), 0u) << "nothing is queued while the window waits";
    EXPECT_EQ(ran, std::vector<std::string>{"log line"});
  }
  EXPECT_EQ(ran, std::vector<std::string>{"log line"}) << "the operation may still hold the lock";
  m_ui.RunPostedCalls();
  EXPECT_EQ(ran, (std::vector<std::string>{"log line", "re-rank", "row update"}));

  // Without a progress window, a document call runs as any posted call.
  ui::PostDocumentCall([&] { ran.push_back("later"); });
  m_ui.RunPostedCalls();
  EXPECT_EQ(ran.back(), "later");
}

// The main view's timers: the firings during the window count as one, run once it is gone; a
// timer killed meanwhile does not fire.
TEST_F(DlgProgressTest, DocumentTimersWaitAndFireOnceAfterTheWindow) {
  int refreshes = 0;
  int clocks = 0;
  const int view = 0;
  ui::SetDocumentTimer(&view, 1, 100, [&] { ++refreshes; });
  ui::SetDocumentTimer(&view, 2, 100, [&] { ++clocks; });
  m_ui.AdvanceTime(std::chrono::milliseconds(100));
  EXPECT_EQ(refreshes, 1);
  {
    CDlgProgress progress;
    ASSERT_TRUE(progress.Create(nullptr));
    m_ui.AdvanceTime(std::chrono::milliseconds(350));
    progress.SetPos(50);
    EXPECT_EQ(refreshes, 1);
    ui::KillTimer(&view, 2);
  }
  m_ui.RunPostedCalls();
  EXPECT_EQ(refreshes, 2) << "three firings meanwhile count as one";
  EXPECT_EQ(clocks, 1) << "the killed timer fired only before the window";
  m_ui.AdvanceTime(std::chrono::milliseconds(100));
  EXPECT_EQ(refreshes, 3);
  ui::KillTimers(&view);
}

// A second Create of an open window keeps it, and one DestroyWindow undoes the whole.
TEST_F(DlgProgressTest, ASecondCreateKeepsTheWindow) {
  CDlgProgress progress;
  ASSERT_TRUE(progress.Create(nullptr));
  EXPECT_TRUE(progress.Create(nullptr));
  progress.DestroyWindow();
  EXPECT_TRUE(m_owner.IsWindowEnabled());
  EXPECT_FALSE(ui::IsProgressPumping());
}
