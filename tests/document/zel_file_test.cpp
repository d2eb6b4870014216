/*
 * Checks that a competition file survives reading and writing, from small hand-built files up to
 * race days of 60,000 runners. Input comes either from zelfixture::Build, which makes file bytes
 * out of options, or from a document filled in memory and turned into bytes by
 * BuildCompetitionBytes. The usual path is bytes, then Read into a fresh CRimboDoc, then checks on
 * fields and links, then a second BuildCompetitionBytes compared with the first. Other tests go
 * through real files under m_root and through OnOpenDocument, with window backends that record
 * what happens during the open. Part of the state lives outside the document, in globals such as
 * g_dMinDetectionDelta and g_wDefaultChipBib and in the GetOriDesc table, so filling or reading a
 * document can change values that the whole program shares.
 */
#include "document/zel_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "zel_fixture.h"
#include "zel_test_fixture.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using zelfixture::Bytes;

// Passes the whole amount in the seconds argument, without splitting it into hours and minutes:
// Seconds(10800) stands for three hours. Checks that use GetSecondsField therefore compare with
// the full count, such as 7200 or 35060, not with a remainder below 60.
CChrono Seconds(int32_t seconds, int32_t ms = 0) {
  CChrono time;
  time.SetTime(0, 0, seconds, ms);
  return time;
}

using ZelFileTest = ZelTestBase;

// Scans the list in order and returns the first runner with that bib, or null when there is none.
// The document keeps ownership, so the pointer is good only as long as the runner stays in
// m_runners; opening or starting another competition ends that.
CRunner* FindRunner(CRimboDoc& doc, int32_t bib) {
  for (const auto& runner : doc.m_runners) {
    if (runner->m_nBib == bib) return runner.get();
  }
  return nullptr;
}

// The second runner differs from the fixture's own in club, marker, sponsor and number of
// passings. Each link is thus checked against another object than the first runner's, and a reader
// that gave both runners the same club or marker would fail.
TEST_F(ZelFileTest, HandBuiltFileReadsIntoEveryBlock) {
  CRimboDoc doc;
  zelfixture::Options options;
  zelfixture::RunnerSpec other;
  other.bib = 2;
  other.club = "AC Sud";
  other.marker = "M2";
  other.sponsor = "SPON";
  other.passings = 3;
  options.runners.push_back(other);
  const zelfixture::Fixture fixture = zelfixture::Build(options);
  std::string error;
  // A fatal assertion is needed here: the checks below index straight into vectors that stay empty
  // when the read fails. The error text is streamed so that a failure says which part of the file
  // was refused.
  ASSERT_TRUE(Read(doc, fixture.bytes, error)) << error;

  // Header words and background export.
  EXPECT_EQ(doc.m_wFileVersion, 0xEF80);
  EXPECT_EQ(doc.m_wDefaultChipBib, 500);
  EXPECT_EQ(g_wDefaultChipBib.load(), 500) << "the open competition lends it to the program";
  EXPECT_EQ(doc.m_bExtraRunnersAsTeams, 1);
  EXPECT_EQ(doc.m_wMaxBibNumber, 3000);
  EXPECT_EQ(doc.m_wTeamRankLimit, 10);
  EXPECT_EQ(doc.m_bBgImportDetActive, 1);
  EXPECT_EQ(doc.m_nBgImportRegPeriod, 300) << "0 is read as 300";
  EXPECT_EQ(doc.m_nBgImportDetPeriod, 90);
  EXPECT_EQ(doc.m_bBgImportRegActive, 1);
  EXPECT_EQ(doc.m_landscapeByPrintType, (std::array<int32_t, 4>{1, 0, 0, 1}));
  EXPECT_EQ(doc.m_bHideNamesRefusingPublication, 1);
  EXPECT_EQ(doc.m_bPointsFromGeneralRank, 0);
  EXPECT_TRUE(doc.m_bAfterMidnight);
  EXPECT_EQ(doc.m_nMidnightLimitHour, 5);
  EXPECT_EQ(doc.m_bBgExportActive, 1);
  EXPECT_EQ(doc.m_nBgExportPeriod, 60) << "0 is read as 60";
  EXPECT_EQ(doc.m_nBgExportContent, 24) << "0 is read as 24";
  EXPECT_EQ(doc.m_bFirstNameRequired, 0);
  EXPECT_EQ(doc.m_bIncludeGaveUp, 1);
  EXPECT_EQ(doc.m_bPrintAverage, 0);
  EXPECT_EQ(doc.m_bPrintLicenceNumber, 1);

  // Stage cumulation: an empty "added on" gets the time of reading.
  ASSERT_EQ(doc.m_cumulationEntries.size(), 1u);
  EXPECT_EQ(doc.m_cumulateFilesChoice, (std::array<int32_t, 2>{3, 7}));
  EXPECT_EQ(doc.m_cumulationEntries[0]->m_strStageName, "Etape 1");
  // Only the length can be checked, since the value depends on the clock at the time of reading.
  // Fourteen characters is the form used in FillCompetition, where "20260501120000" is year,
  // month, day, hour, minute and second.
  EXPECT_EQ(doc.m_cumulationEntries[0]->m_strAddedOn.size(), 14u);
  EXPECT_EQ(doc.m_cumulationEntries[0]->m_nKeyColumnIndex, 4);

  // Competition settings.
  EXPECT_EQ(doc.m_dwBackgroundColour, 0x00C0FFEEu);
  EXPECT_EQ(doc.m_userFieldDescs[0].m_strLabel, "Taille");
  EXPECT_EQ(doc.m_userFieldDescs[0].m_strAllowed, "S,M,L");
  // The description is looked up through GetOriDesc as well as in the document, because the
  // competition being read hands its user field descriptions to the program.
  // ReadingAnotherCompetitionLeavesTheOpenOnesValues covers the case where this must not happen.
  EXPECT_EQ(GetOriDesc(0).m_strDefault, "M");
  EXPECT_EQ(doc.m_printLayoutNumbers[0], 3) << "print type 2";
  EXPECT_EQ(doc.m_printLayoutTexts[0], "NOM;TEMPS");
  EXPECT_EQ(doc.m_strFftriEventKey, "FFTRI-1");
  EXPECT_EQ(doc.m_bPrintMarker, 1);
  EXPECT_EQ(doc.m_strTown, "Lyon");
  EXPECT_EQ(doc.m_wTeamSortKind, 2);
  EXPECT_EQ(doc.m_wTeamTieBreak, 0x0100);
  EXPECT_EQ(doc.m_wCategoryRankLimit, 5);
  EXPECT_EQ(doc.m_strIdentifierColumns, "RUNNERID");
  EXPECT_EQ(doc.m_bWholeSeconds, 0);
  EXPECT_EQ(doc.m_bAverageAsPace, 1);
  EXPECT_EQ(g_bAveragesAsPace.load(), 1);
  EXPECT_EQ(doc.m_strNation, "BEL");
  EXPECT_EQ(doc.m_bHasDetections, 1);

  // Custom print: a filter with neither starters bit gets both; names found or created.
  ASSERT_EQ(doc.m_customPrints.size(), 1u);
  const CPrPerso& print = *doc.m_customPrints[0];
  EXPECT_EQ(print.m_nFilter, 0x1 | 0x8000 | 0x10000);
  EXPECT_EQ(print.m_nRelayRunner, 8559);
  EXPECT_EQ(print.m_bHasLayoutText, 1);
  EXPECT_EQ(print.m_strLayoutText, "COLS");

  // Blocks 7 to 9.
  EXPECT_EQ(doc.m_lastExportedTime.GetSecondsField(), 7200);
  EXPECT_EQ(doc.m_strCompetitionName, "Foulées");
  EXPECT_EQ(doc.m_wMixedTeamRunnerCount, 6);
  EXPECT_EQ(doc.m_bSeparateSexes, 1);
  EXPECT_EQ(doc.m_bPageBreakBetweenSexes, 1);
  EXPECT_EQ(doc.m_nTeamGenderMode, 2);
  EXPECT_EQ(doc.m_categories.GetName(1, 0), "SeniorF");
  EXPECT_EQ(doc.m_categories.GetYearTo(0, 0), 2003);
  EXPECT_EQ(doc.m_categories.GetRankingCategory(0, 1), 0);
  EXPECT_EQ(doc.m_categories.GetRankingCategory(0, 0), -1);
  EXPECT_EQ(doc.m_bCategoriesBySex, 1);

  // Clubs cleaned, markers with the custom print's and the runners' names appended.
  ASSERT_EQ(doc.m_teams.size(), 2u);
  EXPECT_EQ(doc.m_teams[0]->m_strName, "Club A");
  EXPECT_EQ(doc.m_teams[0]->m_strEmail, "club@x.fr");
  // The order matters as much as the count. The custom print's name comes at index 1 and the
  // second runner's at index 2, after the marker already in the file, and the check of
  // second.m_pMarker below relies on that index.
  ASSERT_EQ(doc.m_markers.size(), 3u);
  EXPECT_EQ(doc.m_markers[1]->m_strName, "ORG1");
  EXPECT_EQ(doc.m_markers[2]->m_strName, "M2");
  ASSERT_EQ(doc.m_sponsors.size(), 1u);

  // The race and its detectors.
  ASSERT_EQ(doc.m_courses.size(), 1u);
  const CCourse& race = *doc.m_courses[0];
  EXPECT_EQ(race.m_strName, "10 km");
  EXPECT_EQ(race.m_nBibOffset, 100);
  EXPECT_EQ(race.m_bForbidRunnerCreation, 1);
  EXPECT_EQ(race.m_loopInterval.GetSecondsField(), 3600);
  EXPECT_EQ(race.m_strLastLoopLabel, "Dernier");
  EXPECT_EQ(race.m_timedSection, CIntermDesc(0, 1, 1, 2));
  EXPECT_EQ(race.m_strSpare2, "D1") << "only the part before the backslash";
  EXPECT_EQ(race.m_strExcludedBibs, "1-9");
  EXPECT_EQ(doc.m_dMinDetectionInterval, 15.0);
  EXPECT_EQ(g_dMinDetectionDelta.load(), 15.0);
  EXPECT_EQ(race.m_wDetectorCount, 2);
  const CDozDetector& start = race.GetDetector(0);
  EXPECT_EQ(start.m_strId, "START");
  EXPECT_EQ(start.m_nPoints, 3);
  EXPECT_EQ(start.m_bUseFirstPassingAsStart, 1);
  EXPECT_EQ(start.m_bSendToResultMonitor, 0);
  const CDozDetector& lap = race.GetDetector(1);
  EXPECT_EQ(lap.m_nMaxPassings, 3);
  EXPECT_EQ(lap.m_bHaveLaps, 0);
  EXPECT_DOUBLE_EQ(lap.GetPassageDistance(2), 21.1);
  EXPECT_DOUBLE_EQ(lap.GetPassageDistance(3), 35.0);
  EXPECT_EQ(lap.m_bUseLastPassingAsArrival, 1);
  EXPECT_EQ(lap.m_bIgnoreExtraPassings, 1);
  EXPECT_EQ(race.GetDetector(2).m_strId, "ID");
  EXPECT_EQ(race.m_splits[0].m_strLabel, "Semi");
  EXPECT_EQ(race.m_splits[0].m_bLogicaActualTime, 1);
  EXPECT_EQ(race.m_splits[0].m_bIncludePenalties, 1);
  EXPECT_EQ(race.m_nSpareCount, 9);
  EXPECT_EQ(race.m_qualifyingTimes[1][1].GetSecondsField(), 3600);
  // Null means that the race has no category table of its own, which is not the same as owning an
  // empty one. FillCompetition gives a table to its second race only, so the round trips cover
  // both cases.
  EXPECT_EQ(race.m_pCategories, nullptr);

  // Runners linked by name.
  ASSERT_EQ(doc.m_runners.size(), 2u);
  const CRunner& jean = *doc.m_runners[0];
  // Addresses are compared, not names: the file links a runner to its club and race by name, and
  // the reader has to turn each name into a pointer to the object the document owns, never into a
  // second copy of it.
  EXPECT_EQ(jean.m_pTeam, doc.m_teams[0].get());
  EXPECT_EQ(jean.m_pCourse, &race);
  EXPECT_EQ(jean.m_wSex, 1);
  EXPECT_EQ(jean.m_wCategory, 3);
  EXPECT_EQ(jean.m_wBirthMonth, 12);
  EXPECT_EQ(jean.m_wBirthDay, 25);
  EXPECT_EQ(jean.m_bPublicationAllowed, 0);
  EXPECT_EQ(jean.GetUserField(1), "v2");
  EXPECT_EQ(jean.m_manualPenalty.GetSecondsField(), 10);
  EXPECT_EQ(jean.m_autoPenalty.GetSecondsField(), 5);
  EXPECT_EQ(jean.Details().m_strAwards, "Marathon 2019");
  EXPECT_EQ(jean.m_bStarted, 1);
  EXPECT_EQ(jean.m_handicap.GetSecondsField(), 30);
  ASSERT_EQ(jean.m_passings.size(), 1u);
  EXPECT_EQ(jean.m_passings[0]->m_strDetector, "LAP");
  EXPECT_EQ(jean.m_wGeneralRank, 3);
  EXPECT_EQ(jean.m_wSexRank, 0) << "the rank by sex is cleared on reading";
  EXPECT_EQ(jean.m_strNation, "BEL");
  EXPECT_EQ(jean.Details().m_freeTexts[2], "t3");
  EXPECT_EQ(jean.m_bRefusesDetections, 1);
  EXPECT_EQ(jean.m_nSpareFlag, 1);
  EXPECT_EQ(jean.m_bQualifiedMark, 0);
  EXPECT_EQ(jean.m_stageResults[0].m_nStages, 2);
  const CRunner& second = *doc.m_runners[1];
  EXPECT_EQ(second.m_pTeam, doc.m_teams[1].get());
  EXPECT_EQ(second.m_pMarker, doc.m_markers[2].get());
  EXPECT_EQ(second.m_pSponsor, doc.m_sponsors[0].get());
  EXPECT_EQ(second.m_passings.size(), 3u);

  // Pushed and reserved times; a position past the end takes the last pushed time.
  ASSERT_EQ(doc.m_pushedTimes.size(), 2u);
  EXPECT_EQ(doc.m_pushedTimes[1]->m_wControlBib, 7);
  ASSERT_EQ(doc.m_reservedTimes.size(), 2u);
  EXPECT_EQ(doc.m_reservedTimes[0]->m_pPushedTime, doc.m_pushedTimes[0].get());
  EXPECT_EQ(doc.m_reservedTimes[1]->m_pPushedTime, doc.m_pushedTimes[1].get());
  EXPECT_EQ(doc.m_reservedTimes[1]->m_wNumber, 12);

  // Lanes (each item its own record, no class information) and trailer.
  EXPECT_EQ(doc.m_wLaneCount, 4);
  ASSERT_EQ(doc.m_laneItems.size(), 2u);
  const CCoulItem& lane = *doc.m_laneItems[0];
  EXPECT_EQ(lane.m_wLane, 1);
  EXPECT_EQ(lane.m_wSeries, 2);
  EXPECT_EQ(lane.m_wBib, 3);
  EXPECT_EQ(lane.m_wPlace, 4);
  EXPECT_EQ(lane.m_bEntered, 0);
  EXPECT_EQ(doc.m_laneItems[1]->m_wLane, 2);
  EXPECT_EQ(doc.m_laneItems[1]->m_wBib, CCoulItem::kNone);
  EXPECT_TRUE(doc.m_laneItems[1]->IsEndOfSeries());
  EXPECT_EQ(doc.m_laneItems[1]->m_bEntered, 1);
  EXPECT_EQ(doc.m_platformSettings[8], "P8");
  EXPECT_EQ(doc.m_nSubstituteCount, 2);
  EXPECT_EQ(doc.m_bLoaded, 1);
  // Reading fills in defaults, appends markers and repairs positions, yet none of this may count
  // as a change by the user. The flag has to be clear after a read, whatever the reader completed
  // by itself.
  EXPECT_FALSE(doc.IsModified());
}

