// The swaps of the clubs with the markers or with nation teams made from the nation codes: what
// every list, ranking and export reads as a runner's club while one is in force.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "doc_fakes.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// What a runner points to, by name ("-" for none), for readable comparisons.
struct Links {
  std::string club;
  std::string marker;
  bool operator==(const Links&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Links& l) {
  return out << "{" << l.club << ", " << l.marker << "}";
}

std::string NameOf(const CTeam* team) { return team ? team->m_strName : "-"; }

class TeamSwapTest : public ::testing::Test {
 protected:
  TeamSwapTest() {
    g_bAchiveFileBeforeSavings = false;
    m_doc.SetWindows(&m_windows);
    m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
    m_doc.GetCourseList().back()->m_strName = "10 km";
  }
  ~TeamSwapTest() override { m_doc.SetWindows(nullptr); }

  CTeam* Club(const std::string& name) {
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    m_doc.GetTeamList().back()->m_strName = name;
    return m_doc.GetTeamList().back().get();
  }
  CRunner* Runner(int32_t bib, CTeam* club, const std::string& marker, const std::string& nation) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner* r = m_doc.GetRunnerList().back().get();
    r->m_nBib = bib;
    r->m_pCourse = m_doc.GetCourseList().front().get();
    r->m_pTeam = club;
    r->m_pMarker = marker.empty() ? nullptr : m_doc.AddMarkerByName(marker);
    r->m_strNation = nation;
    return r;
  }
  // Four runners: two clubs, two markers, one runner without a marker, one without a club.
  void FourRunners() {
    CTeam* ac = Club("AC RENNES");
    CTeam* us = Club("US VITRE");
    Runner(1, ac, "MAIRIE", "fra");
    Runner(2, us, "LYCEE", " FRA ");
    Runner(3, ac, "", "bel");
    Runner(4, nullptr, "MAIRIE", "");
  }
  std::vector<Links> AllLinks() const {
    std::vector<Links> out;
    for (const auto& r : m_doc.GetRunnerList()) out.push_back({NameOf(r->m_pTeam), NameOf(r->m_pMarker)});
    return out;
  }
  static std::vector<std::string> Names(const CTeamList& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t->m_strName);
    return out;
  }
  static std::vector<const CTeam*> Objects(const CTeamList& list) {
    std::vector<const CTeam*> out;
    for (const auto& t : list) out.push_back(t.get());
    return out;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  doctest::FakeWindows m_windows;
  CRimboDoc m_doc;
};

TEST_F(TeamSwapTest, ClubsAndMarkersSwappedTwiceComeBackAsTheyWere) {
  FourRunners();
  const std::vector<Links> before = AllLinks();
  const std::vector<const CTeam*> clubs = Objects(m_doc.GetTeamList());
  const std::vector<const CTeam*> markers = Objects(m_doc.GetMarkerList());

  m_doc.InvertTeamsAndMarkers();
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 1);
  EXPECT_EQ(AllLinks(), (std::vector<Links>{{"MAIRIE", "AC RENNES"},
                                            {"LYCEE", "US VITRE"},
                                            {"-", "AC RENNES"},  // no marker: no club now
                                            {"MAIRIE", "-"}}));
  EXPECT_EQ(Objects(m_doc.GetTeamList()), markers);
  EXPECT_EQ(Objects(m_doc.GetMarkerList()), clubs);

  m_doc.InvertTeamsAndMarkers();
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 0);
  EXPECT_EQ(AllLinks(), before);
  EXPECT_EQ(Objects(m_doc.GetTeamList()), clubs);
  EXPECT_EQ(Objects(m_doc.GetMarkerList()), markers);
}

// The same code after trimming and upper-casing is one nation team; an empty code takes the
// competition's nation, or no team when that is empty too.
TEST_F(TeamSwapTest, NationTeamsAreMadeFromTheNationCodes) {
  struct Case {
    const char* defaultNation;
    std::vector<std::string> teams;  // the nation teams, in order of first use
    std::vector<std::string> clubs;  // every runner's club while swapped
  };
  const Case kCases[] = {
      {"SUI", {"FRA", "BEL", "SUI"}, {"FRA", "FRA", "BEL", "SUI"}},
      {"", {"FRA", "BEL"}, {"FRA", "FRA", "BEL", "-"}},
      {"bel", {"FRA", "BEL"}, {"FRA", "FRA", "BEL", "BEL"}},
  };
  FourRunners();
  const std::vector<Links> before = AllLinks();
  const std::vector<const CTeam*> clubs = Objects(m_doc.GetTeamList());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.defaultNation);
    m_doc.m_strNation = c.defaultNation;
    m_doc.InvertTeamsAndNations();
    EXPECT_EQ(m_doc.GetTeamSwapMode(), 2);
    EXPECT_EQ(Names(m_doc.GetTeamList()), c.teams);
    EXPECT_EQ(Objects(m_doc.GetNationTeamList()), clubs);
    std::vector<std::string> seen;
    for (const auto& r : m_doc.GetRunnerList()) seen.push_back(NameOf(r->m_pTeam));
    EXPECT_EQ(seen, c.clubs);
    EXPECT_EQ(m_doc.GetRunnerList()[0]->m_pTeam, m_doc.GetRunnerList()[1]->m_pTeam);

    // Undone: the clubs are back and the nation teams are gone.
    m_doc.InvertTeamsAndNations();
    EXPECT_EQ(m_doc.GetTeamSwapMode(), 0);
    EXPECT_EQ(AllLinks(), before);
    EXPECT_EQ(Objects(m_doc.GetTeamList()), clubs);
    EXPECT_TRUE(m_doc.GetNationTeamList().empty());
    for (const auto& r : m_doc.GetRunnerList()) EXPECT_EQ(r->m_pNationTeam, nullptr);
  }
}

