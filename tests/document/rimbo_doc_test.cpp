/*
 * Drives a competition document through New, Open, Save and Close, and checks its settings, its
 * lists, the files on disk and the windows. The fixture replaces the real file format with a small
 * stub pair, the windows with a fake, and the message boxes with a headless backend whose answers
 * are queued before the call that asks. Tests therefore follow one order: prepare files and queue
 * answers, call the document, then compare. The document, several process-wide globals and a
 * temporary folder are the shared state, so the fixture saves, sets and restores the globals
 * around each of its tests. The last test puts the real format back, and the destruction test
 * works without the fixture because the document has to die inside it.
 */
#include "document/rimbo_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "document/doc_fakes.h"
#include "model/coul_item.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "platform/archive.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

using doctest::FakeWindows;

// The competition file stands in as its version word and the competition's name: enough to
// see that Open and Save go through the reader and the writer, whatever the real format is.
bool StubWrite(CRimboDoc& doc, platform::Archive& ar) {
  // The order and the two-byte width have to match StubRead and Bytes(), since tests compare saved
  // files byte for byte with what Bytes() builds.
  ar << uint16_t{0xEF80} << doc.m_strCompetitionName;
  // The writer stamps the version into the document it is given, which is how a save can raise
  // 0xEF40 to 0xEF80 in SaveWritesTheFileAndKeepsTheOldOneAsBackup.
  doc.m_wFileVersion = 0xEF80;
  return true;
}

bool StubRead(CRimboDoc& doc, platform::Archive& ar) {
  // Starts from 0, a value the comparison at the end refuses.
  uint16_t version = 0;
  ar >> version >> doc.m_strCompetitionName;
  // The version is stored before it is judged, so a refused file has already touched the document
  // when false is returned. What is left afterwards is up to the caller, and
  // AFileThatCannotBeReadLeavesAnEmptyCompetition checks it.
  doc.m_wFileVersion = version;
  return version == 0xEF80;
}

// Gives a test a document wired to fakes. Members are built in the order they are declared and
// destroyed in reverse, and several of them lean on that order.
class RimboDocTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so the saved colours below hold the values from before these
  // assignments.
  RimboDocTest() {
    g_bAchiveFileBeforeSavings = false;
    // The start colour and the document's own colour get the same known value. New must bring the
    // document back to it, and the settings table expects it in decimal: 0xE0F0F0 is 14741744.
    g_clrListBackgroundAtStart = 0xE0F0F0;
    m_doc.m_dwBackgroundColour = 0xE0F0F0;
    m_doc.SetCompetitionFile(&StubRead, &StubWrite);
    // The document is handed the address of m_windows, which is declared before m_doc and so
    // outlives it.
    m_doc.SetWindows(&m_windows);
  }
  // Puts the globals back so that one test cannot colour the next. The busy flag is cleared here
  // because the refusal test sets it and leaves it set.
  ~RimboDocTest() override {
    g_clrListBackground = m_savedBackground;
    g_clrListBackgroundAtStart = m_savedStartBackground;
    g_bAchiveFileBeforeSavings = false;
    g_bDocumentBusy = false;
    // An answer still queued means a message that the test expected was not shown, so this turns a
    // missing message into a failure.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }
  // Builds the same bytes as StubWrite without going through a document, so a test can prepare a
  // file or state what a save must have produced.
  static std::string Bytes(const std::string& name) {
    platform::Archive ar;
    ar << uint16_t{0xEF80} << name;
    return ar.GetBytes();
  }
  // The list owns the race through a unique_ptr, so the returned reference stays good when more
  // races are added. It dangles as soon as New or Open empties the list.
  CCourse& AddRace(const char* name) {
    m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
    m_doc.GetCourseList().back()->m_strName = name;
    return *m_doc.GetCourseList().back();
  }

  // Initialised before the constructor body runs, which is what lets them keep the colours the
  // process had before this test.
  const uint32_t m_savedBackground = g_clrListBackground;
  const uint32_t m_savedStartBackground = g_clrListBackgroundAtStart;
  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  // Freezes the time so that the name of a save archive can be predicted: 14, 5 and 9 become the
  // 140509 in the zip name.
  testkit::ScopedClock m_clock{2026, 4, 20, 14, 5, 9};
  ui::headless::HeadlessBackend m_ui;
  // Refers to m_ui, so it must be declared after it and is removed before it.
  ui::ScopedBackend m_installed{m_ui};
  FakeWindows m_windows;
  // Declared last to be destroyed first, while the windows, the backend and the folders it may use
  // still exist.
  CRimboDoc m_doc;
};

}  // namespace

