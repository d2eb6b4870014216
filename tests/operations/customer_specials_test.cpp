// The customer's specials: the dispatch of the chosen code, the teams ranked by their share of
// women, and the relay runners' certificate data in this competition and in a second file.

#include "operations/customer_specials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/doc_records.h"
#include "export_fixture.h"
#include "model/interm_chrono.h"

namespace {

using optest::Hms;

class CustomerSpecialsTest : public optest::ExportTest {
 protected:
  void TearDown() override {
    SetCustomerSpecialsChooser({});
    ExportTest::TearDown();
  }

  /// Operations that count their runs by code.
  CustomerSpecialOperations Counting() {
    CustomerSpecialOperations ops;
    const auto count = [this](CustomerSpecial code) {
      return [this, code](CRimboDoc& doc) {
        EXPECT_EQ(&doc, &m_doc);
        ++m_runs[code];
      };
    };
    ops.computeAutomaticPenalties = count(CustomerSpecial::ComputeAutomaticPenalties);
    ops.sortTeamsWithWomen = count(CustomerSpecial::SortTeamsWithWomen);
    ops.exportPress = count(CustomerSpecial::ExportPress);
    ops.exportUci = count(CustomerSpecial::ExportUci);
    ops.exportTriathlonLiga = count(CustomerSpecial::ExportTriathlonLiga);
    ops.prepareRelayDiplomas = count(CustomerSpecial::PrepareRelayDiplomas);
    ops.exportShortTeamRankings = count(CustomerSpecial::ExportShortTeamRankings);
    return ops;
  }

  /// `count` classified runners of the club in a started race, `women` of them women.
  void Members(CTeam* club, CCourse* race, int count, int women) {
    for (int i = 0; i < count; ++i) {
      CRunner* r = AddRunner(race, ++m_bib, "Nom", "P", i < women ? 1 : 0, Hms(1, 0, i));
      r->m_pTeam = club;
    }
  }

