#include <gtest/gtest.h>

#include <filesystem>

#include "app/program_commands.h"
#include "app/program_dialogs.h"
#include "controls/folder_chooser.h"
#include "dialogs/dlg_directories.h"
#include "dialogs/dlg_enhanced_param.h"
#include "dialogs/dlg_get_path.h"
#include "dialogs/dlg_select_course.h"
#include "document/rimbo_doc.h"
#include "operations/background_export.h"
#include "operations/program_settings.h"
#include "operations/settings_commands.h"
#include "model/course.h"
#include "platform/files.h"
#include "printing/print_frame.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

// The hidden advanced settings command: a key and no menu item; its row opens the dialog.
TEST(AdvancedSettingsRow, CtrlShiftHOpensTheDialog) {
  testkit::DataRoot root;
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  CProgramSettingsDialogs dialogs;
  SetProgramSettingsDialogs(&dialogs);
  const CommandTable table = BuildProgramCommands();
  const CommandRow* row = FindCommandRow(table, ID_ENHANCED_PARAMETERS);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->menu, "") << "reached by its key only";
  EXPECT_EQ(GetKeyText(row->modifiers, row->key), "Ctrl+Shift+H");
  EXPECT_EQ(row->textFR, "Enhanced Parameters");
  bool shown = false;
  backend.QueueDialog(CDlgEnhancedParam::IDD, [&shown](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Paramétrage avancé");
    shown = true;
    EXPECT_TRUE(d.PressEscape());
  });
  row->handler();
  EXPECT_TRUE(shown);
  SetProgramSettingsDialogs(nullptr);
  EXPECT_EQ(backend.UnusedAnswers(), "");
}

// The settings dialogs' folder buttons get the program's folder chooser once the dialogs are
// installed; the final separator of its result is taken off.
TEST(ProgramFolderChooser, TheTreeOfFoldersAnswersTheFolderButtons) {
  testkit::DataRoot root;
  testkit::TempDir dir;
  std::filesystem::create_directories(dir / "Results");
  const std::string start = platform::FromFsPath(dir.Path()) + "/Results";
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  CRimboDoc doc;
  InstallProgramDialogs(doc);
  backend.QueueDialog(CDlgGetPath::IDD, [&start](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgGetPath::IDC_SELECTED), start + "/");
    EXPECT_TRUE(d.PressEnter());
  });
  EXPECT_EQ(ChooseFolder(start), std::optional<std::string>(start));
  backend.QueueDialog(CDlgGetPath::IDD, [](ui::Dialog& d) { EXPECT_TRUE(d.PressEscape()); });
  EXPECT_EQ(ChooseFolder(start), std::nullopt);
  SetFolderChooser({});
  SetProgramSettingsDialogs(nullptr);
  EXPECT_EQ(backend.UnusedAnswers(), "");
}

