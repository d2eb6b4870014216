// Detection files made from a race's passings: the relay and chunk exports (their tables,
// lines, dialogs, settings and files) and the passings of a race's detectors.

#include "operations/detection_exports.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../detections/captured_log.h"
#include "detections/detection_import.h"
#include "export_fixture.h"
#include "model/interm_chrono.h"
#include "operations/export_text_options.h"
#include "services/doc_locker.h"
#include "services/settings.h"

namespace {

using optest::Hms;

CChrono Minutes(int32_t m) { return Hms(0, m, 0); }

class DetectionExportsTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    SetRelayDetectionsDialog({});
    SetChunkDetectionsDialog({});
  }
  void TearDown() override {
    SetRelayDetectionsDialog({});
    SetChunkDetectionsDialog({});
    ExportTest::TearDown();
  }

  // A race started at 9:00 with these detectors (intermediate unless told), each read on the
  // race clock: a passing at 0:10:00 is ten minutes after the start.
  CCourse* AddTimedRace(const std::string& name, const std::vector<std::string>& ids,
                        int32_t type = CCourse::kIndividual) {
    CCourse* race = AddRace(name);
    race->m_nRaceType = type;
    race->m_wDetectorCount = static_cast<uint16_t>(ids.size());
    for (size_t k = 0; k < ids.size(); ++k) {
      CDozDetector& detector = race->GetDetector(static_cast<int>(k));
      detector.m_strId = ids[k];
      detector.m_nMaxPassings = 10;
      detector.m_referenceTime.Clear();
    }
    return race;
  }
  static void Pass(CRunner* runner, const std::string& detector, const CChrono& time,
                   int32_t number = -1) {
    runner->m_passings.push_back(
        std::make_unique<CIntermChrono>(time, detector, number < 0 ? runner->m_nBib : number));
  }
};

// The work table keeps one record per bib in order of first appearance, however many bibs.
TEST_F(DetectionExportsTest, WorkTableKeepsFirstAppearanceOrderBeyondThirtyThousandBibs) {
  CTmpRunnerTable table;
  constexpr int32_t kBibs = 30001;
  for (int32_t i = 0; i < kBibs; ++i) table.FindOrAddTmpRunner(kBibs - i, Minutes(1), "A");
  table.FindOrAddTmpRunner(kBibs, Minutes(2), "B");
  ASSERT_EQ(table.GetCount(), static_cast<size_t>(kBibs));
  EXPECT_EQ(table.GetRecords().front()->m_nKey, kBibs);
  EXPECT_EQ(table.GetRecords().front()->m_detections.size(), 2u);
  EXPECT_EQ(table.GetRecords().back()->m_nKey, 1);
  int32_t number = 0;
  const std::vector<std::string> lines = MakeAccumulatedLines(table, "X", number);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kBibs + 1));
  EXPECT_EQ(lines[1], "0002\tX\t30001\t01\t00:03:00.00");
  EXPECT_EQ(lines.back(), "30002\tX\t1\t01\t00:01:00.00");
  table.FreeTmpRunners();
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_TRUE(table.GetRecords().empty());
  // Emptied, the table starts over: a bib seen before is a new first record.
  table.FindOrAddTmpRunner(kBibs, Minutes(3), "C");
  ASSERT_EQ(table.GetCount(), 1u);
  EXPECT_EQ(table.GetRecords().front()->m_nKey, kBibs);
  EXPECT_EQ(table.GetRecords().front()->m_detections.size(), 1u);
}

