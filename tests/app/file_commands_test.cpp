// The program's command table and its competition file commands, run as the user runs them:
// through the main window's menu items and keys, on the headless window system.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "app/file_commands.h"
#include "app/program_commands.h"
#include "app/rimbo_app.h"
#include "app/startup_tables.h"
#include "controls/command_table.h"
#include "detections/doc_detection_commands.h"
#include "dialogs/dlg_doz_id_input.h"
#include "dialogs/dlg_federation_export_options.h"
#include "dialogs/dlg_options_export_text.h"
#include "dialogs/dlg_sel_import_column.h"
#include "document/rimbo_doc.h"
#include "document/runner_import.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/pushed_time.h"
#include "operations/companion_programs.h"
#include "operations/customer_specials.h"
#include "operations/document_dialogs.h"
#include "operations/export_text_options.h"
#include "operations/last_detected.h"
#include "operations/maintenance.h"
#include "operations/object_commands.h"
#include "operations/split_rankings.h"
#include "platform/encoding.h"
#include "platform/legacy_store.h"
#include "printing/print_frame.h"
#include "printing/print_option_dialogs.h"
#include "printing/print_preview.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/end_signals.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kRecentKey = "Software\\Taluvek\\Rimbo\\Recent File List";

class FileCommandsTest : public ::testing::Test {
 protected:
  FileCommandsTest() {
    InitStartupTables();
    fs::create_directories(Ini().parent_path());
    testkit::WriteFile(Ini(), "[ResultServer]\r\nPort=0\r\n[DetectServer]\r\nPort=0\r\n");
  }
  ~FileCommandsTest() override {
    ui::SetClosingForQuestions(false);
    if (m_started) theApp.ExitInstance();
  }

  fs::path Ini() const { return m_root.Path() / "Taluvek" / "Rimbo" / "Rimbo.ini"; }

  void Start(const std::vector<std::string>& args = {}) {
    m_started = true;
    ASSERT_TRUE(theApp.InitInstance(args));
    theApp.CloseSplash();
    ASSERT_NE(Frame(), nullptr);
  }
  void Exit() {
    theApp.ExitInstance();
    m_started = false;
  }

  CMainFrame* Frame() const { return theApp.GetMainFrame(); }
  CRimboDoc& Doc() const { return *theApp.GetDocument(); }

  // A competition file with runners of these names, written as the program writes it.
  std::string MakeCompetition(const std::string& name, const std::vector<std::string>& runners) {
    const std::string path = (m_files.Path() / name).string();
    // Made before the program starts: this document is the current one while it lives.
    CRimboDoc doc;
    doc.m_strCompetitionName = "Cross " + name;
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    doc.GetCourseList().back()->m_strName = "10 km";
    int32_t bib = 1;
    for (const std::string& last : runners) AddRunner(doc, last, bib++);
    EXPECT_TRUE(doc.SaveDocument(path, false));
    return path;
  }
  static void AddRunner(CRimboDoc& doc, const std::string& last, int32_t bib) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_strLastName = last;
    runner->m_nBib = bib;
    runner->m_pCourse = doc.GetCourseList().empty() ? nullptr : doc.GetCourseList()[0].get();
    doc.AddRunner(std::move(runner));
  }
  // A runner that came with a detection, as the detection thread adds it: under the lock.
  void ReceiveRunner(const std::string& last, int32_t bib) {
    CDocLocker lock("PushDetection");
    AddRunner(Doc(), last, bib);
    Doc().SetModifiedFlag(true);
  }
  static std::vector<std::pair<int32_t, std::string>> Runners(const CRimboDoc& doc) {
    std::vector<std::pair<int32_t, std::string>> list;
    for (const auto& r : doc.GetRunnerList()) list.emplace_back(r->m_nBib, r->m_strLastName);
    return list;
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_files;
  testkit::TempDir m_runtime;
  testkit::ScopedEnv m_runtimeEnv{"XDG_RUNTIME_DIR", m_runtime.Path().string()};
  testkit::TempDir m_home;
  testkit::ScopedEnv m_xdgEnv{"XDG_DATA_HOME", m_home.Path().string()};
  testkit::ScopedClock m_clock{2024, 5, 18, 9, 30, 15};
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_installed{m_backend};
  bool m_started = false;
};

void CollectItems(const std::vector<ui::MenuItem>& items, std::map<int32_t, std::string>& found,
                  int& duplicates) {
  for (const ui::MenuItem& item : items) {
    if (item.IsSubMenu()) {
      CollectItems(item.subMenu, found, duplicates);
    } else if (item.id != 0) {
      if (!found.emplace(item.id, item.text).second) ++duplicates;
    }
  }
}

