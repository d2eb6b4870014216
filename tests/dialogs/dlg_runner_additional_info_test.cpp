/*
 * Checks the list of 25 runner information definitions, its .ori import and export, and the entry
 * dialog that edits one row. User actions are scripted: files, answers, menu choices and dialog
 * callbacks are queued before DoModal, which consumes them as the dialogs ask. Results are then
 * read from the dialog's own members, from the files written, or from the backend's record of
 * popups, menus and file choosers. Some tests also call the helpers OriFilePath, ApplyOriLine,
 * ReadOriLine and CollectSplitLabels directly, for cases that are awkward to reach through the
 * dialog.
 */
#include "dialogs/dlg_runner_additional_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "controls/balloon_help.h"
#include "model/course.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/list_control.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;
using DlgRunnerAdditionalInfo = CDlgRunnerAdditionalInfo;
using DlgRunnerAdditionalInfoEntry = CDlgRunnerAdditionalInfoEntry;

class RunnerAdditionalInfoTest : public ::testing::Test {
 protected:
  RunnerAdditionalInfoTest() {
    // The language flag and the string overrides are global and outlive a test, so both are set
    // here before any text is compared.
    g_bLangFR = true;
    FreeStringOverrides();
  }
  ~RunnerAdditionalInfoTest() override {
    // Balloons are closed through a static call, not owned by the fixture. This has to happen in
    // the destructor's body, while the backend is still installed; the members are destroyed after
    // it.
    CBalloonHelp::CloseAllBalloons();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // Gives every field of every row its own text, "L1", "D1", "A1" up to "L25", "D25", "A25", so
  // that a value put in the wrong row or field shows up.
  static RunnerInfoDefinitions Numbered() {
    RunnerInfoDefinitions descs;
    for (size_t i = 0; i < descs.size(); ++i) {
      descs[i].m_strLabel = "L" + std::to_string(i + 1);
      descs[i].m_strDefault = "D" + std::to_string(i + 1);
      descs[i].m_strAllowed = "A" + std::to_string(i + 1);
    }
    return descs;
  }

  // The order matters: m_installed refers to m_ui, so it is declared after it and is destroyed
  // before it.
  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

// The exported line, built by hand from the format: label § default § allowed µ, then the 24
// empty definitions as § § µ, then CR LF.
TEST_F(RunnerAdditionalInfoTest, ExportWritesTheOriLineByteForByte) {
  // The separators are single bytes, A7 and B5, not the two-byte UTF-8 forms. A hex escape
  // swallows every hex digit after it, so a text starting with a digit or A to F would need a
  // split literal, as "\xA7" "D1".
  std::string golden = "Taille TShirt\xA7L\xA7S/M/L/XL/XXL\xB5";
  for (int i = 0; i < 24; ++i) golden += "\xA7\xA7\xB5";
  golden += "\r\n";

  const fs::path path = m_root.Path() / "tshirt.txt";
  DlgRunnerAdditionalInfo dlg;
  dlg.m_descs[0].m_strLabel = "Taille TShirt";
  dlg.m_descs[0].m_strDefault = "L";
  dlg.m_descs[0].m_strAllowed = "S/M/L/XL/XXL";
  m_ui.QueueFile(path.string());
  m_ui.QueueDialog(DlgRunnerAdditionalInfo::IDD, [](ui::Dialog& d) {
    // The export writes its file during the click, so the Escape that follows ends the dialog with
    // IDCANCEL but leaves the file in place.
    EXPECT_TRUE(d.UserClick(DlgRunnerAdditionalInfo::IDC_EXPORT));
    d.PressEscape();
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_FALSE(fs::exists(path)) << ".ori is added after .txt";
  EXPECT_EQ(testkit::ReadFile(m_root.Path() / "tshirt.txt.ori"), golden);
  ASSERT_EQ(m_ui.FileChoosers().size(), 1u);
  EXPECT_EQ(m_ui.FileChoosers()[0].title, "Fichiers .ORI (Other Runner Information)");
}

// The ending is compared without regard to case and has to include the dot: "ori" alone becomes
// "ori.ori". Another extension is kept and added to, not replaced.
TEST(OriFilePathTest, OriIsAddedUnlessTheNameEndsWithIt) {
  const std::pair<const char*, const char*> kCases[] = {
      {"/tmp/a.Ori", "/tmp/a.Ori"},   {"/tmp/a.ORI", "/tmp/a.ORI"}, {"/tmp/a.ori", "/tmp/a.ori"},
      {"/tmp/a.txt", "/tmp/a.txt.ori"}, {"/tmp/a", "/tmp/a.ori"},    {"ori", "ori.ori"},
  };
  for (const auto& [path, expected] : kCases) EXPECT_EQ(OriFilePath(path), expected) << path;
}

// An import of two items changes rows 1 and 2 only; an item with a label only keeps that row's
// default and allowed values; an empty item leaves its row and keeps the next in its place.
TEST_F(RunnerAdditionalInfoTest, ImportChangesTheRowsItsItemsName) {
  const fs::path path = m_root.Path() / "two.ori";
  // The first item has no A7, so it carries a label alone, and its leading blanks are trimmed. The
  // second has all three parts. The text after the line end must not reach row 3, which the loop
  // below checks.
  testkit::WriteFile(path, "  Repas\xB5Taille\xA7M\xA7S/M\xB5\r\nsecond line\r\n");
  DlgRunnerAdditionalInfo dlg;
  dlg.m_descs = Numbered();
  m_ui.QueueFile(path.string());
  m_ui.QueueDialog(DlgRunnerAdditionalInfo::IDD, [](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(DlgRunnerAdditionalInfo::IDC_IMPORT));
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.m_descs[0].m_strLabel, "Repas");
  EXPECT_EQ(dlg.m_descs[0].m_strDefault, "D1") << "a label-only item keeps the default";
  EXPECT_EQ(dlg.m_descs[0].m_strAllowed, "A1");
  EXPECT_EQ(dlg.m_descs[1].m_strLabel, "Taille");
  EXPECT_EQ(dlg.m_descs[1].m_strDefault, "M");
  EXPECT_EQ(dlg.m_descs[1].m_strAllowed, "S/M");
  const RunnerInfoDefinitions before = Numbered();
  for (size_t i = 2; i < 25; ++i) {
    EXPECT_EQ(dlg.m_descs[i].m_strLabel, before[i].m_strLabel) << i;
    EXPECT_EQ(dlg.m_descs[i].m_strAllowed, before[i].m_strAllowed) << i;
  }

  RunnerInfoDefinitions descs = Numbered();
  // Two empty items, then "X" and "Y" without a third part: the third definition takes both and
  // keeps "A3". The last item counts even though no B5 closes it.
  ApplyOriLine("\xB5\xB5X\xA7Y", descs);
  EXPECT_EQ(descs[0].m_strLabel, "L1") << "an empty item leaves its definition";
  EXPECT_EQ(descs[1].m_strLabel, "L2");
  EXPECT_EQ(descs[2].m_strLabel, "X") << "the third item stays the third definition";
  EXPECT_EQ(descs[2].m_strDefault, "Y");
  EXPECT_EQ(descs[2].m_strAllowed, "A3");
}

// A file that cannot be read is told with the path; the rows stay. A line longer than 4095
// characters is cut there.
TEST_F(RunnerAdditionalInfoTest, UnreadableFileIsToldAndLongLinesAreCut) {
  DlgRunnerAdditionalInfo dlg;
  dlg.m_descs = Numbered();
  const std::string missing = (m_root.Path() / "missing.ori").string();
  m_ui.QueueFile(missing);
  m_ui.QueueAnswer(ui::IDOK, "Erreur ouverture fichier\n" + missing);
  m_ui.QueueDialog(DlgRunnerAdditionalInfo::IDD, [](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(DlgRunnerAdditionalInfo::IDC_IMPORT));
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.m_descs[0].m_strLabel, "L1");

  const fs::path path = m_root.Path() / "long.ori";
  // The B5 stands after 5000 characters, beyond the cut, so the line returned has 4095 characters
  // and no separator.
  testkit::WriteFile(path, std::string(5000, 'x') + "\xB5");
  const std::optional<std::string> line = ReadOriLine(path.string());
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->size(), 4095u);
}

// The list: "#U1".."#U25" and the three texts; Modifier and Effacer only with a row selected;
// Effacer empties the row; the entry dialog edits the row's texts, cleaned of the separators.
TEST_F(RunnerAdditionalInfoTest, ListRowsButtonsAndEntry) {
  DlgRunnerAdditionalInfo dlg;
  dlg.m_descs = Numbered();
  m_ui.QueueDialog(DlgRunnerAdditionalInfo::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Informations additionnelles coureur");
    ui::ListControl& list = d.GetList(DlgRunnerAdditionalInfo::IDC_LIST);
    ASSERT_EQ(list.GetItemCount(), 25);
    ASSERT_EQ(list.GetColumnCount(), 4);
    EXPECT_EQ(list.GetColumn(1).title, "Label");
    EXPECT_EQ(list.GetColumn(2).title, "Défaut");
    EXPECT_EQ(list.GetColumn(3).title, "Valeurs autorisées");
    EXPECT_EQ(list.GetCellText(0, 0), "#U1");
    EXPECT_EQ(list.GetCellText(24, 0), "#U25");
    EXPECT_EQ(list.GetCellText(24, 1), "L25");
    EXPECT_FALSE(d.IsItemEnabled(DlgRunnerAdditionalInfo::IDC_MODIFY));
    EXPECT_FALSE(d.IsItemEnabled(DlgRunnerAdditionalInfo::IDC_CLEAR));
    list.UserClickRow(2);
    EXPECT_TRUE(d.IsItemEnabled(DlgRunnerAdditionalInfo::IDC_MODIFY));
    EXPECT_TRUE(d.IsItemEnabled(DlgRunnerAdditionalInfo::IDC_CLEAR));
    EXPECT_TRUE(d.UserClick(DlgRunnerAdditionalInfo::IDC_CLEAR));
    EXPECT_EQ(list.GetCellText(2, 1), "");
    EXPECT_EQ(list.GetCellText(2, 0), "#U3") << "the row stays";
    list.UserClickRow(0);
    // This click opens the entry dialog, whose script is queued second, below. It returns once
    // that dialog has closed, so the row can be checked on the next line.
    EXPECT_TRUE(d.UserClick(DlgRunnerAdditionalInfo::IDC_MODIFY));
    EXPECT_EQ(list.GetCellText(0, 1), "Taille TShirt");
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  m_ui.QueueDialog(DlgRunnerAdditionalInfoEntry::IDD, [](ui::Dialog& e) {
    EXPECT_EQ(e.GetWindowText(), "Information additionnelle coureur");
    EXPECT_EQ(e.GetItemText(DlgRunnerAdditionalInfoEntry::IDC_LABEL), "L1");
    EXPECT_EQ(e.GetControlLook(DlgRunnerAdditionalInfoEntry::IDC_CHOOSE_SPLIT).tooltip,
              "Afficher un temps intermédiaire");
    e.SetItemText(DlgRunnerAdditionalInfoEntry::IDC_LABEL, "");
    EXPECT_TRUE(e.UserClick(ui::IDOK));
    EXPECT_FALSE(e.HasEnded()) << "the label is required";
    // The separator inside becomes a blank and the outer blanks are trimmed, giving "Taille
    // TShirt". In the allowed values the backslash and the A4 byte become blanks too: "S/M L XL".
    e.SetItemText(DlgRunnerAdditionalInfoEntry::IDC_LABEL, " Taille\xA7TShirt ");
    e.SetItemText(DlgRunnerAdditionalInfoEntry::IDC_DEFAULT, "L\xB5");
    e.SetItemText(DlgRunnerAdditionalInfoEntry::IDC_ALLOWED, "S/M\\L\xA4XL");
    EXPECT_TRUE(e.UserClick(ui::IDOK));
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.m_descs[0].m_strLabel, "Taille TShirt");
  EXPECT_EQ(dlg.m_descs[0].m_strDefault, "L");
  EXPECT_EQ(dlg.m_descs[0].m_strAllowed, "S/M L XL");
  EXPECT_EQ(dlg.m_descs[2].m_strLabel, "");
  EXPECT_EQ(dlg.m_descs[2].m_strAllowed, "");
  // One popup in all: it comes from the OK pressed with an empty label, and the second OK adds
  // none.
  ASSERT_EQ(m_ui.Popups().size(), 1u);
  EXPECT_EQ(m_ui.Popups()[0].text, "Information obligatoire !");
}

// The "v" menu: without a split label only the greyed item; a label shared by two races is
// offered once; the choice makes the label "$" and the split's label.
TEST_F(RunnerAdditionalInfoTest, SplitMenuOffersEachLabelOnce) {
  CCourseList races;
  races.push_back(std::make_unique<CCourse>());
  races.push_back(std::make_unique<CCourse>());
  EXPECT_TRUE(CollectSplitLabels(races).empty());
  // The five labels give three entries, in order of first appearance: " Vélo " is trimmed, "-" is
  // skipped, the second race's "Vélo" is a repeat, and "vélo" stays because case counts.
  races[0]->m_splits[0].m_strLabel = " Vélo ";
  races[0]->m_splits[1].m_strLabel = "-";
  races[0]->m_splits[2].m_strLabel = "Course";
  races[1]->m_splits[0].m_strLabel = "Vélo";
  races[1]->m_splits[4].m_strLabel = "vélo";
  EXPECT_EQ(CollectSplitLabels(races), (std::vector<std::string>{"Vélo", "Course", "vélo"}));

  DlgRunnerAdditionalInfoEntry none;
  m_ui.QueueMenuChoice(0);
  m_ui.QueueDialog(DlgRunnerAdditionalInfoEntry::IDD, [](ui::Dialog& e) {
    EXPECT_TRUE(e.UserClick(DlgRunnerAdditionalInfoEntry::IDC_CHOOSE_SPLIT));
    e.PressEscape();
  });
  EXPECT_EQ(none.DoModal(), ui::IDCANCEL);
  ASSERT_EQ(m_ui.MenusShown().size(), 1u);
  EXPECT_EQ(m_ui.MenusShown()[0], "1124 No split time defined");

  DlgRunnerAdditionalInfoEntry entry;
  entry.m_splitLabels = CollectSplitLabels(races);
  entry.m_strDefault = "0";
  // Item ids start at 1125 and follow the order of m_splitLabels, so 1126 is the second label,
  // "Course".
  m_ui.QueueMenuChoice(1126);
  m_ui.QueueDialog(DlgRunnerAdditionalInfoEntry::IDD, [](ui::Dialog& e) {
    // Typed over the stored "0" to show that choosing a split rewrites the default field as well
    // as the label: the typed text is lost.
    e.SetItemText(DlgRunnerAdditionalInfoEntry::IDC_DEFAULT, "typed");
    EXPECT_TRUE(e.UserClick(DlgRunnerAdditionalInfoEntry::IDC_CHOOSE_SPLIT));
    EXPECT_EQ(e.GetItemText(DlgRunnerAdditionalInfoEntry::IDC_LABEL), "$Course");
    EXPECT_EQ(e.GetItemText(DlgRunnerAdditionalInfoEntry::IDC_DEFAULT), "0")
        << "the stored text comes back";
    EXPECT_TRUE(e.UserClick(ui::IDOK));
  });
  ASSERT_EQ(entry.DoModal(), ui::IDOK);
  // The backend's record runs on through the whole test, so index 0 is still the menu of the
  // dialog without labels.
  EXPECT_EQ(m_ui.MenusShown()[1], "1125 $Vélo, 1126 $Course, 1127 $vélo");
  EXPECT_EQ(entry.m_strLabel, "$Course");
}
