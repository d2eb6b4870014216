/*
 * Runs the advanced-settings command with its real dialog on a headless UI. A queued script plays
 * the user inside OnEnhancedParameters, which returns true after OK and false after Cancel. OK
 * checks the largest bib first and only then stores values in the globals, in section "Settings"
 * and in the document. The reload and string-export buttons act at once, whatever ends the dialog.
 * The globals outlive a test, so the fixture sets them before each one and again afterwards.
 */
#include "dialogs/dlg_enhanced_param.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "controls/balloon_help.h"
#include "document/rimbo_doc.h"
#include "operations/program_settings.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgEnhancedParam = CDlgEnhancedParam;

// The command with the real dialog installed, as the program runs it.
class EnhancedParamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The command reaches the dialog through this pointer to a fixture member, so TearDown has to
    // clear it before the member is destroyed.
    SetProgramSettingsDialogs(&m_dialogs);
    g_dMinAvgKmH = 3.0;
    // Stored the opposite way round from the check box: false here means that the "use chip
    // tables" box opens checked.
    g_bIgnoreChipTable = false;
    g_bUseTwoNames = false;
    g_bExportAsZelFile = false;
    g_strDobExportFormat = "jj/mm/aaaa";
    g_strZelCopyPath.clear();
    m_doc.m_wMaxBibNumber = 500;
  }
  void TearDown() override {
    SetProgramSettingsDialogs(nullptr);
    // Balloons are closed before the posted calls are run, so calls still waiting, including any
    // that the closing adds, are carried out while the backend exists.
    CBalloonHelp::CloseAllBalloons();
    m_ui.RunPostedCalls();
    // Not simply SetUp's values again: the chip table is left ignored and the date format is
    // "AAAAMMJJ" for whatever test runs next.
    g_dMinAvgKmH = 3.0;
    g_bIgnoreChipTable = true;
    g_bUseTwoNames = false;
    g_bExportAsZelFile = false;
    g_strDobExportFormat = "AAAAMMJJ";
    g_strZelCopyPath.clear();
    m_ui.SetKeyDown(ui::VK_CONTROL, false);
    // An answer still queued here means that an expected message never appeared. Tests that queue
    // an answer rely on this line as their proof that the message was shown.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
  static std::string Stored(const char* key) { return GetSettingString("Settings", key, "<none>"); }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Declared after m_ui, so it is destroyed first and the backend is uninstalled before it goes
  // away.
  ui::ScopedBackend m_installed{m_ui};
  CProgramSettingsDialogs m_dialogs;
  CRimboDoc m_doc;
};

}  // namespace