// The maintenance commands, the timing programs and the detector check: their places and keys,
// and the maintenance items enabled only when they have something to change.
TEST_F(FileCommandsTest, MaintenanceRows) {
  Start();
  const CommandTable& table = Frame()->GetCommandTable();
  struct Case {
    int32_t id;
    const char* menu;
    const char* text;
    uint32_t modifiers;
    int32_t key;
  };
  const Case kCases[] = {
      {ID_RECOMPUTE_CATEGORIES, "Spécial", "Réaffectation des catégories", 0, 0},
      {ID_DELETE_PUSHED_TIMES, "Spécial", "Suppression des tops chrono non affectés", 0, 0},
      {ID_START_TIMING_PROGRAM, "Fichier > Importer", "Vantorix...", ui::ACC_CTRL | ui::ACC_SHIFT,
       'C'},
      {ID_LOCATE_LAST_DETECTED, "", "Locate last detected on detectors",
       ui::ACC_CTRL | ui::ACC_ALT, 'L'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const CommandRow* row = FindCommandRow(table, c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->menu, c.menu);
    EXPECT_EQ(row->textFR, c.text);
    EXPECT_EQ(row->modifiers, c.modifiers);
    EXPECT_EQ(row->key, c.key);
  }
  const CommandRow* categories = FindCommandRow(table, ID_RECOMPUTE_CATEGORIES);
  const CommandRow* pushed = FindCommandRow(table, ID_DELETE_PUSHED_TIMES);
  ASSERT_TRUE(categories && categories->enabled && pushed && pushed->enabled);
  EXPECT_FALSE(categories->enabled());
  EXPECT_FALSE(pushed->enabled());
  {
    CDocLocker lock("test");
    g_pCurrentDoc->AddRunner(std::make_unique<CRunner>(true));
    g_pCurrentDoc->GetPushedTimes().push_back(std::make_unique<CPushedTime>());
  }
  EXPECT_TRUE(categories->enabled());
  EXPECT_TRUE(pushed->enabled());
}

// The table as the program has it: ids and keys unique, every row runs something and is
// reached from the menu bar or its key, every menu item is a row, the menus in their order.
TEST_F(FileCommandsTest, TableWalk) {
  // Three recent files, so that their items show.
  {
    platform::LegacyStore store(GetLegacyStorePath());
    for (int i = 1; i <= 3; ++i)
      ASSERT_TRUE(store.WriteString(kRecentKey, "File" + std::to_string(i),
                                    "/races/r" + std::to_string(i) + ".zel"));
  }
  Start();
  const CommandTable& table = Frame()->GetCommandTable();
  ASSERT_GT(table.size(), 30u);

  std::set<int32_t> ids;
  std::set<std::pair<uint32_t, int32_t>> keys;
  for (const CommandRow& row : table) {
    SCOPED_TRACE(row.id);
    EXPECT_NE(row.id, 0);
    EXPECT_TRUE(ids.insert(row.id).second) << "id used twice";
    EXPECT_TRUE(row.handler) << "a row without a handler";
    if (row.key != 0) {
      EXPECT_TRUE(keys.insert({row.modifiers, row.key}).second) << "key used twice";
    }
    // The split-time commands, the copy to the export disk, the videotex text and the
    // detectors of the selected race come by their id alone.
    const bool byIdOnly = row.id == ID_EXPORT_TRI_CLT || row.id == ID_CUMULATE_STAGE ||
                          row.id == ID_RESET_CUMUL || row.id == ID_COPY_TO_EXPORT_DISK ||
                          row.id == ID_EXPORT_VIDEOTEX ||
                          row.id == ID_DEFINE_DETECTORS;
    EXPECT_TRUE(!row.menu.empty() || row.key != 0 || byIdOnly) << "neither menu item nor key";
    if (row.secondKey != 0) {
      EXPECT_TRUE(keys.insert({row.secondModifiers, row.secondKey}).second) << "key used twice";
    }
  }
  // Every command of the main window and its list is one of the program's.
  for (const CommandRow& row : CMainFrame::GetFrameCommands())
    EXPECT_NE(FindCommandRow(table, row.id), nullptr) << row.id << " " << row.textFR;

  std::map<int32_t, std::string> items;
  int duplicates = 0;
  CollectItems(Frame()->GetMenuBar().Items(), items, duplicates);
  EXPECT_EQ(duplicates, 0);
  for (const CommandRow& row : table) {
    SCOPED_TRACE(row.id);
    const bool hiddenRecent =
        row.id >= ID_FILE_MRU_FILE1 + 3 && row.id < ID_FILE_MRU_FILE1 + kRecentFileCount;
    // An item whose text is made when the menu is built shows only when it has one.
    const bool madeEmpty = row.text && row.text().empty();
    if (row.menu.empty() || hiddenRecent || madeEmpty) {
      EXPECT_EQ(items.count(row.id), 0u);
      continue;
    }
    ASSERT_EQ(items.count(row.id), 1u) << "not in the menu bar";
    EXPECT_EQ(items[row.id], GetCommandItemText(row));
  }
  for (const auto& [id, text] : items) EXPECT_NE(FindCommandRow(table, id), nullptr) << text;
  const std::vector<ui::Accelerator>& accelerators = Frame()->GetAccelerators();
  for (const CommandRow& row : table) {
    if (row.key == 0) continue;
    EXPECT_TRUE(std::any_of(accelerators.begin(), accelerators.end(), [&](const ui::Accelerator& a) {
      return a.command == row.id && a.key == row.key && a.modifiers == row.modifiers;
    })) << row.id;
  }

  std::vector<std::string> titles;
  for (const ui::MenuItem& top : Frame()->GetMenuBar().Items()) titles.push_back(top.text);
  EXPECT_EQ(titles, (std::vector<std::string>{"&Fichier", "&Imprimer", "Coureur", "&Voir",
                                               "&Compétition", "&Spécial", "&ZEL Classic", "ZEL-Pro",
                                               "&?"}));
  EXPECT_EQ(items[ID_TIMES_WITH_BIBS], "Saisie Manuelle des temps et arrivées...\tCtrl+M");
  EXPECT_EQ(items[ID_ALERTS], "Alertes...");

  // What the user reads: keys after a tab, the recent files numbered, sub-menus.
  EXPECT_EQ(items[ID_OBJ_NEW], "Nouveau...\tCtrl+Entrée");
  EXPECT_EQ(items[ID_OBJ_DEL], "Supprimer\tShift+Suppr");
  EXPECT_EQ(items[ID_RESULT_MONITOR_OPTIONS], "Options du ResultMonitor...\tF12");
  EXPECT_EQ(items[ID_OVER_MIDNIGHT], "Détections après minuit...\tCtrl+Shift+M");
  EXPECT_EQ(items[ID_VIEW_LOG_WINDOW], "Fenêtre de logs...\tCtrl+L");
  EXPECT_EQ(items[ID_EXPORT_FFS], "Résultats pour la FFSki dans un fichier texte...");
  EXPECT_EQ(items[ID_EXPORT_ELOGICA], "Résultats pour Logica au format e-Logic@...");
  EXPECT_EQ(items[ID_EXPORT_LOGICA], "Résultats pour Logica Cross Route...");
  EXPECT_EQ(items[ID_FILE_MRU_FILE1 + 1], "&2 /races/r2.zel");
  EXPECT_EQ(items[ID_FILE_NEW], "&Nouveau") << "no key: Ctrl+N belongs to the notes";
  const ui::MenuItem& file = Frame()->GetMenuBar().Items()[0];
  const auto importMenu = std::find_if(file.subMenu.begin(), file.subMenu.end(),
                                       [](const ui::MenuItem& i) { return i.text == "Importer"; });
  ASSERT_NE(importMenu, file.subMenu.end());
  EXPECT_EQ(importMenu->subMenu.front().id, ID_FILE_IMPORT_TEXT);
  EXPECT_EQ(file.subMenu.back().id, ID_APP_EXIT);

  // Hidden commands run from their keys; Ctrl+N opens the notes.
  EXPECT_TRUE(Frame()->UserKey(ui::ACC_CTRL | ui::ACC_SHIFT, 'L'));
  m_backend.QueueDialog(330, [](ui::Dialog& notes) { notes.PressEscape(); });
  EXPECT_TRUE(Frame()->UserKey(ui::ACC_CTRL, 'N'));
  // The view names the object menu.
  EXPECT_TRUE(Frame()->SetObjectMenuTitle("Club"));
  EXPECT_EQ(Frame()->GetMenuBar().Items()[2].text, "Club");
  Frame()->RebuildMenuBar();
  EXPECT_EQ(Frame()->GetMenuBar().Items()[2].text, "Club");
}

// "Résultats dernier import..." opens the log of the last detection import, while that log
// exists; before any import and once the file is gone it is greyed.
TEST_F(FileCommandsTest, LastImportResultsOpensTheLastImportLog) {
  testkit::TempDir bin;
  const fs::path opened = bin / "opened";
  testkit::WriteFile(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > " + opened.string() + "\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  testkit::ScopedEnv path{"PATH", bin.Path().string() + ":/usr/bin:/bin"};
  Start();
  std::map<int32_t, std::string> items;
  int duplicates = 0;
  const auto zel = std::find_if(
      Frame()->GetMenuBar().Items().begin(), Frame()->GetMenuBar().Items().end(),
      [](const ui::MenuItem& item) { return item.text == "&ZEL Classic"; });
  ASSERT_NE(zel, Frame()->GetMenuBar().Items().end());
  CollectItems(zel->subMenu, items, duplicates);
  EXPECT_EQ(items[ID_LAST_IMPORT_RESULTS], "Résultats dernier import...");

  EndImportLog();  // no import open: no last import log either
  Frame()->UserMenuOpen();
  EXPECT_FALSE(Frame()->IsCommandEnabled(ID_LAST_IMPORT_RESULTS));
  EXPECT_FALSE(Frame()->UserCommand(ID_LAST_IMPORT_RESULTS));

  BeginImportLog("arrivee");
  LogMessage(LOG_IMPORT, "Line %d ignored", "Ligne %d ignorée", 3);
  const std::string log = GetImportLogFile();
  EndImportLog();
  ASSERT_TRUE(fs::exists(log));
  Frame()->UserMenuOpen();
  EXPECT_TRUE(Frame()->IsCommandEnabled(ID_LAST_IMPORT_RESULTS));
  ASSERT_TRUE(Frame()->UserCommand(ID_LAST_IMPORT_RESULTS));
  // The viewer runs on its own: waited for, within a generous deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (testkit::ReadFile(opened) != log + "\n" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(testkit::ReadFile(opened), log + "\n");

  fs::remove(log);
  Frame()->UserMenuOpen();
  EXPECT_FALSE(Frame()->IsCommandEnabled(ID_LAST_IMPORT_RESULTS));
}

// Items follow their rules when a menu opens, and a key of a command not allowed now runs
// nothing.
TEST_F(FileCommandsTest, EnableRulesFollowTheCompetition) {
  Start();
  Frame()->UserMenuOpen();
  for (int32_t id : {ID_EXPORT_ITRA, ID_EXPORT_FFS, ID_RESET_NUMBERS, ID_MARK_ALL_STARTED,
                     ID_CHECK_START_TIMES})
    EXPECT_FALSE(Frame()->IsCommandEnabled(id)) << id;
  // The swaps' keys do nothing without a race.
  Frame()->UserKey(ui::ACC_CTRL | ui::ACC_SHIFT, ' ');
  Frame()->UserKey(ui::ACC_CTRL | ui::ACC_ALT, ' ');
  EXPECT_EQ(Doc().GetTeamSwapMode(), 0);
  EXPECT_TRUE(Frame()->IsCommandEnabled(ID_FILE_SAVE));
  EXPECT_FALSE(Frame()->IsCommandChecked(ID_VIEW_CONNECTED_CLIENTS));
  {
    CDocLocker lock("test");
    Doc().GetCourseList().push_back(std::make_unique<CCourse>());
    AddRunner(Doc(), "DUPONT", 7);
  }
  Frame()->UserMenuOpen();
  for (int32_t id : {ID_EXPORT_ITRA, ID_EXPORT_FFS, ID_RESET_NUMBERS, ID_MARK_ALL_STARTED,
                     ID_CHECK_START_TIMES})
    EXPECT_TRUE(Frame()->IsCommandEnabled(id)) << id;
  // The swaps, from their keys only: each key twice comes back, the other key switches over.
  const struct {
    uint32_t modifiers;
    int32_t mode;
  } kSwapKeys[] = {{ui::ACC_CTRL | ui::ACC_SHIFT, 1}, {ui::ACC_CTRL | ui::ACC_ALT, 2},
                   {ui::ACC_CTRL | ui::ACC_SHIFT, 1}, {ui::ACC_CTRL | ui::ACC_SHIFT, 0},
                   {ui::ACC_CTRL | ui::ACC_ALT, 2},   {ui::ACC_CTRL | ui::ACC_ALT, 0}};
  for (const auto& press : kSwapKeys) {
    EXPECT_TRUE(Frame()->UserKey(press.modifiers, ' '));
    EXPECT_EQ(Doc().GetTeamSwapMode(), press.mode);
  }
  // Marked not started from the menu, then the runners go: the command is refused again.
  m_backend.QueueAnswer(ui::IDYES, "NON-Partants");
  ASSERT_TRUE(Frame()->UserCommand(ID_MARK_NONE_STARTED));
  EXPECT_FALSE(Doc().GetRunnerList()[0]->IsMarkedStarted());
  // Deleted as the program deletes a runner: the list forgets it too.
  EXPECT_TRUE(Doc().DelObject(Doc().GetRunnerList()[0].get(), false));
  ASSERT_TRUE(Doc().GetRunnerList().empty());
  EXPECT_FALSE(Frame()->UserCommand(ID_MARK_ALL_STARTED));
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
  // The connected clients window: ticked while it shows.
  ASSERT_TRUE(Frame()->UserKey(ui::ACC_CTRL, 'K'));
  Frame()->UserMenuOpen();
  EXPECT_TRUE(Frame()->IsCommandChecked(ID_VIEW_CONNECTED_CLIENTS));
}

// "Tout dans un fichier texte..." and the ski federation's export open the option dialog the
// program installs: the runners and race chosen there are those of the file; Cancel ends the
// command before any file is asked for.
TEST_F(FileCommandsTest, TextExportsOpenTheirOptionDialog) {
  Start();
  {
    CDocLocker lock("test");
    for (const char* name : {"10 km", "5 km"}) {
      Doc().GetCourseList().push_back(std::make_unique<CCourse>());
      Doc().GetCourseList().back()->m_strName = name;
    }
    AddRunner(Doc(), "DUPONT", 7);
  }
  const CommandRow* row = FindCommandRow(Frame()->GetCommandTable(), ID_EXPORT_TEXT);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->menu, "Fichier > Exporter...");
  EXPECT_EQ(GetCommandItemText(*row), "Tout dans un fichier texte...");

  using S = CDlgOptionsExportSimpleText;
  const uint16_t savedWord = GetExportOptionWord();
  const std::string path = (m_files.Path() / "all.txt").string();
  int shown = 0;
  m_backend.QueueDialog(S::IDD, [&](ui::Dialog& dlg) {
    ++shown;
    EXPECT_EQ(dlg.GetWindowText(), "Options d'export fichier texte");
    ASSERT_EQ(dlg.GetCount(S::IDC_RACE), 3);
    EXPECT_EQ(dlg.GetString(S::IDC_RACE, 1), "10 km");
    dlg.UserSelect(S::IDC_RACE, 1);
    dlg.PressEnter();
  });
  m_backend.QueueFile(path);
  ASSERT_TRUE(Frame()->UserCommand(ID_EXPORT_TEXT));
  EXPECT_EQ(shown, 1);
  EXPECT_NE(testkit::ReadFile(path).find("DUPONT"), std::string::npos);

  // The ski federation's export: the same dialog, the choice kept for the next export.
  m_backend.QueueDialog(S::IDD, [&](ui::Dialog& dlg) {
    ++shown;
    EXPECT_FALSE(dlg.UserClick(S::IDC_SINCE_LAST)) << "greyed for every runner";
    EXPECT_TRUE(dlg.UserClick(S::IDC_FINISHED));
    EXPECT_TRUE(dlg.UserClick(S::IDC_SINCE_LAST));
    dlg.PressEnter();
  });
  m_backend.QueueFile(std::nullopt);
  ASSERT_TRUE(Frame()->UserCommand(ID_EXPORT_FFS));
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(GetExportOptionWord(), 0x22);
  m_backend.QueueDialog(S::IDD, [&](ui::Dialog& dlg) {
    ++shown;
    EXPECT_TRUE(dlg.GetCheck(S::IDC_SINCE_LAST));
    EXPECT_TRUE(dlg.GetCheck(S::IDC_FINISHED));
    dlg.PressEscape();
  });
  ASSERT_TRUE(Frame()->UserCommand(ID_EXPORT_TEXT));
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
  SetExportOptionWord(savedWord);
  CDlgOptionsExportSimpleText::ForgetPositions();
}

TEST_F(FileCommandsTest, NewAsksToSaveAModifiedCompetitionAndCancelKeepsIt) {
  Start();
  AddRunner(Doc(), "MARTIN", 3);
  Doc().SetModifiedFlag(true);
  m_backend.QueueAnswer(ui::IDCANCEL, "Enregistrer les modifications de Sans titre ?");
  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_NEW));
  EXPECT_EQ(Doc().GetRunnerList().size(), 1u);
  EXPECT_TRUE(Doc().IsModified());
  // No: the competition goes, nothing is written.
  m_backend.QueueAnswer(ui::IDNO, "Enregistrer les modifications");
  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_NEW));
  EXPECT_TRUE(Doc().GetRunnerList().empty());
  EXPECT_FALSE(Doc().IsModified());
  // Yes on an untitled competition asks for its file first; dismissing it keeps everything.
  AddRunner(Doc(), "PETIT", 4);
  Doc().SetModifiedFlag(true);
  m_backend.QueueAnswer(ui::IDYES, "Enregistrer les modifications");
  m_backend.QueueFile(std::nullopt);
  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_NEW));
  EXPECT_EQ(Doc().GetRunnerList().size(), 1u);
  // Open asks the same question.
  m_backend.QueueAnswer(ui::IDCANCEL, "Enregistrer les modifications");
  ASSERT_TRUE(Frame()->UserKey(ui::ACC_CTRL, 'O'));
  EXPECT_EQ(Doc().GetRunnerList().size(), 1u);
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