// A team whose members 101 and 102 pass LAP 10, 21 and 30 minutes after the start.
TEST_F(DetectionExportsTest, RelayExportWritesEachMembersAccumulatedLegs) {
  CCourse* relay = AddTimedRace("Relais", {"DEP", "LAP", "ARR"}, CCourse::kRelay);
  relay->GetDetector(0).m_wRole = CDozDetector::kRoleStart;
  relay->GetDetector(2).m_wRole = CDozDetector::kRoleArrival;
  CRunner* team = AddRunner(relay, 1, "EQUIPE", "A", 0);
  Pass(team, "LAP", Minutes(10), 101);
  Pass(team, "ARR", Minutes(15), 101);  // another detector: not a leg
  Pass(team, "LAP", Minutes(21), 102);
  Pass(team, "LAP", Minutes(30), 101);
  std::vector<std::string> offered;
  SetRelayDetectionsDialog(
      [&](const std::vector<std::string>& detectors, std::string& from, std::string& as) {
        offered = detectors;
        EXPECT_EQ(from, "");
        EXPECT_EQ(as, "");
        from = "LAP";
        as = "OUT";
        return true;
      });
  m_ui.QueueFile(PathOf("relay"));
  m_ui.QueueAnswer(ui::IDOK, "3 detections created");
  ExportRelayDetections(m_doc, relay);
  EXPECT_EQ(offered, (std::vector<std::string>{"LAP", "ARR"}));
  EXPECT_EQ(Read("relay.doz"),
            "0001\tOUT\t101\t01\t00:10:00.00\r\n"
            "0002\tOUT\t101\t01\t00:19:00.00\r\n"
            "0003\tOUT\t102\t01\t00:11:00.00\r\n");
  EXPECT_EQ(GetSettingString("ExportRelayDetections", "From", ""), "LAP");
  EXPECT_EQ(GetSettingString("ExportRelayDetections", "As", ""), "OUT");

  // The file read back by the detection import into a laps race: each member a competitor.
  static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
  m_doc.GetCourseList().clear();
  CCourse* laps = AddTimedRace("Tours", {"OUT"});
  laps->GetDetector(0).m_bUseLastPassingAsArrival = 1;
  CRunner* first = AddRunner(laps, 101, "UN", "A", 0);
  CRunner* second = AddRunner(laps, 102, "DEUX", "B", 0);
  {
    CDocLocker lock("OnImportDozResults");
    EXPECT_EQ(m_doc.ImportDetectionFile(PathOf("relay.doz"), true), 3);
  }
  ASSERT_EQ(first->m_passings.size(), 2u);
  EXPECT_EQ(first->m_passings[1]->m_time, Minutes(19));
  ASSERT_EQ(second->m_passings.size(), 1u);
  EXPECT_EQ(second->m_passings[0]->m_time, Minutes(11));
  EXPECT_EQ(first->m_nLapCount, 2);
  EXPECT_EQ(second->m_nLapCount, 1);
}

// Chunks from B to T: the second B replaces the first; the log shows each sum.
TEST_F(DetectionExportsTest, ChunkExportAccumulatesChunksAndLogsEachSum) {
  CCourse* race = AddTimedRace("Trail", {"B", "T"});
  CRunner* runner = AddRunner(race, 57, "MONTEE", "A", 0);
  for (const auto& [id, m] : std::vector<std::pair<std::string, int>>{
           {"B", 5}, {"T", 9}, {"B", 20}, {"B", 21}, {"T", 26}})
    Pass(runner, id, Minutes(m));
  AddRunner(race, 58, "SANS", "B", 0);
  ASSERT_TRUE(WriteSettingString("ExportDetections", "From", "B"));
  SetChunkDetectionsDialog([](const std::vector<std::string>&, std::string& from, std::string& to,
                              std::string& as, bool& useDetected) {
    EXPECT_EQ(from, "B");
    to = "T";
    as = "LAP";
    useDetected = false;
    return true;
  });
  m_ui.QueueFile(PathOf("chunks"));
  m_ui.QueueAnswer(ui::IDOK, "2 detections created");
  CapturedLog log;
  SetLogWindowOutput(&log);
  ExportChunkDetections(m_doc, race);
  SetLogWindowOutput(nullptr);
  EXPECT_EQ(Read("chunks.doz"),
            "0001\tLAP\t57\t01\t00:04:00.00\r\n"
            "0002\tLAP\t57\t01\t00:09:00.00\r\n");
  EXPECT_NE(log.Text().find("57 : 00:00:00.00 + 00:04:00.00 --> 00:04:00.00"), std::string::npos);
  EXPECT_NE(log.Text().find("57 : 00:04:00.00 + 00:05:00.00 --> 00:09:00.00"), std::string::npos);
  EXPECT_EQ(GetSettingString("ExportDetections", "To", ""), "T");
  EXPECT_EQ(GetSettingString("ExportDetections", "BUseDetected", ""), "0");
}