// Every setting of the competition, changed, then File > New: the ones that emptying resets
// are back to the value of a new competition, the others keep what they had.
TEST_F(RimboDocTest, NewPutsBackTheValuesOfANewCompetitionAndKeepsTheOthers) {
  // Pairs a change with a way to read the same setting back as text, so settings of different
  // types share one comparison. Rows marked "(kept)" expect the changed value itself after New.
  struct Row {
    const char* setting;
    std::function<void(CRimboDoc&)> change;
    std::function<std::string(const CRimboDoc&)> value;
    const char* afterNew;
  };
  using D = CRimboDoc;
  // Turns numbers and flags into text. std::to_string promotes a bool to int, so true reads "1"
  // and false "0".
  auto n = [](auto v) { return std::to_string(v); };
  // Values are given in decimal or joined into one string. The file version 61302 is 0xEF76, while
  // the row first sets 0xEF80, which is 61312. In "-------vv" a dash stands for an emptied
  // platform setting, so the first seven are cleared and the last two keep their "v". The "0" of
  // the print layout row is the number 0 followed by an emptied text.
  const Row kRows[] = {
      {"DefaultNation", [](D& d) { d.m_strNation = "BEL"; }, [](const D& d) { return d.m_strNation; }, "FRA"},
      {"CompetitionName", [](D& d) { d.m_strCompetitionName = "Cross"; }, [](const D& d) { return d.m_strCompetitionName; }, ""},
      {"TeamRunnerCount", [](D& d) { d.m_wTeamRunnerCount = 9; }, [&](const D& d) { return n(d.m_wTeamRunnerCount); }, "5"},
      {"MenTeamRunnerCount", [](D& d) { d.m_wMenTeamRunnerCount = 9; }, [&](const D& d) { return n(d.m_wMenTeamRunnerCount); }, "5"},
      {"WomenTeamRunnerCount", [](D& d) { d.m_wWomenTeamRunnerCount = 9; }, [&](const D& d) { return n(d.m_wWomenTeamRunnerCount); }, "5"},
      {"MixedTeamRunnerCount", [](D& d) { d.m_wMixedTeamRunnerCount = 9; }, [&](const D& d) { return n(d.m_wMixedTeamRunnerCount); }, "5"},
      {"SubstituteCount", [](D& d) { d.m_nSubstituteCount = 3; }, [&](const D& d) { return n(d.m_nSubstituteCount); }, "0"},
      {"SeparateSexes", [](D& d) { d.m_bSeparateSexes = 1; }, [&](const D& d) { return n(d.m_bSeparateSexes); }, "0"},
      {"PageBreakBetweenSexes", [](D& d) { d.m_bPageBreakBetweenSexes = 1; }, [&](const D& d) { return n(d.m_bPageBreakBetweenSexes); }, "0"},
      {"PageBreakBetweenCategories", [](D& d) { d.m_bPageBreakBetweenCategories = 1; }, [&](const D& d) { return n(d.m_bPageBreakBetweenCategories); }, "0"},
      {"LandscapeByPrintType (kept)", [](D& d) { d.m_landscapeByPrintType = {1, 0, 1, 1}; }, [&](const D& d) { return n(d.m_landscapeByPrintType[0]) + n(d.m_landscapeByPrintType[1]) + n(d.m_landscapeByPrintType[2]) + n(d.m_landscapeByPrintType[3]); }, "1011"},
      {"RoundUpToSecond", [](D& d) { d.m_bWholeSeconds = 0; }, [&](const D& d) { return n(d.m_bWholeSeconds); }, "1"},
      {"TeamGenderMode", [](D& d) { d.m_nTeamGenderMode = 2; }, [&](const D& d) { return n(d.m_nTeamGenderMode); }, "0"},
      {"OfferMarkerSelection", [](D& d) { d.m_bOfferMarkerSelection = 1; }, [&](const D& d) { return n(d.m_bOfferMarkerSelection); }, "0"},
      {"PrintMarker", [](D& d) { d.m_bPrintMarker = 1; }, [&](const D& d) { return n(d.m_bPrintMarker); }, "0"},
      {"PrintOriginInClubName", [](D& d) { d.m_bPrintOriginInClubName = 0; }, [&](const D& d) { return n(d.m_bPrintOriginInClubName); }, "1"},
      {"IncludeGaveUp", [](D& d) { d.m_bIncludeGaveUp = 1; }, [&](const D& d) { return n(d.m_bIncludeGaveUp); }, "0"},
      {"IncludeDisqualified", [](D& d) { d.m_bIncludeDisqualified = 1; }, [&](const D& d) { return n(d.m_bIncludeDisqualified); }, "0"},
      {"PrintLicenceNumber", [](D& d) { d.m_bPrintLicenceNumber = 0; }, [&](const D& d) { return n(d.m_bPrintLicenceNumber); }, "1"},
      {"IncludeNonStarters", [](D& d) { d.m_bIncludeNonStarters = 1; }, [&](const D& d) { return n(d.m_bIncludeNonStarters); }, "0"},
      {"PrintAverage", [](D& d) { d.m_bPrintAverage = 0; }, [&](const D& d) { return n(d.m_bPrintAverage); }, "1"},
      {"HideNamesRefusingPublication", [](D& d) { d.m_bHideNamesRefusingPublication = 1; }, [&](const D& d) { return n(d.m_bHideNamesRefusingPublication); }, "0"},
      {"FileVersion", [](D& d) { d.m_wFileVersion = 0xEF80; }, [&](const D& d) { return n(d.m_wFileVersion); }, "61302"},
      {"LastExportedTime", [](D& d) { d.m_lastExportedTime.SetTime(10, 0, 0, 0); }, [&](const D& d) { return n(d.m_lastExportedTime.IsSet()); }, "0"},
      {"LaneCount", [](D& d) { d.m_wLaneCount = 6; }, [&](const D& d) { return n(d.m_wLaneCount); }, "0"},
      {"LanesCarryBibs", [](D& d) { d.m_bLanesCarryBibs = 1; }, [&](const D& d) { return n(d.m_bLanesCarryBibs); }, "0"},
      {"TeamSortKind", [](D& d) { d.m_wTeamSortKind = 2; }, [&](const D& d) { return n(d.m_wTeamSortKind); }, "1"},
      {"TeamTieBreak", [](D& d) { d.m_wTeamTieBreak = 256; }, [&](const D& d) { return n(d.m_wTeamTieBreak); }, "0"},
      {"PointsFromGeneralRank", [](D& d) { d.m_bPointsFromGeneralRank = 0; }, [&](const D& d) { return n(d.m_bPointsFromGeneralRank); }, "1"},
      {"ExtraRunnersAsTeams", [](D& d) { d.m_bExtraRunnersAsTeams = 1; }, [&](const D& d) { return n(d.m_bExtraRunnersAsTeams); }, "0"},
      {"FfaQualifiersFile (kept)", [](D& d) { d.m_bFfaQualifiersFile = 1; }, [&](const D& d) { return n(d.m_bFfaQualifiersFile); }, "1"},
      {"FileText1, FileText2", [](D& d) { d.m_strFileText1 = "a"; d.m_strFileText2 = "b"; }, [](const D& d) { return d.m_strFileText1 + d.m_strFileText2; }, ""},
      {"CategoryRankLimit", [](D& d) { d.m_wCategoryRankLimit = 3; }, [&](const D& d) { return n(d.m_wCategoryRankLimit); }, "0"},
      {"CategoriesBySex", [](D& d) { d.m_bCategoriesBySex = 1; }, [&](const D& d) { return n(d.m_bCategoriesBySex); }, "0"},
      {"TeamRankLimit", [](D& d) { d.m_wTeamRankLimit = 4; }, [&](const D& d) { return n(d.m_wTeamRankLimit); }, "0"},
      {"Town, PostalCode, CompetitionDate", [](D& d) { d.m_strTown = "Lyon"; d.m_strPostalCode = "69000"; d.m_strCompetitionDate = "20/04/2026"; }, [](const D& d) { return d.m_strTown + d.m_strPostalCode + d.m_strCompetitionDate; }, ""},
      {"HasDetectors", [](D& d) { d.m_bHasDetections = 1; }, [&](const D& d) { return n(d.m_bHasDetections); }, "0"},
      {"MarkerNameWidth", [](D& d) { d.m_nMarkerNameWidth = 30; }, [&](const D& d) { return n(d.m_nMarkerNameWidth); }, "9"},
      {"SponsorNameWidth", [](D& d) { d.m_nSponsorNameWidth = 30; }, [&](const D& d) { return n(d.m_nSponsorNameWidth); }, "8"},
      {"NationTeamNameWidth", [](D& d) { d.m_nNationTeamNameWidth = 30; }, [&](const D& d) { return n(d.m_nNationTeamNameWidth); }, "5"},
      {"Background export", [](D& d) { d.m_bBgExportActive = 1; d.m_nBgExportPeriod = 60; d.m_nBgExportContent = 1; d.m_strBgExportPath = "x"; }, [&](const D& d) { return n(d.m_bBgExportActive) + " " + n(d.m_nBgExportPeriod) + " " + n(d.m_nBgExportContent) + " " + d.m_strBgExportPath; }, "0 180 24 C:\\Rimbo-Background-Export.txt"},
      {"Background detection import", [](D& d) { d.m_bBgImportDetActive = 1; d.m_nBgImportDetPeriod = 60; d.m_strBgImportDetFolder = "x"; }, [&](const D& d) { return n(d.m_bBgImportDetActive) + " " + n(d.m_nBgImportDetPeriod) + " " + d.m_strBgImportDetFolder; }, "0 180 C:\\Rimbo-Background-Import-Det"},
      {"Background registration import", [](D& d) { d.m_bBgImportRegActive = 1; d.m_nBgImportRegPeriod = 60; d.m_strBgImportRegFolder = "x"; }, [&](const D& d) { return n(d.m_bBgImportRegActive) + " " + n(d.m_nBgImportRegPeriod) + " " + d.m_strBgImportRegFolder; }, "0 300 C:\\Rimbo-Background-Import-Reg"},
      {"PrintLayoutNumbers, PrintLayoutTexts", [](D& d) { d.m_printLayoutNumbers[4] = 3; d.m_printLayoutTexts[0] = "cols"; }, [&](const D& d) { return n(d.m_printLayoutNumbers[4]) + d.m_printLayoutTexts[0]; }, "0"},
      {"FirstNameRequired", [](D& d) { d.m_bFirstNameRequired = 0; }, [&](const D& d) { return n(d.m_bFirstNameRequired); }, "1"},
      {"PlatformSettings: the first seven", [](D& d) { for (auto& t : d.m_platformSettings) t = "v"; }, [](const D& d) { std::string all; for (const auto& t : d.m_platformSettings) all += t.empty() ? "-" : t; return all; }, "-------vv"},
      {"FftriEventKey (kept)", [](D& d) { d.m_strFftriEventKey = "K42"; }, [](const D& d) { return d.m_strFftriEventKey; }, "K42"},
      {"CumulateFilesChoice", [](D& d) { d.m_cumulateFilesChoice = {3, 1}; }, [&](const D& d) { return n(d.m_cumulateFilesChoice[0]) + n(d.m_cumulateFilesChoice[1]); }, "00"},
      {"IdentifierColumns", [](D& d) { d.m_strIdentifierColumns = "NAME"; }, [](const D& d) { return d.m_strIdentifierColumns; }, "NUMBER"},
      {"MaxBibNumber", [](D& d) { d.m_wMaxBibNumber = 999; }, [&](const D& d) { return n(d.m_wMaxBibNumber); }, "0"},
      {"BackgroundColour", [](D& d) { d.m_dwBackgroundColour = 0x123456; }, [&](const D& d) { return n(d.m_dwBackgroundColour); }, "14741744"},
      {"CompetitionNotes (kept)", [](D& d) { d.m_strCompetitionNotes = "notes"; }, [](const D& d) { return d.m_strCompetitionNotes; }, "notes"},
      {"ShiftAfterMidnight, MidnightShiftHour", [](D& d) { d.m_bAfterMidnight = true; d.m_nMidnightLimitHour = 3; }, [&](const D& d) { return n(d.m_bAfterMidnight) + " " + n(d.m_nMidnightLimitHour); }, "0 24"},
      {"TeamSwapMode", [](D& d) { d.InvertTeamsAndMarkers(); }, [&](const D& d) { return n(d.m_nTeamSwapMode); }, "0"},
  };
  // All changes are made before a single New, so that one call has to reset them together. A
  // setting added to the document needs a row here, or its reset goes untested.
  for (const Row& row : kRows) row.change(m_doc);
  // This setting is a global and not a member of the document, so it is changed and checked
  // outside the table.
  g_bAveragesAsPace = 1;
  ASSERT_TRUE(m_doc.OnNewDocument());
  for (const Row& row : kRows) {
    // Adds the name of the setting to a failure, as the comparison below is the same line for all
    // rows.
    SCOPED_TRACE(row.setting);
    EXPECT_EQ(row.value(m_doc), row.afterNew);
  }
  EXPECT_EQ(g_bAveragesAsPace.load(), 0);
  // The global list colour ends at the start colour set by the fixture, not at the 0x123456 that
  // its row gave the document.
  EXPECT_EQ(g_clrListBackground.load(), 0xE0F0F0u);
}