// A competition with every kind of object, built in memory.
void FillCompetition(CRimboDoc& doc) {
  // Runners hold plain pointers to races, clubs, markers and sponsors, while the document owns
  // these through unique_ptr. The linked objects must therefore be created before the runners.
  // Because the vectors store unique_ptr, adding more elements later moves only the owners, and
  // the pointers already handed out stay good.
  doc.m_strCompetitionName = "Trail des Crêtes";
  doc.m_strTown = "Gap";
  doc.m_wDefaultChipBib = 0;
  doc.m_bSeparateSexes = 1;
  doc.m_printLayoutNumbers[4] = 2;
  doc.m_printLayoutTexts[4] = "NOM;PRENOM";
  doc.m_platformSettings[0] = "3";
  doc.m_categories.SetName(0, 0, "Espoir");
  doc.m_categories.SetYears(0, 0, 2004, 2006);
  GetOriDesc(0).m_strLabel = "Taille";
  GetOriDesc(0).m_strDefault = "M";
  // This sets the program's global, not the member m_dMinDetectionInterval of the document. The
  // value 12.5 differs from the 15.0 of the fixture file, which lets the tests on damaged files
  // see whether a refused read has touched it.
  g_dMinDetectionDelta = 12.5;
  auto entry = std::make_unique<CCumulationEntry>();
  entry->m_strStagePath = "/e/1.zel";
  entry->m_strAddedOn = "20260501120000";
  doc.m_cumulationEntries.push_back(std::move(entry));
  auto print = std::make_unique<CPrPerso>();
  print->m_strMarkerFilter = "ORG";
  print->m_bHasLayoutText = 1;
  print->m_strLayoutText = "A;B";
  doc.m_customPrints.push_back(std::move(print));
  for (const char* name : {"AC Nord", "Stade Sud"}) {
    auto team = std::make_unique<CTeam>();
    team->m_strName = name;
    team->m_strFedCode = "069001";
    doc.m_teams.push_back(std::move(team));
  }
  auto marker = std::make_unique<CTeam>();
  marker->m_strName = "ORG";
  doc.m_markers.push_back(std::move(marker));
  doc.m_sponsors.push_back(std::make_unique<CSponsor>("ACME"));
  for (int r = 0; r < 2; ++r) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = r == 0 ? "Marathon" : "Relais";
    race->m_dDistance = 42.195;
    race->m_nRaceType = r;
    race->m_wDetectorCount = 2;
    race->GetDetector(0).m_strId = "DEP";
    race->GetDetector(0).m_wRole = CDozDetector::kRoleStart;
    race->GetDetector(1).m_strId = "ARR";
    race->GetDetector(1).m_nMaxPassings = 4;
    race->GetDetector(1).m_otherDistances = {2.5, 0.0, 0.0};
    race->m_splits[0].Reset("Semi");
    race->m_splits[0].m_section = CIntermDesc(0, 1, 1, 2);
    // Differs on purpose from the section a race would show otherwise: for a race with detectors
    // the save writes this saved copy and not m_timedSection. After a round trip m_timedSection is
    // therefore (0, 1, 1, 3), though nothing here assigns it.
    race->m_savedTimedSection = CIntermDesc(0, 1, 1, 3);
    race->m_qualifyingTimes[3][0] = Seconds(10800, 0);
    if (r == 1) {
      race->m_pCategories = std::make_unique<CCategoryTable>();
      race->m_pCategories->SetName(2, 4, "Duo");
    }
    doc.m_courses.push_back(std::move(race));
  }
  for (int i = 0; i < 5; ++i) {
    auto runner = std::make_unique<CRunner>();
    runner->m_strLastName = "NOM" + std::to_string(i);
    runner->m_strFirstName = "Prénom";
    runner->m_nBib = 100 + i;
    // Races and clubs alternate with the index: runners 100, 102 and 104 run "Marathon", 101 and
    // 103 run "Relais". Runner 104 has no club and only runner 100 has a sponsor, so both a set
    // link and a missing one are saved.
    runner->m_pCourse = doc.m_courses[static_cast<size_t>(i % 2)].get();
    runner->m_pTeam = i == 4 ? nullptr : doc.m_teams[static_cast<size_t>(i % 2)].get();
    runner->m_pMarker = doc.m_markers[0].get();
    runner->m_pSponsor = i == 0 ? doc.m_sponsors[0].get() : nullptr;
    runner->m_manualPenalty = Seconds(60, 0);
    runner->m_rawTime = Seconds(40000 + i, 250);
    runner->m_passings.push_back(std::make_unique<CIntermChrono>(Seconds(39000, 10), "DEP", 100 + i));
    runner->m_passings.push_back(std::make_unique<CIntermChrono>(Seconds(40000, 20), "ARR", 100 + i));
    // Touching index 3 makes it the one stage this runner holds. Later tests count the held
    // stages, so another stage added here changes their expected numbers, for example the 2 in
    // RunnerWithFarEntriesSavesLoadsAndSavesTheSameBytes.
    runner->m_stageResults[3].m_time = Seconds(5000, 0);
    runner->m_stageResults[3].m_nStages = 2;
    runner->SetUserField(0, "XL");
    runner->m_bQualifiedMark = 1;
    doc.m_runners.push_back(std::move(runner));
  }
  doc.m_pushedTimes.push_back(std::make_unique<CPushedTime>(Seconds(300, 5), 0));
  doc.m_pushedTimes.push_back(std::make_unique<CPushedTime>(Seconds(310, 0), 104));
  // The reserved time points at an object owned by m_pushedTimes, so the pushed times have to
  // exist first. The save can keep a reserved time only while its pushed time is in that list, as
  // SaveCleansClubNamesAndSkipsOrphanReservedTimes shows.
  doc.m_reservedTimes.push_back(
      std::make_unique<CReservedChrono>(7, doc.m_pushedTimes[1].get()));
  doc.m_wLaneCount = 6;
  auto lane = std::make_unique<CCoulItem>();
  lane->m_wLane = 2;
  lane->m_wBib = 101;
  doc.m_laneItems.push_back(std::move(lane));
  doc.m_laneItems.push_back(std::make_unique<CCoulItem>());
}