  std::map<CustomerSpecial, int> m_runs;
  int32_t m_bib = 0;
};

constexpr CustomerSpecial kWithOperation[] = {
    CustomerSpecial::ComputeAutomaticPenalties,
    CustomerSpecial::SortTeamsWithWomen,
    CustomerSpecial::ExportPress,
    CustomerSpecial::ExportUci,
    CustomerSpecial::ExportTriathlonLiga,
    CustomerSpecial::PrepareRelayDiplomas,
    CustomerSpecial::ExportShortTeamRankings,
};

// ---------------------------------------------------------------------------------------------
// The command

TEST_F(CustomerSpecialsTest, EachCodeRunsItsOperationOnceAndUphillPointsToTheRacesMenu) {
  const CustomerSpecialOperations ops = Counting();
  std::set<CustomerSpecial> offered;
  for (const CustomerSpecial code : kWithOperation) {
    SCOPED_TRACE(static_cast<int>(code));
    SetCustomerSpecialsChooser([&, code](const std::set<CustomerSpecial>& available) {
      offered = available;
      return std::optional<CustomerSpecial>(code);
    });
    OnTumiSpecials(m_doc, ops);
    EXPECT_EQ(offered.size(), 8u);
  }
  for (const CustomerSpecial code : kWithOperation) EXPECT_EQ(m_runs[code], 1);

  SetCustomerSpecialsChooser([](const std::set<CustomerSpecial>&) {
    return std::optional<CustomerSpecial>(CustomerSpecial::ExportUphill);
  });
  m_ui.QueueAnswer(ui::IDOK, "Access Uphill export using the contextual menu on races...");
  OnTumiSpecials(m_doc, ops);

  // Cancel: nothing runs.
  SetCustomerSpecialsChooser([](const std::set<CustomerSpecial>&) { return std::nullopt; });
  OnTumiSpecials(m_doc, ops);
  int total = 0;
  for (const auto& [code, runs] : m_runs) total += runs;
  EXPECT_EQ(total, 7);
}

TEST_F(CustomerSpecialsTest, CodesWithoutOperationAreOfferedDisabled) {
  CustomerSpecialOperations ops = Counting();
  ops.exportPress = nullptr;
  const std::set<CustomerSpecial> available = GetAvailableSpecials(ops);
  EXPECT_EQ(available.count(CustomerSpecial::ExportPress), 0u);
  EXPECT_EQ(available.count(CustomerSpecial::ExportUphill), 1u);
  EXPECT_EQ(available.size(), 7u);
  // The program has an operation for every code.
  EXPECT_EQ(GetAvailableSpecials(GetCustomerSpecialOperations()).size(), 8u);
  // Without a chooser installed the command does nothing.
  OnTumiSpecials(m_doc, ops);
  EXPECT_TRUE(m_runs.empty());
}

// ---------------------------------------------------------------------------------------------
// The teams ranked by their share of women

TEST_F(CustomerSpecialsTest, InsertByRatioKeepsTheDescendingOrderAsWritten) {
  struct Case {
    std::vector<double> before;
    double ratio;
    std::vector<double> after;  // the new entry marked by its ratio + 10
  };
  const Case cases[] = {
      {{}, 0.5, {10.5}},
      {{0.4}, 0.4, {10.4, 0.4}},                      // equal to the first: first
      {{0.6, 0.4}, 0.4, {0.6, 0.4, 10.4}},            // equal to the last (not first): last
      {{0.6, 0.5, 0.4}, 0.5, {0.6, 10.5, 0.5, 0.4}},  // before the first not above it
      {{0.6, 0.4}, 0.2, {0.6, 0.4, 10.2}},
  };
  for (const Case& c : cases) {
    CTumiTeamList list;
    for (const double ratio : c.before) {
      auto entry = std::make_unique<CTumiTeam>();
      entry->m_dRatio = ratio;
      list.push_back(std::move(entry));
    }
    auto entry = std::make_unique<CTumiTeam>();
    entry->m_dRatio = c.ratio;
    entry->m_nWomen = -1;
    InsertTumiTeamByRatio(list, std::move(entry));
    std::vector<double> got;
    for (const auto& e : list) got.push_back(e->m_nWomen == -1 ? e->m_dRatio + 10 : e->m_dRatio);
    EXPECT_EQ(got, c.after);
  }
}

TEST_F(CustomerSpecialsTest, WomenRatioCountsClassifiedRunnersOfTeamsOfTenOrMore) {
  CCourse* race = AddRace("10 km");
  CCourse* notStarted = AddRace("Plus tard", CChrono());
  CTeam* ten = AddClub("Dix");
  CTeam* nine = AddClub("Neuf");
  CTeam* same = AddClub("Pareil");
  Members(ten, race, 10, 4);
  Members(nine, race, 9, 9);
  Members(same, race, 10, 4);
  // Left out of the counts: disqualified, stopped, unclassified, in a race not started.
  CRunner* dsq = AddRunner(race, 900, "Dsq", "P", 1, Hms(1, 0, 0));
  dsq->m_pTeam = nine;
  dsq->m_bDisqualified = 1;
  CRunner* later = AddRunner(notStarted, 901, "Later", "P", 1, Hms(1, 0, 0));
  later->m_pTeam = nine;
  CRunner* running = AddRunner(race, 902, "Running", "P", 1);
  running->m_pTeam = nine;

  // Equal ratios: the team met later goes first.
  EXPECT_EQ(FormatWomenRanking(RankTeamsByWomen(m_doc)),
            "\n1  : Women: 04/10 - Ratio: 0.40 \t Pareil"
            "\n2  : Women: 04/10 - Ratio: 0.40 \t Dix");

  m_ui.QueueAnswer(ui::IDOK, "Women: 04/10 - Ratio: 0.40 \t Pareil");
  TumiSortTeamsWithWomens(m_doc);
}

TEST_F(CustomerSpecialsTest, WomenRatioListsTheFirstTenOrSaysThereIsNone) {
  CCourse* race = AddRace("10 km");
  m_ui.QueueAnswer(ui::IDOK, "No team with more than 10 runners arrived...");
  TumiSortTeamsWithWomens(m_doc);
  for (int i = 0; i < 12; ++i) Members(AddClub("Club " + std::to_string(i)), race, 10, i % 11);
  const std::string text = FormatWomenRanking(RankTeamsByWomen(m_doc));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
  EXPECT_EQ(text.substr(0, 42), "\n1  : Women: 10/10 - Ratio: 1.00 \t Club 10");
  EXPECT_NE(text.find("\n10 : Women: 01/10"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------------------------
// The relay runners' certificate data

class RelayDiplomasTest : public CustomerSpecialsTest {
 protected:
  /// A relay race whose team 50 ("Les Rapides", rank 2) passed with bibs 1201, 1202, 1201 and
  /// an unknown 1999.
  CCourse* RelayRace(const std::string& file) {
    CCourse* relay = AddRace("Relais");
    relay->m_nRaceType = CCourse::kRelay;
    relay->m_strRelayMembersFile = file;
    CRunner* team = AddRunner(relay, 50, "Les Rapides", "-", 0, Hms(2, 0, 0));
    team->m_wGeneralRank = 2;
    for (const int32_t bib : {1201, 1999, 1202, 1201})
      team->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(10, 0, 0), "ARR", bib));
    return relay;
  }
  static void ExpectLeg(const CRunner& leg, int passings) {
    EXPECT_EQ(leg.GetUserFieldInt(19), passings);
    EXPECT_EQ(leg.GetUserFieldInt(20), 3);
    EXPECT_EQ(leg.GetUserFieldInt(21), 2);
    EXPECT_EQ(leg.GetUserField(22), "Les Rapides");
    EXPECT_EQ(leg.GetUserField(23), "Relais");
  }
};

TEST_F(RelayDiplomasTest, LegRunnersOfThisCompetitionGetTheirTeamsData) {
  CCourse* legs = AddRace("Relayeurs");
  CRunner* first = AddRunner(legs, 1201, "Un", "P", 0);
  first->SetUserFieldInt(19, 7);  // overwritten, not added to
  CRunner* second = AddRunner(legs, 1202, "Deux", "P", 0);
  RelayRace("");
  TumiPrepareRelayDiplomas(m_doc);
  ExpectLeg(*first, 2);
  ExpectLeg(*second, 1);
}

TEST_F(RelayDiplomasTest, LegRunnersOfAnotherFileAreWrittenThereAfterOneQuestion) {
  // The leg runners' file, made by this program, beside the competition.
  CCourse* legs = AddRace("Relayeurs");
  AddRunner(legs, 1201, "Un", "P", 0);
  AddRunner(legs, 1202, "Deux", "P", 0);
  ASSERT_TRUE(m_doc.SaveDocument(PathOf("legs.zel"), false));
  static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
  m_doc.GetCourseList().clear();
  m_doc.SetPathName(PathOf("main.zel"));
  RelayRace("legs.zel");
  CCourse* second = RelayRace("legs.zel");
  second->m_strName = "Relais";

  // No: nothing read, nothing written.
  const auto before = std::filesystem::last_write_time(PathOf("legs.zel"));
  m_ui.QueueAnswer(ui::IDNO, PathOf("legs.zel"));
  TumiPrepareRelayDiplomas(m_doc);
  EXPECT_EQ(std::filesystem::last_write_time(PathOf("legs.zel")), before);
  // The question names the file once.
  const std::string& question = m_ui.Questions().back().text;
  EXPECT_EQ(question.find(PathOf("legs.zel")), question.rfind(PathOf("legs.zel")));

  m_ui.QueueAnswer(ui::IDYES, PathOf("legs.zel"));
  TumiPrepareRelayDiplomas(m_doc);
  std::unique_ptr<CRimboDoc> saved = m_doc.LoadDocument(PathOf("legs.zel"));
  ASSERT_NE(saved, nullptr);
  ASSERT_NE(saved->FindRunnerByNumber(1201), nullptr);
  // Both relay races of the file wrote the same team: the counts are set, not summed.
  ExpectLeg(*saved->FindRunnerByNumber(1201), 2);
  ExpectLeg(*saved->FindRunnerByNumber(1202), 1);
  // This competition's runners with the same bibs are left alone.
  for (const auto& runner : m_doc.GetRunnerList()) EXPECT_EQ(runner->GetUserField(19), "");
}

TEST_F(RelayDiplomasTest, RelayFileNamesAreTakenFromTheCompetitionsFolder) {
  m_doc.SetPathName(PathOf("main.zel"));
  EXPECT_EQ(ResolveRelayRunnersFile(m_doc, ""), "");
  EXPECT_EQ(ResolveRelayRunnersFile(m_doc, "legs.zel"), PathOf("legs.zel"));
  EXPECT_EQ(ResolveRelayRunnersFile(m_doc, "/other/legs.zel"), "/other/legs.zel");
  // The competition's own file is this competition.
  EXPECT_EQ(ResolveRelayRunnersFile(m_doc, "main.zel"), "");
  EXPECT_EQ(ResolveRelayRunnersFile(m_doc, PathOf("main.zel")), "");
}

TEST_F(RelayDiplomasTest, AnUnreadableFileIsToldAndNothingChanges) {
  CCourse* legs = AddRace("Relayeurs");
  CRunner* sameBib = AddRunner(legs, 1201, "Ici", "P", 0);
  m_doc.SetPathName(PathOf("main.zel"));
  RelayRace("absent.zel");
  m_ui.QueueAnswer(ui::IDYES, "absent.zel");
  m_ui.QueueAnswer(ui::IDOK, "absent.zel");  // the file cannot be opened
  m_ui.QueueAnswer(ui::IDOK, "could not be read");
  g_bLangFR = false;
  TumiPrepareRelayDiplomas(m_doc);
  EXPECT_EQ(sameBib->GetUserField(19), "");
  EXPECT_EQ(sameBib->GetUserField(22), "");
  EXPECT_FALSE(std::filesystem::exists(PathOf("absent.zel")));
}

}  // namespace
