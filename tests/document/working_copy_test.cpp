#include "document/working_copy.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/competition_options.h"
#include "model/course.h"
#include "model/cumulation_entry.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

class WorkingCopyTest : public ::testing::Test {
 protected:
  WorkingCopyTest() {
    m_doc.m_strCompetitionName = "Trail des Monts";
    m_doc.m_bWholeSeconds = 0;
    m_doc.m_lastExportedTime.SetTime(10, 0, 0, 0);
    m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
    m_race = m_doc.GetCourseList().back().get();
    m_race->m_strName = "10 km";
    m_club = AddTo(m_doc.GetTeamList(), "AC Rennes");
    m_marker = AddTo(m_doc.GetMarkerList(), "Mairie");
    m_nation = m_doc.AddNationTeamByName("FRA");
    m_doc.GetSponsorList().push_back(std::make_unique<CSponsor>("Boulangerie"));
    m_doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
    m_doc.GetCumulationEntries().back()->m_strStageLabel = "Rennes";
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    m_runner = m_doc.GetRunnerList().back().get();
    m_runner->m_strLastName = "Dupont";
    m_runner->m_pCourse = m_race;
    m_runner->m_pTeam = m_club;
    m_runner->m_pMarker = m_marker;
    m_runner->m_pNationTeam = m_nation;
    m_runner->m_pSponsor = m_doc.GetSponsorList().back().get();
    m_runner->m_passings.push_back(std::make_unique<CIntermChrono>(CChrono(), "ARR", 1));
    m_savedLabel = GetOriDesc(3).m_strLabel;
    GetOriDesc(3).m_strLabel = "Taille";
  }
  ~WorkingCopyTest() override { GetOriDesc(3).m_strLabel = m_savedLabel; }

