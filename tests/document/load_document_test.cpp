// A second competition file read beside the open one, and the current race.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "document/zel_fixture.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using doctest::FakeDialogs;
using doctest::FakeWindows;

constexpr int32_t kRunnerCount = 4;
constexpr int32_t kPushesPerRunner = 25;

// The race chooser as the test plays it: what it was offered, and its answer.
class ChooserDialogs : public FakeDialogs {
 public:
  bool SelectRace(CRimboDoc& /*doc*/, const std::vector<CCourse*>& races,
                  RaceChoice& choice) override {
    ++shown;
    offered = races;
    proposed = choice.chosen;
    if (!answer) return false;
    choice.chosen = *answer;
    return true;
  }
  int shown = 0;
  std::vector<CCourse*> offered;
  CCourse* proposed = nullptr;
  std::optional<CCourse*> answer;
};

class LoadDocumentTest : public ::testing::Test {
 protected:
  LoadDocumentTest() {
    // The open competition's program-wide values, all different from the second file's.
    g_dMinDetectionDelta = 1.0;
    g_bAveragesAsPace = 0;
    g_wDefaultChipBib = 7;
    GetOriDesc(0).m_strLabel = "Dossard";
    GetOriDesc(0).m_strDefault = "X";
    m_doc.m_strCompetitionName = "Open";
    m_doc.SetWindows(&m_windows);
    m_doc.SetObjectDialogs(&m_dialogs);

    CCourse& race = AddRace("Trail");
    race.m_startTime.SetTime(9, 0, 0, 0);
    race.m_wDetectorCount = 2;
    race.GetDetector(0).m_strId = "DEP";
    race.GetDetector(0).m_wRole = CDozDetector::kRoleStart;
    race.GetDetector(1).m_strId = "LAP";
    race.GetDetector(1).m_wRole = CDozDetector::kRoleIntermediate;
    race.GetDetector(1).m_nMaxPassings = 1000;
    for (int32_t bib = 1; bib <= kRunnerCount; ++bib) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = bib;
      runner->m_pCourse = &race;
      m_doc.AddRunner(std::move(runner));
    }
    m_secondPath = (m_dir / "second.zel").string();
    testkit::WriteFile(m_secondPath, zelfixture::Build().bytes);
  }
  ~LoadDocumentTest() override {
    g_dMinDetectionDelta = 60.0;
    g_bAveragesAsPace = 0;
    g_wDefaultChipBib = 0;
    ResetOriDescs();
  }

  CCourse& AddRace(const char* name) {
    m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
    m_doc.GetCourseList().back()->m_strName = name;
    return *m_doc.GetCourseList().back();
  }

  // One live detection, handed over the way the detection thread does: to whatever document
  // is current at that moment.
  static void PushLive(int32_t bib, int32_t second) {
    CDozResultItem item;
    item.m_nNumber = bib;
    item.m_nStoredNumber = bib;
    item.m_strDetectorId = "LAP";
    item.m_time.SetTime(10, 0, second, 0);
    std::string reply;
    int32_t status = 0;
    CRimboDoc* doc = nullptr;
    {
      CDocLocker lock("Detection");
      doc = g_pCurrentDoc;
    }
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->PushDetection(item, reply, status), 1) << "bib " << bib << ": " << status;
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  testkit::ScopedClock m_clock{2026, 5, 1, 10, 0, 0};
  doctest::LockWatchingBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  FakeWindows m_windows;
  ChooserDialogs m_dialogs;
  CRimboDoc m_doc;
  std::string m_secondPath;
};