// From equal to To: neighbours paired whatever their detector, the unpaired last dropped; the
// numbers run on over the bibs.
TEST_F(DetectionExportsTest, SameFromAndToPairsNeighboursAndDropsTheLast) {
  CCourse* race = AddTimedRace("Piste", {"A", "C"});
  CRunner* one = AddRunner(race, 7, "UN", "A", 0);
  for (const auto& [id, m] :
       std::vector<std::pair<std::string, int>>{{"A", 1}, {"C", 2}, {"C", 3}, {"A", 4}, {"A", 5}})
    Pass(one, id, Minutes(m));
  CRunner* two = AddRunner(race, 8, "DEUX", "B", 0);
  Pass(two, "A", Minutes(10));
  Pass(two, "A", Minutes(13));
  CTmpRunnerTable passings;
  CTmpRunnerTable chunks;
  GatherChunkDetections(*race, m_doc.GetRunnerList(), "A", "A", "Z", passings, chunks);
  int32_t number = 0;
  EXPECT_EQ(MakeAccumulatedLines(chunks, "Z", number),
            (std::vector<std::string>{"0001\tZ\t7\t01\t00:01:00.00", "0002\tZ\t7\t01\t00:02:00.00",
                                      "0003\tZ\t8\t01\t00:03:00.00"}));
}

// The ways an export ends before writing, each with its message or none.
TEST_F(DetectionExportsTest, ExportsRefuseWhatTheyCannotWrite) {
  CCourse* race = AddTimedRace("Trail", {"B", "T"});
  CRunner* runner = AddRunner(race, 57, "MONTEE", "A", 0);
  int32_t asked = 0;
  std::string target = "L P";
  SetChunkDetectionsDialog([&](const std::vector<std::string>&, std::string& from, std::string& to,
                               std::string& as, bool&) {
    ++asked;
    from = "B";
    to = "T";
    as = target;
    return true;
  });
  // No passing in the race: nothing said, nothing asked.
  ExportChunkDetections(m_doc, race);
  EXPECT_EQ(asked, 0);
  Pass(runner, "B", Minutes(1));
  // A target id with a blank would split the lines' fields.
  m_ui.QueueAnswer(ui::IDOK, "");
  ExportChunkDetections(m_doc, race);
  EXPECT_EQ(asked, 1);
  target.clear();
  m_ui.QueueAnswer(ui::IDOK, "Détecteurs invalides (vides)");
  ExportChunkDetections(m_doc, race);
  // Not started.
  race->m_startTime.Clear();
  m_ui.QueueAnswer(ui::IDOK, "La course n'est pas encore partie !");
  ExportChunkDetections(m_doc, race);
  EXPECT_EQ(asked, 2);
  // A relay race without detectors.
  CCourse* relay = AddRace("Relais");
  relay->m_nRaceType = CCourse::kRelay;
  m_ui.QueueAnswer(ui::IDOK, "Aucun détecteur n'est défini pour cette course.");
  ExportRelayDetections(m_doc, relay);
  // Cancel in the file chooser: nothing written.
  CCourse* started = AddTimedRace("Relais 2", {"LAP"}, CCourse::kRelay);
  SetRelayDetectionsDialog([](const std::vector<std::string>&, std::string& from, std::string& as) {
    from = "LAP";
    as = "";
    return true;
  });
  m_ui.QueueAnswer(ui::IDOK, "Spécifiez un détecteur...");
  ExportRelayDetections(m_doc, started);
  EXPECT_TRUE(m_ui.FileChoosers().empty());
}

// The passings of a race's detectors: counted, listed by time and removed per detector.
TEST_F(DetectionExportsTest, RacePassingsAreCountedListedByTimeAndRemoved) {
  CCourse* race = AddTimedRace("Trail", {"31", "21"});
  CCourse* other = AddTimedRace("Semi", {"31"});
  CRunner* runner = AddRunner(race, 57, "A", "A", 0);
  Pass(runner, "31", Hms(10, 5, 0));
  Pass(runner, "21", Hms(10, 1, 0));
  Pass(runner, "31", Hms(10, 0, 0));
  CRunner* elsewhere = AddRunner(other, 9, "B", "B", 0);
  Pass(elsewhere, "31", Hms(9, 0, 0));
  EXPECT_EQ(CountStoredPassings(m_doc.GetRunnerList(), race, "31"), 2);
  EXPECT_EQ(CountStoredPassings(m_doc.GetRunnerList(), race, kAnyDetector), 3);
  EXPECT_EQ(CountStoredPassings(m_doc.GetRunnerList(), nullptr, "31"), 3);
  EXPECT_EQ(CountStoredPassings(m_doc.GetRunnerList(), race, "99"), 0);
  EXPECT_EQ(
      MakeRacePassingLines(m_doc.GetRunnerList(), race, "31"),
      (std::vector<std::string>{"0001\t31\t57\t01\t10:00:00.00", "0002\t31\t57\t01\t10:05:00.00"}));
  EXPECT_EQ(RemoveRacePassings(m_doc, race, "31"), 2);
  ASSERT_EQ(runner->m_passings.size(), 1u);
  EXPECT_EQ(runner->m_passings[0]->m_strDetector, "21");
  EXPECT_EQ(elsewhere->m_passings.size(), 1u);
}

}  // namespace