  static CTeam* AddTo(CTeamList& list, const std::string& name) {
    list.push_back(std::make_unique<CTeam>());
    list.back()->m_strName = name;
    return list.back().get();
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_backend{m_ui};
  CRimboDoc m_doc;
  CCourse* m_race = nullptr;
  CTeam* m_club = nullptr;
  CTeam* m_marker = nullptr;
  CTeam* m_nation = nullptr;
  CRunner* m_runner = nullptr;
  std::string m_savedLabel;
};

// The copy holds the competition's values and lists, and nothing of it points back into the
// competition: a writer reading it while the competition changes reads only the copy.
TEST_F(WorkingCopyTest, HoldsTheCompetitionWithoutPointingIntoIt) {
  const std::unique_ptr<CRimboDoc> copy = m_doc.MakeWorkingCopy();
  EXPECT_TRUE(copy->IsCopyOfOpen());
  EXPECT_FALSE(copy->IsPublished());
  EXPECT_EQ(copy->m_strCompetitionName, "Trail des Monts");
  EXPECT_EQ(copy->m_bWholeSeconds, 0);
  EXPECT_EQ(copy->m_lastExportedTime, m_doc.m_lastExportedTime);
  EXPECT_EQ(copy->m_userFieldDescs[3].m_strLabel, "Taille");
  ASSERT_EQ(copy->GetCourseList().size(), 1u);
  ASSERT_EQ(copy->GetRunnerList().size(), 1u);
  ASSERT_EQ(copy->GetCumulationEntries().size(), 1u);
  EXPECT_EQ(copy->GetCumulationEntries()[0]->m_strStageLabel, "Rennes");

  const CRunner& runner = *copy->GetRunnerList()[0];
  EXPECT_NE(&runner, m_runner);
  EXPECT_EQ(runner.m_strLastName, "Dupont");
  EXPECT_EQ(runner.m_passings.size(), 1u);
  EXPECT_EQ(runner.m_pCourse, copy->GetCourseList()[0].get());
  EXPECT_EQ(runner.m_pCourse->m_strName, "10 km");
  ASSERT_EQ(copy->GetTeamList().size(), 1u);
  EXPECT_EQ(runner.m_pTeam, copy->GetTeamList()[0].get());
  EXPECT_EQ(runner.m_pTeam->m_strName, "AC Rennes");
  ASSERT_EQ(copy->GetMarkerList().size(), 1u);
  EXPECT_EQ(runner.m_pMarker, copy->GetMarkerList()[0].get());
  ASSERT_EQ(copy->GetNationTeamList().size(), m_doc.GetNationTeamList().size());
  EXPECT_NE(runner.m_pNationTeam, m_nation);
  EXPECT_EQ(runner.m_pNationTeam->m_strName, m_nation->m_strName);
  ASSERT_EQ(copy->GetSponsorList().size(), 1u);
  EXPECT_EQ(runner.m_pSponsor, copy->GetSponsorList()[0].get());

  // The competition changes: the copy stays as it was.
  m_race->m_strName = "Semi";
  m_club->m_strName = "Stade Rennais";
  m_runner->m_strLastName = "Durand";
  GetOriDesc(3).m_strLabel = "Poids";
  EXPECT_EQ(runner.m_pCourse->m_strName, "10 km");
  EXPECT_EQ(runner.m_pTeam->m_strName, "AC Rennes");
  EXPECT_EQ(runner.m_strLastName, "Dupont");
  EXPECT_EQ(copy->m_userFieldDescs[3].m_strLabel, "Taille");
}

// Inside its scope, the records that the thread reads see the copy: its options and its
// additional-information definitions; other threads and the thread after the scope see the
// open competition again.
TEST_F(WorkingCopyTest, ScopeTurnsTheThreadsRecordsToTheCopy) {
  const std::unique_ptr<CRimboDoc> copy = m_doc.MakeWorkingCopy();
  GetOriDesc(3).m_strLabel = "Poids";
  {
    const CWorkingCopyScope scope(*copy);
    EXPECT_EQ(GetCompetitionOptions(), copy.get());
    EXPECT_EQ(GetOriDesc(3).m_strLabel, "Taille");
    const ICompetitionOptions* other = nullptr;
    std::string otherLabel;
    std::thread([&] {
      other = GetCompetitionOptions();
      otherLabel = GetOriDesc(3).m_strLabel;
    }).join();
    EXPECT_EQ(other, &m_doc);
    EXPECT_EQ(otherLabel, "Poids");
  }
  EXPECT_EQ(GetCompetitionOptions(), &m_doc);
  EXPECT_EQ(GetOriDesc(3).m_strLabel, "Poids");

  // A second competition read beside the open one is no stand-in for it: its copy leaves the
  // options to the open competition.
  const std::unique_ptr<CRimboDoc> copyOfCopy = copy->MakeWorkingCopy();
  EXPECT_FALSE(copyOfCopy->IsCopyOfOpen());
  {
    const CWorkingCopyScope scope(*copyOfCopy);
    EXPECT_EQ(GetCompetitionOptions(), &m_doc);
  }
}

// The copy taken in two holds makes its passings from those made between them: every runner
// gets its own passings, equal and in order, also the runners and passings that arrived after
// the count (more than were made ahead).
TEST_F(WorkingCopyTest, TakenCopyHasEveryPassingOfEveryRunnerInOrder) {
  m_runner->m_passings.push_back(std::make_unique<CIntermChrono>(CChrono(), "CP1", 1));
  m_runner->m_passings.back()->m_time.SetTime(9, 30, 0, 0);
  m_doc.AddRunner(std::make_unique<CRunner>(true));  // none
  const std::unique_ptr<CRimboDoc> copy = m_doc.TakeWorkingCopy("WorkingCopyTest", [&] {
    // Arrived between the count and the copy.
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    for (int i = 0; i < 200; ++i) {
      m_doc.GetRunnerList().back()->m_passings.push_back(
          std::make_unique<CIntermChrono>(CChrono(), i % 2 ? "ARR" : "CP1", 3));
      m_doc.GetRunnerList().back()->m_passings.back()->m_time.SetTime(10, i / 60, i % 60, 0);
    }
  });
  const CRunnerList& original = m_doc.GetRunnerList();
  const CRunnerList& copied = copy->GetRunnerList();
  ASSERT_EQ(copied.size(), original.size());
  for (size_t r = 0; r < original.size(); ++r) {
    const auto& from = original[r]->m_passings;
    const auto& to = copied[r]->m_passings;
    ASSERT_EQ(to.size(), from.size()) << "runner " << r;
    for (size_t p = 0; p < from.size(); ++p) {
      EXPECT_NE(to[p].get(), from[p].get());
      EXPECT_EQ(to[p]->m_time, from[p]->m_time) << "runner " << r << " passing " << p;
      EXPECT_EQ(to[p]->m_nNumber, from[p]->m_nNumber);
      EXPECT_EQ(to[p]->m_strDetector.str(), from[p]->m_strDetector.str());
    }
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The room freed since the last copy goes back to the system before a copy takes its own: the
// program's largest size is the one with the copy beside the competition. Room freed, kept
// from the system by a block allocated after it, is given back when a copy is taken.
TEST_F(WorkingCopyTest, RoomFreedBeforeACopyGoesBackToTheSystem) {
  constexpr size_t kBytes = 64 << 20;
  constexpr size_t kPiece = 1024;
  const auto residentMb = [] {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
  };
  // Small objects of which one in sixteen stays: the room of the others is free, but in the
  // middle of the heap, where freeing them gives nothing back by itself.
  std::vector<void*> pieces;
  pieces.reserve(kBytes / kPiece);
  for (size_t taken = 0; taken < kBytes; taken += kPiece) {
    auto* piece = static_cast<volatile char*>(std::malloc(kPiece));
    for (size_t at = 0; at < kPiece; at += 64) piece[at] = 1;
    pieces.push_back(const_cast<char*>(piece));
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i % 16 == 0) continue;
    std::free(pieces[i]);
    pieces[i] = nullptr;
  }
  const double before = residentMb();
  const std::unique_ptr<CRimboDoc> copy = m_doc.TakeWorkingCopy("WorkingCopyTest");
  const double after = residentMb();
  for (void* piece : pieces) std::free(piece);
  EXPECT_LT(after, before - 24) << "resident " << before << " MB before the copy";
  EXPECT_EQ(copy->GetRunnerList().size(), 1u);
}
#endif

// On the window's thread the runners are copied a few hundred at a time: the copy is the same
// as one taken in a single hold, every runner in the list's order, pointing into the copy; what
// runs after the copy sees it whole. From another thread the copy is the same.
TEST_F(WorkingCopyTest, CopyInSlicesHoldsEveryRunnerInOrder) {
  m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
  CCourse* second = m_doc.GetCourseList().back().get();
  for (int32_t bib = 2; bib <= 1234; ++bib) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_nBib = bib;
    runner.m_pCourse = bib % 2 ? m_race : second;
    runner.m_pTeam = bib % 3 ? m_club : nullptr;
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(CChrono(), "ARR", bib));
  }
  const auto check = [&](const CRimboDoc& copy) {
    const CRunnerList& original = m_doc.GetRunnerList();
    const CRunnerList& copied = copy.GetRunnerList();
    ASSERT_EQ(copied.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
      const CRunner& from = *original[i];
      const CRunner& to = *copied[i];
      ASSERT_NE(&to, &from) << i;
      EXPECT_EQ(to.m_nBib, from.m_nBib) << i;
      EXPECT_EQ(to.m_pCourse, from.m_pCourse == m_race ? copy.GetCourseList()[0].get()
                                                       : copy.GetCourseList()[1].get())
          << i;
      EXPECT_EQ(to.m_pTeam, from.m_pTeam ? copy.GetTeamList()[0].get() : nullptr) << i;
      ASSERT_EQ(to.m_passings.size(), 1u) << i;
      EXPECT_EQ(to.m_passings[0]->m_nNumber, from.m_passings[0]->m_nNumber) << i;
    }
  };
  int afterCopies = 0;
  size_t seenByAfterCopy = 0;
  const std::unique_ptr<CRimboDoc> copy =
      m_doc.TakeWorkingCopy("WorkingCopyTest", {}, [&](CRimboDoc& taken) {
        ++afterCopies;
        seenByAfterCopy = taken.GetRunnerList().size();
      });
  EXPECT_EQ(afterCopies, 1);
  EXPECT_EQ(seenByAfterCopy, m_doc.GetRunnerList().size());
  check(*copy);
  std::unique_ptr<CRimboDoc> fromWorker;
  std::thread([&] { fromWorker = m_doc.TakeWorkingCopy("WorkingCopyTest"); }).join();
  check(*fromWorker);
}

