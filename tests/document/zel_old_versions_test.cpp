/*
 * Builds competition files of the older format versions in memory, reads them into a document, and
 * checks that stored fields arrive and missing ones take their defaults. The byte builder decides
 * which fields a version holds, and the expectation function applies the same version thresholds
 * to the members of the loaded document. The main test then saves the document, reads the result
 * into a second one and compares the bytes of both saves. The remaining tests vary one builder
 * option, cut or corrupt the bytes, or open stored seed files. The main test sets the program-wide
 * current document and default chip bib before reading, because both are shared between passes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "document/competition_contents.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "zel_old_fixture.h"
#include "zel_test_fixture.h"

namespace {

// Where two files first differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  // With both ends given, mismatch stops at the end of the shorter text, so a text that is only a
  // prefix of the other still counts as different. "abc" against "abcd" gives sizes 3 and 4, first
  // difference at byte 3. The result is empty only for identical texts, which is why callers
  // compare it with "".
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (at.first == a.end() && at.second == b.end()) return "";
  const size_t offset = static_cast<size_t>(at.first - a.begin());
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at byte " + std::to_string(offset);
}

std::string Hex(uint16_t version) {
  // A 16-bit value needs at most four hex digits and the terminator, so eight characters are
  // enough.
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(version));
  return text;
}

using ZelOldVersionsTest = ZelTestBase;

// Everything the fixture of one version holds, or the default of what that version lacks.
void ExpectFixtureValues(const CRimboDoc& doc, uint16_t v) {
  // Version numbers alone do not tell which fields exist: 0xEF43 is above 0xEF40 but is not in the
  // list, so from(0xEF40) must be false for it. An unlisted version therefore expects the default
  // everywhere below. This has to match the rule in Builder::From, or the expectations and the
  // bytes drift apart.
  const auto& known = zelold::KnownVersions();
  const bool listed = std::find(known.begin(), known.end(), v) != known.end();
  // Whether the version holds a field added in version x.
  auto from = [&](uint16_t x) { return listed && v >= x; };
  // Defaults are taken from a newly constructed object where possible, so those expectations
  // follow a change of the constructor's values.
  const CCompetitionContents fresh;

  EXPECT_EQ(doc.m_wFileVersion, v);
  EXPECT_EQ(doc.m_bLoaded, 1);
  // Header: a new competition's values when absent, the program-wide chip bib kept.
  EXPECT_EQ(doc.m_wDefaultChipBib, from(0xEF73) ? 500 : 42);
  // The 42 is what the version test puts into the global before reading; a file with a header
  // replaces it with its own 500. A caller that does not set 42 first would fail here for the
  // versions without a header.
  EXPECT_EQ(g_wDefaultChipBib.load(), from(0xEF73) ? 500 : 42);
  EXPECT_EQ(doc.m_wMaxBibNumber, from(0xEF73) ? 3000 : 0);
  // The header word is 90 | 0x8000; the high bit is a separate switch and must not become part of
  // the period.
  EXPECT_EQ(doc.m_nBgImportDetPeriod, from(0xEF73) ? 90 : 180);
  EXPECT_EQ(doc.m_nBgExportPeriod, from(0xEF73) ? 120 : fresh.m_nBgExportPeriod);
  EXPECT_EQ(doc.m_strBgExportPath, from(0xEF73) ? "C:\\export.txt" : fresh.m_strBgExportPath);
  // The stored text continues after the label with further parts, so only the part before the
  // first 0xA7 is expected.
  EXPECT_EQ(doc.m_userFieldDescs[0].m_strLabel, from(0xEF73) ? "Taille" : "");
  EXPECT_EQ(doc.m_printLayoutTexts[0], from(0xEF73) ? "NOM;TEMPS" : "");
  EXPECT_EQ(doc.m_bPrintMarker, from(0xEF73) ? 1 : 0);
  EXPECT_EQ(doc.m_nMidnightLimitHour, 24) << "a limit word of 0 and an absent one alike";
  EXPECT_TRUE(doc.m_cumulationEntries.empty());

  // Block 5, items 11 onward.
  EXPECT_EQ(doc.m_bFfaQualifiersFile, from(0xEF24) ? 1 : 0);
  EXPECT_EQ(doc.m_strFileText1, from(0xEF26) ? "F1" : "");
  EXPECT_EQ(doc.m_strTown, from(0xEF22) ? "Lyon" : "");
  EXPECT_EQ(doc.m_strCompetitionDate, from(0xEF22) ? "01/05/2026" : "");
  if (from(0xEF67)) {
    // Both values come from the one word 0x0104. The low byte gives kind 4, while the tie-break
    // keeps its bit in the high byte, hence 0x0100 and not 1.
    EXPECT_EQ(doc.m_wTeamSortKind, 4);
    EXPECT_EQ(doc.m_wTeamTieBreak, 0x0100);
  } else {
    // The fixture's legacy byte is 0: points.
    EXPECT_EQ(doc.m_wTeamSortKind, from(0xEF21) ? 2 : 1);
    EXPECT_EQ(doc.m_wTeamTieBreak, 0);
  }
  EXPECT_EQ(doc.m_wCategoryRankLimit, from(0xEF12) ? 5 : 0);
  // The 0xB5 that ends the stored text is not part of the result.
  EXPECT_EQ(doc.m_strIdentifierColumns, from(0xEF14) ? "RUNNERID" : "NUMBER");
  // The fixture stores 0 because the default is 1; storing 1 could not show whether the byte was
  // read.
  EXPECT_EQ(doc.m_bWholeSeconds, from(0xEF0F) ? 0 : 1);
  EXPECT_EQ(doc.m_bAverageAsPace, from(0xEF40) ? 1 : 0);
  EXPECT_EQ(doc.m_strNation, from(0xEF15) ? "BEL" : "");
  EXPECT_EQ(doc.m_bHasDetections, from(0xEF20) ? 1 : 0);

  // Custom prints.
  ASSERT_EQ(doc.m_customPrints.size(), from(0xEF08) ? 1u : 0u);
  if (from(0xEF08)) {
    const CPrPerso& print = *doc.m_customPrints[0];
    // The file stores only 0x3. The reader adds both starter bits because neither is set, and also
    // turns on the bits a version did not know yet, so that an old print does not lose runners. A
    // 0xEF68 file gets 0x1FE00 and kMixed, a 0xEF70 file only kMixed, and a 0xEF75 file neither.
    int32_t filter = 0x3 | CPrPerso::kFilterStarters | CPrPerso::kFilterNonStarters;
    if (!from(0xEF69)) filter |= 0x1FE00;
    if (!from(0xEF75)) filter |= CPrPerso::kMixed;
    EXPECT_EQ(print.m_nFilter, filter);
    // The filter keeps its surrounding spaces, although the marker made from it is named "ORG1"
    // without them.
    EXPECT_EQ(print.m_strMarkerFilter, from(0xEF40) ? " ORG1 " : "");
    EXPECT_EQ(print.m_strSponsorFilter, from(0xEF67) ? "SPON" : "");
    EXPECT_EQ(print.m_strFromDetector, from(0xEF69) ? "START" : "DEP.");
    EXPECT_EQ(print.m_strToDetector, from(0xEF69) ? "LAP" : "ARR.");
    EXPECT_EQ(print.m_nFromPass, from(0xEF69) ? 2 : 1);
    EXPECT_EQ(print.m_nToPass, from(0xEF69) ? 3 : 1);
    EXPECT_EQ(print.m_nRelayRunner, from(0xEF73) ? 8559 : 0);
    EXPECT_EQ(print.m_strLayoutText, from(0xEF73) ? "COLS" : "");
    EXPECT_EQ(print.m_bHasLayoutText, from(0xEF73) ? 1 : 0);
  }

  // Blocks 7 and 8.
  EXPECT_EQ(doc.m_lastExportedTime.GetSecondsField(), from(0xEF05) ? 7200 : 0);
  EXPECT_EQ(doc.m_strCompetitionName, from(0xEF02) ? "Foulées" : "");
  // The fixture's counts 4, 3, 2 and 6 all differ from the default 5, so a swapped or skipped word
  // shows up.
  EXPECT_EQ(doc.m_wTeamRunnerCount, from(0xEF02) ? 4 : 5);
  EXPECT_EQ(doc.m_wMenTeamRunnerCount, from(0xEF06) ? 3 : 5);
  EXPECT_EQ(doc.m_wWomenTeamRunnerCount, from(0xEF06) ? 2 : 5);
  EXPECT_EQ(doc.m_wMixedTeamRunnerCount, from(0xEF75) ? 6 : 5);
  EXPECT_EQ(doc.m_bSeparateSexes, from(0xEF06) ? 1 : 0);
  EXPECT_EQ(doc.m_bPageBreakBetweenSexes, from(0xEF06) ? 1 : 0);
  EXPECT_EQ(doc.m_bPageBreakBetweenCategories, from(0xEF71) ? 1 : 0);
  EXPECT_EQ(doc.m_nTeamGenderMode, from(0xEF06) ? 2 : 0);
  EXPECT_EQ(doc.m_bOfferMarkerSelection, from(0xEF69) ? 1 : 0);

  // Categories: 12 per table before 0xEF66; the women's and mixed tables copy the men's.
  const CCategoryTable& cats = doc.m_categories;
  // The birth-year switch and the year limits arrived together in 0xEF06; before that the names
  // are stored alone and the limits stay 0.
  EXPECT_EQ(cats.UseBirthYears(), from(0xEF06));
  if (from(0xEF40)) {
    EXPECT_EQ(cats.GetName(0, 0), "Cat0");
  } else if (from(0xEF04)) {
    EXPECT_EQ(cats.GetName(0, 0), "-") << "category 0 is not stored";
    EXPECT_EQ(cats.GetName(0, 1), "Cat1");
  } else if (from(0xEF03)) {
    EXPECT_EQ(cats.GetName(0, 7), "Cat7");
    EXPECT_EQ(cats.GetName(0, 8), "-") << "only categories 0 to 7 are stored";
  } else {
    // The built-in names and abbreviations.
    EXPECT_EQ(cats.GetName(0, 0), "Ec.Athlé");
    EXPECT_EQ(cats.GetAbbreviation(0, 7), "SE");
    EXPECT_EQ(cats.GetName(1, 1), "Poussin");
    EXPECT_EQ(cats.GetName(0, 12), "-");
    EXPECT_EQ(cats.GetYearFrom(0, 1), 0);
  }
  if (from(0xEF04)) {
    EXPECT_EQ(cats.GetName(0, 11), "Cat11");
    // Twelve categories occupy indexes 0 to 11, so index 12 is the first one that a file before
    // 0xEF66 cannot fill.
    EXPECT_EQ(cats.GetName(0, 12), from(0xEF66) ? "Cat12" : "-");
    // The fixture counts the men's first year up from 1950, so category 11 has 1950 + 11 = 1961.
    EXPECT_EQ(cats.GetYearFrom(0, 11), from(0xEF06) ? 1961 : 0);
    EXPECT_EQ(cats.GetYearTo(0, 11), from(0xEF06) ? 2000 : 0);
  }
  EXPECT_EQ(doc.m_bCategoriesBySex, from(0xEF57) ? 1 : 0);
  if (from(0xEF57)) {
    EXPECT_EQ(cats.GetName(1, 2), "CatF2");
    EXPECT_EQ(cats.GetAbbreviation(1, 2), "F2");
    // The women's years start at 1960 instead of 1950, giving 1962 for category 2; a copy of the
    // men's table would give 1952.
    EXPECT_EQ(cats.GetYearFrom(1, 2), 1962);
  } else {
    EXPECT_EQ(cats.GetName(1, 2), cats.GetName(0, 2));
    EXPECT_EQ(cats.GetYearFrom(1, 2), cats.GetYearFrom(0, 2));
  }
  if (from(0xEF75)) {
    EXPECT_EQ(cats.GetName(2, 2), "CatX2");
    // The fixture stores 1 for this category and 0 is expected back: the stored word counts
    // categories from 1, while the table counts them from 0 and uses -1 for none.
    EXPECT_EQ(cats.GetRankingCategory(0, 1), 0);
  } else {
    EXPECT_EQ(cats.GetName(2, 2), cats.GetName(0, 2)) << "the mixed table copies the men's";
    EXPECT_EQ(cats.GetAbbreviation(2, 2), cats.GetAbbreviation(0, 2));
    EXPECT_EQ(cats.GetYearTo(2, 2), cats.GetYearTo(0, 2));
    EXPECT_EQ(cats.GetRankingCategory(0, 1), -1) << "no ranking category stored";
  }

  // Clubs and markers.
  ASSERT_EQ(doc.m_teams.size(), 2u);
  const CTeam& club = *doc.m_teams[0];
  // The file holds "Club\A " with a backslash and a trailing space. The name must come out
  // cleaned, since the runner refers to the club as "Club A" and is linked to it further down.
  EXPECT_EQ(club.m_strName, "Club A");
  EXPECT_EQ(club.m_strTown, "Ville");
  EXPECT_EQ(club.m_strFedCode, from(0xEF14) ? "FED" : "");
  EXPECT_EQ(club.m_strPhone, from(0xEF13) ? "01" : "");
  EXPECT_EQ(club.m_strFax, from(0xEF13) ? "02" : "");
  EXPECT_EQ(club.m_bInTeamRanking, from(0xEF07) ? 0 : 1);
  EXPECT_EQ(club.m_strEmail, from(0xEF67) ? "club@x.fr" : "");
  std::vector<std::string> markers;
  for (const auto& marker : doc.m_markers) markers.push_back(marker->m_strName);
  if (from(0xEF73)) {
    // The order shows the three sources: M1 from the markers block, ORG1 from the custom print's
    // filter, and M2 from the first runner. The second runner's empty marker text adds nothing.
    EXPECT_EQ(markers, (std::vector<std::string>{"M1", "ORG1", "M2"}));
  } else if (from(0xEF40)) {
    EXPECT_EQ(markers, (std::vector<std::string>{"M2"})) << "markers come from the runners";
  } else {
    EXPECT_TRUE(markers.empty());
  }
  // Both runners name the same sponsor, so a repeated name must not create a second entry.
  EXPECT_EQ(doc.m_sponsors.size(), from(0xEF63) ? 1u : 0u);

  // The race.
  ASSERT_EQ(doc.m_courses.size(), 1u);
  const CCourse& race = *doc.m_courses[0];
  EXPECT_EQ(race.m_strName, "10 km");
  // Distances before 0xEF80 are stored as 4-byte floats. Exact comparison works because 10.0, 12.5
  // and 7.5 have exact float forms; a value such as 21.1 would come back slightly changed.
  EXPECT_EQ(race.m_dDistance, 10.0);
  EXPECT_EQ(race.m_startTime.GetSecondsField(), 32400);
  const CCourse newRace;
  EXPECT_EQ(race.m_nBibOffset, from(0xEF73) ? 100 : newRace.m_nBibOffset);
  EXPECT_EQ(race.m_bForbidRunnerCreation, from(0xEF73) ? 1 : newRace.m_bForbidRunnerCreation);
  EXPECT_EQ(race.m_strSpare2, from(0xEF73) ? "D1" : "");
  // The stored text is "0|1=1|2", whose four numbers become the four arguments in the same order.
  EXPECT_EQ(race.m_timedSection, from(0xEF73) ? CIntermDesc(0, 1, 1, 2) : newRace.m_timedSection);
  EXPECT_EQ(race.m_strExcludedBibs, from(0xEF59) ? "1-9" : "");
  // The interval is written inside the race record but kept on the document, where 15.0 remains if
  // the field is missing.
  EXPECT_EQ(doc.m_dMinDetectionInterval, from(0xEF42) ? 12.5 : 15.0);
  EXPECT_EQ(race.m_wDetectorCount, from(0xEF20) ? 4 : 0);
  // Index 3 is the last detector to which the fixture gives a name of its own; the later ones are
  // all "ID", which is also the default.
  const CDozDetector& third = race.GetDetector(3);
  EXPECT_EQ(third.m_strId, from(0xEF20) ? "DET3" : "ID");
  if (from(0xEF20)) {
    // Each first distance is the index times 2.5, so index 3 gives 7.5.
    EXPECT_EQ(third.m_dFirstDistance, 7.5);
    EXPECT_EQ(third.m_nPoints, from(0xEF50) ? 4 : 0);
    EXPECT_EQ(third.m_nMaxPassings, from(0xEF51) ? 2 : 1);
    EXPECT_EQ(third.m_bHaveLaps, from(0xEF51) ? 0 : 1);
    // A maximum of two passings is followed by one further distance in the record, also 7.5 here.
    EXPECT_EQ(third.GetOtherDistance(0), from(0xEF51) ? 7.5 : 0.0);
    EXPECT_EQ(third.m_nMinPassings, from(0xEF55) ? 1 : 0);
    EXPECT_EQ(third.m_bUseFirstPassingAsStart, from(0xEF70) ? 1 : 0);
    EXPECT_EQ(third.m_bSendToResultMonitor, from(0xEF73) ? 0 : 1);
  }
  const CTriClassement& split = race.m_splits[0];
  EXPECT_EQ(split.m_strLabel, from(0xEF52) ? "Semi" : "-");
  if (from(0xEF52)) {
    EXPECT_EQ(split.m_section, CIntermDesc(0, 1, 1, 2));
    // The flag byte 0x30 leaves the lowest bit clear and sets two others, so all three flags end
    // up opposite to the defaults 1, 0, 0 that apply before 0xEF56.
    EXPECT_EQ(split.m_bSpare, from(0xEF56) ? 0 : 1);
    EXPECT_EQ(split.m_bLogicaActualTime, from(0xEF56) ? 1 : 0);
    EXPECT_EQ(split.m_bIncludePenalties, from(0xEF56) ? 1 : 0);
  }
  EXPECT_EQ(race.m_nSpareCount, from(0xEF65) ? 9 : 0);
  // Before 0xEF40 the stored times begin at category 1, not 0. A reader that started at 0 would
  // put the 3600 seconds in the wrong category.
  EXPECT_EQ(race.m_qualifyingTimes[1][1].GetSecondsField(), from(0xEF11) ? 3600 : 0);
  if (from(0xEF68)) {
    ASSERT_NE(race.m_pCategories, nullptr);
    EXPECT_EQ(race.m_pCategories->GetName(0, 0), "Duo");
    EXPECT_EQ(race.m_pCategories->GetName(1, 0), "DuoF");
    // The mixed table is stored only from 0xEF75, where the fixture writes "DuoF" in it too. Older
    // files have two tables, and the mixed one is a copy of the men's "Duo".
    EXPECT_EQ(race.m_pCategories->GetName(2, 0), from(0xEF75) ? "DuoF" : "Duo");
  } else {
    EXPECT_EQ(race.m_pCategories, nullptr);
  }

  // The runners.
  ASSERT_EQ(doc.m_runners.size(), 2u);
  const CRunner& jean = *doc.m_runners[0];
  EXPECT_EQ(jean.m_nBib, 1);
  EXPECT_EQ(jean.m_pTeam, doc.m_teams[0].get());
  EXPECT_EQ(jean.m_pCourse, &race);
  // The fixture writes 0 for every version, so the same stored word must load as 1 before 0xEF75.
  EXPECT_EQ(jean.m_wSex, from(0xEF75) ? 0 : 1) << "older files coded the sexes the other way";
  EXPECT_EQ(jean.Details().m_strTown, "Paris");
  EXPECT_EQ(jean.m_rawTime.GetSecondsField(), 36000);
  EXPECT_EQ(jean.m_rawTime.GetMilliseconds(), 120);
  // The stored word is 1225, and the month is its hundreds part: 12.
  EXPECT_EQ(jean.m_wBirthMonth, from(0xEF73) ? 12 : 0);
  // The meaning is inverted on loading: a stored 1 forbids publication, and a missing word leaves
  // it allowed.
  EXPECT_EQ(jean.m_bPublicationAllowed, from(0xEF73) ? 0 : 1);
  EXPECT_EQ(jean.GetUserField(1), from(0xEF73) ? "v2" : "");
  EXPECT_EQ(jean.m_manualPenalty.GetSecondsField(), from(0xEF73) ? 10 : 0);
  EXPECT_EQ(jean.Details().m_strLicenseType, from(0xEF74) ? "COMP" : "");
  EXPECT_EQ(jean.Details().m_strCountry, from(0xEF72) ? "FR" : "");
  EXPECT_EQ(jean.Details().m_strPhone, from(0xEF63) ? "0102" : "");
  EXPECT_EQ(jean.Details().m_strAwards, from(0xEF63) ? "Marathon 2019" : "");
  EXPECT_EQ(jean.m_bMedicalCertificate, from(0xEF60) ? 1 : 0);
  EXPECT_EQ(jean.m_bStarted, from(0xEF69) ? 0 : 1);
  EXPECT_EQ(jean.m_bDisqualified, from(0xEF58) ? 1 : 0);
  EXPECT_EQ(jean.m_bStopped, from(0xEF58) ? 1 : 0);
  EXPECT_EQ(jean.m_handicap.GetSecondsField(), from(0xEF53) ? 30 : 0);
  if (from(0xEF50)) {
    // The passing named by a detector place takes the name of that place's detector.
    ASSERT_EQ(jean.m_passings.size(), 2u);
    EXPECT_EQ(jean.m_passings[0]->m_strDetector, "DET2");
    EXPECT_EQ(jean.m_passings[1]->m_strDetector, "DET3");
    // Passings are written 60 seconds apart from 36000, so the second one is at 36060.
    EXPECT_EQ(jean.m_passings[1]->m_time.GetSecondsField(), 36060);
    // From 0xEF76 each passing stores its own number, written as bib + 1000 to tell it from the
    // runner's bib. Older files have no such field, and the bib 1 is used.
    EXPECT_EQ(jean.m_passings[0]->m_nNumber, from(0xEF76) ? 1001 : 1);
  } else if (from(0xEF20)) {
    // One time per detector place: the one set is a passing at the fourth detector.
    ASSERT_EQ(jean.m_passings.size(), 1u);
    EXPECT_EQ(jean.m_passings[0]->m_strDetector, "DET3");
    EXPECT_EQ(jean.m_passings[0]->m_time.GetSecondsField(), 37000);
    EXPECT_EQ(jean.m_passings[0]->m_nNumber, 1);
    EXPECT_TRUE(doc.m_runners[1]->m_passings.empty());
  } else {
    EXPECT_TRUE(jean.m_passings.empty());
  }
  EXPECT_EQ(jean.m_wGeneralRank, from(0xEF09) ? 3 : 0);
  EXPECT_EQ(jean.m_wCategoryRank, from(0xEF09) ? 2 : 0);
  EXPECT_EQ(jean.m_wSexRank, 0);
  EXPECT_EQ(jean.m_bSendResults, from(0xEF41) ? 1 : 0);
  EXPECT_EQ(jean.m_pMarker != nullptr, from(0xEF40));
  EXPECT_EQ(jean.m_pSponsor != nullptr, from(0xEF63));
  EXPECT_EQ(jean.Details().m_strEmail, from(0xEF66) ? "a@b.fr" : "");
  EXPECT_EQ(jean.Details().m_strCompetitionPass, from(0xEF66) ? "PASS" : "");
  EXPECT_EQ(jean.m_bPaid, from(0xEF0D) ? 1 : 0);
  EXPECT_EQ(jean.m_bInvited, from(0xEF14) ? 1 : 0);
  EXPECT_EQ(jean.m_strNation, from(0xEF15) ? "ITA" : "");
  EXPECT_EQ(jean.Details().m_freeTexts[2], from(0xEF23) ? "t3" : "");
  EXPECT_EQ(jean.Details().m_strRunnerId, from(0xEF62) ? "RID" : "");
  EXPECT_EQ(jean.m_bRefusesDetections, from(0xEF73) ? 1 : 0);
  EXPECT_EQ(jean.m_nSpareFlag, from(0xEF25) ? 1 : 0);
  EXPECT_EQ(jean.m_bQualifiedMark, from(0xEF27) ? 1 : 0);
  // Only the first of the 76 stage records holds values; its last number, 2, is the count of
  // stages.
  EXPECT_EQ(jean.m_stageResults[0].m_nStages, from(0xEF61) ? 2 : 0);
  EXPECT_EQ(doc.m_runners[1]->m_pTeam, doc.m_teams[1].get());

  // Pushed and reserved times, lanes and trailer.
  ASSERT_EQ(doc.m_pushedTimes.size(), 2u);
  EXPECT_EQ(doc.m_pushedTimes[1]->m_time.GetSecondsField(), 200);
  EXPECT_EQ(doc.m_pushedTimes[1]->m_wControlBib, from(0xEF0E) ? 8 : 0);
  ASSERT_EQ(doc.m_reservedTimes.size(), from(0xEF0B) ? 1u : 0u);
  if (from(0xEF0B)) {
    // The stored index 1 counts from 0 and so refers to the second pushed time. The link must
    // point to the document's own object, not to a copy.
    EXPECT_EQ(doc.m_reservedTimes[0]->m_pPushedTime, doc.m_pushedTimes[1].get());
  }
  EXPECT_EQ(doc.m_wLaneCount, from(0xEF0C) ? 4 : 0);
  // Index 8 is the last of the nine texts P0 to P8, so it is right only if all those before it
  // were read.
  EXPECT_EQ(doc.m_platformSettings[8], from(0xEF64) ? "P8" : "");
  EXPECT_EQ(doc.m_nSubstituteCount, from(0xEF64) ? 2 : 0);
}

// Every version opens with the fields it has and the defaults of those it lacks, and saving it
// again writes the current version, which reads back to the same competition. Versions in the
// gaps of the list, and below it, are read with the fields every version has.
TEST_F(ZelOldVersionsTest, EveryVersionOpensWithItsDefaultsAndSavesAsTheCurrentVersion) {
  std::vector<uint16_t> versions = zelold::KnownVersions();
  versions.erase(versions.begin());  // the current version has its own tests
  // 0xEF30 lies between 0xEF27 and 0xEF40, and 0xEF43 between 0xEF42 and 0xEF50.
  for (uint16_t gap : {0xEF30, 0xEF43}) versions.push_back(gap);
  for (uint16_t version : versions) {
    SCOPED_TRACE(Hex(version));
    zelold::Options options;
    options.version = version;
    const std::string bytes = zelold::Build(options);
    CRimboDoc doc;
    g_pCurrentDoc = &doc;
    // Reset on each pass because the versions run newest first: those with a header leave 500
    // behind, which would hide whether an older file keeps the value.
    g_wDefaultChipBib = 42;
    std::string error;
    ZelReadNotes notes;
    ASSERT_TRUE(Read(doc, bytes, error, &notes)) << error;
    EXPECT_TRUE(notes.m_messages.empty());
    EXPECT_TRUE(notes.m_information.empty());
    // This must come before the save, which sets the document's version word to the current one.
    ExpectFixtureValues(doc, version);

    const std::string saved = BuildCompetitionBytes(doc);
    ASSERT_GE(saved.size(), 2u);
    // The version word is stored low byte first, so 0xEF80 appears as 80 EF.
    EXPECT_EQ(saved.substr(0, 2), std::string("\x80\xEF", 2)) << "saving writes the current version";
    EXPECT_EQ(doc.m_wFileVersion, 0xEF80);
    CRimboDoc copy;
    g_pCurrentDoc = &copy;
    ASSERT_TRUE(Read(copy, saved, error)) << error;
    EXPECT_EQ(copy.m_wFileVersion, 0xEF80);
    // The gap 0xEF43 falls inside the numeric range tested next but has no custom print, so no
    // marker is expected from it.
    const bool listed = version != 0xEF30 && version != 0xEF43;
    if (listed && version >= 0xEF40 && version < 0xEF73) {
      // Files before the markers block kept a print's marker name without making the marker;
      // the saved file is a current one, whose reading finds or makes it. Nothing else differs.
      ASSERT_EQ(copy.m_markers.size(), doc.m_markers.size() + 1);
      EXPECT_EQ(copy.m_markers.back()->m_strName, "ORG1");
      // The extra marker is removed so that the byte comparison below can demand equality in
      // everything else.
      copy.m_markers.pop_back();
    }
    EXPECT_EQ(FirstDifference(BuildCompetitionBytes(copy), saved), "")
        << "the saved file reads back to the same";
    EXPECT_EQ(copy.m_runners[0]->m_passings.size(), doc.m_runners[0]->m_passings.size());
    // Both documents end with this pass, so the global must stop pointing to them.
    g_pCurrentDoc = nullptr;
  }
}

TEST_F(ZelOldVersionsTest, LegacyTeamOrderByteChoosesPointsOrTime) {
  // 7 shows that any nonzero byte counts as 1, not just the value 1 itself.
  for (uint8_t byte : {0, 1, 7}) {
    SCOPED_TRACE(static_cast<int>(byte));
    zelold::Options options;
    // 0xEF25 has the legacy byte, added in 0xEF21, but not the sort word of 0xEF67 that replaces
    // it.
    options.version = 0xEF25;
    options.teamOrderByte = byte;
    CRimboDoc doc;
    std::string error;
    ASSERT_TRUE(Read(doc, zelold::Build(options), error)) << error;
    EXPECT_EQ(doc.m_wTeamSortKind, byte == 0 ? 2 : 1);
    EXPECT_EQ(doc.m_wTeamTieBreak, 0);
  }
}

// Before passings were stored, detector times are there only when the competition uses
// detectors.
TEST_F(ZelOldVersionsTest, DetectorTimesOfOldFilesOnlyWhenTheCompetitionUsesDetectors) {
  zelold::Options options;
  // 0xEF42 is the newest listed version that still stores times by detector place, since passings
  // begin with 0xEF50.
  options.version = 0xEF42;
  options.hasDetectors = 0;
  CRimboDoc doc;
  std::string error;
  ASSERT_TRUE(Read(doc, zelold::Build(options), error)) << error;
  EXPECT_EQ(doc.m_bHasDetections, 0);
  EXPECT_TRUE(doc.m_runners[0]->m_passings.empty());
  // With detectors off, the ten time records are absent from the file. Reading them anyway would
  // consume the following fields and garble the second runner.
  EXPECT_EQ(doc.m_runners[1]->m_strLastName, "MARTIN") << "the runners after it are in place";

  options.hasDetectors = 1;
  // Place 9 is the last of the ten stored times, and all ten detectors must be in use for it to
  // name one. The fixture calls every detector after the fourth "ID".
  options.timePlace = 9;
  options.detectorsInUse = 10;
  ASSERT_TRUE(Read(doc, zelold::Build(options), error)) << error;
  ASSERT_EQ(doc.m_runners[0]->m_passings.size(), 1u);
  EXPECT_EQ(doc.m_runners[0]->m_passings[0]->m_strDetector, "ID") << "the tenth detector";
}

// Only older files name passings by detector place: in a current file ">>3" is a detector name.
TEST_F(ZelOldVersionsTest, PassingsNamedByPlaceAreRenamedOnlyInOlderFiles) {
  zelold::Options options;
  options.version = 0xEF78;
  // One valid place, one without a number, and one beyond the 50 detectors a race holds; the last
  // two must keep their text.
  options.passings = {">>3", ">>x", ">>77"};
  CRimboDoc doc;
  std::string error;
  ASSERT_TRUE(Read(doc, zelold::Build(options), error)) << error;
  const auto& passings = doc.m_runners[0]->m_passings;
  ASSERT_EQ(passings.size(), 3u);
  EXPECT_EQ(passings[0]->m_strDetector, "DET3");
  EXPECT_EQ(passings[1]->m_strDetector, ">>x") << "no place number";
  EXPECT_EQ(passings[2]->m_strDetector, ">>77") << "no such place";

  options.version = 0xEF80;
  ASSERT_TRUE(Read(doc, zelold::Build(options), error)) << error;
  // The runner is fetched again from the document, because the second read replaces the runners
  // and the earlier reference may no longer be valid.
  EXPECT_EQ(doc.m_runners[0]->m_passings[0]->m_strDetector, ">>3");
}

TEST_F(ZelOldVersionsTest, RaceAgainstTheClockIsReportedOnceAndTheRaceLoaded) {
  zelold::Options options;
  options.version = 0xEF50;
  // The word exists from 0xEF05 on, and a nonzero value marks the race. Loading still succeeds;
  // the remark goes to the information list, and only part of its wording is checked.
  options.againstClock = 1;
  CRimboDoc doc;
  std::string error;
  ZelReadNotes notes;
  ASSERT_TRUE(Read(doc, zelold::Build(options), error, &notes)) << error;
  ASSERT_EQ(notes.m_information.size(), 1u);
  EXPECT_NE(notes.m_information[0].find("races against time"), std::string::npos);
  ASSERT_EQ(doc.m_courses.size(), 1u);
  EXPECT_EQ(doc.m_runners.size(), 2u);
}

// The bounds of the current version hold for every version: an older file that breaks one, or
// ends early anywhere, is refused and leaves the open competition as it was.
TEST_F(ZelOldVersionsTest, DamagedOlderFilesAreRefusedAndLeaveTheCompetitionAsItWas) {
  struct Case {
    std::string why;
    std::string bytes;
    // Left empty for cut files, where the error depends on the field in which the data ends.
    std::string expected;
  };
  std::vector<Case> cases;
  {
    zelold::Options o;
    // Each count is one above its version's limit: 0xEF52 stores 10 detector records per race,
    // 0xEF54 stores 50.
    o.version = 0xEF52;
    o.detectorsInUse = 11;
    cases.push_back({"11 detectors in use of the 10 a race holds", zelold::Build(o), "11 detectors"});
    o.version = 0xEF54;
    o.detectorsInUse = 51;
    cases.push_back({"51 detectors in use", zelold::Build(o), "51 detectors"});
  }
  for (uint16_t version : {0xEF01, 0x0000, 0x6F6E}) {
    // Below the oldest version a file is no competition file.
    zelold::Options o;
    o.version = version;
    cases.push_back({"version word " + Hex(version), zelold::Build(o), "not a competition file"});
  }
  for (uint16_t version : {0xEF02, 0xEF25, 0xEF50, 0xEF74}) {
    zelold::Options o;
    o.version = version;
    const std::string whole = zelold::Build(o);
    // Every length short of the whole file, in steps that reach each block.
    for (size_t size = 0; size < whole.size(); size += version >= 0xEF50 ? 97 : 3) {
      cases.push_back({Hex(version) + " cut to " + std::to_string(size), whole.substr(0, size),
                       ""});
    }
    // The steps above can miss the length just short of the end, so it is added explicitly.
    cases.push_back({Hex(version) + " without its last byte", whole.substr(0, whole.size() - 1),
                     ""});
  }
  CRimboDoc doc;
  // The document needs content of its own, or a refused read that cleared it would go unnoticed.
  doc.m_strCompetitionName = "Open";
  auto runner = std::make_unique<CRunner>();
  runner->m_nBib = 12;
  doc.m_runners.push_back(std::move(runner));
  // The saved bytes serve as a snapshot, so a change to any saved field shows. The same document
  // goes through all cases, and each one must leave it intact for the next.
  const std::string before = BuildCompetitionBytes(doc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string error;
    EXPECT_FALSE(Read(doc, c.bytes, error));
    // A cut file ends inside a field, or holds fewer bytes than a count needs.
    if (c.expected.empty()) {
      EXPECT_TRUE(error.find("damaged") != std::string::npos ||
                  error.find("Can't allocate") != std::string::npos)
          << error;
    } else {
      EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    EXPECT_EQ(BuildCompetitionBytes(doc), before);
  }
}

// A file older than the after-midnight setting opens with the limit every newer file writes by
// default, and keeps it once saved; its background colour (absent) is the start-up colour, not
// the colour of the competition open before.
TEST_F(ZelOldVersionsTest, OlderFileOpensWithTheDefaultMidnightLimitAndTheStartUpColour) {
  const std::string bytes =
      testkit::ReadFile(testkit::DataDir() / "fuzz" / "zel_file_fuzz" / "older-EF72.zel");
  CRimboDoc doc;
  // Both values differ from the expected ones, so anything left over from the earlier competition
  // would fail the checks below.
  doc.m_dwBackgroundColour = 0x123456;
  doc.m_nMidnightLimitHour = 5;
  std::string error;
  ASSERT_TRUE(Read(doc, bytes, error)) << error;
  EXPECT_EQ(doc.m_wFileVersion, 0xEF72);
  EXPECT_EQ(doc.m_nMidnightLimitHour, 24);
  EXPECT_EQ(doc.m_dwBackgroundColour, g_clrListBackgroundAtStart.load());
  CRimboDoc copy;
  ASSERT_TRUE(Read(copy, BuildCompetitionBytes(doc), error)) << error;
  EXPECT_EQ(copy.m_nMidnightLimitHour, 24) << "the limit saved is the one read";
}

// The fuzz target's seeds, older versions among them, are competitions the reader opens.
TEST_F(ZelOldVersionsTest, FuzzSeedsOpen) {
  const std::filesystem::path folder = testkit::DataDir() / "fuzz" / "zel_file_fuzz";
  int older = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = testkit::ReadFile(entry.path());
    CRimboDoc doc;
    std::string error;
    EXPECT_TRUE(Read(doc, bytes, error)) << error;
    // Counting older files guards against a seed folder that is empty or holds only current files,
    // with which the loop alone would pass.
    if (doc.m_wFileVersion < 0xEF80) ++older;
  }
  EXPECT_GE(older, 7);
}

}  // namespace
