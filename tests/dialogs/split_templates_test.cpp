/*
 * Checks how split templates are read, laid over a race's detectors and chosen in the set-up
 * dialog. A template is one line of text: a name, a tab, then the legs with hyphens between them.
 * ReadSplitTemplates gives these lines, from a file or built in; FindSplitLegLayout gives the
 * indexes of the start and intermediate detectors; ApplySplitTemplate uses both to write labels,
 * sections and ranking flags into the array of definitions. The helpers build detectors and free
 * definitions in memory, and the last test goes through the same path from the dialog's reset
 * button.
 */
#include "dialogs/split_templates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/dlg_split_times.h"
#include "model/course.h"
#include "services/logging.h"
#include "services/paths.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using Definitions = std::array<CTriClassement, CCourse::kSplitCount>;

// A free point carries the label "-", is not ranked and has the default section {-1, 1, -1, 1}.
// The tests start from this state so that what a template changed stands out.
Definitions FreeDefinitions() {
  Definitions definitions;
  for (CTriClassement& definition : definitions) definition.Reset("-");
  return definitions;
}

// The order of the list matters, because a layout names detectors by their index in it. The dialog
// and the layout search take a bare pointer, so the caller keeps the vector alive while they use
// it.
std::vector<CDozDetector> Detectors(std::vector<std::pair<const char*, uint16_t>> wanted) {
  std::vector<CDozDetector> detectors(wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) {
    detectors[i].m_strId = wanted[i].first;
    detectors[i].m_wRole = wanted[i].second;
  }
  return detectors;
}

// Binary mode keeps the line ends exactly as the test wrote them, CRLF or LF.
void SplitTemplatesWriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A missing name is reported with ADD_FAILURE, since the ASSERT macros cannot be used in a
// function that returns a value; the test then goes on with an empty template.
std::string Template(const std::vector<std::string>& templates, const std::string& name) {
  for (const std::string& text : templates)
    if (SplitTemplateName(text) == name) return text;
  ADD_FAILURE() << "no template " << name;
  return {};
}

// In a section the first and third numbers are detector indexes, or -1, and the second and fourth
// count the passages there. One ranked value stands for three flags that a template sets together.
struct Expected {
  const char* label;
  CIntermDesc section;
  int32_t ranked;
};

// Compares only as many points as there are expected rows; a test that cares about the later
// points checks them itself.
void ExpectDefinitions(const Definitions& definitions, const std::vector<Expected>& expected) {
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(definitions[k].m_strLabel, expected[k].label) << k;
    EXPECT_EQ(definitions[k].m_section, expected[k].section) << k;
    EXPECT_EQ(definitions[k].m_bIncludeInRanking, expected[k].ranked) << k;
    EXPECT_EQ(definitions[k].m_bShowRunnerRank, expected[k].ranked) << k;
    EXPECT_EQ(definitions[k].m_bSpare, expected[k].ranked) << k;
  }
}

}  // namespace

// With both folders empty the built-in list is used. Its order counts: the dialog test picks
// TRIATHLON by its position, index 5.
TEST(SplitTemplates, BuiltInWhenNoFile) {
  testkit::TempDir custom, program;
  const std::vector<std::string> templates = ReadSplitTemplates(custom.Path().string(), program.Path().string());
  std::vector<std::string> names;
  for (const std::string& text : templates) names.push_back(SplitTemplateName(text));
  EXPECT_EQ(names, (std::vector<std::string>{"Tout vider", "3 Relais", "4 Relais", "5 Relais",
                                              "EKIDEN", "TRIATHLON"}));
}