TEST_F(FileCommandsTest, SaveAsThenReopenGivesTheSameRunnersAndTheTitleFollows) {
  Start();
  EXPECT_EQ(Frame()->GetTitle(), "Sans titre - Rimbo");
  Doc().GetCourseList().push_back(std::make_unique<CCourse>());
  for (const auto& [bib, name] : {std::pair<int32_t, const char*>{12, "BERNARD"},
                                  {5, "ÉLODIE"}, {40, "LEFÈVRE"}})
    AddRunner(Doc(), name, bib);
  Doc().SetModifiedFlag(true);
  m_backend.AdvanceTime(600ms);
  EXPECT_EQ(Frame()->GetTitle(), "Sans titre * - Rimbo") << "the modified mark";
  const auto before = Runners(Doc());

  // Enregistrer of an untitled competition is Enregistrer sous, the box proposing the
  // competition's name made file-safe (here cancelled).
  Doc().m_strCompetitionName = " Cross: Aber/Wrac'h ";
  m_backend.QueueFile(std::nullopt);
  ASSERT_TRUE(Frame()->UserKey(ui::ACC_CTRL, 'S'));
  ASSERT_FALSE(m_backend.FileChoosers().empty());
  EXPECT_EQ(m_backend.FileChoosers().back().fileName, "Cross_ Aber_Wrac'h.zel");
  EXPECT_TRUE(Doc().IsModified());
  Doc().m_strCompetitionName.clear();
  const std::string path = (m_files.Path() / "cross.zel").string();
  m_backend.QueueFile(path);
  ASSERT_TRUE(Frame()->UserKey(ui::ACC_CTRL, 'S'));
  EXPECT_EQ(Doc().GetPathName(), path);
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_EQ(Frame()->GetTitle(), "cross.zel - Rimbo");
  EXPECT_EQ(theApp.GetRecentFiles(), std::vector<std::string>{path});

  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_NEW));
  EXPECT_TRUE(Doc().GetRunnerList().empty());
  EXPECT_EQ(Frame()->GetTitle(), "Sans titre - Rimbo");
  m_backend.QueueFile(path);
  // A competition without its information asks for it once open.
  m_backend.QueueAnswer(ui::IDOK, "Les informations de la compétition");
  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_OPEN));
  EXPECT_EQ(Runners(Doc()), before);
  EXPECT_EQ(Frame()->GetTitle(), "cross.zel - Rimbo");

  // Enregistrer of a named competition writes its file without asking.
  Doc().GetRunnerList()[0]->m_strLastName = "BERNARDIN";
  Doc().SetModifiedFlag(true);
  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_SAVE));
  EXPECT_FALSE(Doc().IsModified());
  std::unique_ptr<CRimboDoc> again = Doc().LoadDocument(path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetRunnerList()[0]->m_strLastName, "BERNARDIN");
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