TEST_F(RimboDocTest, ConstructorStartsSomeSettingsElsewhereThanNew) {
  CRimboDoc fresh;
  // Constructing a document makes it the current one, even though the fixture's document still
  // exists.
  EXPECT_EQ(g_pCurrentDoc, &fresh);
  EXPECT_EQ(fresh.m_bPageBreakBetweenSexes, 1);
  EXPECT_EQ(fresh.m_bHideNamesRefusingPublication, 1);
  EXPECT_EQ(fresh.m_wFileVersion, 0xEF74);
  // The fixture gave its stubs to m_doc alone, so this document needs its own pair. It gets no
  // windows, so New also has to work without them.
  fresh.SetCompetitionFile(&StubRead, &StubWrite);
  ASSERT_TRUE(fresh.OnNewDocument());
  EXPECT_EQ(fresh.m_bPageBreakBetweenSexes, 0);
  EXPECT_EQ(fresh.m_bHideNamesRefusingPublication, 0);
  // Construction leaves 0xEF74 and New moves it to 0xEF76, so the two paths are not
  // interchangeable as a way to get default settings.
  EXPECT_EQ(fresh.m_wFileVersion, 0xEF76);
}

// Nation teams made in one competition stay for the rest of the run; every other list is
// emptied, and the selector offers "all races" alone.
TEST_F(RimboDocTest, NewEmptiesEveryListButTheNationTeams) {
  // Created from lower case and looked up in upper case after New. Getting the same pointer back
  // shows both that the team survived and that the case of the name makes no second team.
  CTeam* nation = m_doc.AddNationTeamByName("bel");
  AddRace("10 km");
  m_doc.AddRunner(std::make_unique<CRunner>(true));
  // The link goes from a runner that New destroys to a team that it keeps, so removing runners
  // must leave the team they point to alone.
  m_doc.GetRunnerList().back()->m_pNationTeam = nation;
  ASSERT_NE(m_doc.AddMarkerByName("Mairie"), nullptr);
  ASSERT_NE(m_doc.AddSponsorByName("Shop"), nullptr);
  m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
  m_doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>());
  // The reserved time holds a plain pointer to the pushed time above, which its own list owns. New
  // has to empty both lists.
  m_doc.GetReservedTimes().push_back(
      std::make_unique<CReservedChrono>(1, m_doc.GetPushedTimes().back().get()));
  m_doc.GetLaneItems().push_back(std::make_unique<CCoulItem>());
  m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
  m_doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());

  // The lists were filled directly and no modified flag was set, so the call goes through without
  // a question to the user.
  ASSERT_TRUE(m_doc.OnNewDocument());
  EXPECT_TRUE(m_doc.GetRunnerList().empty());
  EXPECT_TRUE(m_doc.GetCourseList().empty());
  EXPECT_TRUE(m_doc.GetTeamList().empty());
  EXPECT_TRUE(m_doc.GetMarkerList().empty());
  EXPECT_TRUE(m_doc.GetSponsorList().empty());
  EXPECT_TRUE(m_doc.GetPushedTimes().empty());
  EXPECT_TRUE(m_doc.GetReservedTimes().empty());
  EXPECT_TRUE(m_doc.GetLaneItems().empty());
  EXPECT_TRUE(m_doc.GetCustomPrints().empty());
  EXPECT_TRUE(m_doc.GetCumulationEntries().empty());
  ASSERT_EQ(m_doc.GetNationTeamList().size(), 1u);
  EXPECT_EQ(m_doc.AddNationTeamByName("BEL"), nation);
  // One entry is left, and its null race is what marks it as standing for all races rather than a
  // given one.
  ASSERT_EQ(m_windows.selectorItems.size(), 1u);
  EXPECT_EQ(m_windows.selectorItems[0].text, "<toutes les courses>");
  EXPECT_EQ(m_windows.selectorItems[0].race, nullptr);
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_EQ(m_doc.GetPathName(), "");
}