TEST_F(LoadDocumentTest, SecondDocumentKeepsItsValuesAndLeavesTheOpenCompetitionAlone) {
  std::unique_ptr<CRimboDoc> second = m_doc.LoadDocument(m_secondPath);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->IsPublished());

  // The second file's values are the second document's own.
  EXPECT_EQ(second->m_strCompetitionName, "Foulées");
  EXPECT_EQ(second->m_bAverageAsPace, 1);
  EXPECT_EQ(second->m_userFieldDescs[0].m_strLabel, "Taille");
  EXPECT_DOUBLE_EQ(second->m_dMinDetectionInterval, 15.0);
  ASSERT_EQ(second->GetRaceList().size(), 1u);
  EXPECT_EQ(second->GetRunnerList().size(), 1u);

  // The open competition is still the current one, with its values.
  EXPECT_EQ(g_pCurrentDoc, &m_doc);
  EXPECT_EQ(GetCompetitionOptions(), &m_doc);
  EXPECT_DOUBLE_EQ(g_dMinDetectionDelta.load(), 1.0);
  EXPECT_EQ(g_bAveragesAsPace.load(), 0);
  EXPECT_EQ(g_wDefaultChipBib.load(), 7);
  EXPECT_EQ(GetOriDesc(0).m_strLabel, "Dossard");
  EXPECT_EQ(GetOriDesc(0).m_strDefault, "X");
  EXPECT_EQ(m_doc.m_strCompetitionName, "Open");

  // Deleting the second document takes nothing of the open competition with it.
  second.reset();
  EXPECT_EQ(g_pCurrentDoc, &m_doc);
  EXPECT_EQ(GetCompetitionOptions(), &m_doc);
  EXPECT_EQ(GetOriDesc(0).m_strLabel, "Dossard");
}