// Comparing two saves catches a field that is written but lost or altered on reading, without
// naming each one. It cannot notice a field that neither side handles, which is why some links and
// values of the copy are also checked one by one.
TEST_F(ZelFileTest, SaveLoadSaveGivesTheSameBytes) {
  CRimboDoc doc;
  FillCompetition(doc);
  const std::string first = BuildCompetitionBytes(doc);
  EXPECT_EQ(doc.m_wFileVersion, 0xEF80);
  // Lane count 6, two items, each its own ten-byte record (no class information).
  const std::string lanes =
      Bytes().U16(6).U16(2).U16(2).U16(0).U16(101).U16(0).U16(0).R(5, 0, 0).Str();
  // The first item is five 16-bit words, with lane 2 as the first and bib 101 as the third: 5 x 2
  // = 10 bytes. The search accepts a match anywhere in the file, so it proves the form of the
  // records, not their position.
  EXPECT_NE(first.find(lanes), std::string::npos) << "lane items are written as their records";

  CRimboDoc copy;
  std::string error;
  ASSERT_TRUE(Read(copy, first, error)) << error;
  EXPECT_EQ(copy.m_runners.size(), 5u);
  EXPECT_EQ(copy.m_runners[1]->m_pTeam, copy.m_teams[1].get());
  // Runner 104 was saved without a club. It must come back with a null pointer, not with a club
  // created from the text that marks its absence in the file.
  EXPECT_EQ(copy.m_runners[4]->m_pTeam, nullptr);
  EXPECT_EQ(copy.m_courses[1]->m_pCategories->GetName(2, 4), "Duo");
  EXPECT_EQ(copy.m_courses[0]->m_timedSection, CIntermDesc(0, 1, 1, 3));
  EXPECT_EQ(g_dMinDetectionDelta.load(), 12.5);
  const std::string second = BuildCompetitionBytes(copy);
  EXPECT_EQ(first.size(), second.size());
  // With EXPECT_TRUE around the comparison, a failure prints the short message instead of two
  // whole binary files. The size check above gives the first hint: unequal sizes point to a
  // missing or extra field, equal ones to a changed value.
  EXPECT_TRUE(first == second) << "the second save differs from the first";
}

// A runner's passings kept without counting (set aside by a race change or a mark) are read
// from their own mark, stay out of the counted ones, and are written back as they were read.
TEST_F(ZelFileTest, PassingsKeptWithoutCountingReadAndSaveAsTheyWere) {
  // Gives the runner two passings that count, at "LAP", and two that do not, at "KM5". With
  // different detectors and equal numbers, a passing that lands in the wrong list is seen at once.
  zelfixture::Options options;
  options.runners.front().passings = 2;
  options.runners.front().notCounted = 2;
  const zelfixture::Fixture fixture = zelfixture::Build(options);
  CRimboDoc doc;
  std::string error;
  ASSERT_TRUE(Read(doc, fixture.bytes, error)) << error;
  const CRunner& jean = *doc.m_runners[0];
  ASSERT_EQ(jean.m_passings.size(), 2u);
  EXPECT_EQ(jean.m_passings[0]->m_strDetector, "LAP");
  ASSERT_EQ(GetPassingsAside(jean).size(), 2u);
  EXPECT_EQ(GetPassingsAside(jean)[1].m_strDetector, "KM5");
  EXPECT_EQ(GetPassingsAside(jean)[1].m_time.GetSecondsField(), 35060);
  EXPECT_EQ(GetPassingsAside(jean)[1].m_nNumber, 1);
  // The passings set aside must not be reachable through the ordinary count: both are at "KM5",
  // and the answer is still 0.
  EXPECT_EQ(jean.CountPassingsAtDetector("KM5"), 0);
  const std::string saved = BuildCompetitionBytes(doc);
  // Looks for each record as bytes: detector name, the "<NotCounted>" mark, a 32-bit number 1 and
  // the time, 35000 for the first and 35060 for the second. Reading the save again would not be
  // enough, since a reader and a writer that shared the same mistake would still agree with each
  // other.
  for (int32_t seconds : {35000, 35060}) {
    const std::string record =
        Bytes().Text("KM5").Text("<NotCounted>").I32(1).Time(seconds).Str();
    EXPECT_NE(saved.find(record), std::string::npos) << seconds;
  }
  CRimboDoc again;
  ASSERT_TRUE(Read(again, saved, error)) << error;
  EXPECT_EQ(again.m_runners[0]->m_passings.size(), 2u);
  EXPECT_EQ(GetPassingsAside(*again.m_runners[0]).size(), 2u);
}