TEST_F(FileCommandsTest, OpeningADamagedFileKeepsTheOpenCompetition) {
  const std::string good = MakeCompetition("good.zel", {"ALPHA", "BRAVO"});
  Start({good});
  ASSERT_EQ(Doc().GetPathName(), good);
  const auto before = Runners(Doc());
  const std::string bytes = testkit::ReadFile(good);
  const std::string damaged = (m_files.Path() / "damaged.zel").string();
  testkit::WriteFile(damaged, bytes.substr(0, bytes.size() / 2));
  m_backend.QueueFile(damaged);
  m_backend.QueueAnswer(ui::IDOK);
  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_OPEN));
  EXPECT_EQ(Doc().GetPathName(), good);
  EXPECT_EQ(Runners(Doc()), before);
  EXPECT_EQ(Frame()->GetTitle(), "good.zel - Rimbo");
  EXPECT_EQ(theApp.GetRecentFiles(), std::vector<std::string>{good}) << "a failed open is no recent file";
  ASSERT_FALSE(m_backend.Questions().empty());
  EXPECT_EQ(m_backend.Questions().back().style & ui::MB_ICONMASK, ui::MB_ICONERROR);
}

TEST_F(FileCommandsTest, RecentFilesAfterThreeOpensAndOneDeletedFile) {
  const std::string a = MakeCompetition("a.zel", {"A"});
  const std::string b = MakeCompetition("b.zel", {"B"});
  const std::string c = MakeCompetition("c.zel", {"C"});
  Start();
  for (const std::string& path : {a, b, c}) {
    m_backend.QueueFile(path);
    ASSERT_TRUE(Frame()->UserCommand(ID_FILE_OPEN));
  }
  EXPECT_EQ(theApp.GetRecentFiles(), (std::vector<std::string>{c, b, a}));
  // The first entry again moves to the top without a second line.
  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_MRU_FILE1 + 2));
  EXPECT_EQ(Doc().GetPathName(), a);
  EXPECT_EQ(theApp.GetRecentFiles(), (std::vector<std::string>{a, c, b}));
  EXPECT_EQ(Frame()->GetMenuBar().FindItem(ID_FILE_MRU_FILE1)->text, "&1 " + a);

  // The first entry opened again leaves the list, its menu and the store as they were: the
  // store is only ever replaced whole, so a write would have given it another file.
  struct stat storeBefore {};
  ASSERT_EQ(::stat(GetLegacyStorePath().c_str(), &storeBefore), 0);
  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_MRU_FILE1));
  EXPECT_EQ(Doc().GetPathName(), a);
  EXPECT_EQ(theApp.GetRecentFiles(), (std::vector<std::string>{a, c, b}));
  EXPECT_EQ(Frame()->GetMenuBar().FindItem(ID_FILE_MRU_FILE1 + 2)->text, "&3 " + b);
  struct stat storeAfter {};
  ASSERT_EQ(::stat(GetLegacyStorePath().c_str(), &storeAfter), 0);
  EXPECT_EQ(storeAfter.st_ino, storeBefore.st_ino);

  // A file that is gone leaves the list, with a message, and the open competition stays.
  fs::remove(c);
  m_backend.QueueAnswer(ui::IDOK, "n'existe plus");
  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_MRU_FILE1 + 1));
  EXPECT_EQ(Doc().GetPathName(), a);
  EXPECT_EQ(theApp.GetRecentFiles(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(Frame()->GetMenuBar().FindItem(ID_FILE_MRU_FILE1 + 2), nullptr);
  EXPECT_EQ(m_backend.UnusedAnswers(), "");

  // Kept where the class library kept it, and read again at the next start.
  const platform::LegacyStore store(GetLegacyStorePath());
  EXPECT_EQ(store.Read(kRecentKey, "File1")->text, a);
  EXPECT_EQ(store.Read(kRecentKey, "File2")->text, b);
  EXPECT_FALSE(store.Read(kRecentKey, "File3"));
  Exit();
  Start();
  EXPECT_EQ(theApp.GetRecentFiles(), (std::vector<std::string>{a, b}));
}

TEST_F(FileCommandsTest, RecentFilesKeepTwelve) {
  std::vector<std::string> paths;
  for (int i = 0; i < 14; ++i) paths.push_back(MakeCompetition("r" + std::to_string(i) + ".zel", {}));
  Start();
  for (const std::string& path : paths) {
    m_backend.QueueFile(path);
    ASSERT_TRUE(Frame()->UserCommand(ID_FILE_OPEN));
  }
  ASSERT_EQ(theApp.GetRecentFiles().size(), 12u);
  EXPECT_EQ(theApp.GetRecentFiles().front(), paths[13]);
  EXPECT_EQ(theApp.GetRecentFiles().back(), paths[2]);
  EXPECT_EQ(Frame()->GetMenuBar().FindItem(ID_FILE_MRU_FILE1 + 11)->text.substr(0, 4), "&12 ");
}

// Closing: the question when modified; a session's end asks nothing and leaves a recovery copy
// beside the file, which the next start offers.
TEST_F(FileCommandsTest, CloseAsksAndTheSessionEndLeavesARecoveryCopy) {
  const std::string path = MakeCompetition("course.zel", {"ONE", "TWO"});
  Start({path});
  AddRunner(Doc(), "THREE", 3);
  Doc().SetModifiedFlag(true);
  m_backend.QueueAnswer(ui::IDCANCEL, "Enregistrer les modifications de course.zel ?");
  EXPECT_FALSE(Frame()->UserClose());
  EXPECT_TRUE(Frame()->IsOpen());
  EXPECT_EQ(m_backend.UnusedAnswers(), "");

  // The session ends: nobody answers, the window closes, the copy is written at exit.
  ui::SetClosingForQuestions(true);
  const size_t asked = m_backend.Questions().size();
  EXPECT_TRUE(Frame()->UserClose());
  EXPECT_EQ(m_backend.Questions().size(), asked);
  Exit();
  ui::SetClosingForQuestions(false);
  const fs::path recovered = m_files.Path() / "course.recovered.zel";
  ASSERT_TRUE(fs::exists(recovered));
  {
    CRimboDoc reader;
    std::unique_ptr<CRimboDoc> copy = reader.LoadDocument(recovered.string());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Runners(*copy).size(), 3u);
    std::unique_ptr<CRimboDoc> original = reader.LoadDocument(path);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->GetRunnerList().size(), 2u) << "the file itself untouched";
  }

  // The next start offers it; Yes opens it.
  m_backend.QueueAnswer(ui::IDYES, recovered.string());
  Start();
  EXPECT_EQ(Doc().GetPathName(), recovered.string());
  EXPECT_EQ(Runners(Doc()).size(), 3u);
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
  // Offered once only.
  Exit();
  const size_t before = m_backend.Questions().size();
  Start();
  EXPECT_EQ(m_backend.Questions().size(), before);
}

