#include "dialogs/dlg_select_nation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/reference_lists.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

class DlgSelectNationTest : public ::testing::Test {
 protected:
  DlgSelectNationTest() {
    const std::filesystem::path data = m_root.Path() / "Taluvek" / "Rimbo" / "Data";
    std::filesystem::create_directories(data);
    testkit::WriteFile(data / "Nations.txt",
                       "; nations of the federation\r\n"
                       "#list Nations affiliées\r\n"
                       "Allemagne\tGER\r\n"
                       "France\tFRA\r\n"
                       "Italie\tITA\r\n");
  }
  ~DlgSelectNationTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  // Runs the chooser with `code` preselected; `play` answers it.
  std::pair<int32_t, std::string> Run(const std::string& code, std::function<void(ui::Dialog&)> play) {
    m_ui.QueueDialog(CDlgSelectNation::IDD, std::move(play));
    CDlgSelectNation dlg;
    dlg.m_strNation = code;
    const int32_t result = dlg.DoModal();
    return {result, dlg.m_strNation};
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

// The "#list" caption, one line per nation, the preselected code's line chosen; OK returns the
// selected line's code and clears the nations list.
TEST_F(DlgSelectNationTest, PreselectsTheCodeAndReturnsTheChosenOne) {
  const auto [result, code] = Run("FRA", [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Nations affiliées");
    ASSERT_EQ(dlg.GetCount(CDlgSelectNation::IDC_NATIONS), 3);
    EXPECT_EQ(dlg.GetString(CDlgSelectNation::IDC_NATIONS, 0), "Allemagne\tGER");
    EXPECT_EQ(dlg.GetCurSel(CDlgSelectNation::IDC_NATIONS), 1);
    dlg.UserSelect(CDlgSelectNation::IDC_NATIONS, 2);
    dlg.PressEnter();
  });
  EXPECT_EQ(result, ui::IDOK);
  EXPECT_EQ(code, "ITA");
  EXPECT_TRUE(GetNationList().empty());
}

// The code's column starts past the longest label: "Allemagne" (9 letters) is measured as 7
// letters of 7 pixels, a code as 3; 4 dialog units are 6 pixels. 49 * 4 / 6 + 15 = 47, then
// 47 + 15 + 21 * 4 / 6 = 76.
TEST_F(DlgSelectNationTest, TabStopsFollowTheLongestLabel) {
  Run("FRA", [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetControlLook(CDlgSelectNation::IDC_NATIONS).tabStops, (std::vector<int32_t>{47, 76}));
    dlg.PressEnter();
  });
}

// A nations file that cannot be read: an empty list without tab stops, and OK gives no code.
TEST_F(DlgSelectNationTest, MissingFileGivesAnEmptyListAndNoCode) {
  std::filesystem::remove(m_root.Path() / "Taluvek" / "Rimbo" / "Data" / "Nations.txt");
  m_ui.QueueAnswer(ui::IDOK);
  const auto [result, code] = Run("FRA", [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCount(CDlgSelectNation::IDC_NATIONS), 0);
    EXPECT_TRUE(dlg.GetControlLook(CDlgSelectNation::IDC_NATIONS).tabStops.empty());
    dlg.PressEnter();
  });
  EXPECT_EQ(result, ui::IDOK);
  EXPECT_EQ(code, "");
}

// Stops of a list as the window shows it, by the pixel widths measured.
TEST(NationListTabStops, FromTheMeasuredWidths) {
  EXPECT_EQ(NationListTabStops(49, 21, 6), (std::vector<int32_t>{47, 76}));
  EXPECT_EQ(NationListTabStops(350, 27, 7), (std::vector<int32_t>{215, 245}));
  EXPECT_EQ(NationListTabStops(0, 21, 6), (std::vector<int32_t>{15, 44}));
}

// A code no line carries selects line 0; a double click is OK.
TEST_F(DlgSelectNationTest, UnknownCodeSelectsTheFirstLine) {
  const auto [result, code] = Run("XYZ", [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCurSel(CDlgSelectNation::IDC_NATIONS), 0);
    dlg.UserDoubleClick(CDlgSelectNation::IDC_NATIONS);
  });
  EXPECT_EQ(result, ui::IDOK);
  EXPECT_EQ(code, "GER");
}

// Cancel empties the code, whatever was preselected, and clears the nations list.
TEST_F(DlgSelectNationTest, CancelEmptiesTheCode) {
  const auto [result, code] = Run("FRA", [](ui::Dialog& dlg) { dlg.PressEscape(); });
  EXPECT_EQ(result, ui::IDCANCEL);
  EXPECT_EQ(code, "");
  EXPECT_TRUE(GetNationList().empty());
}
