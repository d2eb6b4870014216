/*
 * Checks how typed bib ranges are parsed and how a list of runners is narrowed by a filter. The
 * range tests give a text to ParseBibRanges and compare the result code and the list. The
 * selection tests share a fixture of seven runners who differ in sex, licence, status, race and
 * club, and compare the bibs that SelectRunners lets through, in list order. The last test joins
 * the two halves by parsing ranges straight into the filter.
 */
#include "certificates/runner_selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"

namespace {

// One typed text with its expected outcome; the ranges count only when the result is Ok.
struct RangeCase {
  const char* text;
  BibRangesResult result;
  std::vector<BibRange> ranges;
};

TEST(BibRanges, ReadAsTyped) {
  // A missing number reads as 0 and reversed bounds are swapped, so "12-" becomes 12 to 0 and then
  // 0 to 12. Characters that are neither digits nor separators are skipped, which turns "1x2" into
  // 12. An empty part is a range of its own, 0 to 0. A second dash in one part is refused, and a
  // number too large is held at INT32_MAX.
  const RangeCase cases[] = {
      {"12/101-150", BibRangesResult::Ok, {{12, 12}, {101, 150}}},
      {"20-18", BibRangesResult::Ok, {{18, 20}}},
      {"12-", BibRangesResult::Ok, {{0, 12}}},
      {" 7 , 9 - 11 ; 200-210/253 ", BibRangesResult::Ok, {{7, 7}, {9, 11}, {200, 210}, {253, 253}}},
      {"", BibRangesResult::Ok, {{0, 0}}},
      {"abc", BibRangesResult::Ok, {{0, 0}}},
      {"1x2", BibRangesResult::Ok, {{12, 12}}},
      {"5//6", BibRangesResult::Ok, {{5, 5}, {0, 0}, {6, 6}}},
      {"5-6-7", BibRangesResult::BadlyFormed, {}},
      {"99999999999999", BibRangesResult::Ok, {{INT32_MAX, INT32_MAX}}},
  };
  for (const RangeCase& c : cases) {
    // The list starts with a range in it, so a parser that appended instead of replacing would
    // fail every Ok case.
    std::vector<BibRange> ranges{{1, 1}};
    EXPECT_EQ(ParseBibRanges(c.text, ranges), c.result) << c.text;
    // After a refusal the content of the list is not checked, so callers should not count on it.
    if (c.result == BibRangesResult::Ok) {
      EXPECT_EQ(ranges, c.ranges) << c.text;
    }
  }
}

TEST(BibRanges, AThousandAtMost) {
  std::string text;
  for (int i = 1; i <= 1000; ++i) text += std::to_string(i) + "/";
  // The trailing slash goes because an empty part reads as a range, as in "5//6", and could push
  // the count past a thousand.
  text.pop_back();
  std::vector<BibRange> ranges;
  EXPECT_EQ(ParseBibRanges(text, ranges), BibRangesResult::Ok);
  EXPECT_EQ(ranges.size(), 1000u);
  EXPECT_EQ(ranges.back(), (BibRange{1000, 1000}));
  EXPECT_EQ(ParseBibRanges(text + "/1001", ranges), BibRangesResult::TooMany);
}

// One runner of every sex, status, licence, club, organisation and sponsor, each with its bib.
class RunnerSelection : public ::testing::Test {
 protected:
  // Sex 0 is a man, 1 a woman and 2 mixed, as the filter cases show. The sixth runner has bib 0 in
  // place of 6, and the seventh carries the ranking mark: finished and otherwise acceptable, he is
  // left out of every selection because of the mark alone.
  RunnerSelection() {
    m_race1.m_strName = "10 km";
    m_race2.m_strName = "5 km";
    m_club.m_strName = "AC Nord";
    m_org.m_strName = "LYCEE";
    // bib, sex, licence, finish, stopped, disqualified, race, club, organisation, ranking mark
    Add(1, 0, "L1", true, false, false, &m_race1, &m_club, &m_org, false);
    Add(2, 1, "", true, false, false, &m_race1, nullptr, nullptr, false);
    Add(3, 2, "L3", false, false, false, &m_race2, &m_club, nullptr, false);
    Add(4, 0, "", false, true, false, &m_race2, nullptr, nullptr, false);
    Add(5, 1, "L5", true, false, true, &m_race1, nullptr, nullptr, false);
    Add(0, 0, "", true, false, false, &m_race1, nullptr, nullptr, false);
    Add(7, 2, "", true, false, false, &m_race1, nullptr, nullptr, true);
  }

