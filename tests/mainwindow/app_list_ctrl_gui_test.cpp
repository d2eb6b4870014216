/*
 * Drives the application's list control in real wxWidgets windows and checks sorting, column
 * widths, header boxes, cell tips and the column menu. Each test attaches the control to a frame's
 * client list, adds columns and any rows, and only then creates the frame and waits until it is
 * shown, since the measurements need a laid-out window. User actions are simulated through the
 * backend, and their effect is read back from the control or the native view. The toolkit is
 * started once for the whole program and needs a display.
 */
#include <gtest/gtest.h>
#include <wx/tooltip.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "mainwindow/app_list_ctrl.h"
#include "model/chrono.h"
#include "model/runner.h"
#include "testkit/testkit.h"
#include "ui/frame.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_list.h"

namespace {

using namespace std::chrono_literals;

// GoogleTest runs SetUp once before the first test, and a fatal failure in it keeps the tests from
// running at all. The arguments are static so that they outlive SetUp.
class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "mainwindow_gui_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(ui::wx::Initialize(argc, argv)) << "no display: run under xvfb-run";
  }
  void TearDown() override { ui::wx::Shutdown(); }
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const g_wx =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

class ListFrame : public ui::Frame {
 protected:
  bool OnCommand(int32_t) override { return true; }
  bool OnCloseRequest() override { return true; }
};

// A runner whose row is greyed.
class DisabledRunner : public CRunner {
 public:
  DisabledRunner() : CRunner(true) {}
  bool IsEnabled() const override { return false; }
};

TEST(AppListWindow, TwoThousandRunnersSortedByTimeWithHeaderCheckAndPictures) {
  // The control is given raw pointers to these runners; declared before the frame and the control,
  // the vector is destroyed after both.
  std::vector<std::unique_ptr<CRunner>> runners;
  for (int32_t i = 0; i < 2000; ++i) {
    runners.push_back(i == 7 ? std::make_unique<DisabledRunner>() : std::make_unique<CRunner>(true));
    CRunner& r = *runners.back();
    r.m_nBib = i + 1;
    r.m_strLastName = "Coureur" + std::to_string(i % 173);
    r.m_strFirstName = i % 2 ? "Anne" : "Paul";
    r.EditDetails().m_strTown = i % 3 ? "Quimper" : "Brest";
    r.m_strNation = "FRA";
    r.m_wSex = static_cast<uint16_t>(i % 2);
    CChrono handicap;
    // 37 and 3600 share no factor, so the 2000 handicaps all differ and the sort has no ties.
    // Runner 97 gets 3589 seconds, runner 98 wraps round to 26, and runner 0 alone has 0.
    handicap.SetFromSeconds((i * 37) % 3600);
    r.SetHandicap(handicap);
  }

  ListFrame frame;
  frame.SetTitle("Coureurs");
  frame.MoveWindow({20, 20, 1000, 700});
  ui::ListControl& list = frame.GetClientList();
  CAppListCtrl ctrl;
  ctrl.Attach(list);
  // Each row holds a descriptor number, a width and the header check state. Only descriptor 3,
  // "Qualif" at index 9, starts with a state of 0 instead of -1; its box is clicked below. The
  // name and town columns start at width 0.
  const int32_t columns[][3] = {{0, 60, -1}, {2, 60, -1}, {1, 0, -1}, {26, 40, -1},
                                {29, 50, -1}, {33, 0, -1}, {10, 40, -1}, {16, 50, -1},
                                {20, 90, -1}, {3, 40, 0}, {6, 40, -1}, {9, 40, -1}};
  const char* titles[] = {"Rang", "Dossard", "Nom", "S", "Nat", "Ville",
                          "Pub", "Det", "Handicap", "Qualif", "Payé", "Certif"};
  for (int32_t i = 0; i < 12; ++i) {
    CAppListColumnDesc d(columns[i][0], titles[i], i == 2 || i == 5 ? 0 : 2, columns[i][1],
                         nullptr, columns[i][2], true, true);
    ctrl.AddColumn(i, d, true);
  }
  for (auto& r : runners) ctrl.AppendRow(r.get());
  ASSERT_TRUE(frame.Create());
  EXPECT_TRUE(ui::wx::WaitUntilShown(frame, 10s));
  ctrl.AdjustColumnWidths();
  int32_t total = 0;
  for (int32_t i = 0; i < list.GetColumnCount(); ++i) total += list.GetColumnWidth(i);
  // The columns must fit the client area and leave at most 12 pixels unused: with a client width
  // of 980, a total from 968 to 980 passes.
  EXPECT_LE(total, list.GetClientWidth());
  EXPECT_GE(total, list.GetClientWidth() - 12);

  // Runner 0 is selected before the sort, so that the check after it shows the selection following
  // the runner and not the row number.
  list.SelectRow(0);
  ASSERT_TRUE(ctrl.SortByColumn(20, false));
  bool ascending = true;
  EXPECT_EQ(ctrl.GetSortColumn(ascending), 20);
  EXPECT_FALSE(ascending);
  // Comparing each neighbouring pair is enough to prove the whole order; the assertion stops at
  // the first wrong pair instead of reporting up to 1999.
  for (int32_t r = 1; r < ctrl.GetRowCount(); ++r) {
    ASSERT_LE(ctrl.GetRowData(r - 1)->Compare(*ctrl.GetRowData(r), 20, false), 0) << r;
  }
  EXPECT_EQ(ctrl.GetRowData(list.GetFirstSelectedRow()), runners[0].get());
  // The header check box of the "Qualif" column ticks (runners have no boxes of their own).
  const platform::Rect head = list.GetHeaderCellRect(9);
  CAppHeaderCtrl::ItemLayout layout;
  ASSERT_TRUE(ctrl.GetHeader().ComputeItemLayout(
      nullptr, {head.left + 1, head.top, head.right - 1, head.bottom}, 9, layout));
  // The click lands 3 pixels inside the box's corner. The 9 is the column's index, not its
  // descriptor number: descriptor 9 is "Certif", at index 11.
  list.UserClickHeader(9, {layout.checkRect.left + 3, layout.checkRect.top + 3});
  EXPECT_EQ(ctrl.GetColumnDesc(9).headerCheck, 2);
  // Brings the greyed runner's row into the picture; pending messages are handled before it is
  // taken.
  list.EnsureVisible(ctrl.FindRow(runners[7].get()));
  ui::PumpMessages();
  const std::string picture =
      (std::filesystem::current_path() / "app_list_2000_runners.png").string();
  EXPECT_TRUE(ui::wx::SaveWindowPicture(frame, picture));
  // Only shows that a picture of some substance was written; its content is not compared.
  EXPECT_GT(testkit::ReadFile(picture).size(), 1000u);
  EXPECT_TRUE(frame.UserClose());
}

}  // namespace

