// The answers a timing program gets over the detection link carry the ranks that the main
// view's deferred re-ranking gives, once the detections pause.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "detections/detection_fixture.h"
#include "detections/detection_queue.h"
#include "detections/loopback_client.h"
#include "detections/result_lines.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;
using detection_test::Fields;
using detection_test::Hms;
using detection_test::kFieldBib;
using detection_test::kFieldGeneralRank;
using detection_test::LoopbackClient;
using detection_test::WaitFor;

class MainViewLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_strSettingsPath = (m_root.Path() / "Rimbo.ini").string();
    m_recomputeDelay = g_nDirectRecomputeInactive;
    g_nDirectRecomputeInactive = 5;
    m_bLangFR = g_bLangFR.load();
    g_bLangFR = true;
    g_bAutoCreateRunners = true;
    auto race = std::make_unique<CCourse>();
    race->m_strName = "10 km";
    const char* ids[] = {"S", "A"};
    const uint16_t roles[] = {CDozDetector::kRoleStart, CDozDetector::kRoleArrival};
    for (int i = 0; i < 2; ++i) {
      CDozDetector& detector = race->GetDetector(i);
      detector.m_strId = ids[i];
      detector.m_wRole = roles[i];
      detector.m_referenceTime = Hms(9, 0, 0);
    }
    race->m_wDetectorCount = 2;
    CChrono midnight;
    midnight.SetToStartOfToday();
    race->m_startTime = midnight + Hms(9, 0, 0);
    for (int32_t bib = 1; bib <= 3; ++bib) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = bib;
      runner->m_strLastName = "COUREUR";
      runner->m_pCourse = race.get();
      m_doc.AddRunner(std::move(runner));
    }
    m_doc.GetCourseList().push_back(std::move(race));

    m_frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(m_frame->Create());
    m_backend.RunPostedCalls();
    ASSERT_EQ(m_doc.GetWindows(), g_pMainView);
    ASSERT_TRUE(StartDetectionServer(0));
    StartDetectionProcessingThread();
    m_client = std::make_unique<LoopbackClient>(GetDetectionServerPort());
  }
  void TearDown() override {
    m_client.reset();
    StopDetectionProcessingThread();
    StopDetectionServer();
    ClearDetectionCommands();
    m_frame.reset();
    g_nDirectRecomputeInactive = m_recomputeDelay;
    g_bLangFR = m_bLangFR;
    g_strSettingsPath.clear();
  }

  // The rank of the runner an answer is about.
  std::string AskRank(const std::string& line) {
    const auto answer = m_client->Ask(line);
    EXPECT_TRUE(answer);
    if (!answer || answer->rfind("RES:", 0) != 0) return "no result: " + answer.value_or("");
    return Fields(*answer).at(kFieldGeneralRank);
  }
  // The restart the detection thread posted reaches the user-interface thread.
  void TakePostedRestart() {
    ASSERT_TRUE(m_backend.WaitForPostedCalls(1, 20s));
    m_backend.RunPostedCalls();
  }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 5, 12, 10, 0, 0};
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_scoped{m_backend};
  CRimboDoc m_doc;
  std::unique_ptr<CMainFrame> m_frame;
  std::unique_ptr<LoopbackClient> m_client;
  int32_t m_recomputeDelay = 0;
  bool m_bLangFR = true;
};

TEST_F(MainViewLinkTest, AnswersCarryTheRanksOnceTheDetectionsPause) {
  EXPECT_EQ(AskRank("AddDozClock A 2 10:15:22.45\n"), "0") << "not ranked yet";
  TakePostedRestart();
  EXPECT_TRUE(m_backend.HasTimer(&g_pMainView->GetTimers(), CRimboView::kRecomputeTimer));
  // A second arrival within the pause pushes the re-ranking back.
  m_backend.AdvanceTime(3000ms);
  EXPECT_EQ(AskRank("AddDozClock A 3 10:17:00.00\n"), "0");
  TakePostedRestart();
  m_backend.AdvanceTime(4999ms);
  EXPECT_EQ(AskRank("AddDozClock A 2 10:15:22.45\n"), "0") << "still within the pause";
  TakePostedRestart();
  m_backend.AdvanceTime(5000ms);
  EXPECT_FALSE(m_backend.HasTimer(&g_pMainView->GetTimers(), CRimboView::kRecomputeTimer)) << "one-shot";
  // The same detections again change nothing and answer with the ranks now held.
  EXPECT_EQ(AskRank("AddDozClock A 2 10:15:22.45\n"), "1");
  EXPECT_EQ(AskRank("AddDozClock A 3 10:17:00.00\n"), "2");
  CDocLocker lock("test");
  EXPECT_EQ(m_frame->GetStatusText(0), "Recalcul des classements...terminé");
}

