// A race started at 09:00:00 and runners whom the arrival detector saw at 09:40 by the clock:
// every export that writes a rounded time writes the 40 minutes since the start, never the time
// of day.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "operations/customer_exports.h"
#include "operations/team_exports.h"

namespace {

using optest::Hms;

// One club with two runners in teams of two, so the same two finishes pass through the exports by
// runner and the ranking by team.
class RaceTimeExportsTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    m_doc.m_strCompetitionName = "Corrida";
    m_doc.m_wTeamRunnerCount = 2;
    m_doc.m_nSubstituteCount = 0;
    m_doc.m_bExtraRunnersAsTeams = 0;
    m_doc.m_nTeamGenderMode = 0;
    m_doc.m_wTeamSortKind = 1;
    m_doc.m_bHasDetections = 1;
    m_race = AddRace("10 km", Hms(9, 0, 0));
    m_race->m_dDistance = 10.0;
    // The arrival detector counts from the start, as the start commands set it.
    optest::AddDetectors(*m_race, 0);
    CTeam* club = AddClub("AC Rennes");
    // Added without a time: the times come from the detections that the test pushes, as in a real
    // race.
    m_first = AddRunner(m_race, 1, "Main", "Anne", 1);
    m_first->m_pTeam = club;
    m_second = AddRunner(m_race, 2, "Puce", "Paul", 0);
    m_second->m_pTeam = club;
  }

  // `text` holds every part wanted, and nowhere a time of day of the finish.
  static void ExpectRaceTimes(const std::string& text, const std::vector<std::string>& wanted) {
    // The wanted parts include the separators around a field, so a value matches as a whole field
    // and not as a piece of a longer one.
    for (const std::string& part : wanted)
      EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    // Forms a time of day could take: 34800 is 9:40 in seconds, and 18:40 is 9:40 with the 9:00
    // start added instead of subtracted.
    for (const char* clock : {"09:39", "09:40", "9:40", "18:40", "34800", "35400"})
      EXPECT_EQ(text.find(clock), std::string::npos) << clock << " in\n" << text;
  }

  CCourse* m_race = nullptr;
  CRunner* m_first = nullptr;
  CRunner* m_second = nullptr;
};

TEST_F(RaceTimeExportsTest, RoundedTimesCountFromTheStartNotFromMidnight) {
  // The arrival detector sees them at 09:39:59.50 and 09:40:00.00 by the clock.
  ASSERT_EQ(optest::PushFromAnotherThread(m_doc, 1, "ARR", Hms(9, 39, 59, 500)),
            std::optional<int32_t>(1));
  ASSERT_EQ(optest::PushFromAnotherThread(m_doc, 2, "ARR", Hms(9, 40, 0)),
            std::optional<int32_t>(1));
  // The detections have to be in before the ranks are computed, and the ranks before the exports
  // that follow.
  m_doc.RecomputeRunnerRanks();
  for (const CRunner* r : {m_first, m_second}) {
    SCOPED_TRACE(r->m_strLastName);
    // The official time counts by the clock here, so the start is subtracted: 09:40:00 less
    // 09:00:00 gives 00:40:00. The first runner's 39:59.50 has to be rounded up to reach the same
    // text.
    EXPECT_EQ((r->GetOfficialTime() - m_race->m_startTime).FormatHMS(), "00:40:00");
    EXPECT_EQ(r->GetRaceTimeSecondsText("??:??:??"), "00:40:00");
  }

  std::string error;
  {
    SCOPED_TRACE("text export: Temps Arrondi, Nb.Secondes Arrondi, Nb.Heures Arrondi");
    // The first runner's exact and rounded columns differ, 2399,50 against 2400 seconds, while the
    // second's agree. The hours come from the rounded time: 2400 / 3600 = 0,6667 for both.
    ASSERT_EQ(m_doc.ExportAsText(PathOf("all.txt"), nullptr, 0, 0x111, error), 1) << error;
    ExpectRaceTimes(Read("all.txt"), {"\t00:39:59.50\t2399,50\t00:40:00\t2400\t0,6667\t",
                                      "\t00:40:00.00\t2400,00\t00:40:00\t2400\t0,6667\t"});
  }
  {
    SCOPED_TRACE("team ranking: the team's and each member's rounded times");
    // The team's exact time is the sum 39:59.50 + 40:00.00 = 1:19:59.50, which rounds to 1:20:00.
    ASSERT_TRUE(WriteTeamRanking(m_doc, PathOf("teams.txt"), m_race, false));
    ExpectRaceTimes(Read("teams.txt"),
                    {"\t01:19:59.50\t01:20:00\t", "\t00:39:59.50\t2399,50\t00:40:00\t2400\t",
                     "\t00:40:00.00\t2400,00\t00:40:00\t2400\t"});
  }
  {
    SCOPED_TRACE("FFTRI, in whole seconds and in hours, minutes, seconds");
    // The same export runs twice: with 0x10000 the time is written as 2400, with 0 as 00:40:00.
    ASSERT_EQ(m_doc.ExportFFTri(PathOf("sec.csv"), m_race, "", "", "", "", 0x10000, error), 1);
    ExpectRaceTimes(Read("sec.csv"), {";2400;"});
    ASSERT_EQ(m_doc.ExportFFTri(PathOf("hms.csv"), m_race, "", "", "", "", 0, error), 1);
    ExpectRaceTimes(Read("hms.csv"), {";00:40:00;"});
  }
  {
    SCOPED_TRACE("ITRA");
    // Queued before the call because the export itself reports its end with a message.
    m_ui.QueueAnswer(ui::IDOK, "Export terminé");
    ASSERT_EQ(m_doc.ExportItra(PathOf("itra.txt"), m_race, error), 1) << error;
    ExpectRaceTimes(Read("itra.txt"), {"1\t00:40:00\t", "2\t00:40:00\t"});
  }
  {
    SCOPED_TRACE("Triathlon-Liga, in whole seconds");
    int32_t replaced = 0;
    // Both lines are searched as one text: one "00:40:00" is enough for the wanted part, while a
    // time of day in either line fails the test.
    ExpectRaceTimes(FormatTriathlonLigaLine(*m_first, *m_race, "finished", true, replaced) +
                        FormatTriathlonLigaLine(*m_second, *m_race, "finished", true, replaced),
                    {"00:40:00"});
  }
}

}  // namespace
