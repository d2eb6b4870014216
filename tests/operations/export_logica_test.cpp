#include "operations/export_logica.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "model/category_table.h"
#include "model/competition_options.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/ori_desc.h"
#include "services/text_utils.h"

namespace {

namespace fs = std::filesystem;
using optest::Hms;

std::string Golden(const std::string& name) {
  return testkit::ReadFile(testkit::DataDir() / "operations" / name);
}

std::vector<std::string> ExportLogicaFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

/// The lines of a file written with CR LF, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

/// Categories 7 to 10 of every sex: SE, M0, M1, M2 followed by `suffix`.
void SetCategories(CCategoryTable& table, const std::string& suffix) {
  const char* const kNames[] = {"SE", "M0", "M1", "M2"};
  for (uint16_t sex = 0; sex < 3; ++sex)
    for (int i = 0; i < 4; ++i) table.SetAbbreviation(sex, 7 + i, kNames[i] + suffix);
}

class LogicaExportTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    m_doc.m_strCompetitionName = "Foulées de la Côte d'Opale";
    m_doc.m_strTown = "Wimereux";
    m_doc.m_strCompetitionDate = "12/04/2026";
    SetCategories(m_doc.m_categories, "");
    for (int i = 0; i < CRunner::kUserFieldCount; ++i) GetOriDesc(i).Clear();
  }
  void TearDown() override {
    for (int i = 0; i < CRunner::kUserFieldCount; ++i) GetOriDesc(i).Clear();
    if (g_pCurrentDoc == &m_doc) g_pCurrentDoc = nullptr;
    ExportTest::TearDown();
  }

  /// The individual race of the golden files, its runners in list order.
  CCourse* BuildIndividualRace() {
    GetOriDesc(2).m_strLabel = "Logica e/i";
    CCourse* race = AddRace("10 km des Foulées de la Côte d'Opale - Wimereux");
    race->m_dDistance = 10.0;
    race->m_nBibOffset = 1000;
    CCourse* walk = AddRace("Marche");
    walk->m_dDistance = 5.0;

    CRunner* paul = AddRunner(race, 1017, "Martin", "Paul", 0, Hms(0, 41, 0));
    paul->SetCategory(8);
    paul->m_strNation = "SUI";
    paul->m_wBirthYear = 1975;
    paul->m_wGeneralRank = 2;
    paul->SetUserField(2, "E");
    paul->m_bPublicationAllowed = 0;
    paul->m_bMedicalCertificate = 1;

    CTeam* club = AddClub("Athlétisme Club de Boulogne-sur-Mer");
    club->m_strFedCode = "062045X";
    CRunner* marie =
        AddRunner(race, 1012, "Lefèvre-Dumoulin-Castelnau", "Marie-Élisabeth-Anne", 1,
                  Hms(0, 35, 7, 250));
    marie->SetCategory(7);
    marie->m_strNation = "FRANCE";
    marie->EditDetails().m_strLicense = "1234567";
    marie->EditDetails().m_strLicenseType = "COMP";
    marie->m_pTeam = club;
    marie->m_wBirthYear = 1990;
    marie->m_wBirthMonth = 3;
    marie->m_wBirthDay = 5;
    marie->m_wGeneralRank = 1;
    marie->SetUserField(2, "individuel");
    marie->m_bPaid = 1;
    marie->m_bInvited = 1;
    marie->EditDetails().m_strAddress1 = "3 rue des Dunes";
    marie->EditDetails().m_strAddress2 = "Bât. B";
    marie->EditDetails().m_strZipCode = "62930";
    marie->EditDetails().m_strTown = "Wimereux";

    AddRunner(race, 1015, "Absent", "Arthur", 0);
    AddRunner(walk, 20, "Marcheur", "Marc", 0, Hms(1, 0, 0));
    return race;
  }

  struct Member {
    int32_t bib;
    const char* last;
    const char* first;
    uint16_t sex;
    uint16_t category;
  };
  /// A relay-runner file beside the competition file; its categories read "SEf", "M0f"...
  void WriteMembersFile(const std::string& name, const std::vector<Member>& members,
                        bool withDetails = true) {
    {
      CRimboDoc file;
      SetCategories(file.m_categories, "f");
      file.GetCourseList().push_back(std::make_unique<CCourse>());
      CCourse* race = file.GetCourseList().back().get();
      race->m_strName = "Membres";
      file.GetTeamList().push_back(std::make_unique<CTeam>());
      CTeam* club = file.GetTeamList().back().get();
      club->m_strName = "AC Paris";
      club->m_strFedCode = "075001";
      for (const Member& m : members) {
        file.AddRunner(std::make_unique<CRunner>(true));
        CRunner* r = file.GetRunnerList().back().get();
        r->m_pCourse = race;
        r->m_nBib = m.bib;
        r->m_strLastName = m.last;
        r->m_strFirstName = m.first;
        r->m_wSex = m.sex;
        r->SetCategory(m.category);
        r->EditDetails().m_strLicense = "L" + std::to_string(m.bib);
        if (withDetails && m.bib == 101) {
          r->m_pTeam = club;
          r->m_strNation = "FRA";
          r->m_wBirthYear = 1988;
          r->m_wBirthMonth = 7;
          r->m_wBirthDay = 14;
          r->EditDetails().m_strAddress1 = "1 rue A";
        }
        if (withDetails && m.bib == 102) {
          r->m_strNation = "BEL";
          r->m_wBirthYear = 1992;
          r->m_bPublicationAllowed = 0;
        }
      }
      // The file's own additional-information labels, which must not reach the competition.
      file.m_userFieldDescs[0].m_strLabel = "Relayeur";
      ASSERT_TRUE(file.SaveDocument(PathOf(name), false));
    }
    g_pCurrentDoc = &m_doc;
    SetCompetitionOptions(&m_doc);
  }

  /// The relay race of the golden files: legs start->R1 (5 km), R1->R2 (15 km), R2->finish.
  CCourse* BuildRelayRace(const std::string& membersFile) {
    m_doc.SetPathName(PathOf("competition.zel"));
    CCourse* race = AddRace("Ekiden");
    race->m_nRaceType = CCourse::kRelay;
    race->m_dDistance = 42.195;
    race->m_nRelayNumbering = 0;
    race->m_strRelayMembersFile = membersFile;
    race->m_wDetectorCount = 3;
    const char* const kIds[] = {"R1", "R2", "ARR"};
    const double kKm[] = {5.0, 15.0, 0.0};
    for (int d = 0; d < 3; ++d) {
      CDozDetector& det = race->GetDetector(d);
      det.m_strId = kIds[d];
      det.m_wRole = d < 2 ? CDozDetector::kRoleIntermediate : CDozDetector::kRoleArrival;
      det.m_dFirstDistance = kKm[d];
      det.m_referenceTime = race->m_startTime;
    }
    const char* const kLabels[] = {"Relais 1", "Relais 2", "Relais 3"};
    const CIntermDesc kLegs[] = {{-1, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, -1, 1}};
    for (int i = 0; i < 3; ++i) {
      race->m_splits[static_cast<size_t>(i)].m_strLabel = kLabels[i];
      race->m_splits[static_cast<size_t>(i)].m_section = kLegs[i];
    }
    return race;
  }

  static void Pass(CRunner* team, const CChrono& at, const char* detector, int32_t bib) {
    team->m_passings.push_back(std::make_unique<CIntermChrono>(at, detector, bib));
  }

  /// Teams 20 (member 201 missing), 10 (member 103 missing) and 30 (no time), in list order.
  void AddRelayTeams(CCourse* race) {
    CRunner* slow = AddRunner(race, 20, "Les Lents", "Club", 0);
    slow->SetCategory(7);
    Pass(slow, Hms(9, 18, 0), "R1", 201);
    Pass(slow, Hms(10, 5, 0), "R2", 202);
    Pass(slow, Hms(10, 50, 0), "ARR", 203);
    CTeam* club = AddClub("Les Foulées");
    club->m_strFedCode = "075999";
    CRunner* team = AddRunner(race, 10, "Les Rapides", "-", 0);
    team->SetCategory(7);
    team->m_pTeam = club;
    team->EditDetails().m_strLicenseType = "EKI";
    Pass(team, Hms(9, 20, 0), "R1", 101);
    Pass(team, Hms(10, 0, 30), "R2", 102);
    Pass(team, Hms(10, 45, 10), "ARR", 999);
    AddRunner(race, 30, "Sans Temps", "X", 0);
  }

  const std::vector<Member> kMembers = {{101, "Durand", "Léa", 1, 9},  {102, "Petit", "Zoé", 1, 8},
                                        {104, "Autre", "Ana", 1, 9},   {105, "Autre", "Bea", 1, 9},
                                        {106, "Autre", "Cleo", 1, 9},  {301, "Membre", "Trois", 0, 7}};

  [[nodiscard]] RunnerExportOutcome Write(const std::string& name, CCourse* race, bool elog,
                                          LogicaMemberSource* members = nullptr) {
    return WriteLogicaFile(m_doc, PathOf(name), race, m_doc.GetRaceGeneration(), elog, members);
  }

  std::unique_ptr<LogicaMemberSource> LoadMembers(CCourse* race) {
    std::unique_ptr<CRimboDoc> loaded = m_doc.LoadDocument(
        ResolveRelayRunnerFile(race->m_strRelayMembersFile, m_doc.GetPathName()));
    EXPECT_NE(loaded, nullptr);
    if (!loaded) return nullptr;
    return std::make_unique<LogicaMemberSource>(std::move(loaded));
  }
};

