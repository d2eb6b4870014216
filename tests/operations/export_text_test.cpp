/*
 * Runs the tab-separated text export of runners, through ExportAsText and the command
 * OnExportTextData, and compares the files written with the expected header and rows. Two numbers
 * steer ExportAsText: a content mask that adds column groups, and an option word that picks the
 * runners, 0x11 for everyone, 0x12 for the arrived, 0x22 for arrivals not exported yet, with 0x100
 * added to show no box. The fixture fills in the competition and Lines cuts a file back into rows.
 * Progress observers and the replaced option dialog outlast the call they serve, so the tests that
 * install them remove them.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export_fixture.h"
#include "model/cumulation_entry.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/tri_classement.h"
#include "operations/export_text_options.h"
#include "services/doc_locker.h"
#include "services/settings.h"

namespace {

using optest::Hms;

// Puts a tab between fields and none at the end, so a caller can append a constant that begins
// with a tab: {"a", "b"} gives a, tab, b. Empty fields keep their place.
std::string Tabs(std::initializer_list<const char*> fields) {
  std::string out;
  size_t i = 0;
  for (const char* f : fields) {
    if (i++ > 0) out += '\t';
    out += f;
  }
  return out;
}

// The 25 user-field columns, all empty, and the detection points 0.
const std::string kNoUserFields(25, '\t');

// The 58 base columns of the latest French set. There is no tab at the end because
// kUserFieldTitles brings its own; the older set has 49 columns and lacks the three penalties,
// among others.
const std::string kFrenchBase =
    "Nom\tPrénom\tAdresse1\tAdresse2\tCode\tVille\tEtat\tPays\tTel\tSexe\tNuméro\tLicence"
    "\tType Licence\tNaissance\tDateNaissance\tCatégorie\tNom Catégorie\tAbbrev. Catégorie"
    "\tNation\tClub\tCode Club\tCompetition\tType Compet.\tVille Compet.\tCode Ville Compet."
    "\tDate Compet.\tCourse\tDistance\tHeureDépartCourse\tDétectionsAutorisées\tTemps"
    "\tNb.Secondes\tTemps Arrondi\tNb.Secondes Arrondi\tNb.Heures Arrondi\tClassement"
    "\tClassement par Cat.\tClassement par Sexe\tOrganisme\tPayé\tInvité\tCertif Médical\tRGPD"
    "\tPris Départ\tAbandon\tDisqualifié\tQualifié\tEnvoi Classt\tIntérêt\tHandicap\tID"
    "\tSponsor\tPalmarès\tEMail\tPass Compétition"
    "\tPénalité\tPénalité-Manuelle\tPénalité-Auto";

// Starts with a tab so that it can follow the base titles directly. It holds 26 titles: the 25
// user fields, then the detection points.
const std::string kUserFieldTitles =
    "\t#U1\t#U2\t#U3\t#U4\t#U5\t#U6\t#U7\t#U8\t#U9\t#U10\t#U11\t#U12\t#U13\t#U14\t#U15\t#U16"
    "\t#U17\t#U18\t#U19\t#U20\t#U21\t#U22\t#U23\t#U24\t#U25\tDet.Points";

class TextExportTest : public optest::ExportTest {
 protected:
  // The base SetUp runs first, then the competition fields that every row repeats are filled in.
  // The birth date format is a global, so it is set before each test: 7 April 1979 is then written
  // 19790407.
  void SetUp() override {
    ExportTest::SetUp();
    m_doc.m_strCompetitionName = "Trail des Monts";
    m_doc.m_strTown = "Rennes";
    m_doc.m_strPostalCode = "35000";
    m_doc.m_strCompetitionDate = "13/12/2026";
    g_strDobExportFormat = "AAAAMMJJ";
  }

  // Splits on CR LF only, so a lone LF stays inside its row. Text after the last CR LF is returned
  // with a marker, which makes a comparison with the expected row fail: "a\r\nb" gives "a" and
  // "b<no CR LF>".
  std::vector<std::string> Lines(const std::string& name) const {
    std::vector<std::string> lines;
    const std::string text = Read(name);
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        lines.push_back(text.substr(start) + "<no CR LF>");
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  // Holds TZ at UTC while the fixture lives. The C library takes up the new value when tzset runs,
  // which is why tests dealing with clock times call it first.
  testkit::ScopedEnv m_tz{"TZ", std::string("UTC0")};
};

// One runner has nearly every field filled and the other has no time, so the two rows show both
// the written values and what stands in for missing ones.
TEST_F(TextExportTest, EveryRegisteredRunnerInTheLatestFrenchColumns) {
  tzset();
  CCourse* race = AddRace("10 km", Hms(9, 0, 0));
  race->m_dDistance = 10.5;
  CTeam* club = AddClub("AC Rennes");
  club->m_strZipCode = "35000";
  club->m_strFedCode = "035001";
  // 1:02:05.456 goes out in several forms: cut to hundredths (01:02:05.45), in seconds rounded to
  // hundredths (3725,46), raised to the next whole second (01:02:06, 3726) and in hours, 3726 /
  // 3600 = 1,0350.
  CRunner* a = AddRunner(race, 12, "Dupont", "Jean", 0, Hms(1, 2, 5, 456));
  a->m_pTeam = club;
  a->EditDetails().m_strTown = "Vitré";
  a->EditDetails().m_strLicense = "123456";
  a->EditDetails().m_strLicenseType = "COMP";
  a->m_wBirthYear = 1979;
  a->m_wBirthMonth = 4;
  a->m_wBirthDay = 7;
  // The stored category is an index from zero and the file counts from one, so 7 is written as 8.
  a->m_wCategory = 7;
  a->m_strNation = "FRA";
  a->m_bPaid = 1;
  // A line break inside a field would split the runner's row in two; the file has the single byte
  // B2 in its place.
  a->EditDetails().m_strAwards = "Vainqueur 2024\r\nRecord";
  a->EditDetails().m_strRunnerId = "R-12";
  a->EditDetails().m_strEmail = "jean@example.org";
  a->m_manualPenalty = Hms(0, 0, 30);
  a->m_rawTime = a->m_rawTime - Hms(0, 0, 30);  // the official time keeps 1:02:05.456
  CRunner* b = AddRunner(race, 13, "Martin", "Lou", 1);
  b->EditDetails().m_strZipCode = "29000";
  b->m_wCategory = 7;
  b->m_strNation = "FRA";
  // Only the year is known here, so the birth date column holds 1990 alone instead of eight
  // digits.
  b->m_wBirthYear = 1990;
  b->m_bStarted = 0;
  // Together with m_bStarted this turns the RGPD and Pris Départ columns to N, where the first
  // runner, left at the defaults, has O.
  b->m_bPublicationAllowed = 0;

  std::string error;
  ASSERT_EQ(m_doc.ExportAsText(PathOf("all.txt"), nullptr, 0, 0x111, error), 1);
  const std::vector<std::string> lines = Lines("all.txt");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], kFrenchBase + kUserFieldTitles);
  const std::string category = lines[1].substr(0, 0);
  // Category 8 of the competition's table, whatever its name: both runners share it.
  std::vector<std::string> fieldsA;
  {
    // Cuts the row at each tab and keeps empty fields. The last field has no tab after it, so it
    // is added once the loop is over.
    size_t s = 0;
    for (size_t e; (e = lines[1].find('\t', s)) != std::string::npos; s = e + 1)
      fieldsA.push_back(lines[1].substr(s, e - s));
    fieldsA.push_back(lines[1].substr(s));
  }
  ASSERT_EQ(fieldsA.size(), 58u + 25u + 1u);
  // The category's name and abbreviation are read back from the first row, so the test does not
  // depend on the wording of the category table. What it does check is that the second row carries
  // the same two texts.
  const std::string name = fieldsA[16];
  const std::string abbreviation = fieldsA[17];
  EXPECT_EQ(lines[1],
            Tabs({"Dupont", "Jean", "", "", "35000", "Vitré", "", "", "", "M", "12", "123456",
                  "COMP", "1979", "19790407", "8", name.c_str(), abbreviation.c_str(), "FRA",
                  "AC Rennes", "035001", "Trail des Monts", "ZEL", "Rennes", "35000",
                  "13/12/2026", "10 km", "10,500", "09:00:00.00", "O", "01:02:05.45",
                  "3725,46", "01:02:06", "3726", "1,0350", "1", "1", "1", "", "O", "N", "N",
                  "O", "O", "N", "N", "N", "N", "N", "00:00:00", "R-12", "",
                  "Vainqueur 2024\xB2Record", "jean@example.org", "", "00:00:30", "00:00:30",
                  "00:00:00"}) +
                kNoUserFields + "\t0");
  // Without a time the time columns are written as zeros and the three ranks as 0, not left empty.
  EXPECT_EQ(lines[2],
            Tabs({"Martin", "Lou", "", "", "29000", "", "", "", "", "F", "13", "", "", "1990",
                  "1990", "8", fieldsA[16].c_str(), fieldsA[17].c_str(), "FRA", "", "",
                  "Trail des Monts", "ZEL", "Rennes", "35000", "13/12/2026", "10 km", "10,500",
                  "09:00:00.00", "O", "00:00:00.00", "0,00", "00:00:00", "0", "0,0000", "0", "0",
                  "0", "", "N", "N", "N", "N", "N", "N", "N", "N", "N", "N", "00:00:00", "", "",
                  "", "", "", "00:00:00", "00:00:00", "00:00:00"}) +
                kNoUserFields + "\t0");
  static_cast<void>(category);
  // The document keeps its own runners, unranked copies never leak into it.
  EXPECT_EQ(m_doc.GetRunnerList().size(), 2u);
}

TEST_F(TextExportTest, EnglishTitlesWhenTheResourcesSayUsAndTheOlderSetKeepsStoredRanks) {
  tzset();
  testkit::WriteFile(m_dir / "RimboLoc.dat", "33251\tUS\n");
  LoadStringOverrides(PathOf("RimboLoc.dat"));
  // False selects the older column set, whose header is compared below.
  ASSERT_TRUE(WriteSettingBool("Settings", "BExportLatestFormat.Tumi.Deprecated", false));
  CCourse* race = AddRace("10 km");
  CRunner* a = AddRunner(race, 5, "Dupont", "Jean", 0, Hms(0, 50, 0));
  a->EditDetails().m_strAwards = "x";
  // Without a race start the time is not computed, yet the runner is ranked on its time.
  race->m_startTime.Clear();
  std::string error;
  // With content 0x40 the older set has a gap column, Ecart, between its base columns and the user
  // fields.
  ASSERT_EQ(m_doc.ExportAsText(PathOf("old.txt"), race, 0x40, 0x111, error), 1);
  const std::vector<std::string> lines = Lines("old.txt");
  ASSERT_EQ(lines.size(), 2u);
  // 49 base columns, no penalties; the gap title follows the program's language (French).
  EXPECT_EQ(lines[0],
            "Lastname\tFirstname\tAddress1\tAddress2\tZipCode\tTown\tState\tCountry\tPhone\tSex"
            "\tNumber\tLicense\tLicense Type\tBirthYear\tCategory\tCategoryName\tCategoryAbbrev"
            "\tNation\tTeam\tTeamCode\tCompetition\tCompetitionType\tCompetitionTown"
            "\tCompetitionZipCode\tCompetitionDate\tRace\tDistance\tTime\tRunnerSeconds"
            "\tRoundedTime\tRoundedSeconds\tRoundedHours\tRanking\tCategoryRanking\tSexRanking"
            "\tOrganization\tPaid\tInvited\tMedProvided\tMarkedStarted\tStopped\tDisqualified"
            "\tQualified\tSendResults\tHandicap\tRunnerID\tSponsor\tAwards\tEMail\tEcart" +
                kUserFieldTitles);
  // The ranks of the copy: the older set writes them even where no time was computed.
  EXPECT_NE(lines[1].find("\t00:00:00.00\t0,00\t00:00:00\t0\t0,0000\t1\t1\t1\t"),
            std::string::npos)
      << lines[1];
}

TEST_F(TextExportTest, DecimalCommaFieldsRoundTheWholeValue) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  };
  // Rounding must carry into the whole part: 10.9996 with three decimals is 11,000, where rounding
  // the decimals apart from the 10 would leave 1000 thousandths. Zeros fill up to the number of
  // decimals asked for, and thousands are not grouped.
  const Case cases[] = {
      {10.5, 3, "10,500"},        {21.0975, 3, "21,098"},   {3725.456, 2, "3725,46"},
      {3725.996, 2, "3726,00"},   {10.9996, 3, "11,000"},   {1.035, 4, "1,0350"},
      {123456.25, 2, "123456,25"}, {0.0, 4, "0,0000"},      {-1.5, 2, "-1,50"},
      {1234567.0, 3, "1234567,000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDecimalComma(c.value, c.decimals), c.expected) << c.value;
}

// The exports build on one another: each starts from the mark and the list of exported runners
// that the previous one left, so their order matters.
TEST_F(TextExportTest, SinceTheLastExportWritesNewResultsAndLateEntriesButCancelKeepsTheMark) {
  tzset();
  CCourse* race = AddRace("10 km", Hms(9, 0, 0));
  AddRunner(race, 1, "Un", "A", 0, Hms(0, 40, 0));
  AddRunner(race, 2, "Deux", "B", 0, Hms(0, 45, 0));
  AddRunner(race, 3, "Trois", "C", 0);  // not arrived yet
  // The word comes without 0x100, so the closing box is shown and its text is checked against the
  // queued one. A failing ASSERT here leaves only the lambda, not the test.
  const auto exportArrived = [&](uint16_t word, const char* expected) {
    m_ui.QueueAnswer(ui::IDOK, expected);
    std::string error;
    ASSERT_EQ(m_doc.ExportAsText(PathOf("arr.txt"), nullptr, 0, word, error), 1);
  };
  const auto names = [&] {
    std::string out;
    const auto lines = Lines("arr.txt");
    // Row 0 is the header. The first field of each other row is the last name, so the result also
    // shows the order of the rows.
    for (size_t i = 1; i < lines.size(); ++i) out += lines[i].substr(0, lines[i].find('\t')) + ";";
    return out;
  };

  // Nothing was exported yet: "since the last export" writes nothing.
  exportArrived(0x22, "Coureurs exportés : 0\n");
  EXPECT_EQ(names(), "");
  EXPECT_FALSE(m_doc.m_lastExportedTime.IsSet());

  exportArrived(0x12, "Coureurs exportés : 2\nHeure de la dernière arrivée exportée: 09:45:00.00");
  EXPECT_EQ(names(), "Un;Deux;");
  EXPECT_EQ(m_doc.m_lastExportedTime, Hms(9, 45, 0));

  // A later arrival, and a time typed afterwards for a runner who finished earlier.
  m_doc.GetRunnerList()[2]->m_rawTime = Hms(9, 43, 0);
  AddRunner(race, 4, "Quatre", "D", 0, Hms(0, 50, 0));
  exportArrived(0x22, "Coureurs exportés : 2\nHeure de la dernière arrivée exportée: 09:50:00.00");
  EXPECT_EQ(names(), "Trois;Quatre;");
  EXPECT_EQ(m_doc.m_lastExportedTime, Hms(9, 50, 0));

  // Cancelled at the tenth runner: the mark stays, so nothing is lost for the next export.
  for (int i = 5; i <= 14; ++i) AddRunner(race, i, "Plus" + std::to_string(i), "E", 0, Hms(1, 0, i));
  CDlgProgress::SetUpdateObserver([](CDlgProgress& p) { p.UserClick(ui::IDCANCEL); });
  // A cancelled export still returns 1; only the text of the box tells it from a finished one.
  exportArrived(0x22, "Export annulé");
  EXPECT_EQ(m_doc.m_lastExportedTime, Hms(9, 50, 0));
  // The observer is static and would cancel the next export too, so it is removed first.
  CDlgProgress::SetUpdateObserver({});
  // The same ten runners come out now, because the cancelled run did not count them as exported.
  // The mark moves to the last of them, 9:00:00 plus 1:00:14.
  exportArrived(0x22, "Coureurs exportés : 10\n");
  EXPECT_EQ(m_doc.m_lastExportedTime, Hms(10, 0, 14));
}

// The background export runs every few seconds on a saved competition: only an export that moves
// the latest exported time, which the competition file keeps, leaves something to save.
TEST_F(TextExportTest, OnlyAMovedLatestExportedTimeMarksTheCompetitionModified) {
  tzset();
  CCourse* race = AddRace("10 km", Hms(9, 0, 0));
  AddRunner(race, 1, "Un", "A", 0, Hms(0, 40, 0));
  // This runner has no time, so the only arrival is the one at 9:40.
  AddRunner(race, 2, "Deux", "B", 0);
  struct Step {
    const char* why;
    uint16_t word;
    bool modified;
  };
  // The steps run in this order on one competition. The third differs from the second only in
  // finding the mark already at 9:40, and the first shows that writing an arrived runner under
  // 0x11 moves nothing.
  const Step kSteps[] = {
      {"every runner, no mark kept", 0x11, false},
      {"the first export of the arrivals moves the mark", 0x12, true},
      {"the same arrivals again: the mark stays", 0x12, false},
      {"nothing new since the last export", 0x22, false},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.why);
    // Cleared before each step, otherwise the change made by the second step would still show in
    // the third.
    m_doc.SetModifiedFlag(false);
    std::string error;
    ASSERT_EQ(m_doc.ExportAsText(PathOf("bg.txt"), nullptr, 0, step.word | 0x100, error), 1);
    EXPECT_EQ(m_doc.IsModified(), step.modified);
  }
  EXPECT_EQ(m_doc.m_lastExportedTime, Hms(9, 40, 0));
}

TEST_F(TextExportTest, SplitGroupsDetectorColumnsAndStagesFollowTheContentFlags) {
  tzset();
  // Two races share a split label written in two cases; only races with detectors count.
  CCourse* trail = AddRace("Trail", Hms(9, 0, 0));
  CCourse* other = AddRace("Marche", Hms(9, 30, 0));
  CCourse* plain = AddRace("Enfants", Hms(10, 0, 0));
  for (CCourse* r : {trail, other}) optest::AddDetectors(*r, 3);
  // From the start to the first passing at CP1.
  trail->m_splits[0].Reset("Col");
  trail->m_splits[0].m_section = CIntermDesc(-1, 1, 1, 1);
  // The slot differs from the one used in Trail, so the shared column must be found by label,
  // whatever the case, and not by slot number. The title takes the spelling of the first race.
  other->m_splits[4].Reset("COL");
  other->m_splits[4].m_section = CIntermDesc(-1, 1, 1, 1);
  plain->m_splits[0].Reset("Pont");  // a race without detectors gives no column
  CRunner* a = AddRunner(trail, 1, "Alpin", "A", 0);
  a->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 20, 0), "CP1", 1));
  a->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 50, 0), "CP1", 1));
  CRunner* m = AddRunner(other, 2, "Marcheur", "M", 1);
  m->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(10, 0, 0), "CP1", 2));

  std::string error;
  // This choice of content gives passing counts, split ranks and laps, but no best lap, split
  // distance or rank for each pass.
  ASSERT_EQ(m_doc.ExportAsText(PathOf("det.txt"), nullptr, 0x08 | 0x10 | 0x02 | 0x80, 0x111,
                               error),
            1);
  const std::vector<std::string> lines = Lines("det.txt");
  ASSERT_GE(lines.size(), 1u);
  // Drops the titles already covered elsewhere, leaving only the columns that the content mask
  // added.
  const std::string tail = lines[0].substr(kFrenchBase.size() + kUserFieldTitles.size());
  EXPECT_EQ(tail,
            "\tNbPassage ARR\tPoints ARR\tNbPassage CP1\tPoints CP1"
            "\tInterm (Col)\tClt Interm-1 (Col)\tClt Cat Interm-1 (Col)\tClt Sex Interm-1 (Col)"
            "\tCP1|1\tLap CP1|1\tBib CP1|1\tCP1|2\tLap CP1|2\tBib CP1|2");
  // The race-name order puts Marche before Trail (Enfants has no runner).
  ASSERT_EQ(lines.size(), 3u);
  // Returns the last fields of a row with the tab before them, by stepping back one tab at a time:
  // two fields of "a\tb\tc" give "\tb\tc". Searching from at - 1 skips the tab just found.
  const auto end = [&](const std::string& line, size_t fields) {
    size_t at = line.size();
    for (size_t i = 0; i < fields; ++i) at = line.rfind('\t', at - 1);
    return line.substr(at);
  };
  // Runner of Marche: its "COL" split fills the "Col" column; one pass at CP1.
  EXPECT_EQ(end(lines[1], 4 + 4 + 6), "\t0\t0\t1\t0\t00:30:00\t1\t1\t1\t00:30:00\t00:30:00\t2\t\t\t");
  // Runner of Trail: two passes, the second lap is the difference.
  EXPECT_EQ(end(lines[2], 4 + 4 + 6), "\t0\t0\t2\t0\t00:20:00\t1\t1\t1\t00:20:00\t00:20:00\t1\t00:50:00\t00:30:00\t1");
}

}  // namespace

namespace {

TEST_F(TextExportTest, CommandTakesTheDialogsChoiceAndCtrlShiftWritesTheRelayLaps) {
  tzset();
  CCourse* race = AddRace("10 km");
  AddRunner(race, 1, "Un", "A", 0, Hms(0, 40, 0));
  AddRunner(race, 2, "Deux", "B", 0);
  bool asked = false;
  // Stands in for the option dialog: it receives the choice the command prepared, changes it, and
  // returns true for OK or false for Cancel. It captures a local by reference, so it must be
  // replaced or removed before the test ends.
  SetExportTextOptionsDialog([&](CRimboDoc&, ExportTextChoice& choice) {
    asked = true;
    EXPECT_FALSE(choice.full);  // no detectors, no stages: the simple dialog
    EXPECT_EQ(choice.optionWord, 0x11);
    choice.optionWord = 0x12;
    choice.race = nullptr;  // "Toutes les courses" with one race: that race
    return true;
  });
  m_doc.m_strCompetitionName = "Foulées de Brest";
  // Queued without an extension; the file is read back as arrivees.txt, so the command has to add
  // it.
  m_ui.QueueFile(PathOf("arrivees"));
  m_ui.QueueAnswer(ui::IDOK, "Coureurs exportés : 1\n");
  m_doc.OnExportTextData();
  EXPECT_TRUE(asked);
  // The box proposes a name: the competition's, its file being unsaved.
  ASSERT_FALSE(m_ui.FileChoosers().empty());
  EXPECT_EQ(m_ui.FileChoosers().back().fileName, "Foulées de Brest.txt");
  // The word chosen in the dialog is kept by the program beyond the command, hence the reset to
  // 0x11 at the end of the test.
  EXPECT_EQ(GetExportOptionWord(), 0x12);
  const std::vector<std::string> lines = Lines("arrivees.txt");
  // The header and one runner: 0x12 leaves out Deux, who has no time.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("Un\tA\t", 0), 0u);

  // Ctrl and Shift held: no option dialog, the relay laps file.
  asked = false;
  m_ui.SetKeyDown(ui::VK_CONTROL, true);
  m_ui.SetKeyDown(ui::VK_SHIFT, true);
  m_ui.QueueFile(PathOf("relais"));
  m_doc.OnExportTextData();
  m_ui.SetKeyDown(ui::VK_CONTROL, false);
  m_ui.SetKeyDown(ui::VK_SHIFT, false);
  EXPECT_FALSE(asked);
  // rfind with position 0 can only match at the very start, so this tests the beginning of the
  // file.
  EXPECT_EQ(Read("relais.txt").rfind("Race\tRanking\tTeamBib\t", 0), 0u);

  // Cancelled in the option dialog: nothing asked further.
  SetExportTextOptionsDialog([](CRimboDoc&, ExportTextChoice&) { return false; });
  m_doc.OnExportTextData();
  // Two choosers were opened by the earlier commands; the count staying at 2 shows that the
  // cancelled one opened none.
  EXPECT_EQ(m_ui.FileChoosers().size(), 2u);
  SetExportTextOptionsDialog({});
  SetExportOptionWord(0x11);
}

TEST_F(TextExportTest, FileThatCannotBeCreatedIsToldAndLogged) {
  AddRace("10 km");
  std::string error;
  m_ui.QueueAnswer(ui::IDOK, "Erreur création de fichier");
  // The folder "no" does not exist, so the file cannot be created. The result is 0 and the error
  // text names the path, while the box shows only the message.
  EXPECT_EQ(m_doc.ExportAsText(PathOf("no/such.txt"), nullptr, 0, 0x11, error), 0);
  EXPECT_EQ(error, "Erreur création de fichier\n" + PathOf("no/such.txt"));
  // Silent: no box.
  EXPECT_EQ(m_doc.ExportAsText(PathOf("no/such.txt"), nullptr, 0, 0x111, error), 0);
  EXPECT_FALSE(m_doc.IsModified());
}

}  // namespace

namespace {

TEST_F(TextExportTest, UserFieldLabelsAndStageTimesOfACumulatedCompetition) {
  // The user field descriptions are shared outside the document, so they are reset before use and
  // again once the file is written, ahead of checks that could end the test early.
  ResetOriDescs();
  // The index counts from zero, so entry 2 labels the column #U3.
  GetOriDesc(2).m_strLabel = "Taille";
  CCourse* race = AddRace("Etapes");
  CRunner* a = AddRunner(race, 1, "Un", "A", 0, Hms(2, 0, 0));
  a->SetUserField(2, "180");
  // Two stages are declared below but only the first has a time. Its 0.4 s shows the rounding up:
  // 1:00:00.4 is written 01:00:01.
  a->m_stageResults[0].m_time = Hms(1, 0, 0, 400);
  for (const char* label : {"Etape 1", "Etape 2"}) {
    m_doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
    m_doc.GetCumulationEntries().back()->m_strStageLabel = label;
  }
  std::string error;
  ASSERT_EQ(m_doc.ExportAsText(PathOf("etapes.txt"), nullptr, 0x08, 0x111, error), 1);
  ResetOriDescs();
  const std::vector<std::string> lines = Lines("etapes.txt");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\t#U2\t#U3 (Taille)\t#U4\t"), std::string::npos);
  const std::string stages = "\tDet.Points\tInterm (Etape 1)\tInterm (Etape 2)";
  EXPECT_EQ(lines[0].substr(lines[0].size() - stages.size()), stages);
  // The stage time in the result form (rounded up to the second), the missing stage empty.
  EXPECT_NE(lines[1].find("\t\t180\t\t"), std::string::npos);
  // The last 12 characters are the detection points, the first stage and the tab that opens the
  // empty second stage.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 12), "\t0\t01:00:01\t");
}

TEST_F(TextExportTest, BestLapsPassRanksAndSplitDistances) {
  tzset();
  CCourse* race = AddRace("Boucles", Hms(9, 0, 0));
  race->m_wDetectorCount = 2;
  race->GetDetector(0).m_strId = "ARR";
  race->GetDetector(0).m_wRole = CDozDetector::kRoleArrival;
  race->GetDetector(1).m_strId = "CP1";
  // Up to three passings are allowed, yet the header expected below has two pass groups: their
  // number follows the most passings a runner has, here two.
  race->GetDetector(1).m_nMaxPassings = 3;
  // The split distance comes from here and is written with a point, 5.000, unlike the race
  // distance, which takes a comma.
  race->GetDetector(1).m_dFirstDistance = 5.0;
  // Passing times are counted from this reference, so with 9:00 a passing at 9:20 gives 00:20:00.
  for (int d = 0; d < 2; ++d) race->GetDetector(d).m_referenceTime = race->m_startTime;
  race->m_splits[0].Reset("Boucle");
  race->m_splits[0].m_section = CIntermDesc(-1, 1, 1, 1);
  CRunner* a = AddRunner(race, 1, "Un", "A", 0);
  a->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 20, 0), "CP1", 1));
  // The second lap lasts 30 minutes against 20 for the first, so the best lap stays 00:20:00.
  a->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 50, 0), "CP1", 1));
  CRunner* b = AddRunner(race, 2, "Deux", "B", 0);
  b->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 15, 0), "CP1", 2));

  std::string error;
  ASSERT_EQ(m_doc.ExportAsText(PathOf("b.txt"), race, 0x01 | 0x02 | 0x04 | 0x08 | 0x20, 0x111,
                               error),
            1);
  const std::vector<std::string> lines = Lines("b.txt");
  ASSERT_EQ(lines.size(), 3u);
  const std::string tail = lines[0].substr(kFrenchBase.size() + kUserFieldTitles.size());
  EXPECT_EQ(tail,
            "\tNbPassage ARR\tPoints ARR\tMeilleurPassage ARR"
            "\tNbPassage CP1\tPoints CP1\tMeilleurPassage CP1"
            "\tInterm (Boucle)\tDist Interm-1 (Boucle)"
            "\tCP1|1\tBib CP1|1\tClt CP1|1\tClt Cat CP1|1\tClt Sex CP1|1"
            "\tCP1|2\tBib CP1|2\tClt CP1|2\tClt Cat CP1|2\tClt Sex CP1|2");
  // Nobody passed the finish (no ARR detail columns); the lines are found by name.
  const std::string& one = lines[1].rfind("Un\t", 0) == 0 ? lines[1] : lines[2];
  const std::string& two = lines[1].rfind("Deux\t", 0) == 0 ? lines[1] : lines[2];
  const auto end = [](const std::string& line, size_t fields) {
    size_t at = line.size();
    for (size_t i = 0; i < fields; ++i) at = line.rfind('\t', at - 1);
    return line.substr(at);
  };
  // ARR: nothing; CP1: 2 passings, best lap 20 min; split 20 min at 5 km; pass 1 second of
  // two, pass 2 alone.
  EXPECT_EQ(end(one, 3 + 3 + 2 + 10),
            "\t0\t0\t\t2\t0\t00:20:00\t00:20:00\t5.000"
            "\t00:20:00\t1\t2\t2\t2\t00:50:00\t1\t1\t1\t1");
  // Deux passed CP1 once, so the five fields of the second pass are empty but keep their tabs.
  EXPECT_EQ(end(two, 3 + 3 + 2 + 10),
            "\t0\t0\t\t1\t0\t00:15:00\t00:15:00\t5.000"
            "\t00:15:00\t2\t1\t1\t1\t\t\t\t\t");
}

}  // namespace

namespace {

// The export holds the competition lock only while it copies the competition: a detection that
// arrives while the lines are written is stored at once, the progress window is up before the
// copy, and the file is the one the competition gave when the export started, byte for byte.
TEST_F(TextExportTest, DetectionArrivingWhileTheFileIsWrittenIsStoredAtOnce) {
  tzset();
  CCourse* race = AddRace("Trail", Hms(9, 0, 0));
  optest::AddDetectors(*race, 2);
  race->m_splits[0].Reset("Col");
  race->m_splits[0].m_section = CIntermDesc(-1, 1, 1, 1);
  m_doc.m_bHasDetections = 1;
  CRunner* a = AddRunner(race, 1, "Alpin", "A", 0);
  a->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 20, 0), "CP1", 1));
  a->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(10, 0, 0), "ARR", 1));
  // Bib 2 has not reached the finish yet; the passing pushed during the export is its arrival, so
  // it would change the file if it got in.
  CRunner* b = AddRunner(race, 2, "Berger", "B", 1);
  b->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 25, 0), "CP1", 2));
  AddRunner(race, 3, "Cordier", "C", 0);
  constexpr uint32_t kContent = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x80;
  // Shown, all runners: the progress window is up.
  constexpr uint16_t kWord = 0x11;

  std::string error;
  // The reference file, written from the same competition with nothing arriving meanwhile.
  ASSERT_EQ(m_doc.ExportAsText(PathOf("before.txt"), nullptr, kContent, kWord, error), 1) << error;

  int32_t positions = 0;
  CDlgProgress::SetUpdateObserver([&](CDlgProgress&) { ++positions; });
  // Stays at -1 if the copy stage is never reached, which makes the check on it fail instead of
  // passing unnoticed.
  int32_t positionsAtCopy = -1;
  std::string copiedUnder;
  std::optional<int32_t> pushed;
  {
    // The first function runs at the copy and notes who holds the lock; the second runs during the
    // writing and sends the detection from another thread. The guard ends with this block, so the
    // later export does not send it again.
    const optest::StagesGuard stages(
        {[&] {
           positionsAtCopy = positions;
           const auto holder = GetDocLockHolder();
           if (holder) copiedUnder = holder->operation;
         },
         [&] { pushed = optest::PushFromAnotherThread(m_doc, 2, "ARR", Hms(10, 10, 0)); }});
    ASSERT_EQ(m_doc.ExportAsText(PathOf("during.txt"), nullptr, kContent, kWord, error), 1)
        << error;
  }
  // The observer refers to a local counter, so it is removed before that counter goes away.
  CDlgProgress::SetUpdateObserver({});
  EXPECT_GE(positionsAtCopy, 1) << "the progress window shows before the copy";
  EXPECT_EQ(copiedUnder, "ExportAsText") << "the copy is taken under the lock";
  // The value is set only once the push has returned. ASSERT is needed because the next line reads
  // it.
  ASSERT_TRUE(pushed.has_value()) << "the lines are written with the lock free";
  EXPECT_EQ(*pushed, 1);
  EXPECT_EQ(b->m_passings.size(), 2u) << "the detection reached the competition at once";
  EXPECT_EQ(Read("during.txt"), Read("before.txt")) << "the file is the competition at the copy";

  ASSERT_EQ(m_doc.ExportAsText(PathOf("after.txt"), nullptr, kContent, kWord, error), 1) << error;
  EXPECT_NE(Read("after.txt"), Read("before.txt")) << "the next export has the detection";
}

}  // namespace