TEST_F(RimboDocTest, NewAndOpenAreRefusedWhileAFileIsBusy) {
  const std::string path = PathOf("Cross.zel");
  // The file exists and can be read, so the refusal of the open can come from the busy flag alone.
  testkit::WriteFile(path, Bytes("Cross"));
  m_doc.m_strCompetitionName = "Kept";
  g_bDocumentBusy = true;
  // An answer is queued with the text expected in the message, and must be there before the call,
  // because the headless backend has no user to wait for.
  m_ui.QueueAnswer(ui::IDOK, "Error #87070\nRimbo is busy...\nCan't create new document");
  EXPECT_FALSE(m_doc.OnNewDocument());
  m_ui.QueueAnswer(ui::IDOK, "Error #87070\nRimbo is busy...\nCan't open file");
  EXPECT_FALSE(m_doc.OnOpenDocument(path));
  // The name is checked after both refusals: the busy test has to come before anything is emptied.
  EXPECT_EQ(m_doc.m_strCompetitionName, "Kept");
}

TEST_F(RimboDocTest, OpeningAMissingFileLeavesTheCompetitionAsItWas) {
  m_doc.m_strCompetitionName = "Kept";
  AddRace("10 km");
  const std::string path = PathOf("missing.zel");
  // One answer is queued for the two opens below. It belongs to the missing file, whose path the
  // message carries; the empty path is refused without an answer of its own.
  m_ui.QueueAnswer(ui::IDOK, "Erreur ouverture fichier\n" + path);
  EXPECT_FALSE(m_doc.OnOpenDocument(path));
  EXPECT_FALSE(m_doc.OnOpenDocument(""));
  EXPECT_EQ(m_doc.m_strCompetitionName, "Kept");
  // The race is still there, so the file has to be found before the open competition is given up.
  EXPECT_EQ(m_doc.GetCourseList().size(), 1u);
}

// Open reads through the competition file, fills the race selector and selects the only race;
// the file's ".bak" (over an older one) is written once the open is done, on a thread of its own.
TEST_F(RimboDocTest, OpenReadsTheFileAndLeavesABackupBesideIt) {
  const std::string path = PathOf("Cross.zel");
  const std::string bytes = Bytes("Cross des Bois");
  testkit::WriteFile(path, bytes);
  // An older backup is put in place so that the test also covers overwriting one.
  testkit::WriteFile(PathOf("Cross.bak"), "older backup");
  // Filled by the reader below, so the entry of the race selector can be compared with the very
  // object the open created.
  CCourse* race = nullptr;
  m_doc.SetCompetitionFile(
      [&race](CRimboDoc& doc, platform::Archive& ar) {
        doc.GetCourseList().push_back(std::make_unique<CCourse>());
        race = doc.GetCourseList().back().get();
        race->m_strName = "10 km";
        return StubRead(doc, ar);
      },
      &StubWrite);
  // Set beforehand so that the false expected after the open is something the open did, not the
  // initial state.
  m_doc.SetModifiedFlag(true);
  ASSERT_TRUE(m_doc.OnOpenDocument(path));
  EXPECT_EQ(m_doc.m_strCompetitionName, "Cross des Bois");
  EXPECT_EQ(m_doc.GetPathName(), path);
  EXPECT_FALSE(m_doc.IsModified());
  // The busy flag is already down when the open returns, although the backup may still be being
  // written by its thread.
  EXPECT_FALSE(g_bDocumentBusy);
  // Needed before the backup is read: without the wait the test could see the older backup or a
  // half-written file.
  m_doc.WaitForOpenBackup();
  EXPECT_EQ(testkit::ReadFile(PathOf("Cross.bak")), bytes);
  // Entry 0 is the one for all races and entry 1 the race just read, so a selected index of 1
  // means that race.
  ASSERT_EQ(m_windows.selectorItems.size(), 2u);
  EXPECT_EQ(m_windows.selectorItems[1].race, race);
  EXPECT_EQ(m_windows.selectorIndex, 1);
  EXPECT_EQ(m_windows.broadcasts, 1);
  EXPECT_EQ(m_windows.splitMenuText, "Détails Temps Intermédiaires");
}