// A runner's refusal of detections, spare flag and qualified mark each have their own place in
// the record: a file built from the record's table with each runner holding another mix of them
// reads each one back where it was, and the save writes each where the table puts it.
TEST_F(ZelFileTest, RunnerMarksAreReadAndWrittenEachAtItsOwnPlace) {
  // The widths follow the record: the refusal is a 16-bit word, the spare flag and the qualified
  // mark take one byte each. The byte strings searched below use the same widths.
  struct Case {
    uint16_t refuses;
    uint8_t spare;
    uint8_t qualified;
  };
  // Each mark is set alone once, then none, then all three. Two marks exchanged on reading or
  // writing would turn one of the first three rows into another and fail, which a row with all of
  // them set could not show.
  const Case kCases[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {1, 1, 1}};
  zelfixture::Options options;
  options.runners.clear();
  for (size_t i = 0; i < std::size(kCases); ++i) {
    zelfixture::RunnerSpec runner;
    runner.bib = static_cast<int32_t>(i + 1);
    runner.refusesDetections = kCases[i].refuses;
    runner.spareFlag = kCases[i].spare;
    runner.qualifiedMark = kCases[i].qualified;
    options.runners.push_back(runner);
  }
  // Used on both the hand-built file and the file saved from it, so the same expectations hold for
  // reader and writer. ASSERT_NE leaves only this lambda when a runner is missing; the test itself
  // goes on.
  const auto expectMarks = [&](CRimboDoc& doc) {
    for (size_t i = 0; i < std::size(kCases); ++i) {
      SCOPED_TRACE(i);
      const CRunner* runner = FindRunner(doc, static_cast<int32_t>(i + 1));
      ASSERT_NE(runner, nullptr);
      EXPECT_EQ(runner->m_bRefusesDetections, kCases[i].refuses);
      EXPECT_EQ(runner->m_nSpareFlag, kCases[i].spare);
      EXPECT_EQ(runner->m_bQualifiedMark, kCases[i].qualified);
      EXPECT_EQ(runner->m_bPublicationAllowed, 0) << "the word before the refusal";
    }
  };
  CRimboDoc doc;
  std::string error;
  ASSERT_TRUE(Read(doc, zelfixture::Build(options).bytes, error)) << error;
  expectMarks(doc);

  const std::string saved = BuildCompetitionBytes(doc);
  // Counts the places where the bytes occur, restarting one byte after each match so that
  // overlapping ones count too. Counting is stricter than finding: one correct record cannot hide
  // another that was written wrongly.
  const auto count = [&saved](const std::string& bytes) {
    size_t found = 0;
    for (size_t at = saved.find(bytes); at != std::string::npos; at = saved.find(bytes, at + 1))
      ++found;
    return found;
  };
  // Three rows of kCases do not refuse and two do, so the expected counts are 3 and 2. The birth
  // date 1225 is month 12 and day 25. The publication word is 1 although m_bPublicationAllowed is
  // 0: the file states the refusal to be published, the member the permission.
  for (const uint16_t refuses : {0, 1}) {
    const size_t expected = static_cast<size_t>(
        std::count_if(std::begin(kCases), std::end(kCases),
                      [refuses](const Case& c) { return c.refuses == refuses; }));
    EXPECT_EQ(count(Bytes().U16(1225).U16(1).U16(refuses).R(7, 10, 0).Str()), expected)
        << "birth date, publication, refusal: " << refuses;
  }
  // The expected number is computed from the table because two rows, {1, 0, 0} and {0, 0, 0},
  // share the same spare flag and qualified mark. That pair must occur twice, and each of the
  // other three pairs once.
  for (const Case& c : kCases) {
    const size_t expected = static_cast<size_t>(
        std::count_if(std::begin(kCases), std::end(kCases), [&c](const Case& other) {
          return other.spare == c.spare && other.qualified == c.qualified;
        }));
    EXPECT_EQ(count(Bytes().Text("RID").U8(c.spare).U8(c.qualified).I32(76).Str()), expected)
        << "runner id, spare flag " << int{c.spare} << ", qualified mark " << int{c.qualified};
  }
  CRimboDoc again;
  ASSERT_TRUE(Read(again, saved, error)) << error;
  expectMarks(again);
}

// The marks through a save to a real file and an open of it by the document: a runner who
// refuses detections still refuses them, the qualified mark and the spare flag are kept, each
// on its own runner, and a runner without any holds none.
TEST_F(ZelFileTest, RunnerMarksStayThroughASaveAndAnOpen) {
  CRimboDoc doc;
  FillCompetition(doc);
  // FillCompetition sets the qualified mark on each runner, so the marks are cleared before one is
  // given to each of three runners. Without this step a mark found on the wrong runner could not
  // be told from the default.
  for (const auto& runner : doc.m_runners) {
    runner->m_bRefusesDetections = 0;
    runner->m_nSpareFlag = 0;
    runner->m_bQualifiedMark = 0;
  }
  doc.m_runners[1]->m_bRefusesDetections = 1;
  doc.m_runners[2]->m_bQualifiedMark = 1;
  doc.m_runners[3]->m_nSpareFlag = 1;
  const std::string path = (m_root.Path() / "marques.zel").string();
  std::string error;
  ASSERT_TRUE(WriteCompetitionFile(doc, path, error)) << error;
  // Empties the document before the open, so that the marks checked afterwards can come only from
  // the file and not from runners left in memory.
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_TRUE(doc.OnOpenDocument(path));
  ASSERT_EQ(doc.m_runners.size(), 5u);
  // Columns are refusal, spare flag and qualified mark; rows are runners 100 to 104. Runner 102
  // with {0, 0, 1} is the one marked as qualified, and the first and last runners hold nothing.
  const std::array<std::array<int, 3>, 5> kExpected = {
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}}};
  for (size_t i = 0; i < kExpected.size(); ++i) {
    SCOPED_TRACE(i);
    const CRunner* runner = FindRunner(doc, 100 + static_cast<int32_t>(i));
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->m_bRefusesDetections, kExpected[i][0]);
    EXPECT_EQ(runner->m_nSpareFlag, kExpected[i][1]);
    EXPECT_EQ(runner->m_bQualifiedMark, kExpected[i][2]);
  }
}

// A save tells how far it is on the status line, the runners by their share written, then
// gives the line its default text back.
TEST_F(ZelFileTest, SaveShowsItsStepsOnTheStatusLine) {
  CRimboDoc doc;
  FillCompetition(doc);
  ASSERT_EQ(doc.m_runners.size(), 5u);
  doctest::FakeWindows windows;
  doc.SetWindows(&windows);
  static_cast<void>(BuildCompetitionBytes(doc));
  // The fake windows object is declared after the document and is therefore destroyed first.
  // Detaching it here keeps the document from holding a pointer to an object that is gone.
  doc.SetWindows(nullptr);
  // With five runners each one is a fifth of the work, hence the steps of 20%. The whole list is
  // compared, so a step that is added, dropped, repeated or moved fails the test, and so does a
  // missing empty text at the end.
  EXPECT_EQ(windows.statuses,
            (std::vector<std::string>{
                "Sauvegarde des clubs....", "Sauvegarde des courses....",
                "Sauvegarde des coureurs : 20%", "Sauvegarde des coureurs : 40%",
                "Sauvegarde des coureurs : 60%", "Sauvegarde des coureurs : 80%",
                "Sauvegarde des coureurs : 100%", "Sauvegarde des temps....", ""}));
}

// A runner with its last stage, its last user field, a split result and the rarely used texts
// reads back with exactly those, its other stages, fields and texts holding nothing, and the
// second save gives the same bytes; a split result is recomputed, never written.
TEST_F(ZelFileTest, RunnerWithFarEntriesSavesLoadsAndSavesTheSameBytes) {
  CRimboDoc doc;
  FillCompetition(doc);
  // The save before any change serves as the reference twice: it must be unchanged after split
  // results are set, and it must differ once stages, a user field and texts are added.
  const std::string plain = BuildCompetitionBytes(doc);
  CRunner& far = *doc.m_runners[2];
  far.m_splitResults[75].m_time = Seconds(3600, 5);
  far.m_splitResults[75].m_nRank = 4;
  EXPECT_EQ(BuildCompetitionBytes(doc), plain) << "split results are not in the file";
  far.m_stageResults[74].m_time = Seconds(7200, 125);
  far.m_stageResults[74].m_nRank = 12;
  far.m_stageResults[74].m_nStages = 3;
  far.SetUserField(24, "far");
  far.EditDetails().m_strTown = "Embrun";
  far.EditDetails().m_strEmail = "far@example.org";
  far.EditDetails().m_freeTexts[2] = "t3";
  far.EditDetails().m_strRunnerId = "R-75";
  const std::string first = BuildCompetitionBytes(doc);
  EXPECT_NE(first, plain);

  CRimboDoc copy;
  std::string error;
  ASSERT_TRUE(Read(copy, first, error)) << error;
  const CRunner& back = *FindRunner(copy, far.m_nBib);
  EXPECT_EQ(back.m_stageResults[74].m_time, Seconds(7200, 125));
  EXPECT_EQ(back.m_stageResults[74].m_nRank, 12);
  EXPECT_EQ(back.m_stageResults[74].m_nStages, 3);
  EXPECT_EQ(back.m_stageResults[3].m_nStages, 2);
  // The two stages are index 3 from FillCompetition and index 74 set above. A reader that created
  // an entry for each empty record in the file would give a much larger count, though the values
  // read through the index would look the same.
  EXPECT_EQ(back.m_stageResults.GetEntries().size(), 2u) << "the stages the runner has, no more";
  EXPECT_EQ(back.m_stageResults[75].m_nStages, 0);
  EXPECT_EQ(back.GetUserField(24), "far");
  EXPECT_EQ(back.GetUserField(23), "");
  // The two fields held are index 0, "XL" from FillCompetition, and index 24, "far". The empty
  // ones between them must not take up entries.
  EXPECT_EQ(back.m_userFields.GetEntries().size(), 2u);
  EXPECT_TRUE(back.m_splitResults.IsEmpty());
  EXPECT_EQ(back.Details().m_strTown, "Embrun");
  EXPECT_EQ(back.Details().m_strEmail, "far@example.org");
  EXPECT_EQ(back.Details().m_freeTexts[2], "t3");
  EXPECT_EQ(back.Details().m_strRunnerId, "R-75");
  EXPECT_FALSE(back.Details().m_freeTexts[0].IsHeld());
  EXPECT_FALSE(back.Details().m_strPhone.IsHeld());
  EXPECT_FALSE(back.Details().m_strAddress1.IsHeld());
  // The next runner in the file has none of these texts. Checking it shows that nothing read for
  // one runner is carried over into the following record.
  const CRunner& other = *FindRunner(copy, far.m_nBib + 1);
  EXPECT_FALSE(other.Details().m_strTown.IsHeld());
  EXPECT_FALSE(other.Details().m_strEmail.IsHeld());
  EXPECT_TRUE(back.HasDetails());
  EXPECT_FALSE(other.HasDetails()) << "a runner whose rarely used texts are all empty holds none";

  const std::string second = BuildCompetitionBytes(copy);
  EXPECT_EQ(first.size(), second.size());
  EXPECT_TRUE(first == second) << "the second save differs from the first";
}