// The Custom folder first, then the program folder; a file found gives only its own templates;
// comments, lines without a tab and too long lines are left out, the last with a log line.
TEST(SplitTemplates, FileOfTheCustomFolderFirst) {
  // The run log of an earlier test lies in that test's data root.
  CloseLogFile();
  testkit::DataRoot root;
  testkit::TempDir custom, program;
  SplitTemplatesWriteFile(program.Path() / "interms.txt", "Programme\tA-B\n");
  EXPECT_EQ(ReadSplitTemplates(custom.Path().string(), program.Path().string()),
            (std::vector<std::string>{"Programme\tA-B"}));

  SplitTemplatesWriteFile(custom.Path() / "interms.txt",
            "; comment\r\n# another\tcomment\r\nDuo\tCourse-Vélo\r\n\r\nno tab here\r\n" +
                std::string("Long\t") + std::string(1495, 'x') + "\r\nSeul\t\r\n");
  EXPECT_EQ(ReadSplitTemplates(custom.Path().string(), program.Path().string()),
            (std::vector<std::string>{"Duo\tCourse-Vélo", "Seul\t"}));
  const std::string log = testkit::ReadFile(GetLogFileName());
  EXPECT_NE(log.find("interms.txt : la ligne 6 dépasse 1022 caractères"), std::string::npos) << log;

  // A file holding only comments still counts as found: the result is empty, and neither the
  // program folder's file nor the built-in list takes its place.
  SplitTemplatesWriteFile(custom.Path() / "interms.txt", "; only\n# comments\n");
  EXPECT_TRUE(ReadSplitTemplates(custom.Path().string(), program.Path().string()).empty());
}

// The indexes run from 0, so D2 is 2 and I2 is 3, although D1 and I1 come earlier. A kind of
// detector that is not there gives -1, and a null array with a count of 0 is accepted.
TEST(SplitTemplates, LegLayoutTakesTheLastStartAndIntermediate) {
  const auto detectors = Detectors({{"D1", CDozDetector::kRoleStart},
                                    {"I1", CDozDetector::kRoleIntermediate},
                                    {"D2", CDozDetector::kRoleStart},
                                    {"I2", CDozDetector::kRoleIntermediate},
                                    {"A", CDozDetector::kRoleArrival}});
  const SplitLegLayout layout = FindSplitLegLayout(detectors.data(), 5);
  EXPECT_EQ(layout.start, 2);
  EXPECT_EQ(layout.intermediate, 3);
  const SplitLegLayout none = FindSplitLegLayout(nullptr, 0);
  EXPECT_EQ(none.start, -1);
  EXPECT_EQ(none.intermediate, -1);
}

// Each leg starts where the one before it ended: Natation ends at {1, 1}, the first passage at
// detector 1, and Chg Nat. starts there. The last leg ends at {-1, 1} instead of a further
// passage.
TEST(SplitTemplates, TriathlonLaysFiveLegsAlongTheIntermediate) {
  Definitions definitions = FreeDefinitions();
  // Point 7 lies beyond the five legs: it loses its label "Ancien" but keeps its section. Point 1
  // is within them, and its penalties and discipline must outlive the new label.
  definitions[7].Reset("Ancien");
  definitions[7].m_section = CIntermDesc(1, 2, 1, 3);
  definitions[1].m_bIncludePenalties = 1;
  definitions[1].m_strFedDiscipline = "SWIM";
  ApplySplitTemplate(Template(BuiltInSplitTemplates(), "TRIATHLON"), {0, 1}, definitions);
  ExpectDefinitions(definitions, {{"Natation", {0, 1, 1, 1}, 1},
                                  {"Chg Nat.", {1, 1, 1, 2}, 1},
                                  {"Vélo", {1, 2, 1, 3}, 1},
                                  {"Chg Vélo", {1, 3, 1, 4}, 1},
                                  {"Course", {1, 4, -1, 1}, 1}});
  for (size_t k = 5; k < definitions.size(); ++k) {
    EXPECT_EQ(definitions[k].m_strLabel, "-") << k;
    EXPECT_EQ(definitions[k].m_bIncludeInRanking, 0) << k;
  }
  EXPECT_EQ(definitions[7].m_section, CIntermDesc(1, 2, 1, 3)) << "points beyond the legs kept";
  EXPECT_EQ(definitions[1].m_bIncludePenalties, 1) << "not touched";
  EXPECT_EQ(definitions[1].m_strFedDiscipline, "SWIM");
}