TEST_F(EnhancedParamTest, ShowsTheValuesAndGreysWhatTheirBoxesTurnOff) {
  // A path is set while the background copy is off. The edit must show it although it is greyed,
  // and OK must write it back.
  g_strZelCopyPath = "/srv/copie.zel";
  m_ui.QueueDialog(DlgEnhancedParam::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Paramétrage avancé");
    const ui::DialogTemplate& tmpl = dlg.GetTemplate();
    for (const ui::ControlDesc& c : tmpl.controls) {
      SCOPED_TRACE(c.text);
      EXPECT_LE(c.rect.right, tmpl.size.cx);
      EXPECT_LE(c.rect.bottom, tmpl.size.cy);
    }
    EXPECT_EQ(dlg.GetItemText(DlgEnhancedParam::IDC_MAX_BIB), "500");
    EXPECT_EQ(dlg.GetItemText(DlgEnhancedParam::IDC_MIN_AVG_KMH), "3.00");
    EXPECT_EQ(dlg.GetItemText(DlgEnhancedParam::IDC_CATEGORY_CHANGE_DATE), "0901");
    EXPECT_EQ(dlg.GetItemText(DlgEnhancedParam::IDC_ZEL_FILE), "/srv/copie.zel");
    EXPECT_EQ(dlg.GetItemText(DlgEnhancedParam::IDC_RELOAD_CHIP_TABLE), "Recharger la table");
    EXPECT_EQ(dlg.GetItemText(DlgEnhancedParam::IDC_EXPORT_STRINGS),
              "Export des chaînes de caractères localisables");
    EXPECT_EQ(dlg.GetItemText(DlgEnhancedParam::IDC_UR_TIME), "Détecteurs uRTime");
    // The first format that begins with the setting, case ignored.
    ASSERT_EQ(dlg.GetCount(DlgEnhancedParam::IDC_DOB_FORMAT), 6);
    EXPECT_EQ(dlg.GetString(DlgEnhancedParam::IDC_DOB_FORMAT,
                            dlg.GetCurSel(DlgEnhancedParam::IDC_DOB_FORMAT)),
              "JJ/MM/AAAA");
    // The chip tables in use: the reload is offered; no background copy: its file is greyed.
    EXPECT_EQ(dlg.GetCheck(DlgEnhancedParam::IDC_USE_CHIP_TABLES), 1);
    EXPECT_TRUE(dlg.IsItemEnabled(DlgEnhancedParam::IDC_RELOAD_CHIP_TABLE));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgEnhancedParam::IDC_ZEL_FILE));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgEnhancedParam::IDC_BROWSE_ZEL));

    // Each click toggles its box, and the controls that depend on it must follow immediately,
    // before OK is pressed.
    EXPECT_TRUE(dlg.UserClick(DlgEnhancedParam::IDC_USE_CHIP_TABLES));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgEnhancedParam::IDC_RELOAD_CHIP_TABLE));
    EXPECT_TRUE(dlg.UserClick(DlgEnhancedParam::IDC_EXPORT_ZEL));
    EXPECT_TRUE(dlg.IsItemEnabled(DlgEnhancedParam::IDC_ZEL_FILE));
    EXPECT_TRUE(dlg.IsItemEnabled(DlgEnhancedParam::IDC_BROWSE_ZEL));
    // Position 4 of the list is "MM/DD/YYYY"; the setting keeps that text and not the position.
    EXPECT_TRUE(dlg.UserSelect(DlgEnhancedParam::IDC_DOB_FORMAT, 4));
    EXPECT_TRUE(dlg.PressEnter());
  });
  EXPECT_TRUE(OnEnhancedParameters(&m_doc));
  // The click cleared the "use" box, so "ignore" becomes 1 in the setting and true in the global.
  EXPECT_EQ(Stored("BIgnoreChipTable"), "1") << "stored inverted";
  EXPECT_TRUE(g_bIgnoreChipTable);
  EXPECT_EQ(Stored("BExportAsZelFile"), "1");
  EXPECT_EQ(Stored("FormatExportDoB"), "MM/DD/YYYY");
  EXPECT_EQ(Stored("ExportAsZelFileLocation"), "/srv/copie.zel");
}

TEST_F(EnhancedParamTest, TheSpeedLimitIsTakenWithAFrenchCommaAndKeptWhenOutOfRange) {
  struct Case {
    const char* typed;
    const char* stored;
    // The cases build on each other. "12,5" is stored as "12.50"; "45" is then refused and the
    // "12.50" of the first case must remain, not the 3.0 of SetUp; "40" shows that the upper limit
    // is included.
    const char* why;
  } cases[] = {{"12,5", "12.50", "a decimal comma"},
               {"45", "12.50", "beyond 40 km/h: the previous value is written again"},
               {"40", "40.00", "40 itself is allowed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_ui.QueueDialog(DlgEnhancedParam::IDD, [&c](ui::Dialog& dlg) {
      EXPECT_TRUE(dlg.UserType(DlgEnhancedParam::IDC_MIN_AVG_KMH, c.typed));
      EXPECT_TRUE(dlg.PressEnter());
    });
    // An out-of-range speed does not keep the dialog open: OK still ends it and the command still
    // returns true, unlike an invalid largest bib.
    EXPECT_TRUE(OnEnhancedParameters(&m_doc));
    EXPECT_EQ(Stored("MinAvgKmH"), c.stored);
  }
}