  void Add(int32_t bib, uint16_t sex, const char* licence, bool finished, bool stopped,
           bool disqualified, CCourse* race, CTeam* club, CTeam* marker, bool mark) {
    // The runners are held by pointer, so the addresses handed to the selection stay good while
    // the list grows.
    m_runners.push_back(std::make_unique<CRunner>(true));
    CRunner& r = *m_runners.back();
    r.m_nBib = bib;
    r.m_wSex = sex;
    r.EditDetails().m_strLicense = licence;
    r.m_bStopped = stopped;
    r.m_bDisqualified = disqualified;
    r.m_pCourse = race;
    r.m_pTeam = club;
    r.m_pMarker = marker;
    r.m_bRankingMark = mark;
    if (finished) r.m_rawTime.SetTime(0, 40, bib, 0);
  }

  // The bibs selected (bib 0 shows as 0).
  std::vector<int32_t> Bibs(const RunnerFilter& filter) {
    // The selection works on borrowed pointers; the fixture keeps the ownership.
    std::vector<CRunner*> all;
    for (const auto& r : m_runners) all.push_back(r.get());
    std::vector<int32_t> bibs;
    for (const CRunner* r : SelectRunners(all, filter)) bibs.push_back(r->m_nBib);
    return bibs;
  }

  // All sexes, both licence states and all four statuses, so a case can take one box away and see
  // who drops out.
  static constexpr uint32_t kEvery = kFilterSexes | kFilterLicences | kFilterArrived |
                                     kFilterNotArrived | kFilterStopped | kFilterDisqualified;

  CCourse m_race1;
  CCourse m_race2;
  CTeam m_club;
  CTeam m_org;
  std::vector<std::unique_ptr<CRunner>> m_runners;
};

TEST_F(RunnerSelection, EachFilterAlone) {
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<int32_t> bibs;
  };
  // The statuses exclude one another in a set order. Bib 5 has a finish time but is disqualified,
  // so "arrived only" leaves it out and "not arrived only" takes it, together with the unfinished
  // 3 and the stopped 4. With no status box ticked nobody is left.
  const Case cases[] = {
      {"all boxes", kEvery, {1, 2, 3, 4, 5, 0}},
      {"no men", kEvery & ~kFilterMen, {2, 3, 5}},
      {"no women", kEvery & ~kFilterWomen, {1, 3, 4, 0}},
      {"no mixed, men and women kept", kEvery & ~kFilterMixed, {1, 2, 4, 5, 0}},
      {"mixed alone", kFilterMixed | kFilterLicences | kFilterArrived | kFilterNotArrived, {3}},
      {"licensed only", kEvery & ~kFilterUnlicensed, {1, 3, 5}},
      {"unlicensed only", kEvery & ~kFilterLicensed, {2, 4, 0}},
      {"arrived only", kFilterSexes | kFilterLicences | kFilterArrived, {1, 2, 0}},
      {"not arrived only", kFilterSexes | kFilterLicences | kFilterNotArrived, {3, 4, 5}},
      {"stopped only", kFilterSexes | kFilterLicences | kFilterStopped, {4}},
      {"disqualified only", kFilterSexes | kFilterLicences | kFilterDisqualified, {5}},
      {"no status box", kFilterSexes | kFilterLicences, {}},
  };
  for (const Case& c : cases) {
    RunnerFilter filter;
    filter.flags = c.flags;
    EXPECT_EQ(Bibs(filter), c.bibs) << c.name;
  }
}

// One filter is changed step by step, so each criterion has to be reset before the next is tried
// or the two would combine.
TEST_F(RunnerSelection, RaceClubOrganisationSponsorAndRanges) {
  RunnerFilter filter;
  filter.flags = kEvery;
  filter.race = &m_race2;
  EXPECT_EQ(Bibs(filter), (std::vector<int32_t>{3, 4}));
  filter.race = nullptr;
  // This flag decides whether the club counts at all; with it set, a null club means runners
  // without one, not any club.
  filter.oneClub = true;
  filter.club = &m_club;
  EXPECT_EQ(Bibs(filter), (std::vector<int32_t>{1, 3}));
  filter.club = nullptr;  // the runners without a club
  EXPECT_EQ(Bibs(filter), (std::vector<int32_t>{2, 4, 5, 0}));
  filter.oneClub = false;
  filter.organisation = "LYCEE";
  EXPECT_EQ(Bibs(filter), (std::vector<int32_t>{1}));
  filter.organisation = "lycee";
  EXPECT_EQ(Bibs(filter), (std::vector<int32_t>{})) << "the organisation is compared exactly";
  filter.organisation.clear();
  // No runner of the fixture has a sponsor, so naming one empties the selection.
  filter.sponsor = "Boulangerie";
  EXPECT_EQ(Bibs(filter), (std::vector<int32_t>{}));
  filter.sponsor.clear();
  // Range mode: bib 0 never, even in a range starting at 0; the marked runner never.
  filter.useRanges = true;
  ASSERT_EQ(ParseBibRanges("0-2/5-9", filter.ranges), BibRangesResult::Ok);
  // Bibs 0, 1, 2, 5 and 7 lie in the two ranges; 0 and the marked 7 are dropped.
  EXPECT_EQ(Bibs(filter), (std::vector<int32_t>{1, 2, 5}));
}

}  // namespace