// With no legs after the tab each point is relabelled "-", yet point 0 still receives the section
// {0, 1, 1, 1}. With no intermediate detector, the relays use -1 in its place and count the
// passages there.
TEST(SplitTemplates, EmptyTemplateAndRelaysWithoutIntermediate) {
  Definitions definitions = FreeDefinitions();
  definitions[3].m_section = CIntermDesc(1, 2, 1, 3);
  ApplySplitTemplate("Tout vider\t", {0, 1}, definitions);
  ExpectDefinitions(definitions, {{"-", {0, 1, 1, 1}, 0}, {"-", {-1, 1, -1, 1}, 0}});
  EXPECT_EQ(definitions[3].m_section, CIntermDesc(1, 2, 1, 3));
  for (const CTriClassement& definition : definitions) EXPECT_EQ(definition.m_strLabel, "-");

  // The array is made afresh because the section set on point 3 above would be kept and fail the
  // fourth row below.
  definitions = FreeDefinitions();
  ApplySplitTemplate(Template(BuiltInSplitTemplates(), "3 Relais"), {0, -1}, definitions);
  ExpectDefinitions(definitions, {{"RELAIS 1", {0, 1, -1, 1}, 1},
                                  {"RELAIS 2", {-1, 1, -1, 2}, 1},
                                  {"RELAIS 3", {-1, 2, -1, 1}, 1},
                                  {"-", {-1, 1, -1, 1}, 0}});
}

// "Réinitialiser" in the set-up offers the templates as a menu; the chosen one changes the
// working copies only, so Cancel leaves the race as it was and OK stores it.
TEST(SplitTemplates, ResetInTheSetUpDialog) {
  testkit::DataRoot root;
  ui::headless::HeadlessBackend ui;
  ui::ScopedBackend installed{ui};
  auto detectors = Detectors({{"D", CDozDetector::kRoleStart},
                              {"I", CDozDetector::kRoleIntermediate},
                              {"A", CDozDetector::kRoleArrival}});
  // Cancel runs first, then OK, each on fresh definitions, so neither round sees what the other
  // stored.
  for (bool ok : {false, true}) {
    Definitions definitions = FreeDefinitions();
    // The player is queued before DoModal, which runs it. Inside, the menu choice is queued before
    // the click for the same reason: the click itself opens the menu.
    ui.QueueDialog(CDlgSplitTimes::IDD, [&ui, ok](ui::Dialog& dlg) {
      ui.QueueMenuChoice(CDlgSplitTimes::kFirstTemplateCommand + 5);
      ASSERT_TRUE(dlg.UserClick(CDlgSplitTimes::IDC_RESET));
      // The list numbers points from 01, so row 5 is "06", the first point after the five legs,
      // without the "o->" mark.
      EXPECT_EQ(dlg.GetString(CDlgSplitTimes::IDC_LIST, 0), "01: o->\tNatation");
      EXPECT_EQ(dlg.GetString(CDlgSplitTimes::IDC_LIST, 4), "05: o->\tCourse");
      EXPECT_EQ(dlg.GetString(CDlgSplitTimes::IDC_LIST, 5), "06: \t-");
      dlg.UserClick(ok ? ui::IDOK : ui::IDCANCEL);
    });
    CDlgSplitTimes dlg;
    dlg.SetArrays(detectors.data(), 3, &definitions);
    EXPECT_EQ(dlg.DoModal(), ok ? ui::IDOK : ui::IDCANCEL);
    EXPECT_EQ(definitions[0].m_strLabel, ok ? "Natation" : "-");
    EXPECT_EQ(definitions[4].m_section, ok ? CIntermDesc(1, 4, -1, 1) : CIntermDesc());
  }
  // One menu for each of the two rounds; an unused queued answer would mean that a dialog or menu
  // never opened.
  ASSERT_EQ(ui.MenusShown().size(), 2u);
  EXPECT_NE(ui.MenusShown()[0].find("TRIATHLON"), std::string::npos) << ui.MenusShown()[0];
  EXPECT_EQ(ui.UnusedAnswers(), "");
}