TEST_F(LoadDocumentTest, FailuresAreToldAndChangeNothing) {
  struct Case {
    std::string path;
    const char* expected;
    const char* why;
  };
  const std::string damaged = (m_dir / "damaged.zel").string();
  std::string bytes = zelfixture::Build().bytes;
  bytes.resize(bytes.size() / 2);
  testkit::WriteFile(damaged, bytes);
  const Case cases[] = {
      {(m_dir / "missing.zel").string(), "missing.zel", "a file that does not exist"},
      {m_dir.Path().string(), "", "a folder is no competition file"},
      {damaged, "Error #050886\nError reading file...", "a file cut in the middle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_ui.QueueAnswer(ui::IDOK, c.expected);
    EXPECT_EQ(m_doc.LoadDocument(c.path), nullptr);
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    EXPECT_EQ(g_pCurrentDoc, &m_doc);
    EXPECT_EQ(GetCompetitionOptions(), &m_doc);
    EXPECT_EQ(g_bAveragesAsPace.load(), 0);
    EXPECT_EQ(GetOriDesc(0).m_strLabel, "Dossard");
    EXPECT_EQ(m_doc.GetRunnerList().size(), static_cast<size_t>(kRunnerCount));
  }
  // Each failure was told with the competition free: detections go on while the box is shown.
  EXPECT_EQ(m_ui.lockHeldDuringQuestion, std::vector<bool>(3, false));
}

// What the reader has to say about a second file is told once the competition is free again.
TEST_F(LoadDocumentTest, WarningsOfTheSecondFileComeWithTheCompetitionFree) {
  zelfixture::Options options;
  options.splitCount = 77;  // more split definitions than a race holds: one warning
  const std::string path = (m_dir / "warned.zel").string();
  testkit::WriteFile(path, zelfixture::Build(options).bytes);
  m_ui.QueueAnswer(ui::IDOK, "77");
  std::unique_ptr<CRimboDoc> second = m_doc.LoadDocument(path);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(m_ui.UnusedAnswers(), "");
  EXPECT_EQ(m_ui.lockHeldDuringQuestion, std::vector<bool>{false});
}

// Exports and merges read a second file while detections keep arriving: each detection goes to
// the open competition, none is merged by the second file's detection interval, and the open
// competition's values never change, not even for an instant.
TEST_F(LoadDocumentTest, DetectionsKeepReachingTheOpenCompetitionWhileASecondFileIsRead) {
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> failures{0};
  std::thread reader([&] {
    // Several reads, so that pushes fall before, between and after them.
    for (int i = 0; i < 6; ++i) {
      std::unique_ptr<CRimboDoc> second = m_doc.LoadDocument(m_secondPath);
      if (second == nullptr || second->m_userFieldDescs[0].m_strLabel != "Taille") ++failures;
      ++reads;
    }
    done = true;
  });
  for (int32_t i = 0; i < kPushesPerRunner; ++i) {
    for (int32_t bib = 1; bib <= kRunnerCount; ++bib) {
      // Ten seconds apart: more than the open competition's interval, less than the second's.
      PushLive(bib, i * 10);
      CDocLocker lock("Check");
      EXPECT_EQ(g_pCurrentDoc, &m_doc);
      EXPECT_EQ(GetCompetitionOptions(), &m_doc);
      EXPECT_DOUBLE_EQ(g_dMinDetectionDelta.load(), 1.0);
      EXPECT_EQ(g_bAveragesAsPace.load(), 0);
      EXPECT_EQ(g_wDefaultChipBib.load(), 7);
      EXPECT_EQ(GetOriDesc(0).m_strLabel, "Dossard");
    }
  }
  reader.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(reads, 6);
  EXPECT_EQ(failures, 0);
  for (const auto& runner : m_doc.GetRunnerList()) {
    SCOPED_TRACE(runner->m_nBib);
    EXPECT_EQ(runner->m_passings.size(), static_cast<size_t>(kPushesPerRunner));
  }
  EXPECT_EQ(g_pCurrentDoc, &m_doc);
  EXPECT_EQ(GetOriDesc(0).m_strDefault, "X");
}

// --- The current race ---------------------------------------------------------------------------

TEST_F(LoadDocumentTest, SelectedRaceComesFromTheSelectorOnlyWhenThereAreSeveral) {
  CCourse& trail = *m_doc.GetRaceList().front();
  // One race: it is the current race, whatever the selector shows.
  m_windows.selectorItems = {{"<all>", nullptr}};
  m_windows.selectorIndex = 0;
  EXPECT_EQ(m_doc.GetSelectedRace(), &trail);

  CCourse& road = AddRace("Road");
  EXPECT_EQ(m_doc.GetSelectedRace(), nullptr) << "all races";
  m_windows.selectorItems = {{"<all>", nullptr}, {"Trail", &trail}, {"Road", &road}};
  m_windows.selectorIndex = 2;
  EXPECT_EQ(m_doc.GetSelectedRace(), &road);
  m_windows.selectorIndex = -1;
  EXPECT_EQ(m_doc.GetSelectedRace(), nullptr) << "empty selection";

  // A race the selector still shows after it left the competition is no current race.
  CCourse gone;
  m_windows.selectorItems.push_back({"Gone", &gone});
  m_windows.selectorIndex = 3;
  EXPECT_EQ(m_doc.GetSelectedRace(), nullptr);
}

TEST_F(LoadDocumentTest, ChooseRaceAsksOnlyAmongSeveral) {
  CCourse sentinel;
  CCourse* chosen = &sentinel;
  CCourse& trail = *m_doc.GetRaceList().front();
  EXPECT_TRUE(m_doc.ChooseRace(nullptr, chosen));
  EXPECT_EQ(chosen, &trail);
  EXPECT_EQ(m_dialogs.shown, 0);

  CCourse& road = AddRace("Road");
  m_windows.selectorItems = {{"<all>", nullptr}, {"Trail", &trail}, {"Road", &road}};
  m_windows.selectorIndex = 2;

  // A proposed race of the competition is preselected; OK gives the chosen one.
  m_dialogs.answer = &trail;
  EXPECT_TRUE(m_doc.ChooseRace(&trail, chosen));
  EXPECT_EQ(chosen, &trail);
  EXPECT_EQ(m_dialogs.proposed, &trail);
  EXPECT_EQ(m_dialogs.offered, (std::vector<CCourse*>{&trail, &road}));

  // A proposed race from elsewhere is ignored: the current race is preselected instead.
  CCourse stranger;
  EXPECT_TRUE(m_doc.ChooseRace(&stranger, chosen));
  EXPECT_EQ(m_dialogs.proposed, &road);

  // Cancel.
  m_dialogs.answer.reset();
  EXPECT_FALSE(m_doc.ChooseRace(&road, chosen));
  EXPECT_EQ(chosen, nullptr);
  EXPECT_EQ(m_dialogs.shown, 3);
}

TEST(CRimboDocLoad, ChooseRaceWithoutRacesGivesNoneWithoutAsking) {
  testkit::DataRoot root;
  ui::headless::HeadlessBackend ui;
  ui::ScopedBackend installed{ui};
  ChooserDialogs dialogs;
  CRimboDoc doc;
  doc.SetObjectDialogs(&dialogs);
  CCourse* chosen = nullptr;
  EXPECT_TRUE(doc.ChooseRace(nullptr, chosen));
  EXPECT_EQ(chosen, nullptr);
  EXPECT_EQ(dialogs.shown, 0);
}

}  // namespace