TEST_F(RimboDocTest, AnOpenedCompetitionWithoutNameAsksForItsSettings) {
  const std::string path = PathOf("Nameless.zel");
  testkit::WriteFile(path, Bytes(""));
  // The message is only a notice: the open below still succeeds, and the document then sends the
  // windows exactly one command.
  m_ui.QueueAnswer(ui::IDOK, "Les informations de la compétition ne sont pas renseignées");
  ASSERT_TRUE(m_doc.OnOpenDocument(path));
  EXPECT_EQ(m_windows.commands, std::vector<int32_t>{32789});
}

TEST_F(RimboDocTest, AFileThatCannotBeReadLeavesAnEmptyCompetition) {
  const std::string path = PathOf("Broken.zel");
  // The length is given explicitly. The low byte comes first, so the two bytes read as 0xEF81,
  // which StubRead does not accept.
  testkit::WriteFile(path, std::string("\x81\xEF", 2));  // a version, then nothing
  m_doc.m_strCompetitionName = "Before";
  EXPECT_FALSE(m_doc.OnOpenDocument(path));
  // Unlike a missing file, this one is refused after reading has begun, and the earlier
  // competition is gone by then. The name "Before" must not survive beside an empty document.
  EXPECT_EQ(m_doc.m_strCompetitionName, "");
  EXPECT_EQ(m_doc.GetPathName(), "");
  EXPECT_FALSE(g_bDocumentBusy);
  // The backup is made after a successful open, so a file that could not be read must not replace
  // an earlier good backup.
  EXPECT_FALSE(std::filesystem::exists(m_dir / "Broken.bak"));
}

TEST_F(RimboDocTest, SaveWritesTheFileAndKeepsTheOldOneAsBackup) {
  const std::string path = PathOf("Cross.zel");
  testkit::WriteFile(path, Bytes("Old"));
  m_doc.m_strCompetitionName = "New";
  // A value other than the one the stub writes, so finding 0xEF80 afterwards proves that the
  // version set while writing reached the open document.
  m_doc.m_wFileVersion = 0xEF40;
  m_doc.SetModifiedFlag(true);
  ASSERT_TRUE(m_doc.SaveDocument(path, true));
  EXPECT_EQ(testkit::ReadFile(path), Bytes("New"));
  // The backup holds the content the file had before the save, not a second copy of the new one.
  EXPECT_EQ(testkit::ReadFile(PathOf("Cross.bak")), Bytes("Old"));
  EXPECT_EQ(m_doc.m_wFileVersion, 0xEF80);
  EXPECT_EQ(m_doc.GetPathName(), path);
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_FALSE(g_bDocumentBusy);
}

// The run log lies on the disk of the competition files: it leaves free the room a save of the
// open competition needs (the new file beside the old one, and a copy of the old one where the
// disk keeps no second names), told when the competition is opened and each time it is saved.
TEST_F(RimboDocTest, OpeningAndSavingTellTheRunLogTheRoomASaveNeeds) {
  const std::string path = PathOf("Large.zel");
  // Three mebibytes make twice the file size larger than the floor, so the first two checks see
  // the computed size and not the minimum.
  const std::string name(3 * 1024 * 1024, 'n');
  testkit::WriteFile(path, Bytes(name));
  // Cleared first, so the value read after the open can only have been set by it.
  SetRunLogSpaceForSaves(0);
  ASSERT_TRUE(m_doc.OnOpenDocument(path));
  const uint64_t size = std::filesystem::file_size(path);
  EXPECT_EQ(GetRunLogSpaceForSaves(), 2 * size);
  m_doc.m_strCompetitionName = name + name;
  ASSERT_TRUE(m_doc.SaveDocument(path, true));
  // The figure follows the file just written, about 6 MiB, because that is the file the next save
  // will have to replace. It therefore asks for about 12 MiB.
  EXPECT_EQ(GetRunLogSpaceForSaves(), 2 * std::filesystem::file_size(path));
  EXPECT_GT(std::filesystem::file_size(path), size);
  // A file of a few bytes needs far less than the floor, so here the minimum takes over.
  m_doc.m_strCompetitionName = "Small";
  ASSERT_TRUE(m_doc.SaveDocument(path, true));
  EXPECT_EQ(GetRunLogSpaceForSaves(), kRunLogSpaceFloor) << "never less than the floor";
  // The reserve is a global that the fixture does not restore, so the test puts the floor back
  // itself.
  SetRunLogSpaceForSaves(kRunLogSpaceFloor);
}

// A save stopped after the new file is written whole but before it replaces the old one: the
// old file is still there, unchanged and readable, and no temporary file is left behind.
TEST_F(RimboDocTest, ASaveInterruptedBeforeTheRenameLeavesThePreviousFile) {
  const std::string path = PathOf("Cross.zel");
  testkit::WriteFile(path, Bytes("Old"));
  m_doc.m_strCompetitionName = "New";
  m_doc.SetModifiedFlag(true);
  std::string written;
  // The hook is called with the temporary file's path once that file is complete. Returning false
  // stops the save at that point. The content is copied here because the temporary file is gone
  // when SaveDocument returns.
  m_doc.SetBeforeReplaceHook([&written](const std::string& temp) {
    written = testkit::ReadFile(temp);
    return false;
  });
  m_ui.QueueAnswer(ui::IDOK, "Impossible d'enregistrer le fichier");
  EXPECT_FALSE(m_doc.SaveDocument(path, true));
  EXPECT_EQ(written, Bytes("New"));
  EXPECT_EQ(testkit::ReadFile(path), Bytes("Old"));
  // The changes are still unsaved, so the flag must stay up or closing would drop them without a
  // question.
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_FALSE(g_bDocumentBusy);
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
    const std::string name = entry.path().filename().string();
    // A backup may or may not exist, depending on how far the save got, so both names are allowed.
    // A temporary name would fail.
    EXPECT_TRUE(name == "Cross.zel" || name == "Cross.bak") << name;
  }
  // The file left is the competition as it was.
  m_doc.SetBeforeReplaceHook({});
  ASSERT_TRUE(m_doc.OnOpenDocument(path));
  EXPECT_EQ(m_doc.m_strCompetitionName, "Old");
}