// A cell text without blanks, far wider than the screen: its tip comes in lines no wider
// than the list's tip width, the words cut where a line is full.
TEST(AppListWindow, LongCellTextGivesATipOfLinesAtMostFiveHundredPixelsWide) {
  CRunner runner(true);
  runner.m_nBib = 12;
  runner.m_strLastName = "Le Goff";
  // 60 times 19 characters make 1140, beyond the 1020 that the tip keeps before its "...".
  for (int i = 0; i < 60; ++i) runner.EditDetails().m_strTown += "Plougastel-Daoulas-";
  ListFrame frame;
  frame.MoveWindow({20, 20, 600, 300});
  ui::ListControl& list = frame.GetClientList();
  CAppListCtrl ctrl;
  ctrl.Attach(list);
  ctrl.AddColumn(0, CAppListColumnDesc(2, "Dossard", 2, 60, nullptr, -1, true, true), true);
  ctrl.AddColumn(1, CAppListColumnDesc(33, "Ville", 0, 120, nullptr, -1, true, true), true);
  ctrl.AppendRow(&runner);
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(frame, 10s));
  wxWindow* view = nullptr;
  for (wxWindow* child : ui::wx::WxWindowOf(&frame)->GetChildren()) {
    if (dynamic_cast<ui::wx::WxListView*>(child)) view = child;
  }
  ASSERT_NE(view, nullptr);
  // The pointer rests on the town cell.
  const platform::Rect cell = list.GetCellRect(0, 1);
  // The motion event goes straight to the native view's handler, so the test does not depend on
  // where the real pointer is.
  wxMouseEvent move(wxEVT_MOTION);
  move.m_x = cell.left + 5;
  move.m_y = cell.top + 3;
  move.SetEventObject(view);
  view->GetEventHandler()->ProcessEvent(move);
  ASSERT_NE(view->GetToolTip(), nullptr);
  const wxString tip = view->GetToolTip()->GetTip();
  // The '\0' turns off wxSplit's escape character, so that a backslash would not hide a line end.
  wxArrayString lines = wxSplit(tip, '\n', '\0');
  EXPECT_GT(lines.size(), 5u);
  wxString joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].ToStdString());
    EXPECT_LE(view->GetTextExtent(lines[i]).x, CAppListCtrl::kTipMaxWidth);
    // The last line holds what remains and may be short; any other must overflow once "Plougastel"
    // is added to it.
    if (i + 1 < lines.size()) {
      EXPECT_GT(view->GetTextExtent(lines[i] + "Plougastel").x, CAppListCtrl::kTipMaxWidth)
          << "a line is cut only where it is full";
    }
    joined += lines[i];
  }
  EXPECT_EQ(joined.ToStdString(), runner.Details().m_strTown.substr(0, 1020) + "...")
      << "only line ends were added";
  EXPECT_TRUE(frame.UserClose());
}