// Another thread takes runners out of the list and sorts it again between the copy's holds, as
// the window deletes and re-ranks while a worker copies: every copy is the list of one moment,
// and no runner is read after it was freed (the address-checked build sees that).
TEST_F(WorkingCopyTest, RunnersGoneOrSortedBetweenHoldsGiveTheListOfOneMoment) {
  for (int32_t bib = 2; bib <= 3000; ++bib) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    m_doc.GetRunnerList().back()->m_nBib = bib;
    m_doc.GetRunnerList().back()->m_pCourse = m_race;
  }
  const auto bibs = [](const CRunnerList& runners) {
    std::vector<int32_t> out;
    out.reserve(runners.size());
    for (const auto& runner : runners) out.push_back(runner->m_nBib);
    return out;
  };
  // Every state of the list, each recorded under the lock that made it.
  std::set<std::vector<int32_t>> states{bibs(m_doc.GetRunnerList())};
  std::atomic<bool> copying{true};
  std::atomic<int32_t> changes{0};
  std::thread window([&] {
    int32_t next = 100000;
    for (int32_t step = 0; copying.load(); ++step) {
      CDocLocker lock("WorkingCopyTest");
      // The list changed whole in one hold, through the document's door.
      CRunnerList runners;
      m_doc.SwapRunnerList(runners);
      if (step % 3 == 2) {
        std::reverse(runners.begin(), runners.end());
      } else {
        runners.erase(runners.begin() + static_cast<ptrdiff_t>((step * 7919) % runners.size()));
        runners.push_back(std::make_unique<CRunner>(true));
        runners.back()->m_nBib = next++;
        runners.back()->m_pCourse = m_race;
      }
      m_doc.SwapRunnerList(runners);
      states.insert(bibs(m_doc.GetRunnerList()));
      ++changes;
    }
  });
  std::vector<std::unique_ptr<CRimboDoc>> copies;
  while (copies.size() < 40 || changes.load() < 40)
    copies.push_back(m_doc.TakeWorkingCopy("WorkingCopyTest"));
  copying = false;
  window.join();
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_TRUE(states.count(bibs(copies[i]->GetRunnerList())) == 1) << "copy " << i;
    for (const auto& runner : copies[i]->GetRunnerList())
      ASSERT_EQ(runner->m_pCourse, copies[i]->GetCourseList()[0].get()) << "copy " << i;
  }
}

