/*
 * Runs two rows of the program's command table as a menu would: each test finds its row by id,
 * checks the French text and calls the row's handler. The script for the window is queued before
 * that call, since it plays the user while the handler is still running. The fixture provides one
 * race and two runners with bibs 1 and 2, and connects the program's dialogs to their document.
 * Results are then read from the document, the runners and the global pointer to the open window.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/program_commands.h"
#include "app/program_dialogs.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "operations/document_dialogs.h"
#include "operations/keypad_capture.h"
#include "operations/object_commands.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "timing/dlg_permute.h"
#include "timing/dlg_times.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

class TimingConsoleRows : public ::testing::Test {
 protected:
  TimingConsoleRows() {
    g_bLangFR = true;
    CDlgTimes::ForgetRunState();
    CDlgPermute::ForgetPlace();
    auto race = std::make_unique<CCourse>();
    race->m_strName = "10 km";
    race->m_startTime.SetToCurrentTimestamp();
    // Hours and minutes are zero, so the seconds argument carries the whole start time: 50400
    // becomes 46800, one hour earlier.
    race->m_startTime.SetTime(0, 0, race->m_startTime.GetSecondsField() - 3600, 0);
    // The raw pointer is taken before the move empties the unique_ptr; the runners below are
    // attached to the race through it.
    m_race = race.get();
    m_doc.InsertObject(std::move(race));
    for (int32_t bib : {1, 2}) {
      auto runner = std::make_unique<CRunner>();
      runner->m_nBib = bib;
      runner->m_strLastName = "COUREUR" + std::to_string(bib);
      runner->m_pCourse = m_race;
      m_runners.push_back(runner.get());
      m_doc.InsertObject(std::move(runner));
    }
    InstallProgramDialogs(m_doc);
  }
  ~TimingConsoleRows() override {
    SetCompetitionDialogs(nullptr);
    SetPushedTimeBibPrompt({});
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  const CommandRow& Row(int32_t id) {
    const CommandRow* row = FindCommandRow(m_table, id);
    // ASSERT_NE cannot be used in a function that returns a value, so a missing row is reported
    // here and an empty one returned.
    EXPECT_NE(row, nullptr) << id;
    static const CommandRow kNone;
    return row ? *row : kNone;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Declared after m_ui, so it is destroyed first and the backend outlives its installation.
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  CCourse* m_race = nullptr;
  std::vector<CRunner*> m_runners;
  CommandTable m_table = BuildProgramCommands();
};

}  // namespace

// Ctrl+C of the Compétition menu opens the finish console, which stands for the keypad while
// it is open.
TEST_F(TimingConsoleRows, CtrlCOpensTheFinishConsole) {
  const CommandRow& row = Row(ID_TIMING_CONSOLE);
  EXPECT_EQ(row.menu, "Compétition");
  EXPECT_EQ(row.textFR, "Chronométrage automatique et arrivées...");
  EXPECT_EQ(GetKeyText(row.modifiers, row.key), "Ctrl+C");
  bool shown = false;
  m_ui.QueueDialog(CDlgTimes::IDD, [&](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Saisie des Arrivées");
    EXPECT_EQ(g_pOpenTimesWindow.load(), dynamic_cast<ITimeReceiver*>(&d));
    EXPECT_TRUE(d.UserClick(CDlgTimes::IDC_ONE_TIME));
    shown = true;
    EXPECT_TRUE(d.PressEscape());
  });
  row.handler();
  EXPECT_TRUE(shown);
  EXPECT_EQ(g_pOpenTimesWindow.load(), nullptr);
  // The single click in the script must have left exactly one pushed time in the document.
  EXPECT_EQ(m_doc.GetPushedTimes().size(), 1u);
}

// "Permutation de temps..." of the Spécial menu: the installed window asks, the command
// exchanges the times.
TEST_F(TimingConsoleRows, PermutationOfTheSpecialMenuSwapsTwoTimes) {
  const CommandRow& row = Row(ID_PERMUTE_TIMES);
  EXPECT_EQ(row.menu, "Spécial");
  EXPECT_EQ(row.textFR, "Permutation de temps...");
  CChrono time = m_race->m_startTime;
  // Half an hour after the start. Only the first runner receives this time, so the exchange must
  // leave that runner unclassified.
  time.SetTime(0, 0, time.GetSecondsField() + 1800, 0);
  m_runners[0]->SetOfficialTime(time);
  m_ui.QueueDialog(CDlgPermute::IDD, [this](ui::Dialog& d) {
    EXPECT_TRUE(d.UserType(CDlgPermute::IDC_FIRST, "1"));
    EXPECT_TRUE(d.UserType(CDlgPermute::IDC_SECOND, "2"));
    d.CheckButton(CDlgPermute::IDC_SWAP_BIBS, 0);
    // Queued before Enter, because Enter raises this confirmation.
    m_ui.QueueAnswer(ui::IDOK, "Permuter les temps");
    EXPECT_TRUE(d.PressEnter());
  });
  row.handler();
  EXPECT_FALSE(m_runners[0]->IsClassified());
  EXPECT_EQ(m_runners[1]->GetOfficialTime(), time);
  EXPECT_EQ(m_runners[0]->m_nBib, 1);
}