// A stage record with a single field set is a stage the runner has, read back whole, however
// little differs from an empty record; and a penalty saved as the text of no penalty, or as a
// real one, reads back as it was.
TEST_F(ZelFileTest, StageRecordsAndPenaltiesWithOneFieldSetReadBack) {
  CRimboDoc doc;
  FillCompetition(doc);
  CRunner& runner = *doc.m_runners[1];
  CChrono below;
  below.SetFromSeconds(-0.5);  // negative, less than a second: its sign is in the mark word
  CChrono days;
  days.SetDayCount(1);  // only the day count set
  runner.m_stageResults[0].m_nRank = 7;
  runner.m_stageResults[1].m_nStages = 1;
  runner.m_stageResults[2].m_time = below;
  runner.m_stageResults[5].m_time = days;
  runner.m_stageResults[75].m_time = Seconds(1, 0);
  // FillCompetition gave a penalty of 60 seconds. Clearing it makes the save write the text for no
  // penalty, which has to read back as neither set nor negative, while the other penalty is tiny
  // but real and must stay.
  runner.m_manualPenalty.Clear();
  runner.m_autoPenalty = Seconds(0, 10);
  // A runner whose only stage is the last record, another with none at all.
  CRunner& lastOnly = *doc.m_runners[0];
  // The stage from FillCompetition has to go first, otherwise the runner would hold two and the
  // check for exactly one entry below would fail.
  lastOnly.m_stageResults.Clear();
  lastOnly.m_stageResults[75].m_nRank = 3;
  doc.m_runners[2]->m_stageResults.Clear();
  // Stages 0, 1, 2, 5 and 75 are set here and stage 3 comes from FillCompetition. The count read
  // back must equal the one held in memory, so a record with only a rank, only a day count or only
  // minus half a second must not be taken for an empty one.
  const size_t held = runner.m_stageResults.GetEntries().size();
  ASSERT_GE(held, 5u);
  const std::string bytes = BuildCompetitionBytes(doc);

  CRimboDoc copy;
  std::string error;
  ASSERT_TRUE(Read(copy, bytes, error)) << error;
  const CRunner& back = *FindRunner(copy, runner.m_nBib);
  EXPECT_EQ(back.m_stageResults.GetEntries().size(), held);
  EXPECT_EQ(back.m_stageResults[0].m_nRank, 7);
  EXPECT_EQ(back.m_stageResults[1].m_nStages, 1);
  EXPECT_TRUE(back.m_stageResults[2].m_time.IsNegative());
  EXPECT_EQ(back.m_stageResults[2].m_time.GetSignedSeconds(), -0.5);
  EXPECT_EQ(back.m_stageResults[5].m_time.GetDayCount(), 1);
  EXPECT_EQ(back.m_stageResults[75].m_time, Seconds(1, 0));
  EXPECT_FALSE(back.m_manualPenalty.IsSet());
  EXPECT_FALSE(back.m_manualPenalty.IsNegative());
  EXPECT_EQ(back.m_autoPenalty, Seconds(0, 10));
  const CRunner& lastBack = *FindRunner(copy, lastOnly.m_nBib);
  EXPECT_EQ(lastBack.m_stageResults.GetEntries().size(), 1u);
  EXPECT_EQ(lastBack.m_stageResults[75].m_nRank, 3);
  EXPECT_TRUE(FindRunner(copy, doc.m_runners[2]->m_nBib)->m_stageResults.IsEmpty());
  EXPECT_TRUE(BuildCompetitionBytes(copy) == bytes) << "the second save differs from the first";
}

// The test competition saved as "course.zel" in `folder`, then a new competition in its place:
// the file's path, empty when it could not be written.
std::string SaveTestCompetitionThenStartAnew(CRimboDoc& doc, const std::filesystem::path& folder) {
  FillCompetition(doc);
  const std::string path = (folder / "course.zel").string();
  std::string error;
  if (!WriteCompetitionFile(doc, path, error)) {
    // An ASSERT macro cannot be used in a function that returns a value, so the failure is
    // recorded without leaving and an empty path is returned. Callers have to stop on that empty
    // path themselves, with an ASSERT of their own.
    ADD_FAILURE() << error;
    return {};
  }
  EXPECT_TRUE(doc.OnNewDocument());
  return path;
}

TEST_F(ZelFileTest, SavedFileOpensThroughTheDocument) {
  CRimboDoc doc;
  const std::string path = SaveTestCompetitionThenStartAnew(doc, m_root.Path());
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(doc.m_runners.empty());
  ASSERT_TRUE(doc.OnOpenDocument(path));
  EXPECT_EQ(doc.m_runners.size(), 5u);
  EXPECT_EQ(doc.GetPathName(), path);
  EXPECT_EQ(doc.m_strCompetitionName, "Trail des Crêtes");
}

// A window system whose user-interface thread runs the posted calls itself, as the program's
// does; what it handles while a long step of a command waits is what this pump runs.
class AnsweringBackend : public ui::headless::HeadlessBackend {
 public:
  // DefaultAnswers makes message boxes return an answer without anyone at the screen, so a test
  // that shows one does not hang.
  AnsweringBackend() : HeadlessBackend(Mode::DefaultAnswers) {}
  bool RunsPostedCalls() const override { return true; }
  // Called by the program while a long step is under way. Running the posted calls from here is
  // what lets a test observe the document in the middle of an open.
  void PumpMessagesButInput() override { RunPostedCalls(); }
};

// The file is read while the window goes on answering: what was posted to it runs during the
// read, against the competition still open; a command waits for the open to end.
TEST_F(ZelFileTest, TheWindowAnswersWhileTheFileIsReadAndCommandsWaitForTheEnd) {
  CRimboDoc doc;
  const std::string path = SaveTestCompetitionThenStartAnew(doc, m_root.Path());
  ASSERT_FALSE(path.empty());
  // Gives the open competition a name the file does not contain, so a call that runs during the
  // open can tell the old competition from the one being read.
  doc.m_strCompetitionName = "Avant";

  AnsweringBackend backend;
  const ui::ScopedBackend scoped(backend);
  std::string seenDuringTheRead;
  bool commandsWaited = false;
  std::string seenByTheCommand;
  // The two posts go by different routes. PostToUiThread may run inside the pump, while the old
  // competition is still in place; PostDocumentCall stands for a command and must be kept until
  // the open has finished.
  ui::PostToUiThread([&] {
    seenDuringTheRead = doc.m_strCompetitionName;
    commandsWaited = ui::IsProgressPumping();
  });
  ui::PostDocumentCall([&] { seenByTheCommand = doc.m_strCompetitionName; });
  ASSERT_TRUE(doc.OnOpenDocument(path));
  EXPECT_EQ(seenDuringTheRead, "Avant");
  EXPECT_TRUE(commandsWaited);
  // Still empty right after the open, which proves that the command was held back through each
  // pump. It runs only on the next turn of the window's loop, and then it sees the new
  // competition.
  EXPECT_EQ(seenByTheCommand, "");
  backend.RunPostedCalls();
  EXPECT_EQ(seenByTheCommand, "Trail des Crêtes");
  EXPECT_EQ(doc.m_runners.size(), 5u);
}

// A worker's box and a worker's question posted before an open are shown once the open has let the
// competition go, not in the window's pumps while it reads and recomputes with the competition
// held: a box waiting there for the timekeeper would keep every detection waiting too.
TEST_F(ZelFileTest, AWorkersBoxAndQuestionPostedBeforeAnOpenWaitForTheCompetitionToBeFree) {
  CRimboDoc doc;
  const std::string path = SaveTestCompetitionThenStartAnew(doc, m_root.Path());
  ASSERT_FALSE(path.empty());
  doc.m_strCompetitionName = "Avant";

  // What was true at the moment a box appeared: its text, whether someone held the competition's
  // lock, and which competition was in the document. It must be noted there and then, since both
  // facts change as the open proceeds.
  struct Shown {
    std::string text;
    bool held;
    std::string competition;
  };
  class RecordingBackend : public AnsweringBackend {
   public:
    explicit RecordingBackend(const CRimboDoc& doc) : m_doc(doc) {}
    // Records before handing over to the base class, which supplies the answer. Each box shown on
    // the window's thread passes through here, whether it was a plain message or a question.
    int MessageBox(ui::Window* owner, const std::string& text, const std::string& caption,
                   uint32_t style) override {
      shown.push_back({text, GetDocLockHolder().has_value(), m_doc.m_strCompetitionName});
      return AnsweringBackend::MessageBox(owner, text, caption, style);
    }
    std::vector<Shown> shown;

   private:
    const CRimboDoc& m_doc;
  };
  RecordingBackend backend(doc);
  const ui::ScopedBackend scoped(backend);
  // A plain message from a worker is only posted, so this thread ends without an answer and can be
  // joined at once. The question below blocks its thread until it is answered and can be joined
  // only after the loop has run.
  std::thread([] {
    static_cast<void>(ui::MessageBox("Export impossible", "Rimbo", ui::MB_OK));
  }).join();
  std::atomic<int> answer{0};
  std::thread asking([&] {
    answer = ui::AskOnUiThread(
        [] { return ui::MessageBox("Remplacer le fichier ?", "Rimbo", ui::MB_YESNO); }, -1);
  });
  // Waits until both calls are queued. Without it the open could begin and end before the second
  // thread had posted its question, and the test would pass without having tried the case.
  ASSERT_TRUE(backend.WaitForPostedCalls(2, std::chrono::seconds(30)));
  ASSERT_TRUE(doc.OnOpenDocument(path));
  // The window's loop runs what waits once the open is done.
  for (int turn = 0; turn < 100 && backend.shown.size() < 2; ++turn) backend.RunPostedCalls();
  asking.join();
  ASSERT_EQ(backend.shown.size(), 2u);
  // Both conditions are needed: a free lock alone could also be seen before the open began, but
  // the new name shows that the box came after the competition was replaced.
  for (const Shown& box : backend.shown) {
    SCOPED_TRACE(box.text);
    EXPECT_FALSE(box.held);
    EXPECT_EQ(box.competition, "Trail des Crêtes");
  }
  EXPECT_EQ(backend.shown[0].text, "Export impossible");
  EXPECT_EQ(backend.shown[1].text, "Remplacer le fichier ?");
  // The answer travels back from the window's thread to the waiting worker: the default answer to
  // a yes or no question is IDYES, and it replaces the initial 0.
  EXPECT_EQ(answer.load(), ui::IDYES);
}