// A largest bib that is no whole number, or beyond the 16-bit field, keeps the dialog open
// with a balloon on the field: nothing at all is stored, neither the other values.
TEST_F(EnhancedParamTest, AnInvalidLargestBibIsRefusedBeforeAnythingIsStored) {
  // "x" is not a number, and 70000 is above 65535, the most that 16 bits can hold.
  for (const char* typed : {"x", "70000"}) {
    SCOPED_TRACE(typed);
    m_ui.QueueDialog(DlgEnhancedParam::IDD, [this, typed](ui::Dialog& dlg) {
      // A second value is changed as well, so the checks after the call can show that the refusal
      // holds back the whole dialog and not just the bib.
      EXPECT_TRUE(dlg.UserClick(DlgEnhancedParam::IDC_USE_TWO_NAMES));
      EXPECT_TRUE(dlg.UserType(DlgEnhancedParam::IDC_MAX_BIB, typed));
      // Popups add up during a test, so the count is taken first and exactly one more is expected.
      const size_t before = m_ui.Popups().size();
      EXPECT_TRUE(dlg.PressEnter());
      EXPECT_FALSE(dlg.HasEnded()) << "the user mends the field";
      ASSERT_EQ(m_ui.Popups().size(), before + 1);
      EXPECT_EQ(m_ui.Popups().back().text,
                "Numéro de dossard maximum invalide !\nInvalid Max Runner Number !");
      EXPECT_EQ(dlg.GetFocusItem(), DlgEnhancedParam::IDC_MAX_BIB);
      CBalloonHelp::CloseAllBalloons();
      EXPECT_TRUE(dlg.PressEscape());
    });
    EXPECT_FALSE(OnEnhancedParameters(&m_doc));
    EXPECT_EQ(m_doc.m_wMaxBibNumber, 500);
    EXPECT_FALSE(g_bUseTwoNames);
    EXPECT_EQ(Stored("BUseTwoNames"), "<none>");
    EXPECT_EQ(Stored("MinAvgKmH"), "<none>");
  }
  // Mended in the same dialog, everything is stored.
  m_ui.QueueDialog(DlgEnhancedParam::IDD, [](ui::Dialog& dlg) {
    // Refusal and correction happen within one opening: the first Enter must leave the dialog
    // usable, and the second stores 65535, the largest value accepted.
    EXPECT_TRUE(dlg.UserType(DlgEnhancedParam::IDC_MAX_BIB, "70000"));
    EXPECT_TRUE(dlg.PressEnter());
    CBalloonHelp::CloseAllBalloons();
    EXPECT_TRUE(dlg.UserType(DlgEnhancedParam::IDC_MAX_BIB, "65535"));
    EXPECT_TRUE(dlg.PressEnter());
  });
  EXPECT_TRUE(OnEnhancedParameters(&m_doc));
  EXPECT_EQ(m_doc.m_wMaxBibNumber, 65535);
}

// The largest bib as typed: blanks around it cut, an empty field meaning none (0); the
// competition is then marked changed.
TEST_F(EnhancedParamTest, TheLargestBibIsTrimmedAndEmptyMeansNone) {
  struct Case {
    const char* typed;
    uint16_t stored;
  } cases[] = {{" 1200 ", 1200}, {"", 0}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Both are reset in each round. Otherwise the value or the changed mark left by the previous
    // case could make this one pass.
    m_doc.m_wMaxBibNumber = 500;
    m_doc.SetModifiedFlag(false);
    m_ui.QueueDialog(DlgEnhancedParam::IDD, [&c](ui::Dialog& dlg) {
      EXPECT_TRUE(dlg.UserType(DlgEnhancedParam::IDC_MAX_BIB, c.typed));
      EXPECT_TRUE(dlg.PressEnter());
    });
    EXPECT_TRUE(OnEnhancedParameters(&m_doc));
    EXPECT_EQ(m_doc.m_wMaxBibNumber, c.stored);
    EXPECT_TRUE(m_doc.IsModified());
  }
}

