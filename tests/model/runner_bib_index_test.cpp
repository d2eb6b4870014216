#include "model/runner_bib_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/runner.h"
#include "ui/headless/headless_backend.h"

namespace {

CRunner& Add(CRunnerList& list, int32_t bib, const std::string& name = "") {
  list.push_back(std::make_unique<CRunner>(true));
  list.back()->m_nBib = bib;
  list.back()->m_strLastName = name;
  return *list.back();
}

// What the lookup must answer: the first runner of the list's order with the bib.
CRunner* FirstInOrder(const CRunnerList& list, int32_t bib) {
  if (bib <= 0) return nullptr;
  for (const auto& runner : list)
    if (runner->m_nBib == bib) return runner.get();
  return nullptr;
}

TEST(RunnerBibIndexTest, SortsDeletionsAndAddedRunnersKeepTheIndexWithoutABuild) {
  CRunnerList list;
  for (int32_t bib = 1; bib <= 500; ++bib) Add(list, bib);
  Add(list, 0, "NO BIB");
  IndexRunnerBibs(list);
  const uint32_t builds = GetRunnerBibIndexBuilds();

  std::mt19937 random(42);
  std::shuffle(list.begin(), list.end(), random);
  for (int32_t bib = 0; bib <= 501; ++bib)
    ASSERT_EQ(FindRunnerForBib(list, bib), FirstInOrder(list, bib)) << bib;
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return a->m_nBib > b->m_nBib;
  });
  EXPECT_EQ(FindRunnerForBib(list, 250), FirstInOrder(list, 250));

  // A runner deleted leaves the index; its bib is gone, the others stay.
  const auto at = std::ranges::find_if(list, [](const auto& r) { return r->m_nBib == 77; });
  list.erase(at);
  EXPECT_EQ(FindRunnerForBib(list, 77), nullptr);
  EXPECT_EQ(FindRunnerForBib(list, 78), FirstInOrder(list, 78));

  // A runner added and noted joins it.
  CRunner& added = Add(list, 900);
  NoteRunnerAdded(list, added);
  EXPECT_EQ(FindRunnerForBib(list, 900), &added);
  EXPECT_EQ(GetRunnerBibIndexBuilds(), builds) << "no lookup above had to build the index again";

  // A runner appended without a word is found all the same: the list grew, the index is built.
  CRunner& silent = Add(list, 901);
  EXPECT_EQ(FindRunnerForBib(list, 901), &silent);
  EXPECT_EQ(GetRunnerBibIndexBuilds(), builds + 1);
}

TEST(RunnerBibIndexTest, SharedBibGoesToTheFirstInTheListAfterEverySort) {
  CRunnerList list;
  CRunner& first = Add(list, 7, "FIRST");
  Add(list, 5);
  CRunner& second = Add(list, 7, "SECOND");
  EXPECT_EQ(FindRunnerForBib(list, 7), &first);
  std::swap(list[0], list[2]);
  EXPECT_EQ(FindRunnerForBib(list, 7), &second);
  std::swap(list[0], list[2]);
  EXPECT_EQ(FindRunnerForBib(list, 7), &first);

  // The first of them deleted: the bib is no longer shared, the other one receives it.
  list.erase(list.begin());
  EXPECT_EQ(FindRunnerForBib(list, 7), &second);
  // The last one with the bib deleted: nobody.
  list.pop_back();
  EXPECT_EQ(FindRunnerForBib(list, 7), nullptr);
  EXPECT_EQ(FindRunnerForBib(list, 5), list[0].get());
}

