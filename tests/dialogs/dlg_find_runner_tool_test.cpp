#include "dialogs/dlg_find_runner_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgFindRunnerTool = CDlgFindRunnerTool;

// The tool over a main window at 100..900, with the searches it hands on recorded.
class FindRunnerToolTest : public ::testing::Test {
 protected:
  FindRunnerToolTest() {
    m_ui.SetScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000}, {{0, 0, 1280, 1024}});
  }

  struct Search {
    std::string text;
    bool forward;
  };

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  std::vector<Search> m_searches;
  DlgFindRunnerTool m_tool{[this](std::string text, bool forward) {
    m_searches.push_back({std::move(text), forward});
  }};
  const platform::Rect m_frame{100, 50, 900, 650};
};

}  // namespace

// What the user sees: the label, the search box with its grey prompt and magnifier, the two
// directions (down chosen), the search button hidden behind Enter; centred over the window.
TEST_F(FindRunnerToolTest, OpensCentredOverTheMainWindowWithItsControls) {
  ASSERT_TRUE(m_tool.Create(nullptr, m_frame));
  m_tool.Show();
  EXPECT_EQ(m_tool.GetWindowText(), "Recherche de coureur");
  EXPECT_TRUE(m_tool.GetTemplate().toolWindow);
  const platform::Rect r = m_tool.GetWindowRect();
  EXPECT_EQ(r.left, 100 + (800 - r.Width()) / 2);
  EXPECT_EQ(m_tool.GetItemText(DlgFindRunnerTool::IDC_DOWN), "Vers le bas");
  EXPECT_EQ(m_tool.GetCheck(DlgFindRunnerTool::IDC_DOWN), 1);
  EXPECT_EQ(m_tool.GetCheck(DlgFindRunnerTool::IDC_UP), 0);
  EXPECT_FALSE(m_tool.IsItemVisible(DlgFindRunnerTool::IDC_FIND_NEXT));
  EXPECT_EQ(m_tool.GetDefaultButton(), DlgFindRunnerTool::IDC_FIND_NEXT);
  EXPECT_EQ(m_tool.GetFocusItem(), DlgFindRunnerTool::IDC_TEXT);
  EXPECT_EQ(m_tool.GetItemText(DlgFindRunnerTool::IDC_TEXT), "");
  const ui::ControlLook& look = m_tool.GetControlLook(DlgFindRunnerTool::IDC_TEXT);
  EXPECT_FALSE(look.editIcon.IsEmpty()) << "the magnifier";
  EXPECT_EQ(look.editIconTooltip, "Rechercher...");
  // Away from the box, the empty box shows its prompt; the prompt searches nothing.
  EXPECT_TRUE(m_tool.UserFocus(DlgFindRunnerTool::IDC_DOWN));
  EXPECT_EQ(m_tool.GetItemText(DlgFindRunnerTool::IDC_TEXT), "<dossard ou nom>");
  m_tool.SendNotify(DlgFindRunnerTool::IDC_FIND_NEXT,
                    ui::Notify::Clicked);  // the hidden search button
  EXPECT_TRUE(m_searches.empty());
}

// An empty or blank box posts nothing; the text goes trimmed and upper-cased with the
// direction, from Enter or from the magnifier.
TEST_F(FindRunnerToolTest, PostsTheTrimmedUpperCasedTextAndTheDirection) {
  ASSERT_TRUE(m_tool.Create(nullptr, m_frame));
  m_tool.Show();
  const auto enter = [this] { return m_tool.UserKey(DlgFindRunnerTool::IDC_TEXT, ui::VK_RETURN); };
  EXPECT_TRUE(enter());
  EXPECT_TRUE(m_tool.UserType(DlgFindRunnerTool::IDC_TEXT, "   "));
  EXPECT_TRUE(enter());
  EXPECT_TRUE(m_searches.empty());
  EXPECT_TRUE(m_tool.UserType(DlgFindRunnerTool::IDC_TEXT, "  dupont "));
  EXPECT_TRUE(enter());
  EXPECT_TRUE(m_tool.UserClick(DlgFindRunnerTool::IDC_UP));
  EXPECT_TRUE(m_tool.UserType(DlgFindRunnerTool::IDC_TEXT, "léa"));
  EXPECT_TRUE(m_tool.UserClickIcon(DlgFindRunnerTool::IDC_TEXT));
  ASSERT_EQ(m_searches.size(), 2u);
  EXPECT_EQ(m_searches[0].text, "DUPONT");
  EXPECT_TRUE(m_searches[0].forward);
  EXPECT_EQ(m_searches[1].text, "LÉA");
  EXPECT_FALSE(m_searches[1].forward);
  EXPECT_TRUE(m_tool.IsWindowVisible()) << "searching leaves the tool open";
}

// Escape only hides the tool; shown again it is the same window, empty, at its place.
TEST_F(FindRunnerToolTest, EscapeHidesAndShowEmptiesIt) {
  ASSERT_TRUE(m_tool.Create(nullptr, m_frame));
  m_tool.Show();
  const platform::Rect placed = m_tool.GetWindowRect();
  EXPECT_TRUE(m_tool.UserType(DlgFindRunnerTool::IDC_TEXT, "12"));
  EXPECT_TRUE(m_tool.PressEscape());
  EXPECT_FALSE(m_tool.IsWindowVisible());
  EXPECT_TRUE(m_tool.IsOpen());
  m_tool.Show();
  EXPECT_TRUE(m_tool.IsWindowVisible());
  EXPECT_EQ(m_tool.GetItemText(DlgFindRunnerTool::IDC_TEXT), "");
  EXPECT_EQ(m_tool.GetFocusItem(), DlgFindRunnerTool::IDC_TEXT);
  EXPECT_EQ(m_tool.GetWindowRect(), placed);
  EXPECT_TRUE(m_searches.empty());
}
