// The lists copy the competition's runners in short holds of its lock, the detections let in
// between: a detection that comes while a list prepares goes in during the copy, never after
// the whole preparation. A list whose preparation ran inside one hold of the print frame made
// the detections wait for all of it, the copy of every runner included.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "model/pr_perso.h"
#include "print_fixture.h"
#include "printing/print_frame.h"
#include "printing/ranking_lists.h"
#include "printing/registrations_list.h"
#include "printing/split_detail_lists.h"
#include "printing/team_ranking_lists.h"
#include "printing/user_defined_print.h"
#include "services/doc_locker.h"
#include "ui/recording_surface.h"

namespace {

// The detection as the link's processing thread tells it: queued work for the lock, until it
// has gone in. The probe is a plain function: these are its state.
std::atomic<bool> g_beginDetectionQueued{false};
std::atomic<bool> g_beginDetectionIn{false};

bool BeginDetectionProbe() {
  g_beginDetectionQueued = true;
  return !g_beginDetectionIn.load();
}

class PrintBeginHoldsTest : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    InstallRankingLists(m_frame);
    InstallTeamRankingLists(m_frame);
    InstallRegistrationsList(m_frame);
    InstallSplitDetailLists(m_frame);
    InstallUserDefinedPrint(m_frame);
    m_frame.SetDocument(&m_doc);
    m_race = AddRace("10 km");
    m_race->m_startTime.SetTime(9, 0, 0, 0);
    CTeam* club = AddClub("AC Lyon");
    m_frame.GetOptions().clubSheetClubs = {"AC Lyon"};
    // More runners than one slice of the copy holds.
    for (int32_t bib = 1; bib <= 1200; ++bib) {
      CRunner* runner = AddRunner(m_race, bib, club);
      runner->m_wSex = static_cast<uint16_t>(bib % 2);
      runner->m_bStarted = 1;
      runner->SetRawTime(At(9, 30 + bib / 60, bib % 60));
    }
    m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
    m_userPrint = m_doc.GetCustomPrints().back().get();
    m_userPrint->m_strTitle = "Arrivées";
    // A machine slow to wake the detection's thread shows no fault that is not there.
    SetDocLockLetInBound(std::chrono::seconds(10));
  }
  void TearDown() override {
    if (m_frame.IsBegun()) m_frame.OnEndPrinting(m_surface, m_info);
    SetDocLockWorkProbe(nullptr);
    SetDocLockLetInBound(std::chrono::milliseconds(20));
    GetUserPrintRun().Reset();
    PrintTest::TearDown();
  }

  static CChrono At(int h, int m, int s) {
    CChrono time;
    time.SetTime(h, m, s, 0);
    return time;
  }

  CPrintFrame m_frame;
  ui::RecordingSurface m_surface{platform::Size{1000, 1400}};
  ui::PrintInfo m_info;
  CCourse* m_race = nullptr;
  CPrPerso* m_userPrint = nullptr;
};

TEST_F(PrintBeginHoldsTest, ADetectionGoesInWhileAListCopiesTheRunners) {
  struct Case {
    int32_t type;
    const char* name;
  };
  const Case kCases[] = {
      {kPrintRegistrations, "registrations"},
      {kPrintGeneralRanking, "general ranking"},
      {kPrintCategoryRanking, "ranking by category"},
      {kPrintSplitDetail, "split detail"},
      {kPrintStageDetail, "stage split detail"},
      {kPrintCumulatedSplits, "cumulated splits"},
      {kPrintTeamRanking, "team ranking"},
      {kPrintTriathlonTeamRanking, "triathlon team ranking"},
      {kPrintClubSheets, "club result sheets"},
      {kPrintUserDefined, "user-defined print"},
  };
  CRunner& last = *m_doc.GetRunnerList().back();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_frame.SetPrintRace(m_race);
    m_frame.SetType(c.type);
    if (c.type == kPrintUserDefined) m_frame.SetUserPrint(m_userPrint, m_userPrint);
    g_beginDetectionQueued = false;
    g_beginDetectionIn = false;
    SetDocLockWorkProbe(BeginDetectionProbe);
    std::atomic<bool> inBegin{true};
    std::atomic<bool> during{false};
    // Queued once the list lets the waiting work in between two of its holds; taken as the
    // push takes it.
    std::thread detection([&] {
      while (inBegin && !g_beginDetectionQueued) std::this_thread::yield();
      if (!g_beginDetectionQueued) return;
      CDocLocker lock("AddDozTime");
      during = inBegin.load();
      last.m_bStopped = last.m_bStopped != 0 ? 0 : 1;
      g_beginDetectionIn = true;
    });
    m_info = ui::PrintInfo();
    m_info.drawRect = {0, 0, m_surface.GetSize().cx, m_surface.GetSize().cy};
    m_frame.OnBeginPrinting(m_surface, m_info);
    inBegin = false;
    detection.join();
    SetDocLockWorkProbe(nullptr);
    EXPECT_TRUE(g_beginDetectionIn) << "no detection let in while the list prepared";
    EXPECT_TRUE(during) << "the detection waited for the whole preparation";
    EXPECT_FALSE(GetDocLockHolder().has_value()) << "the list keeps the competition";
    m_frame.OnEndPrinting(m_surface, m_info);
  }
}

}  // namespace