// The import / export folders command: a "..." button opens the tree of folders at the edit's
// folder, and the folder chosen there goes into the edit without its final separator.
TEST(ProgramFolderChooser, TheSharedFoldersCommandChoosesAFolderInTheTree) {
  testkit::DataRoot root;
  testkit::TempDir dir;
  std::filesystem::create_directories(dir / "Echange");
  const std::string start = platform::FromFsPath(dir.Path()) + "/Echange";
  // A folder gone since: the tree opens on the part that still exists.
  ASSERT_TRUE(WriteSettingString("SharedDir", "ImpTimesDir", start + "/Parti"));
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  CRimboDoc doc;
  InstallProgramDialogs(doc);
  const CommandTable table = BuildProgramCommands();
  const CommandRow* row = FindCommandRow(table, ID_SHARED_DIRECTORIES);
  ASSERT_NE(row, nullptr);
  // A timekeeper finds it in the menu, not by its id alone.
  EXPECT_EQ(row->menu, "Spécial");
  EXPECT_EQ(row->textFR, "Répertoires d'import / export...");
  EXPECT_EQ(row->textEN, "Import / export folders...");
  backend.QueueDialog(CDlgDirectories::IDD, [&](ui::Dialog& d) {
    backend.QueueDialog(CDlgGetPath::IDD, [&start](ui::Dialog& tree) {
      EXPECT_EQ(tree.GetItemText(CDlgGetPath::IDC_SELECTED), start + "/");
      EXPECT_TRUE(tree.PressEnter());
    });
    EXPECT_TRUE(d.UserClick(CDlgDirectories::IDC_BROWSE_IMP_TIMES));
    EXPECT_EQ(d.GetItemText(CDlgDirectories::IDC_IMP_TIMES), start);
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  row->handler();
  EXPECT_EQ(GetSettingString("SharedDir", "ImpTimesDir", ""), start);
  SetFolderChooser({});
  SetProgramSettingsDialogs(nullptr);
  EXPECT_EQ(backend.UnusedAnswers(), "");
}

// The rows of the print menu: the lists printed without a question, the font, the preview and
// the page-number switch, whose check mark follows its setting.
TEST(PrintCommandRows, PrintMenuAndThePageNumberSwitch) {
  testkit::DataRoot root;
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  const CommandTable table = BuildProgramCommands();
  struct Case {
    int32_t id;
    const char* text;
    const char* key;
  };
  for (const Case& c : {Case{32320, "Liste des courses", ""}, Case{32321, "Liste des clubs", ""},
                        Case{32787, "Choisir Police...", ""},
                        Case{57609, "Apercu avant impression...", ""},
                        Case{32856, "Calcul des numéros de page actif", "Ctrl+Shift+I"}}) {
    const CommandRow* row = FindCommandRow(table, c.id);
    ASSERT_NE(row, nullptr) << c.id;
    EXPECT_EQ(row->menu, "Imprimer");
    EXPECT_EQ(row->textFR, c.text);
    EXPECT_EQ(GetKeyText(row->modifiers, row->key), c.key);
  }
  // Without a competition the lists cannot print.
  EXPECT_FALSE(FindCommandRow(table, 32320)->enabled());
  EXPECT_FALSE(FindCommandRow(table, 32321)->enabled());
  const CommandRow* pages = FindCommandRow(table, 32856);
  ASSERT_TRUE(pages->checked);
  EXPECT_FALSE(pages->checked());
  backend.QueueAnswer(ui::IDOK, "HP-Laser 4");
  pages->handler();
  EXPECT_TRUE(pages->checked());
  EXPECT_NE(GetSettingBool("Settings", "PreComputePages", false), 0);
  pages->handler();
  EXPECT_FALSE(pages->checked());
  EXPECT_EQ(backend.Questions().size(), 1u);
  EXPECT_EQ(backend.UnusedAnswers(), "");
}

// The lists that ask their options: one row each, enabled once the competition has a runner;
// the cumulated split times by their key only.
TEST(PrintCommandRows, ListsAskingOptionsAndTheirRaceChooser) {
  testkit::DataRoot root;
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  const CommandTable table = BuildProgramCommands();
  struct Case {
    int32_t id;
    const char* menu;
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {32778, "Imprimer", "Inscriptions", ""},
      {32779, "Imprimer", "Classement Général", ""},
      {32788, "Imprimer", "Classement par Catégorie", ""},
      {32781, "Imprimer", "Classement par Equipe", ""},
      {32310, "Imprimer", "Classement par Equipe (Triathlon)", ""},
      {32827, "Imprimer", "Fiches Résultats Clubs", ""},
      {32852, "Imprimer", "Détail Temps Intermédiaires", ""},
      {33264, "", "Impression du cumul des Temps Intermédiaires", "Ctrl+Alt+P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CommandRow* row = FindCommandRow(table, c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->menu, c.menu);
    EXPECT_EQ(row->textFR, c.text);
    EXPECT_EQ(GetKeyText(row->modifiers, row->key), c.key);
    ASSERT_TRUE(row->enabled);
    EXPECT_FALSE(row->enabled()) << "no competition, no runner";
  }
  // The print race is asked with the program's race chooser once the dialogs are installed.
  CRimboDoc doc;
  for (const char* name : {"10 km", "Semi"}) {
    doc.GetRaceList().push_back(std::make_unique<CCourse>());
    doc.GetRaceList().back()->m_strName = name;
  }
  InstallProgramDialogs(doc);
  CPrintFrame frame;
  frame.SetDocument(&doc);
  backend.QueueDialog(CDlgSelectCourse::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCount(CDlgSelectCourse::IDC_LIST), 3) << "all races first";
    d.PressEscape();
  });
  EXPECT_FALSE(frame.SelectPrintRace(true));
  // A competition that offers the choice of organisation asks it with the race: the box lists
  // the organisations, and what is typed in it is kept with the race chosen.
  doc.m_bOfferMarkerSelection = 1;
  for (const char* name : {"ASPTT", "Bordeaux"}) ASSERT_NE(doc.AddMarkerByName(name), nullptr);
  backend.QueueDialog(CDlgSelectCourseMarker::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCount(CDlgSelectCourseMarker::IDC_LIST), 2) << "no all-races line";
    EXPECT_EQ(d.GetCount(CDlgSelectCourseMarker::IDC_ORGANISATION), 2);
    d.UserSelect(CDlgSelectCourseMarker::IDC_LIST, 1);
    d.UserType(CDlgSelectCourseMarker::IDC_ORGANISATION, "ASP*");
    d.PressEnter();
  });
  EXPECT_TRUE(frame.SelectPrintRaceAndOrganisation(false));
  EXPECT_EQ(frame.GetPrintRace(), doc.GetRaceList()[1].get());
  EXPECT_EQ(frame.GetOrganisationFilter(), "ASP*");
  SetPrintDialogs(nullptr);
  SetFolderChooser({});
  SetProgramSettingsDialogs(nullptr);
  EXPECT_EQ(backend.UnusedAnswers(), "");
}