// The user swaps clubs and nations again and again while copies are taken in slices, as the
// background export and the prints take theirs: the swap keeps every runner in its place, so
// only the count of changes that touch many runners can tell that the copy mixes two states.
// Every copy holds either every runner's club or every runner's nation.
TEST_F(WorkingCopyTest, TeamSwapDuringASlicedCopyGivesACopyOfOneMoment) {
  for (int32_t bib = 2; bib <= 6000; ++bib) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_nBib = bib;
    runner.m_pCourse = m_race;
    runner.m_pTeam = m_club;
    runner.m_strNation = bib % 2 ? "FRA" : "BEL";
  }
  // The fixture's first runner keeps a nation team of its own: the swap sets it aside too.
  m_runner->m_pNationTeam = nullptr;
  // Swapped while the nation teams stand in the clubs' place: each runner's club is kept aside.
  const auto swapped = [](const CRunner& runner) { return runner.m_pNationTeam != nullptr; };
  struct Taker {
    const char* name;
    std::function<CRunnerList(CRimboDoc&)> take;
  };
  const Taker takers[] = {
      {"working copy of an export",
       [](CRimboDoc& doc) {
         std::unique_ptr<CRimboDoc> copy = doc.TakeWorkingCopy("WorkingCopyTest");
         CRunnerList runners;
         copy->SwapRunnerList(runners);
         return runners;
       }},
      {"copy of a print",
       [](CRimboDoc& doc) {
         CRunnerList copies;
         CopyRunnerListInShortHolds(doc, copies);
         return copies;
       }},
  };
  for (const Taker& taker : takers) {
    SCOPED_TRACE(taker.name);
    std::atomic<bool> copying{true};
    std::atomic<int32_t> swaps{0};
    std::thread user([&] {
      while (copying.load()) {
        m_doc.InvertTeamsAndNations();
        ++swaps;
      }
    });
    int32_t mixed = 0;
    int32_t copies = 0;
    while (copies < 12 || swaps.load() < 20) {
      const CRunnerList runners = taker.take(m_doc);
      ++copies;
      ASSERT_EQ(runners.size(), 6000u);
      const auto count = std::count_if(runners.begin(), runners.end(),
                                       [&](const auto& r) { return swapped(*r); });
      if (count != 0 && count != 6000) ++mixed;
    }
    copying = false;
    user.join();
    EXPECT_EQ(mixed, 0) << "of " << copies << " copies, " << swaps.load() << " swaps";
    if (m_doc.GetTeamSwapMode() == 2) m_doc.InvertTeamsAndNations();
  }
}

// The copies taken in slices inside a hold break a rule, however few the runners (one slice,
// no detection to let in): inside an outer hold they would make one long hold. The rule is told
// with the holder's name and the copy is made all the same, whole, in the outer hold: the print
// goes on. The file's copy is one hold by design and may nest.
TEST_F(WorkingCopyTest, CopiesInSlicesUnderAnOuterHoldAreToldAndMadeWhole) {
  CDocLocker outer("OnBeginPrinting");
  std::unique_ptr<CRimboDoc> copy;
  EXPECT_NONFATAL_FAILURE(copy = m_doc.TakeWorkingCopy("ExportAsText"),
                          "runs inside the hold of OnBeginPrinting");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetRunnerList().size(), 1u);
  CRunnerList copies;
  EXPECT_NONFATAL_FAILURE(CopyRunnerListInShortHolds(m_doc, copies),
                          "runs inside the hold of OnBeginPrinting");
  EXPECT_EQ(copies.size(), 1u);
  const std::unique_ptr<CRimboDoc> file = m_doc.TakeFileCopy("SaveDocument");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetRunnerList().size(), 1u);
}

}  // namespace
