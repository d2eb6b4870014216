// The answers a timing program gets over the detection link carry the ranks that the main
// view's deferred re-ranking gives, once the detections pause.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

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

}  // namespace