// The backup copy waits on the disk (its sync), never on the competition nor the window: it is
// written on a thread of its own once the open is done and the competition free.
TEST_F(ZelFileTest, TheBackupCopyIsWrittenAfterTheOpenWithTheCompetitionFree) {
  CRimboDoc doc;
  const std::string path = SaveTestCompetitionThenStartAnew(doc, m_root.Path());
  ASSERT_FALSE(path.empty());
  const std::filesystem::path backup = m_root.Path() / "course.bak";
  // An older copy is put in place so that the final comparison shows a replacement. A backup that
  // was never written would leave this text behind.
  testkit::WriteFile(backup, "older backup");

  struct Turn {
    bool locked = false;
    bool commandsWait = false;
    std::string name;
  };
  class WatchingBackend : public AnsweringBackend {
   public:
    explicit WatchingBackend(const CRimboDoc& doc) : m_doc(doc) {}
    // Notes the state at each pump before the posted calls run, so the record shows what the open
    // was doing and not what those calls may have changed.
    void PumpMessagesButInput() override {
      turns.push_back({GetDocLockHolder().has_value(), ui::IsProgressPumping(),
                       m_doc.m_strCompetitionName});
      AnsweringBackend::PumpMessagesButInput();
    }
    std::vector<Turn> turns;

   private:
    const CRimboDoc& m_doc;
  };
  WatchingBackend backend(doc);
  const ui::ScopedBackend scoped(backend);
  ASSERT_TRUE(doc.OnOpenDocument(path));
  // Without this check the loop below would pass on an empty list, that is, if the window had
  // never been given a turn at all.
  ASSERT_FALSE(backend.turns.empty());
  for (const Turn& turn : backend.turns) {
    EXPECT_TRUE(turn.locked) << "the window answers only while the file is read and recomputed";
    EXPECT_TRUE(turn.commandsWait);
  }
  // Held by the test, the competition does not hold the backup back.
  {
    // The lock is held on purpose while waiting for the backup. If the backup thread needed the
    // competition, it would wait for this thread and this thread for it, and the test would never
    // end.
    CDocLocker held("test");
    doc.WaitForOpenBackup();
  }
  EXPECT_EQ(testkit::ReadFile(backup), testkit::ReadFile(path));
}