// A runner the detection thread creates for an unknown bib gets one row in the list.
TEST_F(MainViewLinkTest, ARunnerCreatedForADetectionGetsItsRow) {
  ASSERT_EQ(m_frame->GetClientList().GetItemCount(), 3);
  const auto answer = m_client->Ask("AddDozClock A 7 10:20:00.00\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(Fields(*answer).at(kFieldBib), "7") << *answer;
  ASSERT_TRUE(m_backend.WaitForPostedCalls(1, 20s));
  m_backend.RunPostedCalls();
  EXPECT_EQ(m_frame->GetClientList().GetItemCount(), 4);
  CDocLocker lock("test");
  EXPECT_EQ(m_doc.GetRunnerList().size(), 4u);
  EXPECT_EQ(m_frame->GetView()->GetListCtrl().FindRow(m_doc.GetRunnerList().back().get()), 3);
}

// The runner list sorted by its headers, every row selected, while the timing program's
// arrivals come in over the link: the list reads the runners only under the competition lock
// (the thread checker of the checked builds sees any read outside it), and keeps every runner
// once, the whole selection and the order asked.
TEST_F(MainViewLinkTest, HeadersClickedWithEveryRowSelectedWhileArrivalsComeIn) {
  constexpr int32_t kRunners = 300;
  constexpr int32_t kCheckColumn = 16;  // the detection check
  constexpr int32_t kRankColumn = 0;
  {
    CDocLocker lock("test");
    CCourse* race = m_doc.GetCourseList().front().get();
    for (int32_t bib = 4; bib <= kRunners; ++bib) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = bib;
      runner->m_strLastName = "COUREUR" + std::to_string(bib % 17);
      runner->m_pCourse = race;
      m_doc.AddRunner(std::move(runner));
    }
    m_doc.m_bHasDetections = 1;
  }
  ASSERT_TRUE(m_frame->UserCommand(ID_VIEW_REFRESH));
  ui::ListControl& list = m_frame->GetClientList();
  CAppListCtrl& ctrl = m_frame->GetView()->GetListCtrl();
  ASSERT_EQ(list.GetItemCount(), kRunners);
  // A click in the middle of a column's header, the column shown from the header's menu first.
  const auto clickHeader = [&](int32_t columnId) {
    for (int32_t i = 0; i < ctrl.GetColumnDescCount(); ++i) {
      if (ctrl.GetColumnDesc(i).columnId == columnId && ctrl.GetColumnDesc(i).position < 0)
        ctrl.OnColumnMenuCommand(CAppListCtrl::kCmdFirstColumn + i);
    }
    const int32_t position = ctrl.FindColumnById(columnId).position;
    const platform::Rect cell = list.GetHeaderCellRect(position);
    return position >= 0 &&
           list.UserClickHeader(position, {(cell.left + cell.right) / 2, cell.top + 8});
  };
  ASSERT_TRUE(m_frame->UserKey(ui::ACC_CTRL, 'A'));
  ASSERT_EQ(list.GetSelectedCount(), kRunners);

  // The timing program sends arrivals without a pause: the runners' passings grow meanwhile.
  std::atomic<int32_t> answered{0};
  std::atomic<bool> failed{false};
  std::jthread timing([&](std::stop_token stop) {
    for (int32_t n = 0; !stop.stop_requested(); ++n) {
      char line[64];
      std::snprintf(line, sizeof line, "AddDozClock A %d 10:%02d:%02d.%02d\n", n % kRunners + 1,
                    n / 3600 % 60, n / 60 % 60, n % 60);
      const auto answer = m_client->Ask(line);
      if (!answer || answer->rfind("RES:", 0) != 0) {
        failed = true;
        return;
      }
      ++answered;
    }
  });
  // Clicks until the link has answered a good many arrivals since the first click, each click
  // on another column than the one before, so that every click sorts.
  const int32_t before = answered.load();
  const int32_t columns[] = {kCheckColumn, kRankColumn};
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  int32_t clicks = 0;
  while ((answered.load() < before + 40 || clicks < 6) && !failed &&
         std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(clickHeader(columns[clicks % 2]));
    ++clicks;
    ASSERT_EQ(list.GetSelectedCount(), kRunners) << "click " << clicks;
  }
  timing.request_stop();
  timing.join();
  ASSERT_FALSE(failed) << "the link failed an arrival";
  ASSERT_GE(answered.load(), before + 40) << "the link stalled while the list was sorted";
  m_backend.RunPostedCalls();

  // Once the arrivals stop, the check column orders the runners as their own comparison does,
  // each once, every row still selected.
  ASSERT_TRUE(clickHeader(kCheckColumn));
  bool ascending = true;
  ASSERT_EQ(ctrl.GetSortColumn(ascending), kCheckColumn);
  CDocLocker lock("test");
  std::vector<const CAppListItemData*> rows;
  for (int32_t row = 0; row < ctrl.GetRowCount(); ++row) rows.push_back(ctrl.GetRowData(row));
  std::vector<const CAppListItemData*> expected = rows;
  std::stable_sort(expected.begin(), expected.end(), [&](const auto* a, const auto* b) {
    return a->Compare(*b, kCheckColumn, ascending) < 0;
  });
  EXPECT_TRUE(rows == expected);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
  EXPECT_EQ(rows.size(), static_cast<size_t>(kRunners));
  EXPECT_EQ(list.GetSelectedCount(), kRunners);
}

}  // namespace