// Each command undoes the other swap first, and a second press swaps back; the swap functions
// called as the program never does leave the mode as it was.
TEST_F(TeamSwapTest, CommandsNeverStackTheTwoSwaps) {
  FourRunners();
  const std::vector<Links> before = AllLinks();
  const std::vector<const CTeam*> clubs = Objects(m_doc.GetTeamList());
  const std::vector<const CTeam*> markers = Objects(m_doc.GetMarkerList());

  m_doc.OnInvertTeamsMarkers();
  ASSERT_EQ(m_doc.GetTeamSwapMode(), 1);
  m_doc.OnInvertTeamsNations();  // straight to the nation swap
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 2);
  EXPECT_EQ(Objects(m_doc.GetMarkerList()), markers);
  EXPECT_EQ(Names(m_doc.GetTeamList()), (std::vector<std::string>{"FRA", "BEL"}));
  m_doc.OnInvertTeamsMarkers();  // straight back to the markers
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 1);
  EXPECT_EQ(Objects(m_doc.GetTeamList()), markers);
  EXPECT_TRUE(m_doc.GetNationTeamList().empty());
  m_doc.OnInvertTeamsMarkers();
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 0);
  EXPECT_EQ(AllLinks(), before);

  m_doc.OnInvertTeamsNations();
  m_doc.OnInvertTeamsNations();
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 0);
  EXPECT_EQ(AllLinks(), before);
  EXPECT_EQ(Objects(m_doc.GetTeamList()), clubs);

  // A nation swap asked for directly while the markers are swapped changes nothing.
  m_doc.InvertTeamsAndMarkers();
  m_doc.InvertTeamsAndNations();
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 1);
  EXPECT_EQ(Objects(m_doc.GetTeamList()), markers);
  EXPECT_TRUE(m_doc.GetNationTeamList().empty());
  m_doc.UndoTeamInversion();
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 0);
  EXPECT_EQ(AllLinks(), before);

  // The marker swap asked for directly during the nation swap trades the nation teams with the
  // markers and stays a nation swap.
  m_doc.InvertTeamsAndNations();
  m_doc.InvertTeamsAndMarkers();
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 2);
  EXPECT_EQ(Objects(m_doc.GetTeamList()), markers);
  EXPECT_EQ(Names(m_doc.GetMarkerList()), (std::vector<std::string>{"FRA", "BEL"}));
  EXPECT_EQ(NameOf(m_doc.GetRunnerList()[0]->m_pTeam), "MAIRIE");
  EXPECT_EQ(NameOf(m_doc.GetRunnerList()[0]->m_pMarker), "FRA");
  m_doc.InvertTeamsAndMarkers();
  m_doc.UndoTeamInversion();
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 0);
  EXPECT_EQ(AllLinks(), before);
  EXPECT_TRUE(m_doc.GetNationTeamList().empty());
}

// The view is refilled after each swap; a swap undone by a worker thread (the background export)
// leaves the view to the user-interface thread.
TEST_F(TeamSwapTest, TheViewIsRefreshedOnTheUserInterfaceThreadOnly) {
  FourRunners();
  m_windows.view = true;
  m_doc.OnInvertTeamsNations();
  EXPECT_EQ(m_windows.refreshes, std::vector<bool>{false});
  m_windows.refreshes.clear();
  std::thread worker([this] { m_doc.UndoTeamInversion(); });
  worker.join();
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 0);
  EXPECT_TRUE(m_windows.refreshes.empty());
  EXPECT_EQ(m_ui.RunPostedCalls(), 1u);
  EXPECT_EQ(m_windows.refreshes, std::vector<bool>{false});

  // While an open lets the window answer with the competition held, the refill waits for its
  // end: it would rank and show the competition half-way through its recomputation.
  m_doc.OnInvertTeamsNations();
  m_windows.refreshes.clear();
  std::thread second([this] { m_doc.UndoTeamInversion(); });
  second.join();
  ui::BeginProgressPump();
  m_ui.RunPostedCalls();
  EXPECT_TRUE(m_windows.refreshes.empty());
  ui::EndProgressPump();
  m_ui.RunPostedCalls();
  EXPECT_EQ(m_windows.refreshes, std::vector<bool>{false});
}

// The file never holds swapped links: a save while swapped writes the bytes of the unswapped
// save, and the program is unswapped afterwards.
TEST_F(TeamSwapTest, ASaveWhileSwappedWritesTheUnswappedFile) {
  FourRunners();
  testkit::TempDir dir;
  const std::string plain = (dir / "plain.zel").string();
  ASSERT_TRUE(m_doc.SaveDocument(plain, false));
  const std::string expected = testkit::ReadFile(plain);
  const std::vector<Links> before = AllLinks();
  for (const int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    if (mode == 1) m_doc.OnInvertTeamsMarkers();
    if (mode == 2) m_doc.OnInvertTeamsNations();
    ASSERT_EQ(m_doc.GetTeamSwapMode(), mode);
    const std::string swapped = (dir / ("swapped" + std::to_string(mode) + ".zel")).string();
    ASSERT_TRUE(m_doc.SaveDocument(swapped, false));
    EXPECT_EQ(testkit::ReadFile(swapped), expected);
    EXPECT_EQ(m_doc.GetTeamSwapMode(), 0);
    EXPECT_EQ(AllLinks(), before);
    EXPECT_TRUE(m_doc.GetNationTeamList().empty());
  }
}

}  // namespace