// Every damaged file is refused with a message naming what is wrong, and the open competition
// stays as it was.
TEST_F(ZelFileTest, DamagedFilesAreRefusedAndLeaveTheCompetitionAsItWas) {
  const zelfixture::Fixture good = zelfixture::Build();
  // "why" names the case in the trace, and "expected" is a fragment that the error message must
  // contain, not the whole message.
  struct Case {
    std::string why;
    std::string bytes;
    std::string expected;
  };
  std::vector<Case> cases;
  // Truncated inside each block.
  for (const auto& [block, offset] : good.blocks) {
    if (block == "version") continue;
    cases.push_back({"truncated in " + block, good.bytes.substr(0, offset + 1), block});
  }
  cases.push_back({"truncated at the last byte", good.bytes.substr(0, good.bytes.size() - 1),
                   "trailer"});
  cases.push_back({"empty file", std::string(), "damaged"});
  // Replaces "skip" bytes at the start of a block with new ones. For a count, the replacement has
  // the size of the field, 2 bytes or 4, so the rest of the file stays in its place and only the
  // count is wrong.
  auto patched = [&](const char* block, const std::string& with, size_t skip) {
    const size_t at = good.Offset(block);
    return good.bytes.substr(0, at) + with + good.bytes.substr(at + skip);
  };
  auto u16 = [](uint16_t v) { return Bytes().U16(v).Str(); };
  auto i32 = [](int32_t v) { return Bytes().I32(v).Str(); };
  // One above 0xEF80, the version that the save writes. Only the first two bytes differ from the
  // good file, so nothing but the version can be the reason for the refusal.
  cases.push_back({"version too high", u16(0xEF81) + good.bytes.substr(2), "Version fichier ZEL : EF81"});
  cases.push_back({"huge stage count", patched("stage cumulation", i32(0x7FFFFFFF), 4), "stage entries"});
  cases.push_back({"huge club count", patched("clubs", u16(0xFFFF), 2), "Can't allocate team"});
  cases.push_back({"huge marker count", patched("markers", u16(0xFFFF), 2), "Can't allocate marker"});
  cases.push_back({"huge race count", patched("races", u16(0xFFFF), 2), "Can't allocate races"});
  cases.push_back({"huge runner count", patched("runners", u16(0xFFFF), 2), "Can't allocate runner"});
  cases.push_back({"huge pushed-time count", patched("pushed times", u16(0xFFFF), 2), "Can't allocate times"});
  cases.push_back({"huge lane count", patched("exit lanes", u16(4) + u16(0xFFFF), 4), "couloir"});
  // Five zero integers take the place of the first 20 bytes, then comes a text whose length is
  // given in the longest form: 0xFF announces a 16-bit length, 0xFFFF in it announces a 32-bit
  // one. That one claims 2,147,483,632 bytes, far more than the file holds.
  cases.push_back({"huge text length", patched("competition settings", i32(0) + i32(0) + i32(0) + i32(0) + i32(0) +
                                                    Bytes().U8(0xFF).U16(0xFFFF).I32(0x7FFFFFF0).Str(), 20),
                   "competition settings"});
  {
    // A race claiming 51 detectors in use, and a detector claiming more passings than the
    // distance table holds.
    zelfixture::Bytes race;
    zelfixture::Race(race, "10 km", 10.0, 32400, 15.0, "", 75);
    std::string bytes = good.bytes;
    // The two bytes skipped are the number of races, so the searches below start inside the first
    // race and cannot match an earlier block.
    const size_t raceAt = good.Offset("races") + 2;
    // The bytes are the detector count 2 as a 16-bit word, low byte first, then the length 5 and
    // the text START. The size 8 has to be given because the second byte is zero, and a plain C
    // string would end there.
    const size_t countAt = bytes.find(std::string("\x02\x00\x05START", 8), raceAt);
    ASSERT_NE(countAt, std::string::npos);
    std::string tooMany = bytes;
    tooMany[countAt] = 51;
    cases.push_back({"51 detectors", tooMany, "51 detectors"});
    std::string passings = bytes;
    const size_t lapAt = bytes.find("DetPoints:7", raceAt);
    ASSERT_NE(lapAt, std::string::npos);
    const std::string huge = i32(20000);
    // The text "DetPoints:7" is 11 bytes long, and the four bytes after it hold the detector's
    // number of passings as a 32-bit value. They are replaced one for one, so the file keeps its
    // size.
    passings.replace(lapAt + 11, 4, huge);
    cases.push_back({"20000 passings on a detector", passings, "20000 passings"});
  }
  {
    zelfixture::Options o;
    // With no passings, the count is the only thing about them in the record and its place can be
    // computed from the awards text: 13 bytes of text, 4 of flags and 12 of handicap, so the count
    // starts 29 bytes after the text does.
    o.runners[0].passings = 0;
    std::string bytes = zelfixture::Build(o).bytes;
    const size_t at = bytes.find("Marathon 2019");
    ASSERT_NE(at, std::string::npos);
    // After the awards text: four flag bytes and the handicap, then the passings count.
    bytes.replace(at + 13 + 4 + 12, 4, i32(0x10000000));
    cases.push_back({"huge passings count", bytes, "passings"});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CRimboDoc doc;
    FillCompetition(doc);
    // Neither 42 nor the 12.5 set by FillCompetition occurs in the fixture file, which has 500 and
    // 15.0. A reader that handed values to the program before the whole file was accepted would be
    // caught here, even if it left the document itself alone.
    g_wDefaultChipBib = 42;
    const std::string before = BuildCompetitionBytes(doc);
    std::string error;
    EXPECT_FALSE(Read(doc, c.bytes, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // Comparing saves covers each value the file can hold, links included, without listing them.
    // Some cases fail only in the last block, so the reader may not replace anything in the
    // document until the end is reached.
    EXPECT_EQ(BuildCompetitionBytes(doc), before);
    EXPECT_EQ(g_wDefaultChipBib.load(), 42);
    EXPECT_EQ(g_dMinDetectionDelta.load(), 12.5);
  }
}

// "<NoCourse>" is the text that stands for no race. The runner is kept with a null race, and the
// log gets two lines: one names the runner by bib and name, the other gives how many there were,
// here 1.
TEST_F(ZelFileTest, RunnerSavedWithoutRaceIsKeptAndLogged) {
  zelfixture::Options o;
  zelfixture::RunnerSpec lost;
  lost.bib = 77;
  lost.last = "PERDU";
  lost.race = "<NoCourse>";
  o.runners.push_back(lost);
  CRimboDoc doc;
  std::string error;
  ZelReadNotes notes;
  ASSERT_TRUE(Read(doc, zelfixture::Build(o).bytes, error, &notes)) << error;
  const CRunner* runner = FindRunner(doc, 77);
  ASSERT_NE(runner, nullptr) << "a registration is never dropped";
  EXPECT_EQ(runner->m_pCourse, nullptr);
  ASSERT_EQ(notes.m_logLines.size(), 2u);
  EXPECT_NE(notes.m_logLines[0].find("#77 (PERDU Jean)"), std::string::npos);
  EXPECT_NE(notes.m_logLines[1].find("1 "), std::string::npos);
}

TEST_F(ZelFileTest, ClubNamesThatCannotHoldRunnersAreNamedInTheLog) {
  zelfixture::Options o;
  // Names are the file's only link from runner to club. A second "Club A" can never be given a
  // runner, since the first one is found, and a club called "<NoTeam>" cannot either, since that
  // text means no club. Both stay in the list and each gets a log line.
  o.clubs = {"Club A", "<NoTeam>", "Club A"};
  zelfixture::RunnerSpec lonely;
  lonely.bib = 9;
  lonely.club = "<NoTeam>";
  o.runners.push_back(lonely);
  CRimboDoc doc;
  std::string error;
  ZelReadNotes notes;
  ASSERT_TRUE(Read(doc, zelfixture::Build(o).bytes, error, &notes)) << error;
  ASSERT_EQ(doc.m_teams.size(), 3u) << "every club is kept";
  EXPECT_EQ(FindRunner(doc, 1)->m_pTeam, doc.m_teams[0].get()) << "the first of the name";
  EXPECT_EQ(FindRunner(doc, 9)->m_pTeam, nullptr);
  ASSERT_EQ(notes.m_logLines.size(), 2u);
  EXPECT_NE(notes.m_logLines[0].find("<NoTeam>"), std::string::npos);
  EXPECT_NE(notes.m_logLines[1].find("Two clubs are named \"Club A\""), std::string::npos);
}

// The last argument but one is the club being renamed, or null for a new one; it is left out of
// the comparison so that a club may keep its name. The name is compared in the form in which it
// would be stored, so " AC\Nord " counts as "AC Nord". Letter case makes a difference.
TEST_F(ZelFileTest, ClubNamesStayUniqueAndNeverMeanNoClub) {
  CTeamList teams;
  for (const char* name : {"AC Nord", "Stade Sud"}) {
    teams.push_back(std::make_unique<CTeam>());
    teams.back()->m_strName = name;
  }
  struct Case {
    const char* name;
    const CTeam* self;
    bool ok;
    const char* why;
  };
  const Case cases[] = {
      {"AC Est", nullptr, true, "a new name"},
      {"AC Nord", nullptr, false, "the name of another club"},
      {" AC\\Nord ", nullptr, false, "the same name once stored"},
      {"ac nord", nullptr, true, "names are compared exactly, as the reader links them"},
      {"AC Nord", teams[0].get(), true, "a club keeps its own name"},
      {"Stade Sud", teams[0].get(), false, "renamed to another club's name"},
      {"<NoTeam>", nullptr, false, "the mark of no club"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string error;
    EXPECT_EQ(CheckClubName(teams, c.name, c.self, error), c.ok);
    EXPECT_EQ(error.empty(), c.ok);
  }
}

TEST_F(ZelFileTest, ExtraSplitDefinitionsAreReadAndIgnoredWithOneWarning) {
  zelfixture::Options o;
  // More definitions than a race keeps. The surplus must still be consumed from the file, or the
  // runners would be read from the wrong position; one message gives the number 77 instead of one
  // message per extra definition.
  o.splitCount = 77;
  CRimboDoc doc;
  std::string error;
  ZelReadNotes notes;
  ASSERT_TRUE(Read(doc, zelfixture::Build(o).bytes, error, &notes)) << error;
  ASSERT_EQ(notes.m_messages.size(), 1u);
  EXPECT_NE(notes.m_messages[0].find("77"), std::string::npos);
  EXPECT_EQ(doc.m_runners.size(), 1u) << "what follows the definitions is read in its place";
}

TEST_F(ZelFileTest, MissingRelayFileIsFoundBesideTheCompetition) {
  // The fixture's race names a file under C:\Relais, and only its last part, members.txt, exists
  // here. The reader has to cut the path at the backslash, find the file in m_root, change the
  // race to the new path and say so once, without marking the competition as modified.
  testkit::WriteFile(m_root.Path() / "members.txt", "1\n");
  CRimboDoc doc;
  std::string error;
  ZelReadNotes notes;
  ASSERT_TRUE(Read(doc, zelfixture::Build().bytes, error, &notes)) << error;
  EXPECT_EQ(doc.m_courses[0]->m_strRelayMembersFile, (m_root.Path() / "members.txt").string());
  ASSERT_EQ(notes.m_messages.size(), 1u);
  EXPECT_NE(notes.m_messages[0].find("C:\\Relais\\members.txt"), std::string::npos);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(ZelFileTest, ReadingAnotherCompetitionLeavesTheOpenOnesValues) {
  CRimboDoc open;
  CRimboDoc other;
  // The current document decides whose values the program uses. As "open" is current, reading
  // "other" may fill only its members, 15.0 and 500, while the globals stay at 30.0 and 0.
  g_pCurrentDoc = &open;
  g_dMinDetectionDelta = 30.0;
  g_wDefaultChipBib = 0;
  std::string error;
  ASSERT_TRUE(Read(other, zelfixture::Build().bytes, error)) << error;
  EXPECT_EQ(other.m_dMinDetectionInterval, 15.0);
  EXPECT_EQ(other.m_wDefaultChipBib, 500);
  EXPECT_EQ(g_dMinDetectionDelta.load(), 30.0);
  EXPECT_EQ(g_wDefaultChipBib.load(), 0);
  EXPECT_EQ(GetOriDesc(0).m_strLabel, "");
  // Both documents are local, so the global pointer must not outlive them.
  g_pCurrentDoc = nullptr;
}

TEST_F(ZelFileTest, SaveCleansClubNamesAndSkipsOrphanReservedTimes) {
  CRimboDoc doc;
  FillCompetition(doc);
  doc.m_teams[0]->m_strName = " AC\\Nord ";
  // A pushed time that belongs to no list. The reserved time pointing to it has no position to be
  // saved under and is left out, so only number 7 from FillCompetition remains after the read.
  CPushedTime gone(Seconds(1, 0), 0);
  doc.m_reservedTimes.push_back(std::make_unique<CReservedChrono>(8, &gone));
  const std::string bytes = BuildCompetitionBytes(doc);
  EXPECT_EQ(doc.m_teams[0]->m_strName, "AC Nord") << "the club itself is cleaned";
  CRimboDoc copy;
  std::string error;
  ASSERT_TRUE(Read(copy, bytes, error)) << error;
  ASSERT_EQ(copy.m_reservedTimes.size(), 1u);
  EXPECT_EQ(copy.m_reservedTimes[0]->m_wNumber, 7);
  // Clubs and runners are linked by name in the file, so the cleaned name must be used for both.
  // If the runner had been written with the old spelling, this link would not lead back to the
  // first club.
  EXPECT_EQ(copy.m_runners[0]->m_pTeam, copy.m_teams[0].get());
}

TEST_F(ZelFileTest, TimedSectionWrittenFromTheSavedCopyOnlyForRacesWithDetectors) {
  CRimboDoc doc;
  FillCompetition(doc);
  // The save has reset the section of the race with detectors after keeping it.
  doc.m_courses[0]->m_timedSection.Reset();
  // Without detectors, the save takes m_timedSection itself. This race still carries the saved
  // copy (0, 1, 1, 3) from FillCompetition, so reading back (-1, 1, 0, 2) proves that the copy was
  // ignored.
  doc.m_courses[1]->m_wDetectorCount = 0;
  doc.m_courses[1]->m_timedSection = CIntermDesc(-1, 1, 0, 2);
  CRimboDoc copy;
  std::string error;
  ASSERT_TRUE(Read(copy, BuildCompetitionBytes(doc), error)) << error;
  EXPECT_EQ(copy.m_courses[0]->m_timedSection, CIntermDesc(0, 1, 1, 3));
  EXPECT_EQ(copy.m_courses[1]->m_timedSection, CIntermDesc(-1, 1, 0, 2));
}

TEST_F(ZelFileTest, CompetitionTooLargeForTheFileIsRefused) {
  CRimboDoc doc;
  // 0x10000 is 65536, one more than a 16-bit count can hold. Cut to 16 bits it would be written as
  // 0 and the file would claim to have no pushed times, so the save has to refuse and name the
  // number.
  for (int i = 0; i < 0x10000; ++i) doc.m_pushedTimes.push_back(std::make_unique<CPushedTime>());
  std::string error;
  EXPECT_FALSE(WriteCompetitionFile(doc, (m_root.Path() / "big.zel").string(), error));
  EXPECT_NE(error.find("65536"), std::string::npos) << error;
}

}  // namespace

namespace {

// A competition whose file is a few megabytes: it goes out through several buffers.
void FillLargeCompetition(CRimboDoc& doc) {
  FillCompetition(doc);
  for (int i = 0; i < 3000; ++i) {
    auto runner = std::make_unique<CRunner>();
    runner->m_strLastName = "COUREUR" + std::to_string(i);
    runner->m_nBib = 1000 + i;
    runner->m_pCourse = doc.m_courses[static_cast<size_t>(i % 2)].get();
    runner->m_passings.push_back(std::make_unique<CIntermChrono>(Seconds(39000 + i, 10), "DEP", 1000 + i));
    doc.m_runners.push_back(std::move(runner));
  }
}

// Returns false at the first entry that is not on the list. It does not check that the listed
// files exist, so an empty folder passes; the tests read the expected file separately. Its use is
// to reveal a temporary file left behind.
bool OnlyTheseFiles(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(names.begin(), names.end(), name) == names.end()) return false;
  }
  return true;
}

TEST_F(ZelFileTest, FileStreamedToDiskHoldsTheSameBytesAsTheFileBuiltInMemory) {
  CRimboDoc doc;
  FillLargeCompetition(doc);
  const std::string expected = BuildCompetitionBytes(doc);
  // Guards the test itself: more than 3 x 1,048,576 bytes are needed for the file to go out in
  // several pieces. If the records became smaller, this would fail instead of letting the
  // streaming go untested.
  ASSERT_GT(expected.size(), 3u << 20) << "several buffers";
  // A folder of its own, so that any other file found in it afterwards can come only from the
  // save.
  const std::filesystem::path folder = m_root.Path() / "save";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "course.zel").string();
  testkit::WriteFile(path, "old");
  std::string error;
  std::string seen;
  // The hook gets the path of the temporary file once it is complete and before it takes the place
  // of the old one. Returning true lets the save go on, false stops it, as the next test does.
  ASSERT_TRUE(WriteCompetitionFile(doc, path, error, [&seen](const std::string& temp) {
    seen = testkit::ReadFile(temp);
    return true;
  })) << error;
  EXPECT_TRUE(testkit::ReadFile(path) == expected);
  EXPECT_EQ(seen.size(), expected.size()) << "the hook sees the whole file before the rename";
  EXPECT_TRUE(OnlyTheseFiles(folder, {"course.zel"}));
}

// A disk that refuses bytes half-way, or a hook that stops the save: the old file stays whole,
// the temporary file goes, and the caller is told.
TEST_F(ZelFileTest, FailedStreamedSaveLeavesTheOldFile) {
  CRimboDoc doc;
  FillLargeCompetition(doc);
  const std::filesystem::path folder = m_root.Path() / "save";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "course.zel").string();
  testkit::WriteFile(path, "old");
  std::string error;
  {
    // One mebibyte is less than a third of the file, so the write breaks off after part of it has
    // reached the disk. The braces end the limit before the next steps, which need to write
    // normally.
    testkit::FileSizeLimit limit(1 << 20);
    EXPECT_FALSE(WriteCompetitionFile(doc, path, error));
  }
  EXPECT_NE(error.find("Cannot save the file\n" + path), std::string::npos) << error;
  EXPECT_EQ(testkit::ReadFile(path), "old");
  EXPECT_TRUE(OnlyTheseFiles(folder, {"course.zel"}));

  // Cleared so that the message checked below can come only from the second failure. The
  // competition is sound this time, and the hook alone stops the save.
  error.clear();
  EXPECT_FALSE(WriteCompetitionFile(doc, path, error, [](const std::string&) { return false; }));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(testkit::ReadFile(path), "old");
  EXPECT_TRUE(OnlyTheseFiles(folder, {"course.zel"}));

  // A record that cannot be stored stops the writer with its archive error: nothing replaced.
  doc.m_runners[0]->m_handicap.SetTime(0, 0, 0, 0);
  doc.m_runners[0]->m_handicap.SetDayCount(-1);
  EXPECT_THROW(static_cast<void>(WriteCompetitionFile(doc, path, error)), platform::ArchiveError);
  EXPECT_EQ(testkit::ReadFile(path), "old");
  EXPECT_TRUE(OnlyTheseFiles(folder, {"course.zel"}));
}

}  // namespace