// Saved or given up at the question: no copy; what arrives after the answer makes one. An
// untitled competition, or one whose folder takes no file, goes to the data folder.
TEST_F(FileCommandsTest, RecoveryCopyOnlyForWhatNobodyAnsweredFor) {
  Start();
  AddRunner(Doc(), "LOST", 1);
  Doc().SetModifiedFlag(true);
  m_backend.QueueAnswer(ui::IDNO, "Enregistrer les modifications");
  EXPECT_TRUE(Frame()->UserClose());
  Exit();
  const fs::path data = m_root.Path() / "Taluvek/Rimbo";
  EXPECT_FALSE(fs::exists(data / "Sans titre.recovered.zel"));

  Start();
  AddRunner(Doc(), "DETECTED", 2);
  Doc().SetModifiedFlag(true);
  m_backend.QueueAnswer(ui::IDNO, "Enregistrer les modifications");
  EXPECT_TRUE(Frame()->UserClose());
  // A detection after the answer, before the link stops.
  AddRunner(Doc(), "LATE", 3);
  Doc().SetModifiedFlag(true);
  Exit();
  ASSERT_TRUE(fs::exists(data / "Sans titre.recovered.zel"));
  // The copy holds the service's post fields (often a token) and the runners' data.
  EXPECT_EQ(fs::status(data / "Sans titre.recovered.zel").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  m_backend.QueueAnswer(ui::IDNO, "Sans titre.recovered.zel");
  Start();
  EXPECT_TRUE(Doc().GetRunnerList().empty()) << "No leaves the copy where it is";

  // The file's folder is gone (a memory stick pulled out): the copy goes to the data folder,
  // under a free name.
  const fs::path stick = m_files.Path() / "stick";
  fs::create_directories(stick);
  const std::string file = (stick / "race.zel").string();
  testkit::WriteFile(data / "race.recovered.zel", "an earlier copy");
  Doc().m_strCompetitionName = "On the stick";
  ASSERT_TRUE(Doc().SaveDocument(file, false));
  fs::remove_all(stick);
  Doc().SetModifiedFlag(true);
  ui::SetClosingForQuestions(true);
  EXPECT_TRUE(Frame()->UserClose());
  Exit();
  EXPECT_EQ(testkit::ReadFile(data / "race.recovered.zel"), "an earlier copy");
  EXPECT_TRUE(fs::exists(data / "race.recovered-2.zel"));
  EXPECT_EQ(fs::status(data / "race.recovered-2.zel").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(testkit::ReadFile(Ini()).find("File=" + (data / "race.recovered-2.zel").string()),
            std::string::npos)
      << "remembered for the next start";
}

// The session ends the program (a real signal to this process) while the window thread is busy
// with a long command and serves nothing: the recovery copy is written at once on the signal's
// own thread, before a SIGKILL can come; the close request reaches the window once it is free;
// and the end of the program brings that same copy up to date. A command that holds the
// competition past the signal's patience is named on standard error, and the copy is then the
// end's.
TEST_F(FileCommandsTest, EndSignalWritesTheRecoveryCopyWhileTheWindowIsBusy) {
  struct Case {
    int signal;
    std::chrono::milliseconds holdsCompetition;  // of the busy command, after the signal
    bool pastPatience;                           // held until the signal gave up
    const char* why;
  };
  const Case kCases[] = {
      {SIGTERM, 0ms, false, "busy without the competition (a print waiting for its queue)"},
      {SIGINT, 1000ms, false, "busy holding the competition a second (an import)"},
      {SIGHUP, 0ms, true, "holding the competition longer than the signal waits"},
  };
  const std::string path = MakeCompetition("course.zel", {"ONE", "TWO"});
  const fs::path copy = m_files.Path() / "course.recovered.zel";
  // The test's thread is the window's: while it waits here it serves nothing.
  const auto within = [](std::chrono::milliseconds deadline, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  };
  const auto runnersIn = [](const fs::path& file) {
    CRimboDoc reader;
    std::unique_ptr<CRimboDoc> doc = reader.LoadDocument(file.string());
    return doc ? Runners(*doc) : std::vector<std::pair<int32_t, std::string>>{};
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    fs::remove(copy);
    Start({path});
    ui::EndSignals signals;
    ASSERT_TRUE(signals.Start());
    ReceiveRunner("THREE", 3);
    // The window serves its posted calls again: the close request is among them.
    const int32_t endRequests = m_backend.EndRequests();
    const auto closeRequested = [&] {
      m_backend.RunPostedCalls();
      return m_backend.EndRequests() > endRequests;
    };
    std::string told;
    {
      std::optional<CDocLocker> command;
      if (c.holdsCompetition > 0ms || c.pastPatience) command.emplace("ImportRegistrations");
      if (c.pastPatience) testing::internal::CaptureStderr();
      ASSERT_EQ(kill(getpid(), c.signal), 0);
      if (c.holdsCompetition > 0ms) std::this_thread::sleep_for(c.holdsCompetition);
      if (c.pastPatience) {
        // The signal gives up on the competition and asks the window to close; the command
        // runs the posted calls as a progress window does.
        EXPECT_TRUE(within(10s, closeRequested));
        told = testing::internal::GetCapturedStderr();
      }
    }
    if (c.pastPatience) {
      EXPECT_NE(told.find("\"ImportRegistrations\""), std::string::npos) << told;
      EXPECT_FALSE(fs::exists(copy)) << "written while another held the competition";
    } else {
      ASSERT_TRUE(within(5s, [&] { return fs::exists(copy); })) << "no copy 5 s after the signal";
      EXPECT_EQ(runnersIn(copy).size(), 3u);
      // The close request waited for the window.
      EXPECT_EQ(m_backend.EndRequests(), endRequests);
      EXPECT_TRUE(within(5s, closeRequested));
      EXPECT_NE(testkit::ReadFile(Ini()).find("File=" + copy.string()), std::string::npos)
          << "remembered for the next start";
    }
    EXPECT_EQ(m_backend.EndRequests(), endRequests + 1);
    // Nobody is asked anything on the way out.
    const size_t asked = m_backend.Questions().size();
    EXPECT_TRUE(Frame()->UserClose());
    EXPECT_EQ(m_backend.Questions().size(), asked);

    // A detection still arrives before the link stops: the end's copy holds it, in the same
    // place, and no second copy is made.
    ReceiveRunner("FOUR", 4);
    Exit();
    signals.Stop();
    ui::SetClosingForQuestions(false);
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(runnersIn(copy).size(), 4u);
    EXPECT_FALSE(fs::exists(m_files.Path() / "course.recovered-2.zel"));
    EXPECT_EQ(runnersIn(path).size(), 2u) << "the file itself untouched";
  }
}

// A competition saved after the signal's copy leaves no copy behind: the next start must not
// offer an older competition than its file.
TEST_F(FileCommandsTest, ASaveAfterTheEndSignalTakesItsCopyAway) {
  const std::string path = MakeCompetition("course.zel", {"ONE"});
  Start({path});
  ui::EndSignals signals;
  ASSERT_TRUE(signals.Start());
  ReceiveRunner("TWO", 2);
  const fs::path copy = m_files.Path() / "course.recovered.zel";
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!fs::exists(copy) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(copy));
  // The save waits for the copy to be done with the competition.
  ASSERT_TRUE(Doc().SaveDocument(path, false));
  Exit();
  signals.Stop();
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(testkit::ReadFile(Ini()).find("course.recovered"), std::string::npos);
}

// A file-size limit (a disk full at the end of the session): the recovery copy cannot be
// written anywhere, and the log may take nothing either, so standard error names the competition
// whose changes are lost.
TEST_F(FileCommandsTest, ARecoveryCopyThatCannotBeWrittenNamesTheLostCompetitionOnStandardError) {
  const std::string path = MakeCompetition("course.zel", {"ONE", "TWO"});
  struct Case {
    bool titled;
    std::string named;
    const char* why;
  };
  const Case kCases[] = {
      {true, "La compétition " + path + " \"Cross course.zel\" n'est pas enregistrée",
       "a competition file: its path and its name"},
      {false, "La compétition Sans titre \"Cross course.zel\" n'est pas enregistrée",
       "untitled: its name"},
  };
  constexpr uint64_t kLimit = 2048;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Start({path});
    for (int bib = 3; bib < 200; ++bib) AddRunner(Doc(), "RUNNER WITH A LONG NAME", bib);
    if (!c.titled) Doc().SetPathName("");
    Doc().SetModifiedFlag(true);
    std::string written;
    ASSERT_TRUE(Doc().SaveCopy((m_files.Path() / "size.zel").string(), written));
    ASSERT_GT(fs::file_size(m_files.Path() / "size.zel"), kLimit) << "the copy meets the limit";
    testing::internal::CaptureStderr();
    {
      testkit::FileSizeLimit full(kLimit);
      EXPECT_EQ(theApp.WriteRecoveryCopy(), "");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("rimbo32: " + platform::Cp1252ToUtf8(c.named)), std::string::npos) << err;
    EXPECT_NE(err.find(platform::Cp1252ToUtf8(
                  "ses modifications depuis le dernier enregistrement sont perdues")),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << "the reason: " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    Doc().SetModifiedFlag(false);
    Exit();
  }
}

// While the competition file is read or written the window stays, whatever is asked; Quitter
// goes the same way as the close box.
TEST_F(FileCommandsTest, ABusyWindowDoesNotClose) {
  Start();
  Doc().SetModifiedFlag(true);
  g_bDocumentBusy = true;
  m_backend.QueueAnswer(ui::IDOK, "Occupé / Busy....");
  EXPECT_FALSE(Frame()->UserClose());
  ui::SetClosingForQuestions(true);
  EXPECT_TRUE(Frame()->UserCommand(ID_APP_EXIT));
  EXPECT_TRUE(Frame()->IsOpen()) << "not even when the session ends";
  ui::SetClosingForQuestions(false);
  g_bDocumentBusy = false;
  m_backend.QueueAnswer(ui::IDNO, "Enregistrer les modifications");
  EXPECT_TRUE(Frame()->UserCommand(ID_APP_EXIT));
  EXPECT_FALSE(Frame()->IsOpen());
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

TEST(RecoveryPath, NamesTheCopyAfterTheFile) {
  testkit::TempDir dir;
  const std::string folder = dir.Path().string();
  EXPECT_EQ(MakeRecoveryPath("/races/trail.zel", folder), folder + "/trail.recovered.zel");
  EXPECT_EQ(MakeRecoveryPath("/races/my.race.zel", folder), folder + "/my.race.recovered.zel");
  EXPECT_EQ(MakeRecoveryPath("/races/noext", folder), folder + "/noext.recovered.zel");
  testkit::WriteFile(dir.Path() / "trail.recovered.zel", "x");
  testkit::WriteFile(dir.Path() / "trail.recovered-2.zel", "x");
  EXPECT_EQ(MakeRecoveryPath("/races/trail.zel", folder), folder + "/trail.recovered-3.zel");
  EXPECT_EQ(MakeRecentFileMenuText(0, "/a&b/c.zel"), "&1 /a&&b/c.zel");
  const std::string longPath = "/" + std::string(80, 'x') + "/final.zel";
  const std::string shown = MakeRecentFileMenuText(11, longPath);
  EXPECT_EQ(shown.substr(0, 4), "&12 ");
  EXPECT_LE(shown.size(), 64u);
  EXPECT_EQ(shown.substr(shown.size() - 13), ".../final.zel");
}

// The club results synthesis and the team ranking have their items under the exports, enabled
// with a race; the customer's specials have only their key, which opens the specials chooser.
TEST_F(FileCommandsTest, ClubSynthesisItemAndSpecialsKey) {
  Start();
  std::set<CustomerSpecial> offered;
  int shown = 0;
  SetCustomerSpecialsChooser([&](const std::set<CustomerSpecial>& available) {
    offered = available;
    ++shown;
    return std::optional<CustomerSpecial>();
  });
  const CommandTable table = BuildProgramCommands();
  const CommandRow* specials = FindCommandRow(table, ID_TUMI_SPECIALS);
  ASSERT_NE(specials, nullptr);
  EXPECT_EQ(specials->menu, "");
  const CommandRow* synthesis = FindCommandRow(table, ID_EXPORT_CLUB_SYNTHESIS);
  ASSERT_NE(synthesis, nullptr);
  EXPECT_EQ(synthesis->menu, "Fichier > Exporter...");
  EXPECT_EQ(GetCommandItemText(*synthesis),
            "Synthèse des Résultats Clubs dans un fichier texte...");
  const CommandRow* teams = FindCommandRow(table, ID_EXPORT_TEAM_RANKING);
  ASSERT_NE(teams, nullptr);
  EXPECT_EQ(teams->menu, "Fichier > Exporter...");
  EXPECT_EQ(GetCommandItemText(*teams), "Classement par Equipe dans un fichier texte...");
  Frame()->UserMenuOpen();
  EXPECT_FALSE(Frame()->IsCommandEnabled(ID_EXPORT_CLUB_SYNTHESIS));
  EXPECT_FALSE(Frame()->IsCommandEnabled(ID_EXPORT_TEAM_RANKING));
  {
    CDocLocker lock("test");
    Doc().GetCourseList().push_back(std::make_unique<CCourse>());
  }
  Frame()->UserMenuOpen();
  EXPECT_TRUE(Frame()->IsCommandEnabled(ID_EXPORT_CLUB_SYNTHESIS));
  EXPECT_TRUE(Frame()->IsCommandEnabled(ID_EXPORT_TEAM_RANKING));

  EXPECT_TRUE(Frame()->UserKey(ui::ACC_CTRL | ui::ACC_SHIFT, 'X'));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(offered.count(CustomerSpecial::ExportUci), 1u);
  SetCustomerSpecialsChooser({});
}

}  // namespace

// The detections-file and federation exports of the File menu open the dialogs the program
// installs, before any file is asked for; Cancel ends each command there.
TEST_F(FileCommandsTest, DetectionsAndFederationExportsOpenTheirDialogs) {
  Start();
  {
    CDocLocker lock("test");
    Doc().GetCourseList().push_back(std::make_unique<CCourse>());
    Doc().GetCourseList().back()->m_strName = "10 km";
    AddRunner(Doc(), "DUPONT", 7);
  }
  struct Case {
    int32_t id;
    const char* text;
    int32_t dialog;
    const char* caption;
  };
  const Case cases[] = {
      {ID_EXPORT_AS_DOZ_INPUT, "Temps dans un fichier de détections...", CDlgDozIdInput::IDD,
       "Export en fichier de détections"},
      {ID_EXPORT_FFTRI, "Résultats pour la FFTRI (individuel) dans un fichier CSV...",
       CDlgOptionsExportFFTri::IDD, "Export FFTRI"},
      {ID_EXPORT_FFPM, "Résultats pour la FFPM (Cardsys) dans un fichier texte...",
       CDlgSelectCourseMarkerFFPM::IDD, "Sélection de course"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CommandRow* row = FindCommandRow(Frame()->GetCommandTable(), c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->menu, "Fichier > Exporter...");
    EXPECT_EQ(GetCommandItemText(*row), c.text);
    bool shown = false;
    m_backend.QueueDialog(c.dialog, [&](ui::Dialog& dlg) {
      shown = true;
      EXPECT_EQ(dlg.GetWindowText(), c.caption);
      dlg.PressEscape();
    });
    // The race has no start: the FFTRI export refuses it before its dialog.
    if (c.id == ID_EXPORT_FFTRI) {
      CDocLocker lock("test");
      CChrono start;
      start.SetTime(9, 0, 0, 0);
      Doc().GetCourseList()[0]->m_startTime = start;
    }
    ASSERT_TRUE(Frame()->UserCommand(c.id));
    EXPECT_TRUE(shown);
  }
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
  // The stage import's column chooser and the customer's specials are installed too.
  EXPECT_TRUE(GetCustomerSpecialsChooser());
  m_backend.QueueDialog(CDlgSelImportColumn::IDD, [](ui::Dialog& dlg) { dlg.PressEscape(); });
  const std::vector<CImportColumnItem> columns = {{"TEMPS", "", 3}};
  EXPECT_EQ(ChooseImportColumn(columns, "INTERM*"), nullptr);
}

// The split-time commands are in no menu and on no key: their id alone runs them.
TEST_F(FileCommandsTest, SplitTimeCommandsRunByTheirId) {
  Start();
  EXPECT_EQ(Frame()->GetMenuBar().FindItem(ID_RESET_CUMUL), nullptr);
  CRunner* runner = nullptr;
  {
    CDocLocker lock("test");
    Doc().GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse& race = *Doc().GetCourseList().back();
    race.m_wDetectorCount = 1;
    race.GetDetector(0).m_strId = "ARR";
    AddRunner(Doc(), "DUPONT", 7);
    runner = Doc().GetRunnerList().back().get();
    runner->m_stageResults[75].m_nStages = 2;
  }
  // As a command of another menu reaches the window: through the row's handler.
  const CommandRow* row = FindCommandRow(Frame()->GetCommandTable(), ID_RESET_CUMUL);
  ASSERT_NE(row, nullptr);
  m_backend.QueueAnswer(ui::IDCANCEL, "remettre à zéro les temps cumulés");
  row->handler();
  EXPECT_EQ(runner->m_stageResults[75].m_nStages, 2) << "Cancel keeps the records";
  m_backend.QueueAnswer(ui::IDOK, "remettre à zéro les temps cumulés");
  row->handler();
  EXPECT_EQ(runner->m_stageResults[75].m_nStages, 0);
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

// "Aperçu avant impression" with runners selected in the main list offers their detections,
// and the chosen print keeps those runners; with races shown the entry is not offered.
TEST_F(FileCommandsTest, PreviewOffersTheDetectionsOfTheSelectedRunners) {
  Start({MakeCompetition("apercu.zel", {"MARTIN", "BERNARD", "DUBOIS"})});
  ASSERT_EQ(Doc().GetRunnerList().size(), 3u);
  CRimboView& view = *Frame()->GetView();
  std::vector<CItem*> rows;
  view.GetRowItems(rows);
  ASSERT_EQ(rows.size(), 3u);
  ui::ListControl& list = Frame()->GetClientList();
  ASSERT_TRUE(list.UserClickRow(0));
  ASSERT_TRUE(list.UserClickRow(2, true));
  const auto keyOf = [](CItem* item) {
    return PrintRunnerKey{item, static_cast<CRunner*>(item)->m_nBib};
  };
  const std::vector<PrintRunnerKey> selected = {keyOf(rows[0]), keyOf(rows[2])};

  bool offered = false;
  m_backend.QueueDialog(CDlgPreview::IDD, [&offered](ui::Dialog& d) {
    const int32_t last = d.GetCount(CDlgPreview::IDC_LIST) - 1;
    offered = d.GetString(CDlgPreview::IDC_LIST, last) == "Détections coureurs";
    if (!offered) {
      d.PressEscape();
      return;
    }
    d.UserSelect(CDlgPreview::IDC_LIST, last);
    d.PressEnter();
  });
  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_PRINT_PREVIEW));
  ASSERT_TRUE(offered) << "runners selected: their detections are offered";
  EXPECT_EQ(view.GetPrintFrame().GetDetectionRunners(), selected);
  EXPECT_NE(GetPrintPreview(), nullptr);
  EXPECT_TRUE(ClosePrintPreview());

  // The race list shows races: nothing of it is a runner.
  ASSERT_TRUE(Frame()->UserCommand(ID_VIEW_RACES));
  ASSERT_TRUE(list.UserClickRow(0));
  std::vector<std::string> entries;
  m_backend.QueueDialog(CDlgPreview::IDD, [&entries](ui::Dialog& d) {
    for (int32_t i = 0; i < d.GetCount(CDlgPreview::IDC_LIST); ++i)
      entries.push_back(d.GetString(CDlgPreview::IDC_LIST, i));
    d.PressEscape();
  });
  ASSERT_TRUE(Frame()->UserCommand(ID_FILE_PRINT_PREVIEW));
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "Détections coureurs"), 0);
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}