// A save that a kill stopped leaves its temporary file (the name, the program's mark and six
// characters), and so
// does a kill during the copy to the ".bak": the next open and the next save of that file remove
// the leftovers of both, and only those.
TEST_F(RimboDocTest, LeftoversOfStoppedSavesGoAtTheNextOpenAndSave) {
  const std::string path = PathOf("Cross.zel");
  testkit::WriteFile(path, Bytes("Old"));
  // Near misses that must stay. They lack the mark, belong to another file, or have seven
  // characters after the mark instead of six, as in AbC1234. Removing by a looser pattern would
  // delete files of the user.
  const std::vector<std::string> kept = {
      "Cross.zel.tmp-notes",          "Other.zel.tmp~rimbo~AbC123", "Cross.zel.tmp~rimbo~AbC1234",
      "Cross.bak.tmp-notes",          "Other.bak.tmp~rimbo~AbC123", "Cross.bak.tmp~rimbo~AbC1234",
      "Cross.zel.tmpMyCopy",          "Cross.bak.tmpAbC123"};
  for (const std::string& name : kept) testkit::WriteFile(m_dir / name, "user's");
  // Two sets are needed because the open already removes the first one. The second is created
  // after it, so that the save has leftovers of its own to clear.
  const struct {
    const char* atOpen;
    const char* atSave;
  } leftovers[] = {{"Cross.zel.tmp~rimbo~AbC123", "Cross.zel.tmp~rimbo~XyZ789"},
                   {"Cross.bak.tmp~rimbo~AbC123", "Cross.bak.tmp~rimbo~XyZ789"}};
  for (const auto& l : leftovers) testkit::WriteFile(m_dir / l.atOpen, "half a competition");
  ASSERT_TRUE(m_doc.OnOpenDocument(path));
  // The backup thread works in the same folder, so the checks and the new leftovers have to wait
  // until it is done.
  m_doc.WaitForOpenBackup();
  for (const auto& l : leftovers) EXPECT_FALSE(std::filesystem::exists(m_dir / l.atOpen)) << l.atOpen;
  for (const auto& l : leftovers) testkit::WriteFile(m_dir / l.atSave, "half a competition");
  m_doc.SetModifiedFlag(true);
  ASSERT_TRUE(m_doc.SaveDocument(path, false));
  for (const auto& l : leftovers) EXPECT_FALSE(std::filesystem::exists(m_dir / l.atSave)) << l.atSave;
  // The content is compared and not just the existence, so a kept file that was overwritten is
  // noticed too.
  for (const std::string& name : kept) EXPECT_EQ(testkit::ReadFile(m_dir / name), "user's") << name;
}

TEST_F(RimboDocTest, AWriterThatFailsChangesNoFile) {
  const std::string path = PathOf("Cross.zel");
  testkit::WriteFile(path, Bytes("Old"));
  // Writes two bytes before it fails, so there is partial output that must not reach the
  // competition file.
  m_doc.SetCompetitionFile(&StubRead, [](CRimboDoc&, platform::Archive& ar) {
    ar << uint16_t{1};
    return false;
  });
  // The user is told: a failed save is never only logged.
  m_ui.QueueAnswer(ui::IDOK, "Impossible d'enregistrer le fichier\n" + path);
  EXPECT_FALSE(m_doc.SaveDocument(path, true));
  EXPECT_EQ(testkit::ReadFile(path), Bytes("Old"));
  // The backup is left alone as well: a failed save must not use up the place of an earlier
  // version.
  EXPECT_FALSE(std::filesystem::exists(m_dir / "Cross.bak"));
}

TEST_F(RimboDocTest, SaveArchivesTheExistingFileWhenAsked) {
  g_bAchiveFileBeforeSavings = true;
  const std::string path = PathOf("E.zel");
  // The first save creates the file. With nothing to replace there is nothing to archive, although
  // archiving is on.
  ASSERT_TRUE(m_doc.SaveDocument(path, false));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "E-20260420-140509.zip")) << "no file yet";
  // The same path again, and now a file exists. The archive takes the file's name without its
  // extension, followed by the frozen clock's time.
  ASSERT_TRUE(m_doc.SaveDocument(path, false));
  EXPECT_TRUE(std::filesystem::exists(m_dir / "E-20260420-140509.zip"));
}

// The file holds full-race results and the section the race is timed on; the open competition
// stays timed on its section all along: the file is made from a copy of it.
TEST_F(RimboDocTest, SaveWritesFullRaceResultsAndKeepsTheSection) {
  CCourse& race = AddRace("Trail");
  // The old count is the index and the count then grows: detector 0 is fetched and the race ends
  // up with one detector.
  CDozDetector& d = race.GetDetector(race.m_wDetectorCount++);
  d.m_strId = "31";
  d.m_wRole = CDozDetector::kRoleArrival;
  race.m_timedSection = CIntermDesc(0, 1, -1, 1);
  // All three start from a value that no check below expects, so a writer that is not called
  // cannot pass by accident.
  CIntermDesc seenByWriter(7, 7, 7, 7);
  CIntermDesc savedByWriter(7, 7, 7, 7);
  CIntermDesc openWhileWritten(7, 7, 7, 7);
  m_doc.SetCompetitionFile(&StubRead, [&](CRimboDoc& doc, platform::Archive& ar) {
    // The document passed to the writer is the copy, while race still refers to the open
    // competition. Reading both during the write shows that the section is lifted in the copy
    // alone, with no moment when the open race has lost it.
    seenByWriter = doc.GetCourseList().front()->m_timedSection;
    savedByWriter = doc.GetCourseList().front()->m_savedTimedSection;
    openWhileWritten = race.m_timedSection;
    return StubWrite(doc, ar);
  });
  ASSERT_TRUE(m_doc.SaveDocument(PathOf("Trail.zel"), true));
  // A default section means the whole race. The section the user had chosen travels in the saved
  // field instead, so it is not lost in the file.
  EXPECT_EQ(seenByWriter, CIntermDesc());
  EXPECT_EQ(savedByWriter, CIntermDesc(0, 1, -1, 1));
  EXPECT_EQ(openWhileWritten, CIntermDesc(0, 1, -1, 1));
  EXPECT_EQ(race.m_timedSection, CIntermDesc(0, 1, -1, 1));
  // Changing the section of the open race and changing it back would have refreshed the list, so
  // no refresh may be recorded.
  EXPECT_TRUE(m_windows.refreshes.empty()) << "the list shows what it showed";

  // Timed on the whole race: the file takes the results as they are.
  race.m_timedSection = CIntermDesc();
  // The same writer runs again and overwrites what it recorded. The saved section must now be the
  // default one, not the section left from the first save.
  ASSERT_TRUE(m_doc.SaveDocument(PathOf("Trail.zel"), true));
  EXPECT_EQ(seenByWriter, CIntermDesc());
  EXPECT_EQ(savedByWriter, CIntermDesc());
  EXPECT_TRUE(m_windows.refreshes.empty());
}

