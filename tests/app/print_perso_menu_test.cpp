/*
 * Starts the whole program on a headless backend and checks two texts of its menu bar that depend
 * on the open competition. The first test changes the competition's list of prints and its
 * runners, then simulates opening the menu and compares the submenu's texts and enabled states.
 * The second cumulates, saves and opens competitions, and reads the name of one print item after
 * each step. Both work on the global application object, so Start must come before any use of
 * Frame or Doc, and the destructor shuts the program down again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program_commands.h"
#include "app/rimbo_app.h"
#include "app/startup_tables.h"
#include "controls/command_table.h"
#include "document/rimbo_doc.h"
#include "document/stage_cumulation.h"
#include "mainwindow/main_frame.h"
#include "model/course.h"
#include "model/cumulation_entry.h"
#include "model/pr_perso.h"
#include "model/runner.h"
#include "printing/user_defined_print.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;

// The competition's prints in the print menu of the running program: the submenu follows the
// competition each time the menu opens.
class PrintPersoMenuTest : public ::testing::Test {
 protected:
  PrintPersoMenuTest() {
    InitStartupTables();
    const fs::path ini = m_root.Path() / "Taluvek" / "Rimbo" / "Rimbo.ini";
    fs::create_directories(ini.parent_path());
    // Port 0 lets the system pick free ports, so a run does not collide with a server already
    // listening. The file must exist before InitInstance reads it.
    testkit::WriteFile(ini, "[ResultServer]\r\nPort=0\r\n[DetectServer]\r\nPort=0\r\n");
  }
  ~PrintPersoMenuTest() override {
    if (m_started) theApp.ExitInstance();
  }
  void Start() {
    // Set before InitInstance so that a start that fails halfway is still followed by ExitInstance
    // in the destructor.
    m_started = true;
    ASSERT_TRUE(theApp.InitInstance({}));
    theApp.CloseSplash();
    ASSERT_NE(Frame(), nullptr);
  }
  CMainFrame* Frame() const { return theApp.GetMainFrame(); }
  CRimboDoc& Doc() const { return *theApp.GetDocument(); }

  void AddPrint(const std::string& name) {
    Doc().GetCustomPrints().push_back(std::make_unique<CPrPerso>());
    Doc().GetCustomPrints().back()->m_strTitle = name;
  }
  void AddRunner() {
    // The race is created once, with the first runner; later runners join the same one.
    if (Doc().GetRaceList().empty()) {
      Doc().GetRaceList().push_back(std::make_unique<CCourse>());
      Doc().GetRaceList().back()->m_strName = "10 km";
    }
    auto runner = std::make_unique<CRunner>(true);
    // Bibs count from 1: with an empty list the size is 0, so the first runner gets bib 1.
    runner->m_nBib = static_cast<int32_t>(Doc().GetRunnerList().size()) + 1;
    runner->m_pCourse = Doc().GetRaceList().front().get();
    Doc().AddRunner(std::move(runner));
  }
  // The submenu as it shows once the print menu opens: texts and enabled states.
  std::vector<std::pair<std::string, bool>> OpenSubmenu() {
    // Simulates the user opening the menu, which is what refreshes the submenu; reading the items
    // without it would show the previous state.
    Frame()->UserMenuOpen();
    std::vector<std::pair<std::string, bool>> entries;
    for (const ui::MenuItem& top : Frame()->GetMenuBar().Items()) {
      if (StripMnemonic(top.text) != "Imprimer") continue;
      for (const ui::MenuItem& item : top.subMenu) {
        if (item.text != "Impression Personnalisée") continue;
        for (const ui::MenuItem& entry : item.subMenu) {
          if (entry.separator) continue;
          // The state is asked of the frame by command id, not read from the menu item.
          entries.emplace_back(entry.text, Frame()->IsCommandEnabled(entry.id));
        }
      }
    }
    return entries;
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_runtime;
  // Each variable takes its path from the folder declared just above it, so the folders must stay
  // declared first; they are also removed only after the variables are restored.
  testkit::ScopedEnv m_runtimeEnv{"XDG_RUNTIME_DIR", m_runtime.Path().string()};
  testkit::TempDir m_home;
  testkit::ScopedEnv m_xdgEnv{"XDG_DATA_HOME", m_home.Path().string()};
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_installed{m_backend};
  bool m_started = false;
};

TEST_F(PrintPersoMenuTest, EntriesFollowTheCompetitionWhenTheMenuOpens) {
  Start();
  using Entries = std::vector<std::pair<std::string, bool>>;
  // The definitions' own row always follows the entries, enabled with a competition.
  const std::pair<std::string, bool> definitions{"Définition...\tCtrl+P", true};
  // Without prints a disabled placeholder holds the place of the entries.
  EXPECT_EQ(OpenSubmenu(), (Entries{{"<impression personnalisée>", false}, definitions}));
  AddPrint("Podium");
  AddPrint("Liste");
  EXPECT_EQ(OpenSubmenu(), (Entries{{"Podium", false}, {"Liste", false}, definitions}))
      << "no runner";
  AddRunner();
  EXPECT_EQ(OpenSubmenu(), (Entries{{"Podium", true}, {"Liste", true}, definitions}));
  // Command ids follow the position in the list: the first print has ID_PRINT_PERSO_LIST, so the
  // second has that id plus 1.
  EXPECT_EQ(Frame()->GetMenuBar().FindItem(ID_PRINT_PERSO_LIST + 1)->text, "Liste");
  // Thirty-two prints: the first thirty, each once, opened twice.
  for (int k = 2; k < 32; ++k) AddPrint("P" + std::to_string(k));
  // Two openings show that the entries are replaced, not appended. The loop above brings the list
  // to 32 prints, of which 30 are shown, plus the definitions row: 31 entries. Podium and Liste
  // hold indexes 0 and 1, so P29 stands at index 29, and P30 and P31 are left out.
  for (int opening = 0; opening < 2; ++opening) {
    const Entries entries = OpenSubmenu();
    ASSERT_EQ(entries.size(), 31u);
    EXPECT_EQ(entries[29].first, "P29");
    EXPECT_EQ(entries[30], definitions);
  }
  // Offset 30 would be the thirty-first print, beyond the last one shown.
  EXPECT_EQ(Frame()->GetMenuBar().FindItem(ID_PRINT_PERSO_LIST + 30), nullptr);
  Doc().GetCustomPrints().clear();
  EXPECT_EQ(OpenSubmenu(), (Entries{{"<impression personnalisée>", false}, definitions}));
}

// The split-times print of a cumulated competition is named after the stages' times as soon
// as the competition is cumulated, when it is opened again, and no longer once another
// competition is open.
TEST_F(PrintPersoMenuTest, TheSplitTimesPrintIsNamedAfterACumulation) {
  Start();
  // Reads the menu bar as it stands, without opening the menu, so a text that is only refreshed on
  // opening would be caught.
  const auto itemText = [this] {
    const ui::MenuItem* item = Frame()->GetMenuBar().FindItem(ID_PRINT_SPLIT_TIMES);
    return item != nullptr ? item->text : std::string("no item");
  };
  EXPECT_EQ(itemText(), "Détail Temps Intermédiaires");
  AddRunner();
  Doc().m_strCompetitionName = "Trail";
  const fs::path plain = m_home.Path() / "plain.zel";
  // Saved before the cumulation, so that opening it later gives a competition without stages.
  ASSERT_TRUE(Doc().SaveDocument(plain.string(), false));
  // Stands in for the cumulation window and adds one stage. With the entry pushed below, the
  // competition ends up with two, the count expected after reopening.
  SetCumulationDialog([](CRimboDoc& doc) {
    doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
    doc.GetCumulationEntries().back()->m_strStageLabel = "Etape1";
  });
  // The stages were already matched: the cumulation goes straight to its window.
  Doc().GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
  Doc().OnCumulateResults();
  // The hook is program-wide, so it is emptied as soon as the cumulation has run.
  SetCumulationDialog({});
  EXPECT_EQ(itemText(), "Détails Temps Cumulés") << "at once, before the menu opens";
  Frame()->UserMenuOpen();
  EXPECT_EQ(itemText(), "Détails Temps Cumulés");

  const fs::path file = m_home.Path() / "cumul.zel";
  ASSERT_TRUE(Doc().SaveDocument(file.string(), false));
  ASSERT_TRUE(theApp.OpenCompetitionFile(plain.string()));
  EXPECT_EQ(itemText(), "Détail Temps Intermédiaires");
  // Opening the cumulated file asks a question containing this text; the answer has to be queued
  // before the call.
  m_backend.QueueAnswer(ui::IDOK, "données de cumul");
  ASSERT_TRUE(theApp.OpenCompetitionFile(file.string()));
  EXPECT_EQ(Doc().GetCumulationCount(), 2);
  EXPECT_EQ(itemText(), "Détails Temps Cumulés") << "reopened";
}

}  // namespace
