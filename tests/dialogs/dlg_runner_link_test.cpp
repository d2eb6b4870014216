// The runner console open while a timing program sends bibs nobody wears: the detection thread
// adds a runner for each, and the console reads the competition's lists (the towns offered,
// the clubs, the races) at every "Valider". Run under ThreadSanitizer, a read outside the lock
// stops the program.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "detections/detection_queue.h"
#include "detections/loopback_client.h"
#include "detections/servers.h"
#include "dialogs/dlg_runner.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using detection_test::LoopbackClient;

// A 10 km started at 09:00 whose finish detector "A" takes detections, two runners of Brest and
// a club; the detection server and its processing thread on loopback.
class RunnerConsoleLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDlgRunner::ForgetRemembered();
    m_autoCreate = g_bAutoCreateRunners.load();
    g_bAutoCreateRunners = true;
    m_doc.SetObjectDialogs(&m_dialogs);
    auto race = std::make_unique<CCourse>();
    race->m_strName = "10 km";
    CDozDetector& finish = race->GetDetector(0);
    finish.m_strId = "A";
    finish.m_wRole = CDozDetector::kRoleArrival;
    finish.m_referenceTime.SetTime(9, 0, 0, 0);
    race->m_wDetectorCount = 1;
    CChrono midnight;
    midnight.SetToStartOfToday();
    CChrono nine;
    nine.SetTime(9, 0, 0, 0);
    race->m_startTime = midnight + nine;
    for (int32_t bib = 1; bib <= 2; ++bib) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = bib;
      runner->m_strLastName = "COUREUR";
      runner->EditDetails().m_strTown = "Brest";
      runner->m_pCourse = race.get();
      m_doc.AddRunner(std::move(runner));
    }
    m_doc.GetRaceList().push_back(std::move(race));
    auto club = std::make_unique<CTeam>();
    club->m_strName = "ASPTT Brest";
    m_doc.GetTeamList().push_back(std::move(club));
    ASSERT_TRUE(StartDetectionServer(0));
    StartDetectionProcessingThread();
  }
  void TearDown() override {
    StopDetectionProcessingThread();
    StopDetectionServer();
    ClearDetectionCommands();
    m_doc.SetObjectDialogs(nullptr);
    g_bAutoCreateRunners = m_autoCreate;
    CDlgRunner::ForgetRemembered();
  }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 5, 12, 10, 0, 0};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  CObjectDialogs m_dialogs;
  bool m_autoCreate = true;
};

// "Valider" again and again while the link brings unknown bibs: every runner typed and every
// runner the link created is in the competition once, and the console went on offering the
// towns typed before.
TEST_F(RunnerConsoleLinkTest, ValidatingWhileTheLinkAddsRunners) {
  std::atomic<bool> typingDone{false};
  std::atomic<int32_t> answered{0};
  std::jthread link([this, &typingDone, &answered] {
    LoopbackClient client(GetDetectionServerPort());
    for (int32_t bib = 10001; !typingDone.load(); ++bib) {
      char line[64];
      std::snprintf(line, sizeof line, "AddDozClock A %d 09:40:00.00\n", static_cast<int>(bib));
      const std::optional<std::string> answer = client.Ask(line);
      if (!answer) {
        ADD_FAILURE() << "no answer for bib " << bib;
        return;
      }
      answered.fetch_add(1);
    }
  });
  int32_t typed = 0;
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    // Until the link has added runners while the console was being used, within a bound.
    for (int32_t bib = 100; (typed < 50 || answered.load() < 50) && typed < 5000; ++bib) {
      // Namesakes would be asked about: each runner has a name of its own.
      ASSERT_TRUE(dlg.UserType(CDlgRunner::IDC_LAST_NAME, "DUPONT" + std::to_string(bib)));
      ASSERT_TRUE(dlg.UserType(CDlgRunner::IDC_FIRST_NAME, "Marc"));
      ASSERT_TRUE(dlg.UserType(CDlgRunner::IDC_TOWN, "Quimper"));
      ASSERT_TRUE(dlg.UserType(CDlgRunner::IDC_BIB, std::to_string(bib)));
      ASSERT_TRUE(dlg.PressEnter());
      ASSERT_FALSE(dlg.HasEnded());
      ++typed;
    }
    EXPECT_LT(typed, 5000) << "the link stopped answering";
    typingDone = true;
    dlg.PressEscape();
  });
  m_doc.NewRunner();
  typingDone = true;
  link.join();
  CDocLocker lock("test");
  const int32_t created = answered.load();
  EXPECT_GE(created, 50);
  EXPECT_EQ(static_cast<int32_t>(m_doc.GetRunnerList().size()), 2 + typed + created);
  int32_t unknown = 0;
  int32_t quimper = 0;
  for (const auto& runner : m_doc.GetRunnerList()) {
    if (runner->m_nBib > 10000) ++unknown;
    if (runner->Details().m_strTown == "Quimper") ++quimper;
  }
  EXPECT_EQ(unknown, created);
  EXPECT_EQ(quimper, typed);
}

}  // namespace