// Open, then two saves at once: each save keeps the file it replaces as the ".bak", whole, and
// leaves no other file beside them. The first save waits for the backup the open writes in the
// background: written after the save, it would be the saved file rather than the opened one.
TEST_F(RimboDocTest, EachSaveKeepsTheFileItReplacesAsBackup) {
  const std::string path = PathOf("Cross.zel");
  testkit::WriteFile(path, Bytes("Opened"));
  ASSERT_TRUE(m_doc.OnOpenDocument(path));
  // No wait for the backup comes between the open and the first save on purpose: SaveDocument
  // itself has to do the waiting.
  for (const char* name : {"First save", "Second save"}) {
    SCOPED_TRACE(name);
    // Read before the save because that is what the backup must hold afterwards: "Opened" in the
    // first round, "First save" in the second.
    const std::string before = testkit::ReadFile(path);
    m_doc.m_strCompetitionName = name;
    ASSERT_TRUE(m_doc.SaveDocument(path, true));
    EXPECT_EQ(testkit::ReadFile(path), Bytes(name));
    EXPECT_EQ(testkit::ReadFile(PathOf("Cross.bak")), before);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
      names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Cross.bak", "Cross.zel"}));
  }
}

TEST_F(RimboDocTest, SaveNeverWritesSwappedLists) {
  m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
  CTeam* club = m_doc.GetTeamList().back().get();
  CTeam* marker = m_doc.AddMarkerByName("Mairie");
  // The two lists trade places, so the marker is now found in the team list. Written like this,
  // the file would hold markers as teams.
  m_doc.InvertTeamsAndMarkers();
  ASSERT_EQ(m_doc.GetTeamList().front().get(), marker);
  ASSERT_TRUE(m_doc.SaveDocument(PathOf("Swap.zel"), false));
  // The save puts the lists back and leaves them that way in the open document. The pointers below
  // show that the same objects returned to their own lists, not copies.
  EXPECT_EQ(m_doc.m_nTeamSwapMode, 0);
  EXPECT_EQ(m_doc.GetTeamList().front().get(), club);
  EXPECT_EQ(m_doc.GetMarkerList().front().get(), marker);
}

TEST_F(RimboDocTest, BackupNames) {
  struct Case {
    const char* path;
    const char* backup;
    const char* why;
  };
  // An empty result means that no backup is to be made. Callers have to test for it before they
  // copy anything.
  const Case kCases[] = {
      {"/runs/Cross.zel", "/runs/Cross.bak", "the extension replaced"},
      {"/runs/Cross.v2.zel", "/runs/Cross.v2.bak", "only the last extension"},
      {"/runs/2026.04/Cross", "/runs/2026.04/Cross.bak", "a dot in a folder is no extension"},
      {"/runs/Cross", "/runs/Cross.bak", "no extension"},
      {"/runs/Cross.bak", "", "a backup is never its own backup"},
      {"/runs/Cross.BAK", "", "whatever its case"},
      {"D:\\Runs\\Cross.zel", "D:\\Runs\\Cross.bak", "backslashes separate folders too"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CRimboDoc::GetBackupPath(c.path), c.backup);
  }
}

TEST_F(RimboDocTest, OpeningABackupFileWritesNoCopyOverIt) {
  const std::string path = PathOf("Cross.bak");
  const std::string bytes = Bytes("From backup");
  testkit::WriteFile(path, bytes);
  ASSERT_TRUE(m_doc.OnOpenDocument(path));
  // Waits for a backup that should not be written, so that a wrong one would already be on disk
  // when the file is compared.
  m_doc.WaitForOpenBackup();
  EXPECT_EQ(testkit::ReadFile(path), bytes);
}

TEST_F(RimboDocTest, ClosingWithConnectedClientsAsksFirst) {
  m_windows.clients = 1;
  // Answering no keeps the frame open and shows the server information once. Answering yes lets it
  // close, with no second question because nothing is modified.
  m_ui.QueueAnswer(ui::IDNO, "agit en tant que serveur");
  EXPECT_FALSE(m_doc.CanCloseFrame());
  EXPECT_EQ(m_windows.serverInfoShown, 1);
  m_ui.QueueAnswer(ui::IDYES, "agit en tant que serveur");
  EXPECT_TRUE(m_doc.CanCloseFrame());
  // With no clients left, the question about the server is skipped and the modified flag decides.
  // Cancel keeps the frame open, while no closes it and gives up the changes.
  m_windows.clients = 0;
  m_doc.SetModifiedFlag(true);
  m_ui.QueueAnswer(ui::IDCANCEL, "Enregistrer les modifications");
  EXPECT_FALSE(m_doc.CanCloseFrame());
  m_ui.QueueAnswer(ui::IDNO, "Enregistrer les modifications");
  EXPECT_TRUE(m_doc.CanCloseFrame());
}

// A categories file of the organiser's custom folder replaces the built-in categories.
TEST_F(RimboDocTest, NewReadsTheCustomCategoriesFile) {
  ASSERT_TRUE(m_doc.OnNewDocument());
  // Taken before the custom file exists. The last check compares it with the custom name, as the
  // test would prove nothing if both were the same.
  const std::string builtIn = m_doc.m_categories.GetName(0, 0);
  testkit::WriteFile(GetCustomFolder() + "/Categories.dat",
                     testkit::ReadFile(testkit::DataDir() / "model" / "categories-no-change-date.dat"));
  // The file is looked for at each New, so categories put there while the program runs take effect
  // without a restart.
  ASSERT_TRUE(m_doc.OnNewDocument());
  EXPECT_EQ(m_doc.m_categories.GetName(0, 0), "Cadet");
  EXPECT_NE(builtIn, "Cadet");
}