namespace {

// Both exports take the lock only to copy the competition: a detection sent while the file is
// written reaches the competition at once, and the file is the one written without it, byte for
// byte; the next export has it.
TEST_F(DetectionExportsTest, DetectionArrivingWhileTheFileIsWrittenIsStoredAtOnce) {
  struct Case {
    const char* name;
    const char* lockLabel;
    int32_t bib;
    const char* detector;
    std::function<CCourse*()> build;
    std::function<void(CCourse* race)> run;
    int32_t linesBefore;
  };
  const Case cases[] = {
      {"relay detections", "ExportRelayDetections", 1, "LAP",
       [this] {
         CCourse* relay = AddTimedRace("Relais", {"DEP", "LAP", "ARR"}, CCourse::kRelay);
         relay->GetDetector(0).m_wRole = CDozDetector::kRoleStart;
         relay->GetDetector(2).m_wRole = CDozDetector::kRoleArrival;
         // One chip for the team: the live detection goes to the team as it is.
         relay->m_bRelaySharedChip = 1;
         CRunner* team = AddRunner(relay, 1, "EQUIPE", "A", 0);
         Pass(team, "LAP", Minutes(10), 101);
         Pass(team, "LAP", Minutes(21), 102);
         Pass(team, "LAP", Minutes(30), 101);
         SetRelayDetectionsDialog(
             [](const std::vector<std::string>&, std::string& from, std::string& as) {
               from = "LAP";
               as = "OUT";
               return true;
             });
         return relay;
       },
       [this](CCourse* race) { ExportRelayDetections(m_doc, race); }, 3},
      {"chunk detections", "ExportChunkDetectionsAsLaps", 58, "T",
       [this] {
         CCourse* race = AddTimedRace("Trail", {"B", "T"});
         CRunner* runner = AddRunner(race, 57, "MONTEE", "A", 0);
         Pass(runner, "B", Minutes(5));
         Pass(runner, "T", Minutes(9));
         Pass(AddRunner(race, 58, "SANS", "B", 0), "B", Minutes(30));
         SetChunkDetectionsDialog([](const std::vector<std::string>&, std::string& from,
                                     std::string& to, std::string& as, bool& useDetected) {
           from = "B";
           to = "T";
           as = "LAP";
           useDetected = false;
           return true;
         });
         return race;
       },
       [this](CCourse* race) { ExportChunkDetections(m_doc, race); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    m_doc.GetCourseList().clear();
    m_doc.m_bHasDetections = 1;
    CCourse* race = c.build();
    const auto write = [&](const std::string& name, int32_t lines) {
      m_ui.QueueFile(PathOf(name));
      m_ui.QueueAnswer(ui::IDOK, std::to_string(lines) + " detections created");
      c.run(race);
      return Read(name + ".doz");
    };
    const std::string before = write("before", c.linesBefore);
    ASSERT_FALSE(before.empty());

    std::string copiedUnder;
    std::optional<int32_t> pushed;
    std::string during;
    {
      const optest::StagesGuard stages(
          {[&] {
             if (const auto holder = GetDocLockHolder()) copiedUnder = holder->operation;
           },
           // A live detection is a time of day: 40 minutes after the 9:00 start.
           [&] { pushed = optest::PushFromAnotherThread(m_doc, c.bib, c.detector, Hms(9, 40, 0)); }});
      during = write("during", c.linesBefore);
    }
    EXPECT_EQ(copiedUnder, c.lockLabel) << "the copy is taken under the export's lock";
    ASSERT_TRUE(pushed.has_value()) << "the file is written with the lock free";
    EXPECT_EQ(*pushed, 1);
    EXPECT_EQ(during, before) << "the file is the competition at the copy";
    EXPECT_NE(write("after", c.linesBefore + 1), before) << "the next export has the detection";
  }
}

}  // namespace