TEST(RunnerBibIndexTest, BibsChangedInPlaceAreFollowed) {
  CRunnerList list;
  CRunner& a = Add(list, 1);
  CRunner& b = Add(list, 2);
  IndexRunnerBibs(list);
  const uint32_t builds = GetRunnerBibIndexBuilds();
  SetRunnerBib(b, 3);
  EXPECT_EQ(FindRunnerForBib(list, 2), nullptr) << "a bib given away is gone";
  EXPECT_EQ(FindRunnerForBib(list, 3), &b);
  // Given the bib of a runner before it (the timekeeper's error to mend): the first receives it.
  SetRunnerBib(b, 1);
  EXPECT_EQ(FindRunnerForBib(list, 1), &a);
  SetRunnerBib(a, 4);
  EXPECT_EQ(FindRunnerForBib(list, 1), &b);
  EXPECT_EQ(FindRunnerForBib(list, 4), &a);
  EXPECT_EQ(FindRunnerForBib(list, 3), nullptr);
  EXPECT_EQ(GetRunnerBibIndexBuilds(), builds) << "each runner moved in the index, none built it";
}

// A detection of a bib nobody wears is answered by the index alone: nothing in the list is read
// for it. That holds only while every bib goes through SetRunnerBib; the test programs read the
// list on each miss to see that none was given behind the index's back.
TEST(RunnerBibIndexTest, AnUnknownBibIsAnsweredByTheIndexAndABibGivenBehindItsBackIsARuleBroken) {
  CRunnerList list;
  for (int32_t bib = 1; bib <= 100; ++bib) Add(list, bib);
  IndexRunnerBibs(list);
  const uint32_t builds = GetRunnerBibIndexBuilds();
  for (const int32_t unknown : {101, 5000, 2147483647})
    EXPECT_EQ(FindRunnerForBib(list, unknown), nullptr);
  EXPECT_EQ(GetRunnerBibIndexBuilds(), builds);

  static std::vector<std::string> broken;
  broken.clear();
  const ui::headless::RuleBreachFailure failure = ui::headless::SetRuleBreachFailure(
      [](const std::string& what) { broken.push_back(what); });
  list[10]->m_nBib = 700;
  CRunner* found = FindRunnerForBib(list, 700);
  ui::headless::SetRuleBreachFailure(failure);
  EXPECT_EQ(found, list[10].get()) << "the runner still gets its detection";
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_NE(broken[0].find("bib 700"), std::string::npos) << broken[0];
}

// The list moved away whole and another one of the same length put in its place (a file opened
// again): the index sees the new runners, not the old ones.
TEST(RunnerBibIndexTest, AListPutInThePlaceOfAnotherOfTheSameLengthIsIndexedAgain) {
  CRunnerList list;
  for (int32_t bib = 1; bib <= 3; ++bib) Add(list, bib);
  EXPECT_EQ(FindRunnerForBib(list, 2), list[1].get());
  CRunnerList kept = std::move(list);
  list = CRunnerList();
  for (int32_t bib = 11; bib <= 13; ++bib) Add(list, bib);
  EXPECT_EQ(FindRunnerForBib(list, 12), list[1].get());
  EXPECT_EQ(FindRunnerForBib(list, 2), nullptr);
}

TEST(RunnerBibIndexTest, AnotherListAndCopiesLeaveTheIndexSound) {
  CRunnerList list;
  Add(list, 10);
  EXPECT_EQ(FindRunnerForBib(list, 10), list[0].get());
  {
    // A work copy of the runners is looked up, then deleted: the list's own runners are found
    // again, whatever the copies' deletion did.
    CRunnerList copies;
    for (const auto& runner : list) {
      copies.push_back(std::make_unique<CRunner>(true));
      copies.back()->CopyFrom(*runner);
    }
    EXPECT_EQ(FindRunnerForBib(copies, 10), copies[0].get());
    EXPECT_EQ(FindRunnerForBib(list, 10), list[0].get());
  }
  EXPECT_EQ(FindRunnerForBib(list, 10), list[0].get());
  list.clear();
  EXPECT_EQ(FindRunnerForBib(list, 10), nullptr);
  Add(list, 10);
  EXPECT_EQ(FindRunnerForBib(list, 10), list[0].get());
}

}  // namespace