// Forty columns: the column menu is laid out in three columns (the entries of descriptors 15
// and 32 start the second and third), centred on the pointer and 10 pixels below it; a click
// on an entry hides that column.
TEST(AppListWindow, ColumnMenuInColumnsCentredOnThePointer) {
  ListFrame frame;
  frame.MoveWindow({20, 20, 900, 400});
  ui::ListControl& list = frame.GetClientList();
  CAppListCtrl ctrl;
  ctrl.Attach(list);
  for (int32_t i = 0; i < 40; ++i) {
    ctrl.AddColumn(i, CAppListColumnDesc(i, "Colonne " + std::to_string(i), 0, 30, nullptr, -1,
                                         true, true),
                   true);
  }
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(frame, 10s));
  const platform::Point pointer{640, 200};
  ui::wx::MenuView seen;
  // The player must be queued before the menu is tracked, as it supplies the click. It keeps a
  // copy of the view for the checks below and answers with the centre of column 20's entry.
  ui::wx::QueueMenuPlayer([&](const ui::wx::MenuView& view) {
    seen = view;
    for (const auto& [command, rect] : view.entries) {
      if (command == CAppListCtrl::kCmdFirstColumn + 20) {
        return platform::Point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
      }
    }
    return platform::Point{0, 0};
  });
  ctrl.TrackColumnMenu(pointer);
  EXPECT_EQ(seen.columns, 3);
  // One pixel of tolerance covers the integer halving.
  EXPECT_NEAR((seen.window.left + seen.window.right) / 2, pointer.x, 1);
  EXPECT_EQ(seen.window.top, pointer.y + 10);
  ASSERT_EQ(seen.entries.size(), 42u) << "widths, one entry per column, default columns";
  // Entries 15 and 32 head the second and third columns.
  std::map<int32_t, platform::Rect> at(seen.entries.begin(), seen.entries.end());
  const int32_t first = CAppListCtrl::kCmdFirstColumn;
  // Descriptors 0 to 14, 15 to 31 and 32 to 39 share a menu column each, so the left edge moves
  // between 14 and 15 and between 31 and 32.
  EXPECT_GT(at[first + 15].left, at[first + 14].left);
  EXPECT_NEAR(at[first + 15].top, seen.window.top, 2) << "at the top of the menu";
  EXPECT_GT(at[first + 32].left, at[first + 31].left);
  EXPECT_EQ(at[first + 31].left, at[first + 15].left);
  for (const auto& [command, rect] : seen.entries) {
    SCOPED_TRACE(command);
    EXPECT_GE(rect.left, seen.window.left);
    EXPECT_LE(rect.right, seen.window.right);
    EXPECT_LE(rect.bottom, seen.window.bottom);
  }
  EXPECT_LT(ctrl.GetColumnDesc(20).position, 0) << "the clicked column is hidden";
  // A click outside the menu dismisses it: nothing changes.
  ui::wx::QueueMenuPlayer([](const ui::wx::MenuView& view) {
    return platform::Point{view.window.left - 20, view.window.top - 20};
  });
  ctrl.TrackColumnMenu(pointer);
  // Column 20 stays hidden and its neighbour stays visible, so the dismissed menu toggled neither.
  EXPECT_LT(ctrl.GetColumnDesc(20).position, 0);
  EXPECT_GE(ctrl.GetColumnDesc(21).position, 0);
  EXPECT_TRUE(frame.UserClose());
}
