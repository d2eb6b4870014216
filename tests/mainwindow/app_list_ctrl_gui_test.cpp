#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "mainwindow/app_list_ctrl.h"
#include "model/chrono.h"
#include "model/runner.h"
#include "ui/frame.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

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
  std::vector<std::unique_ptr<CRunner>> runners;
  for (int32_t i = 0; i < 2000; ++i) {
    runners.push_back(i == 7 ? std::make_unique<DisabledRunner>() : std::make_unique<CRunner>(true));
    CRunner& r = *runners.back();
    r.m_nBib = i + 1;
    r.m_strLastName = "Coureur" + std::to_string(i % 173);
    r.m_strFirstName = i % 2 ? "Anne" : "Paul";
    r.m_strTown = i % 3 ? "Quimper" : "Brest";
    r.m_strNation = "FRA";
    r.m_wSex = static_cast<uint16_t>(i % 2);
    CChrono handicap;
    handicap.SetFromSeconds((i * 37) % 3600);
    r.SetHandicap(handicap);
  }

  ListFrame frame;
  frame.SetTitle("Coureurs");
  frame.MoveWindow({20, 20, 1000, 700});
  ui::ListControl& list = frame.GetClientList();
  CAppListCtrl ctrl;
  ctrl.Attach(list);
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
  EXPECT_LE(total, list.GetClientWidth());
  EXPECT_GE(total, list.GetClientWidth() - 12);

  list.SelectRow(0);
  ASSERT_TRUE(ctrl.SortByColumn(20, false));
  bool ascending = true;
  EXPECT_EQ(ctrl.GetSortColumn(ascending), 20);
  EXPECT_FALSE(ascending);
  for (int32_t r = 1; r < ctrl.GetRowCount(); ++r) {
    ASSERT_LE(ctrl.GetRowData(r - 1)->Compare(*ctrl.GetRowData(r), 20, false), 0) << r;
  }
  EXPECT_EQ(ctrl.GetRowData(list.GetFirstSelectedRow()), runners[0].get());
  // The header check box of the "Qualif" column ticks (runners have no boxes of their own).
  const platform::Rect head = list.GetHeaderCellRect(9);
  CAppHeaderCtrl::ItemLayout layout;
  ASSERT_TRUE(ctrl.GetHeader().ComputeItemLayout(
      nullptr, {head.left + 1, head.top, head.right - 1, head.bottom}, 9, layout));
  list.UserClickHeader(9, {layout.checkRect.left + 3, layout.checkRect.top + 3});
  EXPECT_EQ(ctrl.GetColumnDesc(9).headerCheck, 2);
  list.EnsureVisible(ctrl.FindRow(runners[7].get()));
  ui::PumpMessages();
  const std::string picture =
      (std::filesystem::current_path() / "app_list_2000_runners.png").string();
  EXPECT_TRUE(ui::wx::SaveWindowPicture(frame, picture));
  std::ifstream in(picture, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(bytes.size(), 1000u);
  EXPECT_TRUE(frame.UserClose());
}

}  // namespace