// The background tasks in "Spécial": Ctrl+F3 opens the export settings, whose OK the competition
// takes; the check item switches the export on and off, marks the competition modified, and is
// greyed while no export path is set; the two import settings in their sub-menu.
TEST(BackgroundCommandRows, ExportSettingsAndTheExportSwitch) {
  testkit::DataRoot root;
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  CRimboDoc doc;
  InstallProgramDialogs(doc);
  g_pCurrentDoc = &doc;
  const CommandTable table = BuildProgramCommands();
  struct Case {
    int32_t id;
    const char* menu;
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {32006, "Spécial", "Paramétrage export en tâche de fond...", "Ctrl+F3"},
      {32311, "Spécial", "Export en tâche de fond actif", ""},
      {33891, "Spécial > Paramétrage import en tâche de fond", "Import de détections...", ""},
      {33892, "Spécial > Paramétrage import en tâche de fond", "Import d'inscriptions...", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CommandRow* row = FindCommandRow(table, c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->menu, c.menu);
    EXPECT_EQ(row->textFR, c.text);
    EXPECT_EQ(GetKeyText(row->modifiers, row->key), c.key);
  }
  const CommandRow* settings = FindCommandRow(table, 32006);
  const CommandRow* toggle = FindCommandRow(table, 32311);
  ASSERT_TRUE(toggle->checked && toggle->enabled);

  // With an empty path the switch is greyed and does nothing.
  doc.m_strBgExportPath.clear();
  doc.m_bBgExportActive = 0;
  EXPECT_FALSE(toggle->enabled());
  toggle->handler();
  EXPECT_FALSE(toggle->checked());
  EXPECT_FALSE(doc.IsModified());

  const std::string path = platform::FromFsPath(root.Path()) + "/live.txt";
  backend.QueueDialog(272, [&path](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Paramètrage de l'export en tâche de fond");
    ASSERT_TRUE(d.UserType(1484, path));
    if (!d.GetCheck(1478)) {
      ASSERT_TRUE(d.UserClick(1478));
    }
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  settings->handler();
  EXPECT_EQ(doc.m_strBgExportPath, path);
  EXPECT_TRUE(IsBackgroundExportPathEnabled(path)) << "confirmed for this computer";
  EXPECT_TRUE(toggle->enabled());
  EXPECT_TRUE(toggle->checked());
  doc.SetModifiedFlag(false);
  toggle->handler();
  EXPECT_FALSE(toggle->checked());
  EXPECT_EQ(doc.m_bBgExportActive, 0);
  EXPECT_TRUE(doc.IsModified());
  toggle->handler();
  EXPECT_TRUE(toggle->checked());

  g_pCurrentDoc = nullptr;
  SetFolderChooser({});
  SetProgramSettingsDialogs(nullptr);
  SetSettingsDialogs(nullptr);
  EXPECT_EQ(backend.UnusedAnswers(), "");
}