namespace {

// A race day as the bench's: 20 races with 4 detectors, `runners` runners with clubs, accented
// names, user fields, flags, up to 4 passings each, a few texts longer than 255 bytes.
void FillRaceDay(CRimboDoc& doc, int runners) {
  // The seed is fixed, so a failure shows up again on the next run with the same runners.
  std::mt19937 random(42);
  for (int c = 0; c < 60; ++c) {
    doc.m_teams.push_back(std::make_unique<CTeam>());
    doc.m_teams.back()->m_strName = "CLUB É" + std::to_string(c);
  }
  const char* ids[] = {"S", "I1", "I2", "A"};
  const uint16_t roles[] = {CDozDetector::kRoleStart, CDozDetector::kRoleIntermediate,
                            CDozDetector::kRoleIntermediate, CDozDetector::kRoleArrival};
  for (int r = 0; r < 20; ++r) {
    doc.m_courses.push_back(std::make_unique<CCourse>());
    CCourse& race = *doc.m_courses.back();
    race.m_strName = "Course " + std::to_string(r);
    race.m_dDistance = 5.0 + r;
    race.m_startTime = Seconds(8 * 3600 + 450 * r);
    for (int d = 0; d < 4; ++d) {
      CDozDetector& detector = race.GetDetector(d);
      detector.m_strId = ids[d];
      detector.m_wRole = roles[d];
      // Spreads the four detectors evenly from start to arrival: for the first race, 5 km long,
      // they stand at 0, about 1.67, about 3.33 and 5.
      detector.m_dFirstDistance = race.m_dDistance * d / 3.0;
    }
    race.m_wDetectorCount = 4;
  }
  for (int bib = 1; bib <= runners; ++bib) {
    auto runner = std::make_unique<CRunner>(true);
    CCourse& race = *doc.m_courses[static_cast<size_t>(random() % 20)];
    runner->m_pCourse = &race;
    runner->m_nBib = bib;
    runner->m_strLastName = "DURAND-LÉON" + std::to_string(random() % 900);
    // A text of 300 bytes does not fit a one-byte length, so these runners exercise the longer
    // form. It is given to each bib divisible by 97, the first being bib 97.
    runner->m_strFirstName = bib % 97 == 0 ? std::string(300, 'e') : "Élise";
    runner->m_wSex = static_cast<uint16_t>(random() % 2);
    runner->m_wBirthYear = static_cast<uint16_t>(1950 + random() % 60);
    if (random() % 10 < 8) runner->m_pTeam = doc.m_teams[random() % 60].get();
    runner->SetUserField(static_cast<int>(random() % 25), "note " + std::to_string(bib));
    // The runner passes the first 0 to 4 detectors without gaps. Each detector has its own window
    // of 600 seconds, 32400 to 32999 for the first and 33000 to 33599 for the second, so the times
    // rise from one detector to the next whatever is drawn.
    const int reached = static_cast<int>(random() % 5);
    for (int d = 0; d < reached; ++d) {
      runner->m_passings.push_back(std::make_unique<CIntermChrono>(
          Seconds(9 * 3600 + 600 * d + static_cast<int32_t>(random() % 600),
                  static_cast<int32_t>(random() % 1000)),
          ids[d], bib));
    }
    if (bib % 31 == 0) runner->m_bStopped = 1;
    if (bib % 53 == 0) runner->m_bDisqualified = 1;
    // Comes after the passings and the stopped and disqualified flags, so the results are computed
    // from the runner's final state.
    runner->RecomputeResults();
    doc.m_runners.push_back(std::move(runner));
  }
}

// Opened from the disk through the whole-file read and saved again: the same bytes, as for the
// large competitions of race days, up to the 60,000 runners of the largest.
TEST_F(ZelFileTest, RaceDayFileOpenedAndSavedAgainKeepsItsBytes) {
  // The larger size is close to the 65,535 that a 16-bit count can hold, yet still under it.
  for (const int runners : {5000, 60000}) {
    SCOPED_TRACE(std::to_string(runners) + " runners");
    std::string first;
    {
      // The inner block frees the source competition before the copy is read, so two competitions
      // of 60,000 runners are not in memory together. Only the bytes are kept for the comparison.
      CRimboDoc doc;
      FillRaceDay(doc, runners);
      first = BuildCompetitionBytes(doc);
    }
    const std::string path = (m_root.Path() / "jour.zel").string();
    testkit::WriteFile(path, first);

    CRimboDoc copy;
    std::string error;
    ASSERT_TRUE(ReadCompetitionFile(copy, path, error)) << error;
    ASSERT_EQ(copy.m_runners.size(), static_cast<size_t>(runners));
    // Bibs start at 1, so index 96 is bib 97, the first runner with the 300-byte first name.
    EXPECT_EQ(copy.m_runners[96]->m_strFirstName, std::string(300, 'e')) << "a long text";
    {
      const std::string second = BuildCompetitionBytes(copy);
      EXPECT_EQ(first.size(), second.size());
      EXPECT_TRUE(first == second) << "the second save differs from the first";
    }
    const std::string again = (m_root.Path() / "encore.zel").string();
    // Saves the copy once more, this time streamed to the disk, and compares it with the first
    // bytes. Memory and disk are two ways of writing, and both must give the same file at this
    // size.
    ASSERT_TRUE(WriteCompetitionFile(copy, again, error)) << error;
    EXPECT_TRUE(testkit::ReadFile(again) == first) << "the file streamed to disk differs";
  }
}

}  // namespace
