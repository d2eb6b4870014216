/*
 * Checks how ReadCalFile turns a comma or semicolon separated file into a list of CFedeRunner, and
 * what the list holds when it refuses one. Read copies a named fixture into the program folder and
 * has m_doc read it from there. Where a message is expected, the test queues its text and answer
 * before the read, because the message comes up during the call.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/rimbo_doc.h"
#include "federation/federation_testkit.h"
#include "model/fede_runner.h"

namespace {

class CalFile : public fedtest::FederationTest {
 protected:
  void SetUp() override {
    FederationTest::SetUp();
    m_doc.m_strNation = "SUI";
  }
  bool Read(const std::string& fixture, CFedeRunnerList& list) {
    const auto path = m_program / fixture;
    testkit::WriteFile(path, fedtest::Fixture(fixture));
    return m_doc.ReadCalFile(path.string(), list);
  }

  // Pins today at 1 June 2026, so no result can depend on the day the tests run.
  testkit::ScopedClock m_clock{2026, 6, 1};
  CRimboDoc m_doc;
};

}  // namespace

TEST_F(CalFile, CommaAndSemicolonFilesAndTheirScrambledTwins) {
  for (const char* fixture : {"comma.cal", "comma-scrambled.cal", "semicolon.cal",
                              "semicolon-scrambled.cal"}) {
    SCOPED_TRACE(fixture);
    CFedeRunnerList list;
    ASSERT_TRUE(Read(fixture, list));
    // A fatal check, since the lines below index the list up to 2.
    ASSERT_EQ(list.size(), 3u);
    const CFedeRunner& a = *list[0];
    // The quoted name holds the separator of its own file: "DUPONT, FILS" in the comma files,
    // "DUPONT; FILS" in the others.
    const std::string separator = std::string(fixture).starts_with("comma") ? "," : ";";
    EXPECT_EQ(a.m_strLastName, "DUPONT" + separator + " FILS") << "a quoted field keeps its separator";
    EXPECT_EQ(a.m_strFirstName, "Anne");
    EXPECT_EQ(a.m_wSex, 1);
    EXPECT_EQ(a.m_wBirthYear, 1985);
    EXPECT_EQ(a.m_strClubName, "Club \"Les Amis\" Rennes") << "doubled quotes are one";
    EXPECT_EQ(a.m_strClubNumber, "075012");
    EXPECT_EQ(a.m_wDepartment, 75) << "from the club code before the postcode";
    EXPECT_EQ(a.m_strLicense, "123456");
    EXPECT_EQ(a.m_strNation, "SUI") << "the competition's nation for an empty one";
    EXPECT_EQ(a.m_strExtraText, "ID1");
    EXPECT_EQ(a.m_bPublicationAllowed, 0);
    EXPECT_EQ(a.m_strCompetitionPass, "P123");

    const CFedeRunner& b = *list[1];
    EXPECT_EQ(b.m_strLastName, "DURAND");
    EXPECT_EQ(b.m_wSex, 0) << "H";
    EXPECT_EQ(b.m_wBirthYear, 2007) << "07 is in the window of the dates";
    EXPECT_EQ(b.m_strClubName, "") << "Individuel";
    EXPECT_EQ(b.m_strLicense, "??????");
    EXPECT_EQ(b.m_strNation, "BEL");
    EXPECT_EQ(b.m_wDepartment, 35) << "from the postcode without a club code";
    EXPECT_EQ(b.m_bPublicationAllowed, 1);

    const CFedeRunner& c = *list[2];
    EXPECT_EQ(c.m_wSex, 2) << "X";
    EXPECT_EQ(c.m_wBirthYear, 0);
    EXPECT_EQ(c.m_strClubName, "AC Rennes");
    EXPECT_EQ(c.m_strClubNumber, "035001");
    EXPECT_EQ(c.m_strLicense, "");
    EXPECT_EQ(c.m_strCompetitionPass, "");
  }
}

TEST_F(CalFile, RefusedFilesAndABadBirthYear) {
  {
    SCOPED_TRACE("a header without PRENOM\\FIRSTNAME");
    m_ui.QueueAnswer(ui::IDOK, "PRENOM\\FIRSTNAME");
    CFedeRunnerList list;
    EXPECT_FALSE(Read("no-first-name.cal", list));
    EXPECT_TRUE(list.empty());
  }
  for (const char* fixture : {"bad-year-line5.cal", "bad-year-line5-scrambled.cal"}) {
    SCOPED_TRACE(fixture);
    m_ui.QueueAnswer(ui::IDOK, "Erreur année de naissance\nCoureur PETIT Ligne 5");
    CFedeRunnerList list;
    EXPECT_FALSE(Read(fixture, list));
    ASSERT_EQ(list.size(), 3u) << "the lines before the bad one stay";
    EXPECT_EQ(list[2]->m_strLastName, "LEROY");
  }
  {
    SCOPED_TRACE("a file that does not open");
    const std::string path = (m_program / "missing.cal").string();
    m_ui.QueueAnswer(ui::IDOK, "Erreur ouverture fichier\n" + path);
    CFedeRunnerList list;
    // Calls ReadCalFile directly, because Read would first create the file.
    EXPECT_FALSE(m_doc.ReadCalFile(path, list));
  }
}