TEST_F(EnhancedParamTest, CtrlOkShowsTheTemporaryFolderAndStaysOpen) {
  m_ui.QueueDialog(DlgEnhancedParam::IDD, [this](ui::Dialog& dlg) {
    // With Ctrl held, OK shows the message instead of ending the dialog. The answer is queued
    // before Enter because the message is shown during that key press.
    m_ui.SetKeyDown(ui::VK_CONTROL, true);
    // Only the fixed beginning of the message is given, as the folder that follows depends on the
    // machine.
    m_ui.QueueAnswer(ui::IDOK, "Temporary file path:\n");
    EXPECT_TRUE(dlg.PressEnter());
    EXPECT_FALSE(dlg.HasEnded());
    // Ctrl is released first, so that Escape is an ordinary Cancel.
    m_ui.SetKeyDown(ui::VK_CONTROL, false);
    EXPECT_TRUE(dlg.PressEscape());
  });
  EXPECT_FALSE(OnEnhancedParameters(&m_doc));
  EXPECT_EQ(Stored("MinAvgKmH"), "<none>") << "Cancel writes nothing";
}

// The reload reads dagtable.dtb of the program folder; without it the user is told and the
// log says the reload failed.
TEST_F(EnhancedParamTest, TheChipTableReloadTellsWhatItFound) {
  m_ui.QueueDialog(DlgEnhancedParam::IDD, [this](ui::Dialog& dlg) {
    // One click shows two messages, so both answers are queued beforehand, in the order in which
    // they are asked.
    m_ui.QueueAnswer(ui::IDOK, "table de correspondance");
    m_ui.QueueAnswer(ui::IDOK, "Erreur de rechargement de la table de correspondance...");
    EXPECT_TRUE(dlg.UserClick(DlgEnhancedParam::IDC_RELOAD_CHIP_TABLE));
    EXPECT_TRUE(dlg.PressEscape());
  });
  EXPECT_FALSE(OnEnhancedParameters(&m_doc));
}

TEST_F(EnhancedParamTest, TheStringExportWritesTheTableAndOffersToOpenIt) {
  // The entries sit at the edges of the export: the first id 0, an empty text, a line feed and a
  // tab inside a text, 64999, and 65000 just beyond the table.
  const std::map<int, std::string> table = {{0, "Zéro"},         {3, ""},
                                            {7, "deux\nlignes"}, {9, "col1\tcol2"},
                                            {64999, "dernier"},  {65000, "hors table"}};
  // The exporter gets its texts through this function. An unknown id gives an empty string, so id
  // 3, listed with no text, looks the same to it as an id that is missing.
  const std::string exported = MakeStringExport([&table](int id) {
    const auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
  });
  EXPECT_EQ(exported, testkit::ReadFile(testkit::DataDir() / "dialogs/strings-export.txt"));

  // The command writes the program's own table where the user chose, then asks.
  const std::string path = (m_root.Path() / "chaines.dat").string();
  // The click first asks for a file and then whether to open it; IDNO declines, so the test ends
  // with the file written.
  m_ui.QueueDialog(DlgEnhancedParam::IDD, [this, &path](ui::Dialog& dlg) {
    m_ui.QueueFile(path);
    m_ui.QueueAnswer(ui::IDNO, "Fichier de ressource exporté\nVoulez-vous ouvrir le fichier ?");
    EXPECT_TRUE(dlg.UserClick(DlgEnhancedParam::IDC_EXPORT_STRINGS));
    EXPECT_TRUE(dlg.PressEscape());
  });
  // False, since the dialog was left by Escape, yet the file exists: the export is done by the
  // button and does not wait for OK.
  EXPECT_FALSE(OnEnhancedParameters(&m_doc));
  const std::string written = testkit::ReadFile(path);
  EXPECT_NE(written.find("125\tParcours du fichier des licenciés FFA\n"), std::string::npos)
      << "a line of the built-in table, in Windows-1252";
  // In the searched text "\\n" is a backslash followed by the letter n, as the file must contain
  // it. The single "\n" at the front is a real line end and ties the match to the start of a line.
  EXPECT_NE(written.find("\n32310\tDes cumuls de temps sont rencontrés dans le fichier "
                         "importé.\\nVous pouvez\\n"),
            std::string::npos)
      << "line feeds written as \\n";
  // Fatal when no file chooser was opened, because the next line calls back().
  ASSERT_FALSE(m_ui.FileChoosers().empty());
  EXPECT_EQ(m_ui.FileChoosers().back().title, "Fichier de ressources chaînes");
}