// ---------------------------------------------------------------------------------------------
// Shared values

TEST(LogicaValues, CallCodesDependOnTheDistanceAndTheWriterKind) {
  struct Case {
    double km;
    const char* individual;
    const char* relay;
    const char* why;
  };
  const Case kCases[] = {
      {10.0, "261", "261", "10 km"},
      {15.0005, "265", "265", "within a metre of 15 km"},
      {20.0, "269", "269", "20 km"},
      {21.1, "271", "", "a half marathon as entered for individuals"},
      {21.0, "", "271", "a half marathon as entered for relays"},
      {25.0, "275", "275", "25 km"},
      {42.195, "295", "296", "a marathon, individual or relay"},
      {100.0, "299", "", "100 km has no relay code"},
      {42.197, "", "", "two metres off is another race"},
      {0.0, "", "", "no distance"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(GetLogicaCallCode(c.km, false), c.individual);
    EXPECT_EQ(GetLogicaCallCode(c.km, true), c.relay);
  }
}

TEST(LogicaValues, BirthTextIsTheWholeDateDayFirstOrTheYear) {
  struct Case {
    uint16_t year, month, day;
    const char* text;
    const char* why;
  };
  const Case kCases[] = {
      {1990, 3, 5, "05/03/1990", "a whole date"},
      {1990, 0, 0, "1990", "a year alone"},
      {0, 0, 0, "", "nothing known"},
      {0, 3, 5, "", "a day without a year is no birth date"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CRunner runner(true);
    runner.m_wBirthYear = c.year;
    runner.m_wBirthMonth = c.month;
    runner.m_wBirthDay = c.day;
    EXPECT_EQ(GetLogicaBirthText(runner), c.text);
  }
}

TEST(LogicaValues, EntryTypeComesFromTheFieldLabelledLogicaEIInAnyCase) {
  for (int i = 0; i < CRunner::kUserFieldCount; ++i) GetOriDesc(i).Clear();
  EXPECT_EQ(FindLogicaEntryTypeField(), -1);
  GetOriDesc(1).m_strLabel = "Logica";
  GetOriDesc(4).m_strLabel = "logica e/i";
  GetOriDesc(6).m_strLabel = "LOGICA E/I";
  ASSERT_EQ(FindLogicaEntryTypeField(), 4) << "the first field so labelled";
  struct Case {
    const char* text;
    const char* type;
    const char* why;
  };
  const Case kCases[] = {
      {"individuel", "I", "a text beginning with i"},
      {"I", "I", "capital I"},
      {"Equipe", "", "E is an entry by a team: no letter"},
      {"", "", "an empty text"},
      {" I", "", "only the first character counts"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CRunner runner(true);
    runner.SetUserField(4, c.text);
    EXPECT_EQ(GetLogicaEntryType(runner, 4), c.type);
  }
  CRunner withI(true);
  withI.SetUserField(4, "i");
  EXPECT_EQ(GetLogicaEntryType(withI, -1), "") << "without the field the column is empty";
  for (int i = 0; i < CRunner::kUserFieldCount; ++i) GetOriDesc(i).Clear();
}

TEST(LogicaValues, RelayTeamKindCountsAMissingMemberAsTheTeamEntry) {
  CRunner team(true);
  struct Case {
    std::vector<std::pair<uint16_t, uint16_t>> members;  // sex, category; {9, 99}: missing
    uint16_t teamSex, teamCategory;
    const char* logicaCategory;
    const char* logicaSex;
    const char* elogCategory;
    const char* elogSex;
    const char* why;
  };
  const Case kCases[] = {
      {{{0, 7}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}}, 0, 9, "TC", "M", "TC", "M",
       "men, one open category"},
      {{{1, 9}, {1, 8}, {1, 10}, {1, 9}, {1, 9}, {1, 9}}, 1, 9, "VE", "F", "MA", "F",
       "women, all masters"},
      {{{1, 9}, {0, 7}, {1, 9}, {1, 9}, {1, 9}, {1, 9}}, 1, 9, "MIX", "", "TC", "X",
       "mixed with an open category"},
      {{{0, 9}, {1, 8}, {0, 9}, {0, 9}, {0, 9}, {0, 9}}, 0, 9, "VE", "", "MA", "X",
       "mixed masters"},
      {{{1, 9}, {1, 9}, {9, 99}, {9, 99}, {9, 99}, {9, 99}}, 0, 7, "MIX", "", "TC", "X",
       "members 3 to 6 missing: the entry (a man, open) makes it mixed and open"},
      {{{9, 99}, {1, 9}, {1, 9}, {1, 9}, {1, 9}, {1, 9}}, 0, 9, "VE", "", "MA", "X",
       "member 1 missing: the entry's sex is the reference"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    team.m_wSex = c.teamSex;
    team.SetCategory(c.teamCategory);
    std::vector<std::unique_ptr<CRunner>> owned;
    std::array<const CRunner*, kLogicaTeamKindMembers> members{};
    for (size_t i = 0; i < c.members.size(); ++i) {
      if (c.members[i].first == 9) continue;
      owned.push_back(std::make_unique<CRunner>(true));
      owned.back()->m_wSex = c.members[i].first;
      owned.back()->SetCategory(c.members[i].second);
      members[i] = owned.back().get();
    }
    const RelayTeamKind kind = ComputeRelayTeamKind(team, members);
    EXPECT_EQ(kind.logicaCategory, c.logicaCategory);
    EXPECT_EQ(kind.logicaSex, c.logicaSex);
    EXPECT_EQ(kind.elogCategory, c.elogCategory);
    EXPECT_EQ(kind.elogSex, c.elogSex);
  }
}

TEST(LogicaValues, RowsCutTheirFieldsInWindows1252BytesAndKeepTheirColumns) {
  LogicaFields f;
  f[2] = "Éléonore-Étiennette-Émeline";  // 27 bytes here (the accents are one byte each)
  f[4] = "FRANCE";
  f[21] = "a\tb";
  int32_t replaced = 0;
  const std::vector<std::string> fields = ExportLogicaFields(FormatLogicaRow(f, false, replaced));
  ASSERT_EQ(fields.size(), 43u);
  EXPECT_EQ(fields[2], "Éléonore-Étiennette-");
  EXPECT_EQ(fields[4], "FRA");
  EXPECT_EQ(fields[21], "a b") << "a tab inside a field would shift every column after it";
  EXPECT_EQ(replaced, 1);
  ELogFields e;
  e[4] = "BELGIQUE";
  e[2] = "Éléonore-Étiennette-Émeline";
  const std::vector<std::string> elog = ExportLogicaFields(FormatELogRow(e, replaced));
  ASSERT_EQ(elog.size(), 40u);
  EXPECT_EQ(elog[4], "BEL");
  EXPECT_EQ(elog[2], e[2]) << "eLog names are whole";
}

TEST(LogicaValues, ARelativeRelayRunnerFileIsTakenFromTheCompetitionFolder) {
  EXPECT_EQ(ResolveRelayRunnerFile("membres.zel", "/data/2026/Ekiden.zel"),
            "/data/2026/membres.zel");
  EXPECT_EQ(ResolveRelayRunnerFile("/srv/membres.zel", "/data/2026/Ekiden.zel"),
            "/srv/membres.zel");
  EXPECT_EQ(ResolveRelayRunnerFile("", "/data/2026/Ekiden.zel"), "");
}

// ---------------------------------------------------------------------------------------------
// The four writers against the golden files

TEST_F(LogicaExportTest, IndividualWritersMatchTheGoldenFilesOfAStartedRace) {
  CCourse* race = BuildIndividualRace();
  RunnerExportOutcome outcome = Write("logica.txt", race, false);
  EXPECT_EQ(outcome.status, RunnerExportOutcome::kWritten);
  EXPECT_EQ(outcome.lines, 2);
  EXPECT_EQ(Read("logica.txt"), Golden("Logica-individual-started.txt"));
  outcome = Write("elog.txt", race, true);
  EXPECT_EQ(outcome.status, RunnerExportOutcome::kWritten);
  EXPECT_EQ(Read("elog.txt"), Golden("eLog-individual-started.txt"));
}

TEST_F(LogicaExportTest, ARaceWithoutStartTimeWritesEveryRunnerWithoutTimes) {
  CCourse* race = AddRace("Semi", CChrono());
  race->m_dDistance = 21.1;
  CRunner* arrived = AddRunner(race, 1, "Avec", "Temps", 0);
  arrived->m_rawTime = Hms(10, 30, 0);
  AddRunner(race, 2, "Sans", "Temps", 1);
  for (const bool elog : {false, true}) {
    SCOPED_TRACE(elog ? "eLog" : "Logica");
    ASSERT_EQ(Write("semi.txt", race, elog).status, RunnerExportOutcome::kWritten);
    if (!elog) {
      EXPECT_EQ(Read("semi.txt"), Golden("Logica-individual-no-start.txt"));
    }
    const std::vector<std::string> lines = Lines(Read("semi.txt"));
    const size_t header = elog ? 3 : 2;
    ASSERT_EQ(lines.size(), header + 2) << "every runner of the race has a row";
    for (size_t i = header; i < lines.size(); ++i) {
      const std::vector<std::string> f = ExportLogicaFields(lines[i]);
      if (elog) {
        EXPECT_EQ(f[14], "00000");
        EXPECT_EQ(f[15], "") << "no actual time";
        EXPECT_EQ(f[27], "271");
      } else {
        EXPECT_EQ(f[26], "00000");
        EXPECT_EQ(f[42], "") << "no actual time";
        EXPECT_EQ(f[22], "271");
        EXPECT_EQ(f[23], "21100");
      }
    }
  }
}

TEST_F(LogicaExportTest, ATwentyFourHourRaceWritesTheDistanceCovered) {
  CCourse* race = AddRace("Les 24h de Wimereux");
  race->m_dDistance = 200.0;
  race->m_wDetectorCount = 1;
  CDozDetector& lap = race->GetDetector(0);
  lap.m_strId = "TOUR";
  lap.m_wRole = CDozDetector::kRoleIntermediate;
  lap.m_bUseLastPassingAsArrival = 1;
  lap.m_dFirstDistance = 1.5;
  lap.m_otherDistances = {1.5};
  lap.m_nMaxPassings = 500;
  lap.m_referenceTime = race->m_startTime;
  CRunner* runner = AddRunner(race, 7, "Endurant", "Eva", 1);
  for (int i = 1; i <= 3; ++i) Pass(runner, Hms(9 + i, 0, 0), "TOUR", 7);
  runner->m_wGeneralRank = 1;

  ASSERT_EQ(Write("24h-logica.txt", race, false).status, RunnerExportOutcome::kWritten);
  std::vector<std::string> lines = Lines(Read("24h-logica.txt"));
  ASSERT_EQ(lines.size(), 3u);
  std::vector<std::string> f = ExportLogicaFields(lines[2]);
  EXPECT_EQ(f[22], "298") << "the 24 hours code replaces the distance's";
  EXPECT_EQ(f[23], "4500") << "three laps of 1.5 km";
  EXPECT_EQ(f[24], "240000");
  EXPECT_EQ(f[26], "4500");

  ASSERT_EQ(Write("24h-elog.txt", race, true).status, RunnerExportOutcome::kWritten);
  EXPECT_EQ(Read("24h-elog.txt"), Golden("eLog-individual-24h.txt"));
  lines = Lines(Read("24h-elog.txt"));
  ASSERT_EQ(lines.size(), 4u);
  f = ExportLogicaFields(lines[3]);
  EXPECT_EQ(f[11], "") << "no race distance for a timed race";
  EXPECT_EQ(f[12], "240000");
  EXPECT_EQ(f[14], "4500");
  EXPECT_EQ(f[27], "298");
}

TEST_F(LogicaExportTest, RelayWritersMatchTheGoldenFilesAndLeaveTheCompetitionAsItWas) {
  WriteMembersFile("members.zel", kMembers);
  CCourse* race = BuildRelayRace("members.zel");
  AddRelayTeams(race);
  GetOriDesc(0).m_strLabel = "Taille";
  const CCategoryTable categoriesBefore = m_doc.m_categories;
  const std::string descsBefore = OriDescsToText();
  std::vector<std::string> runnersBefore;
  for (const auto& r : m_doc.GetRunnerList())
    runnersBefore.push_back(std::to_string(r->m_nBib) + r->m_strLastName +
                            r->Details().m_strCategoryAbbreviation);

  for (const bool elog : {false, true}) {
    SCOPED_TRACE(elog ? "eLog" : "Logica");
    std::unique_ptr<LogicaMemberSource> members = LoadMembers(race);
    ASSERT_NE(members, nullptr);
    const RunnerExportOutcome outcome = Write("relay.txt", race, elog, members.get());
    EXPECT_EQ(outcome.status, RunnerExportOutcome::kWritten);
    EXPECT_EQ(Read("relay.txt"), Golden(elog ? "eLog-relay-member3-missing.txt"
                                             : "Logica-relay-member3-missing.txt"));
  }
  EXPECT_TRUE(m_doc.m_categories.GetAbbreviation(0, 9) == categoriesBefore.GetAbbreviation(0, 9));
  EXPECT_EQ(m_doc.m_categories.GetAbbreviation(1, 8), "M0");
  EXPECT_EQ(OriDescsToText(), descsBefore);
  std::vector<std::string> runnersAfter;
  for (const auto& r : m_doc.GetRunnerList())
    runnersAfter.push_back(std::to_string(r->m_nBib) + r->m_strLastName +
                           r->Details().m_strCategoryAbbreviation);
  // The recomputation ranks the list; the runners themselves are those of before.
  std::sort(runnersBefore.begin(), runnersBefore.end());
  std::sort(runnersAfter.begin(), runnersAfter.end());
  EXPECT_EQ(runnersAfter, runnersBefore);
  EXPECT_EQ(g_pCurrentDoc, &m_doc);
}

TEST_F(LogicaExportTest, RelayTeamNamesAndCodesFallBackFromMemberToTeamToEntry) {
  CCourse* race = BuildRelayRace("");
  race->m_startTime.Clear();
  CTeam* memberClub = AddClub("Club du Membre");
  memberClub->m_strFedCode = "111111";
  CTeam* teamClub = AddClub("");
  teamClub->m_strFedCode = "";
  struct Case {
    const char* first;
    CTeam* teamClub;
    CTeam* memberClub;
    const char* logicaName;
    const char* elogName;
    const char* code;
    const char* why;
  };
  const Case kCases[] = {
      {"Bleue", nullptr, memberClub, "Club du Membre", "Equipe Bleue", "111111",
       "the member's club"},
      {"Bleue", nullptr, nullptr, "Equipe Bleue", "Equipe Bleue", "", "no club: the entry"},
      {"-", nullptr, nullptr, "Equipe", "Equipe", "", "\"-\" is no first name"},
      {".", nullptr, nullptr, "Equipe .", "Equipe", "", "\".\" is no first name for eLog only"},
      {"", teamClub, nullptr, "Equipe", "Equipe", "", "a club without name or code"},
  };
  int32_t bib = 10;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    bib += 10;
    CRunner* team = AddRunner(race, bib, "Equipe", c.first, 0);
    team->m_pTeam = c.teamClub;
    CRunner* member = AddRunner(nullptr, bib * 10 + 1, "Membre", "Un", 0);
    member->m_pTeam = c.memberClub;
    LogicaMemberSource members(m_doc.GetRunnerList());
    members.Index();
    LogicaContext context;
    context.categories = &m_doc.m_categories;
    int32_t replaced = 0;
    const std::vector<std::string> logica =
        MakeLogicaRelayRows(false, *team, *race, members, context, nullptr, replaced);
    const std::vector<std::string> elog =
        MakeLogicaRelayRows(true, *team, *race, members, context, nullptr, replaced);
    ASSERT_EQ(logica.size(), 1u);
    ASSERT_EQ(elog.size(), 1u);
    EXPECT_EQ(ExportLogicaFields(logica[0])[7], c.logicaName);
    EXPECT_EQ(ExportLogicaFields(logica[0])[5], c.code);
    EXPECT_EQ(ExportLogicaFields(elog[0])[9], c.elogName);
    EXPECT_EQ(ExportLogicaFields(elog[0])[22], c.code);
  }
}

// ---------------------------------------------------------------------------------------------
// The commands

TEST_F(LogicaExportTest, TheCommandWritesTheChosenFileAndOffersToOpenItWithCtrlHeld) {
  CCourse* race = AddRace("10 km");
  race->m_dDistance = 10.0;
  AddRunner(race, 1, "Seul", "Sam", 0, Hms(0, 40, 0));
  m_doc.SetPathName(PathOf("Foulees.zel"));
  m_doc.SetModifiedFlag(false);
  m_ui.QueueFile(PathOf("sortie"));  // typed without an extension
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  m_ui.QueueAnswer(ui::IDNO, "Ouvrir le fichier d'export ?");
  m_ui.SetKeyDown(ui::VK_CONTROL, true);
  m_doc.OnExportELogica();
  m_ui.SetKeyDown(ui::VK_CONTROL, false);
  ASSERT_EQ(m_ui.FileChoosers().size(), 1u);
  EXPECT_EQ(m_ui.FileChoosers()[0].fileName, "eLog-Foulees-10 km.txt");
  EXPECT_EQ(m_ui.FileChoosers()[0].title, "Exporter sous...");
  EXPECT_EQ(Lines(Read("sortie.txt")).size(), 4u);
  EXPECT_TRUE(m_doc.IsModified()) << "the split ranks were recomputed";
  EXPECT_TRUE(m_doc.OnUpdateExportLogica());

  m_ui.QueueFile(PathOf("logica.txt"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  m_doc.OnExportLogica();
  EXPECT_EQ(Lines(Read("logica.txt")).size(), 3u);
}

// Yes hands the file to the desktop's opener (argument vector, no shell); an opener that fails
// names the file, which shows what it was given.
TEST_F(LogicaExportTest, YesWithCtrlHeldOpensTheWrittenFile) {
  testkit::TempDir bin;
  testkit::WriteFile(bin.Path() / "xdg-open", "#!/bin/sh\nexit 3\n");
  fs::permissions(bin.Path() / "xdg-open", fs::perms::owner_all);
  testkit::ScopedEnv path("PATH", bin.Path().string() + ":/usr/bin:/bin");
  CCourse* race = AddRace("10 km");
  AddRunner(race, 1, "Seul", "Sam", 0, Hms(0, 40, 0));
  const std::string file = PathOf("résultats $(x).txt");
  m_ui.QueueFile(file);
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  m_ui.QueueAnswer(ui::IDYES, "Ouvrir le fichier d'export ?");
  m_ui.SetKeyDown(ui::VK_CONTROL, true);
  m_doc.OnExportLogica();
  m_ui.SetKeyDown(ui::VK_CONTROL, false);
  ASSERT_TRUE(m_ui.WaitForPostedCalls(1, std::chrono::seconds(30))) << "the opener never ran";
  m_ui.QueueAnswer(ui::IDOK, "Impossible d'ouvrir " + file);
  EXPECT_EQ(m_ui.RunPostedCalls(), 1u);
}

TEST_F(LogicaExportTest, OtherRaceTypesAreRefusedInFrenchAndNothingIsAsked) {
  g_bLangFR = false;
  CCourse* race = AddRace("Backyard");
  race->m_nRaceType = CCourse::kBackyard;
  m_ui.QueueAnswer(ui::IDOK, "L'export Logica n'est pas possible pour ce type de course !");
  m_doc.OnExportLogica();
  EXPECT_TRUE(m_ui.FileChoosers().empty());
}

TEST_F(LogicaExportTest, AnUnreadableRelayRunnerFileIsNamedAndNothingIsWritten) {
  m_doc.SetPathName(PathOf("competition.zel"));
  CCourse* race = BuildRelayRace("absent.zel");
  AddRelayTeams(race);
  testkit::WriteFile(m_dir / "damaged.zel", "not a competition");
  for (const char* file : {"absent.zel", "damaged.zel"}) {
    SCOPED_TRACE(file);
    race->m_strRelayMembersFile = file;
    m_ui.QueueFile(PathOf("relay.txt"));
    m_ui.QueueAnswer(ui::IDOK);  // the reading's own message
    m_ui.QueueAnswer(ui::IDOK, PathOf(file));
    m_doc.OnExportLogica();
    EXPECT_FALSE(fs::exists(m_dir / "relay.txt"));
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
}

TEST_F(LogicaExportTest, AnELogRelayFileWithoutRunnersIsTold) {
  WriteMembersFile("empty.zel", {});
  CCourse* race = BuildRelayRace("empty.zel");
  AddRelayTeams(race);
  m_ui.QueueFile(PathOf("relay.txt"));
  m_ui.QueueAnswer(ui::IDOK, "Le fichier ZEL des coureurs ne comprend aucun coureur");
  m_doc.OnExportELogica();
  EXPECT_FALSE(fs::exists(m_dir / "relay.txt"));

  // The Logica layout writes its header alone.
  m_ui.QueueFile(PathOf("relay.txt"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  m_doc.OnExportLogica();
  EXPECT_EQ(Lines(Read("relay.txt")).size(), 2u);
}

}  // namespace