TEST_F(RimboDocTest, PrintLayoutSlotsByPrintType) {
  int32_t* number = nullptr;
  std::string* text = nullptr;
  // The position in this array is the slot expected for the print type: type 2 uses slot 0, and
  // type 1 comes last with slot 4.
  const int32_t kTypes[] = {2, 4, 5, 6, 1};
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(m_doc.GetPrintLayoutSlot(kTypes[i], number, text));
    // The pointers lead into the document's own arrays, so writing through them changes the
    // settings themselves.
    EXPECT_EQ(number, &m_doc.m_printLayoutNumbers[i]);
    EXPECT_EQ(text, &m_doc.m_printLayoutTexts[i]);
  }
  // A print type without a slot is reported by false, so callers must check the result before they
  // use the pointers.
  EXPECT_FALSE(m_doc.GetPrintLayoutSlot(3, number, text));
}

TEST_F(RimboDocTest, WorkCopiesOfARaceKnowWhereTheyCameFrom) {
  CCourse& a = AddRace("A");
  CCourse& b = AddRace("B");
  for (CCourse* race : {&a, &b, &a}) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    m_doc.GetRunnerList().back()->m_pCourse = race;
    // The bib is the size of the list after adding, so the runners get 1, 2 and 3, with 1 and 3 in
    // race A.
    m_doc.GetRunnerList().back()->m_nBib = static_cast<int32_t>(m_doc.GetRunnerList().size());
  }
  CRunnerList copies;
  // Picks the runners of one race in list order. The second copy therefore has bib 3, and runner 2
  // of race B is passed over.
  CRimboDoc::CopyRaceRunners(m_doc.GetRunnerList(), &a, copies);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0]->m_pCopiedFrom, m_doc.GetRunnerList()[0].get());
  EXPECT_EQ(copies[1]->m_nBib, 3);
  // Copies are added to what the list holds: two from race A and then all three make five. A
  // caller who wants a fresh list has to empty it first.
  CRimboDoc::CopyRunnerList(m_doc.GetRunnerList(), copies);
  EXPECT_EQ(copies.size(), 5u);
  CRimboDoc::DeleteItemList(copies);
  EXPECT_TRUE(copies.empty());
  // Spaces at both ends go, the one inside stays.
  EXPECT_EQ(CRimboDoc::TrimBoth("  A B  "), "A B");
}

// Every object of every list, linked as in a real competition, then the document goes: the
// sanitizer build tells whether anything leaked or was freed twice.
TEST(CRimboDoc, DestroyingTheDocumentFreesEverythingOnce) {
  // Built by hand, in the fixture's order, because the document must be destroyed before the end
  // of the test while these still exist.
  testkit::DataRoot root;
  ui::headless::HeadlessBackend ui;
  ui::ScopedBackend installed{ui};
  {
    CRimboDoc doc;
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    doc.GetTeamList().push_back(std::make_unique<CTeam>());
    CTeam* nation = doc.AddNationTeamByName("");
    // Three runners share one course, one team and one nation team. These belong to the document's
    // lists, so freeing them through the runners would free them more than once.
    for (int i = 0; i < 3; ++i) {
      doc.AddRunner(std::make_unique<CRunner>(true));
      CRunner& r = *doc.GetRunnerList().back();
      r.m_pCourse = doc.GetCourseList().back().get();
      r.m_pTeam = doc.GetTeamList().back().get();
      r.m_pMarker = doc.AddMarkerByName("m");
      r.m_pSponsor = doc.AddSponsorByName("s");
      r.m_pNationTeam = nation;
    }
    doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>());
    doc.GetReservedTimes().push_back(
        std::make_unique<CReservedChrono>(1, doc.GetPushedTimes().back().get()));
    doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
    // Leaves two lists swapped when the document goes, so destruction must not depend on which
    // list holds which teams.
    doc.InvertTeamsAndNations();
    EXPECT_EQ(g_pCurrentDoc, &doc);
  }
  // The destructor clears the global pointer. Without that, code asking for the current document
  // or its options would follow a pointer to freed memory.
  EXPECT_EQ(g_pCurrentDoc, nullptr);
  EXPECT_EQ(GetCompetitionOptions(), nullptr);
}

// With the real competition file: what Save writes, Open reads back; a file that is refused
// leaves the open competition as it was, its lists still swapped as they were.
TEST_F(RimboDocTest, TheRealFileRoundTripsAndARefusedFileChangesNothing) {
  // Empty functions take the stubs away and bring back the real reader and writer for the rest of
  // this test.
  m_doc.SetCompetitionFile({}, {});
  m_doc.m_strCompetitionName = "Cross des Bois";
  m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
  m_doc.GetTeamList().back()->m_strName = "AC";
  const std::string path = PathOf("Real.zel");
  ASSERT_TRUE(m_doc.SaveDocument(path, false));
  m_doc.m_strCompetitionName = "Changed";
  CTeam* marker = m_doc.AddMarkerByName("Mairie");
  // Done after the save, so the refused open meets a competition that differs from the file in its
  // name, its markers and its swapped lists.
  m_doc.InvertTeamsAndMarkers();
  const std::string bad = PathOf("Bad.zel");
  // The first two bytes read as version 0xEF80, and the text after them is no competition, so the
  // refusal comes with a plausible start.
  testkit::WriteFile(bad, std::string("\x80\xEF", 2) + "not a competition");
  // Queued without a text, so the wording of the message is not checked here.
  m_ui.QueueAnswer(ui::IDOK);
  EXPECT_FALSE(m_doc.OnOpenDocument(bad));
  EXPECT_EQ(m_doc.m_strCompetitionName, "Changed");
  // The path still names the good file. Had it moved to the bad one, the next save would overwrite
  // a file that was not opened.
  EXPECT_EQ(m_doc.GetPathName(), path);
  EXPECT_EQ(m_doc.m_nTeamSwapMode, 1);
  ASSERT_EQ(m_doc.GetTeamList().size(), 1u);
  EXPECT_EQ(m_doc.GetTeamList().front().get(), marker);
  // A successful open replaces everything: the lists are no longer swapped, the marker added after
  // the save is gone, and "AC" is back in the team list.
  ASSERT_TRUE(m_doc.OnOpenDocument(path));
  EXPECT_EQ(m_doc.m_strCompetitionName, "Cross des Bois");
  EXPECT_EQ(m_doc.m_nTeamSwapMode, 0);
  ASSERT_EQ(m_doc.GetTeamList().size(), 1u);
  EXPECT_EQ(m_doc.GetTeamList().front()->m_strName, "AC");
  EXPECT_TRUE(m_doc.GetMarkerList().empty());
  EXPECT_EQ(m_doc.m_wFileVersion, CRimboDoc::kFileVersion);
}
