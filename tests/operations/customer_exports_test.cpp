// The customer's exports: the cycling sheet, the press results and the Triathlon-Liga file
// against lines written by hand from their formats, the settings keys they create, and the two
// hidden data changes of the cycling command.

#include "operations/customer_exports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "document/document_host.h"
#include "export_fixture.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/ori_desc.h"
#include "services/settings.h"

namespace {

using optest::Hms;

// The race chooser, the race-and-organisation chooser and the text prompt answer as the test
// says; Cancel when told so.
class CustomerDialogs : public IObjectDialogs {
 public:
  // What was offered and proposed is recorded before the cancel check, so a test can look at both
  // even when it cancels. With multiple choice the preselected list is kept; otherwise the single
  // chosen race is wrapped in a list of one, which may hold a null pointer.
  bool SelectRace(CRimboDoc&, const std::vector<CCourse*>& races, RaceChoice& choice) override {
    ++asked;
    offered = races;
    proposed = choice.multiple ? choice.selected : std::vector<CCourse*>{choice.chosen};
    if (cancel) return false;
    if (choice.multiple)
      choice.selected = selected;
    else
      choice.chosen = selected.empty() ? nullptr : selected.front();
    return true;
  }
  // Unlike SelectRace, this reads the first entry of selected without testing for an empty list,
  // so a test that does not cancel must fill selected beforehand.
  bool SelectRaceAndMarker(CRimboDoc&, const std::vector<CCourse*>&, RaceChoice& choice,
                           std::string& organisation) override {
    ++asked;
    if (cancel) return false;
    choice.chosen = selected.front();
    organisation = pattern;
    return true;
  }
  // Cancel is expressed here by an empty optional in text; the cancel flag is not consulted. The
  // title and proposed value are kept so that the test can check the prompt's wording afterwards.
  std::optional<std::string> AskText(const std::string& title, const std::string& value,
                                     bool) override {
    ++asked;
    promptTitle = title;
    promptValue = value;
    return text;
  }
  bool cancel = false;
  std::vector<CCourse*> selected;
  std::vector<CCourse*> offered;
  std::vector<CCourse*> proposed;
  std::string pattern;
  std::optional<std::string> text;
  std::string promptTitle;
  std::string promptValue;
  // Counts the calls of all three dialogs together, so a value of 1 also shows that neither of the
  // other two was opened.
  int asked = 0;
};

// Fixture for the three exports. The key states, the scatter generator and the field descriptions
// are set by single tests, so they are put back after each one; otherwise a held Ctrl key would
// turn a later export into a data change.
class CustomerExportsTest : public optest::ExportTest {
 protected:
  // The base set-up runs first, then the field descriptions are cleared, because they are reached
  // without a document and labels left by another test would add or fill columns here.
  void SetUp() override {
    ExportTest::SetUp();
    ResetOriDescs();
    m_doc.SetObjectDialogs(&m_dialogs);
  }
  // Undoes the changes in the reverse order of the set-up. The dialogs belong to this derived
  // class and are destroyed before the inherited document, so the document must drop its pointer
  // to them first.
  void TearDown() override {
    ResetOriDescs();
    SetStartScatterRandom({});
    m_doc.SetObjectDialogs(nullptr);
    m_ui.SetKeyDown(ui::VK_CONTROL, false);
    m_ui.SetKeyDown(ui::VK_SHIFT, false);
    m_ui.SetKeyDown('A', false);
    m_ui.SetKeyDown('S', false);
    ExportTest::TearDown();
  }

  // The assertion leaves only this helper when it fails: the calling test is marked as failed but
  // goes on.
  void SetTumi(const char* key, const char* value) {
    ASSERT_TRUE(WriteSettingString("Tumi", key, value));
  }
  // The default is a text no export writes, so a key that was never created can be told from one
  // holding a real value.
  std::string Tumi(const char* key) { return GetSettingString("Tumi", key, "<absent>"); }

  // A null race means every race. Each call writes to the same uci.txt, so the text returned must
  // be taken before the next call; a failed status is noted and the reading still goes on.
  std::string WriteUci(CCourse* race, bool sprint) {
    const RunnerExportOutcome outcome =
        ExportUciResults(m_doc, PathOf("uci.txt"), race, m_doc.GetRaceGeneration(), sprint);
    EXPECT_EQ(outcome.status, RunnerExportOutcome::kWritten);
    return Read("uci.txt");
  }

  /// Riders of a cycling race at 9:00: 1:00:00.00, 1:00:00.90 and 1:00:01.80.
  CCourse* ThreeCloseRiders() {
    // The riders are added in the order 3, 1, 2, so the expected 1, 2, 3 can only come from the
    // ranking and not from the order of entry. Neighbours are 0.9 s apart, but first and last are
    // 1.8 s apart.
    CCourse* race = AddRace("Route");
    AddRunner(race, 3, "Carre", "Luc", 0, Hms(1, 0, 1, 800));
    AddRunner(race, 1, "Abel", "Jean", 0, Hms(1, 0, 0));
    AddRunner(race, 2, "Blanc", "Paul", 0, Hms(1, 0, 0, 900));
    return race;
  }

  CustomerDialogs m_dialogs;
};

// The columns of the ordinary export. The sprint variant has its own header, with Cat and Gap
// added and one more column per sprint field.
constexpr const char* kUciHeader =
    "Rank\tBIB\tUCI ID\tLast Name\tFirst Name\tCountry\tTeam\tGender\tPhase\tHeat\tResult\tIRM"
    "\tSort Order\r\n";

// ---------------------------------------------------------------------------------------------
// Cycling results

TEST_F(CustomerExportsTest, UciSameTimeRuleFollowsTheSettings) {
  struct Case {
    const char* useGap;
    const char* roundLower;
    const char* results[3];
  };
  // The first case shows that the gap is measured from the rider just ahead, not from the leader:
  // the third is 1.8 s behind the first, yet 0.9 s behind the second, and so still gets 01:00:00.
  const Case cases[] = {
      // Each rider within a second of the previous one: the group's time for all.
      {"1", "1", {"01:00:00", "01:00:00", "01:00:00"}},
      // Each his own time, milliseconds dropped.
      {"0", "1", {"01:00:00", "01:00:00", "01:00:01"}},
      // Each his own time, milliseconds raising to the next second.
      {"0", "0", {"01:00:00", "01:00:01", "01:00:02"}},
  };
  // One set of riders serves all cases; only the settings change, which works because each export
  // reads them again.
  ThreeCloseRiders();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.useGap) + c.roundLower);
    SetTumi("UCI-Export.BUseGap", c.useGap);
    SetTumi("UCI-Export.BRoundOutputLower", c.roundLower);
    const std::string expected =
        std::string(kUciHeader) + "1\t1\t\tAbel\tJean\tFRA\t\tM\t\t\t" + c.results[0] +
        "\t\t1\r\n" + "2\t2\t\tBlanc\tPaul\tFRA\t\tM\t\t\t" + c.results[1] + "\t\t2\r\n" +
        "3\t3\t\tCarre\tLuc\tFRA\t\tM\t\t\t" + c.results[2] + "\t\t3\r\n";
    EXPECT_EQ(WriteUci(nullptr, false), expected);
  }
}

// Tumi() gives "<absent>" for a missing key, so these checks prove that the export wrote its
// defaults to the settings and did not merely use them in memory.
TEST_F(CustomerExportsTest, UciFirstExportCreatesTheKeysWithTheirDefaults) {
  ThreeCloseRiders();
  static_cast<void>(WriteUci(nullptr, false));
  EXPECT_EQ(Tumi("UCI-Export.BHandleLaps"), "1");
  EXPECT_EQ(Tumi("UCI-Export.BUseGap"), "1");
  EXPECT_EQ(Tumi("UCI-Export.BRoundOutputTimes"), "1");
  EXPECT_EQ(Tumi("UCI-Export.BRoundOutputLower"), "1");
  EXPECT_EQ(Tumi("UCI-Export.BRoundRunnerGap"), "1");
  EXPECT_EQ(Tumi("UCI-Export.Gap"), "00:00:01.00");
}

TEST_F(CustomerExportsTest, UciGapLapsStatusAndRowsOutsideTheRace) {
  CCourse* race = AddRace("Route");
  // The zero start time makes this a race that has not started, which matters for its runner
  // further down.
  CCourse* waiting = AddRace("Attente", CChrono());
  const auto rider = [&](int32_t bib, const char* name, uint16_t sex, const CChrono& time,
                         int32_t laps) {
    CRunner* r = AddRunner(race, bib, name, "X", sex, time);
    r->m_nLapCount = laps;
    return r;
  };
  // The default limit is 1.00 s, but a gap of 1.5 s still shares while 2.1 s does not: with
  // BRoundRunnerGap at 1, the fraction of a second does not count against the rider. Each gap is
  // again taken from the rider ahead.
  rider(10, "Dix", 0, Hms(2, 0, 0), 5);
  rider(11, "Onze", 0, Hms(2, 0, 1, 500), 5);             // 1.5 s: shares
  rider(12, "Douze", 0, Hms(2, 0, 3, 600), 5);            // 2.1 s: his own time
  rider(13, "Treize", 0, Hms(2, 0, 4, 0), 4);             // 0.4 s but a lap down: his own time
  // Sex 2 is printed as W here, just as sex 1 is in the sprint test; 0 gives M.
  CRunner* dsq = rider(14, "Quatorze", 2, CChrono(), 0);  // "W"; disqualified over stopped
  dsq->m_bDisqualified = 1;
  dsq->m_bStopped = 1;
  CRunner* dnf = rider(15, "Quinze", 0, CChrono(), 0);
  dnf->m_bStopped = 1;
  CRunner* dns = rider(16, "Seize", 0, CChrono(), 0);
  dns->m_bStarted = 0;
  rider(17, "DixSept", 0, CChrono(), 0);  // started, still running: no status
  // He has a finishing time of one hour, but as his race has no start it must produce neither a
  // rank nor a result.
  AddRunner(waiting, 20, "Vingt", "Y", 0, Hms(1, 0, 0));

  // The race only: the other race's runner is left out.
  std::string lines = WriteUci(race, false);
  // Riders without a rank leave the first column empty, while the last column keeps counting
  // through them, here from 5 to 8, so that the order of the file can be restored after an import.
  EXPECT_EQ(lines, std::string(kUciHeader) +
                       "1\t10\t\tDix\tX\tFRA\t\tM\t\t\t02:00:00\t\t1\r\n"
                       "2\t11\t\tOnze\tX\tFRA\t\tM\t\t\t02:00:00\t\t2\r\n"
                       "3\t12\t\tDouze\tX\tFRA\t\tM\t\t\t02:00:03\t\t3\r\n"
                       "4\t13\t\tTreize\tX\tFRA\t\tM\t\t\t02:00:04\t\t4\r\n"
                       "\t14\t\tQuatorze\tX\tFRA\t\tW\t\t\t\tDSQ\t5\r\n"
                       "\t15\t\tQuinze\tX\tFRA\t\tM\t\t\t\tDNF\t6\r\n"
                       "\t16\t\tSeize\tX\tFRA\t\tM\t\t\t\tDNS\t7\r\n"
                       "\t17\t\tDixSept\tX\tFRA\t\tM\t\t\t\t\t8\r\n");
  // Every race: the runner of the race without start keeps only his place.
  lines = WriteUci(nullptr, false);
  // With all races together he comes straight after the four ranked riders, which gives him sort
  // order 5 and pushes the disqualified rider and those after him down by one.
  EXPECT_NE(lines.find("\n\t20\t\tVingt\tY\tFRA\t\tM\t\t\t\t\t5\r\n"), std::string::npos) << lines;
}

TEST_F(CustomerExportsTest, UciSprintColumnsGapsAndUserFields) {
  // The columns are found through the labels of the user fields, and upper or lower case makes no
  // difference: both spellings of the sprint label are accepted below.
  GetOriDesc(0).m_strLabel = "Uci Id";
  GetOriDesc(1).m_strLabel = "TeamCode";
  GetOriDesc(2).m_strLabel = "Phase";
  GetOriDesc(3).m_strLabel = "sprint.points.2";
  GetOriDesc(4).m_strLabel = "Heat";
  GetOriDesc(5).m_strLabel = "Sprint.Points";  // no number: not a sprint column
  // The heading of a sprint column carries the index of the user field, counted from 0, and not
  // the number at the end of the label: this one becomes #U7.
  GetOriDesc(7).m_strLabel = "Sprint.Points.10";
  CCourse* race = AddRace("Route");
  CTeam* club = AddClub("Vélo Club");
  CTeam* coded = AddClub("Cyclo Sport");
  // The Team column takes the rider's own TeamCode field first (FDJ), then the federation code of
  // the club (CYS), and the club's name only when both are missing (Vélo Club).
  coded->m_strFedCode = "CYS";
  CRunner* a = AddRunner(race, 1, "Abel", "Jean", 0, Hms(1, 0, 0));
  a->m_nLapCount = 3;
  // He has no value in the Uci Id field, so his licence number is printed in that column; Blanc,
  // who has one, shows the field instead.
  a->EditDetails().m_strLicense = "LIC1";
  a->m_pTeam = club;
  a->SetUserField(3, "12");
  // A text that is not a number is exported as 0, the same as a field never filled in.
  a->SetUserField(7, "x");
  a->SetUserField(2, "Final");
  a->SetUserField(4, "H1");
  CRunner* b = AddRunner(race, 2, "Blanc", "Paul", 0, Hms(1, 0, 3, 400));
  b->m_nLapCount = 3;
  b->SetUserField(0, "10012345678");
  b->SetUserField(1, "FDJ");
  b->m_pTeam = club;
  b->SetUserField(3, "5");
  // His time is better than the woman's, 3.9 s against 6 s behind the leader, but he has one lap
  // less. Laps count before time, so he ranks fourth, and his gap is given in laps.
  CRunner* c = AddRunner(race, 3, "Carre", "Luc", 0, Hms(1, 0, 3, 900));
  c->m_nLapCount = 2;
  c->m_pTeam = coded;
  // Ranks run across both sexes, so she is third, but the gap is measured from the first of the
  // same sex and hers is therefore left blank.
  CRunner* w = AddRunner(race, 4, "Dame", "Eva", 1, Hms(1, 0, 6));
  w->m_nLapCount = 3;
  // The abbreviations are asked from the document's categories instead of being written out, so
  // the expected text holds whatever categories the fixture loads.
  const std::string category = a->GetCategoryAbbreviation(m_doc.GetCategories());
  const std::string womenCategory = w->GetCategoryAbbreviation(m_doc.GetCategories());

  EXPECT_EQ(WriteUci(race, true),
            "Rank\tBIB\tUCI ID\tLast Name\tFirst Name\tCountry\tTeam\tGender\tCat\tPhase\tHeat"
            "\tResult\tGap\tIRM\tSort Order\t#U3 (sprint.points.2)\t#U7 (Sprint.Points.10)\r\n"
            "1\t1\tLIC1\tAbel\tJean\tFRA\tVélo Club\tM\t" +
                category +
                "\tFinal\tH1\t01:00:00\t\t\t1\t12\t0\r\n"
                "2\t2\t10012345678\tBlanc\tPaul\tFRA\tFDJ\tM\t" +
                category +
                "\t\t\t01:00:03\t00:00:03\t\t2\t5\t0\r\n"
                // The woman leads her sex; the rider a lap down ranks after her and gets his
                // own time.
                "3\t4\t\tDame\tEva\tFRA\t\tW\t" +
                womenCategory +
                "\t\t\t01:00:06\t\t\t3\t0\t0\r\n"
                "4\t3\t\tCarre\tLuc\tFRA\tCYS\tM\t" +
                category + "\t\t\t01:00:03\t-1 Lap\t\t4\t0\t0\r\n");
}

TEST_F(CustomerExportsTest, UciUnreadableGapFallsBackToOneSecond) {
  // A gap of zero is readable, yet it is treated like junk: both give the default of one second.
  const char* gaps[] = {"abc", "", "00:00:00.00"};
  for (const char* gap : gaps) {
    SCOPED_TRACE(gap);
    SetTumi("UCI-Export.Gap", gap);
    const UciExportSettings settings = ReadUciExportSettings();
    EXPECT_EQ(settings.gap.GetSignedMilliseconds(), 1000);
  }
  // A valid value is kept with its fraction, which shows that the fallback does not simply replace
  // everything.
  SetTumi("UCI-Export.Gap", "00:00:02.50");
  EXPECT_EQ(ReadUciExportSettings().gap.GetSignedMilliseconds(), 2500);
  // With the fallback, riders 2.1 s apart still get their own times.
  SetTumi("UCI-Export.Gap", "junk");
  // The distance of 2.1 s lies between the fallback of 1 s and the 2.50 s set just before. Had the
  // older value stayed in force, both riders would share 01:00:00 and 01:00:02 would not appear.
  CCourse* race = AddRace("Route");
  AddRunner(race, 1, "Abel", "Jean", 0, Hms(1, 0, 0));
  AddRunner(race, 2, "Blanc", "Paul", 0, Hms(1, 0, 2, 100));
  const std::string lines = WriteUci(race, false);
  EXPECT_NE(lines.find("\t01:00:02\t"), std::string::npos) << lines;
}

TEST_F(CustomerExportsTest, UciFirstPlaceNotArrivedLetsTheFirstArrivedStartTheReference) {
  CCourse* race = AddRace("Route");
  AddRunner(race, 1, "Abel", "Jean", 0, Hms(1, 0, 0, 500));
  AddRunner(race, 2, "Blanc", "Paul", 0, Hms(1, 0, 1));
  // The ranking puts an unarrived runner last: the writer is walked by hand, him first.
  CUciResultWriter writer(m_doc, race, false,
                          UciExportSettings{true, true, true, true, true, Hms(0, 0, 1)},
                          UciColumns{});
  // The writer keeps its running number and the reference time between calls of Line, so the order
  // of the calls is part of what is tested.
  CRunner* none = AddRunner(race, 3, "Zero", "Z", 0);
  int32_t replaced = 0;
  EXPECT_EQ(*writer.Line(*none, replaced), "\t3\t\tZero\tZ\tFRA\t\tM\t\t\t\t\t1");
  // The unarrived rider took number 1, so the first arrived is printed as rank 2. He must start
  // the group's time himself instead of being compared with a rider who has none.
  EXPECT_EQ(*writer.Line(*m_doc.GetRunnerList()[0], replaced),
            "2\t1\t\tAbel\tJean\tFRA\t\tM\t\t\t01:00:00\t\t2");
  // He is 0.5 s behind the rider before him and so shares 01:00:00, although his own time is
  // 01:00:01.
  EXPECT_EQ(*writer.Line(*m_doc.GetRunnerList()[1], replaced),
            "3\t2\t\tBlanc\tPaul\tFRA\t\tM\t\t\t01:00:00\t\t3");
}

TEST_F(CustomerExportsTest, UciCommandAsksRaceFileAndSprintThenWrites) {
  CCourse* route = ThreeCloseRiders();
  AddRace("Autre");
  m_dialogs.selected = {route};
  // The name is given without an extension; the command adds .txt, as the reading below shows.
  m_ui.QueueFile(PathOf("choisi"));
  m_ui.QueueAnswer(ui::IDNO, "Criterium Points");
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  TumiExportUciStuff(m_doc);
  // Only the race goes through the object dialogs. The file chooser, the sprint question and the
  // closing message all come from the queued answers.
  EXPECT_EQ(m_dialogs.asked, 1);
  // An assertion and not an expectation, because back() on an empty list would be undefined.
  ASSERT_FALSE(m_ui.FileChoosers().empty());
  EXPECT_EQ(m_ui.FileChoosers().back().fileName, "UCI-Result-Route.txt");
  EXPECT_EQ(Read("choisi.txt").substr(0, 4), "Rank");

  // Cancel in the sprint question: no file.
  m_ui.QueueFile(PathOf("rien.txt"));
  // The path has already been chosen when this question comes, so the export must not create the
  // file before it is answered.
  m_ui.QueueAnswer(ui::IDCANCEL, "Criterium Points");
  TumiExportUciStuff(m_doc);
  EXPECT_FALSE(std::filesystem::exists(PathOf("rien.txt")));
}

TEST_F(CustomerExportsTest, UciCtrlAShiftsBirthYearsAfterTheAgePrompt) {
  CCourse* race = AddRace("Route");
  CRunner* born = AddRunner(race, 1, "Abel", "Jean", 0);
  born->m_wBirthYear = 1990;
  CRunner* unknown = AddRunner(race, 2, "Blanc", "Paul", 0);
  // The export command itself looks at the keyboard: with Ctrl and A held it changes birth years
  // and exports nothing, so no race or file is prepared here.
  m_ui.SetKeyDown(ui::VK_CONTROL, true);
  m_ui.SetKeyDown('A', true);

  // Cancel, then a text that is no number: nothing changes, nothing is said.
  m_dialogs.text = std::nullopt;
  TumiExportUciStuff(m_doc);
  m_dialogs.text = "quatre";
  TumiExportUciStuff(m_doc);
  EXPECT_EQ(m_dialogs.promptTitle, "Enter age delta (ex: +4 or -2)");
  EXPECT_EQ(m_dialogs.promptValue, "");
  EXPECT_EQ(born->m_wBirthYear, 1990);
  // Depends on the fixture leaving the document unmodified after adding runners; the same check
  // turns true once a year really changes.
  EXPECT_FALSE(m_doc.IsModified());

  m_dialogs.text = "+4";
  m_ui.QueueAnswer(ui::IDOK, "Runner years changed");
  TumiExportUciStuff(m_doc);
  EXPECT_EQ(born->m_wBirthYear, 1994);
  // Year 0 means unknown and must stay so, otherwise the shift would invent a birth year of 4.
  EXPECT_EQ(unknown->m_wBirthYear, 0);
  EXPECT_TRUE(m_doc.IsModified());
  // A shift that would make the year 0 or wrap it round keeps it.
  EXPECT_EQ(ShiftBirthYears(m_doc, -1994), 0);
  // 1994 + 70000 is 71994, too large for a 16-bit year, where it would become 6458.
  EXPECT_EQ(ShiftBirthYears(m_doc, 70000), 0);
  EXPECT_EQ(born->m_wBirthYear, 1994);
  EXPECT_EQ(ShiftBirthYears(m_doc, -2), 1);
  EXPECT_EQ(born->m_wBirthYear, 1992);
}

TEST_F(CustomerExportsTest, UciCtrlSAsksBeforeScatteringTheStartPassings) {
  CCourse* race = AddRace("Route");
  // The scatter recognises a start passing through the role of the detector with the same
  // identifier, so both detectors need an identifier and a role.
  race->m_wDetectorCount = 2;
  race->GetDetector(0).m_strId = "DEP";
  race->GetDetector(0).m_wRole = CDozDetector::kRoleStart;
  race->GetDetector(1).m_strId = "ARR";
  race->GetDetector(1).m_wRole = CDozDetector::kRoleArrival;
  CRunner* runner = AddRunner(race, 1, "Abel", "Jean", 0);
  runner->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 0, 0), "DEP", 1));
  runner->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(10, 0, 0), "ARR", 1));
  // This runner has a passing at the start detector too, but no race, and thus no detector list
  // from which the role could be learnt. He must be skipped without following the null pointer.
  CRunner* noRace = AddRunner(race, 2, "Blanc", "Paul", 0);
  noRace->m_pCourse = nullptr;
  noRace->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 0, 0), "DEP", 2));
  m_ui.SetKeyDown(ui::VK_CONTROL, true);
  m_ui.SetKeyDown('S', true);

  // No (the default): nothing moves.
  m_ui.QueueAnswer(ui::IDNO, "1");
  TumiExportUciStuff(m_doc);
  ASSERT_FALSE(m_ui.Questions().empty());
  // The second button, No, is the default, so pressing Enter by habit does not alter recorded
  // times.
  EXPECT_NE(m_ui.Questions().back().style & ui::MB_DEFBUTTON2, 0u);
  EXPECT_EQ(runner->m_passings[0]->m_time, Hms(9, 0, 0));
  EXPECT_FALSE(m_doc.IsModified());

  // Yes, with a fixed seed: the start passing moves by what the seed draws, nothing else does.
  SetStartScatterRandom([] { return std::mt19937(42); });
  // The expected shift is drawn with the same seed and distributions, since the standard does not
  // fix what a distribution returns for a given seed. Seconds must be drawn before milliseconds,
  // and in separate statements, because the order in which function arguments are evaluated is not
  // fixed. The shift lies between 0 and 3.999 s.
  std::mt19937 same(42);
  std::uniform_int_distribution<int32_t> seconds(0, 3);
  std::uniform_int_distribution<int32_t> milliseconds(0, 999);
  const int32_t s = seconds(same);
  const int32_t ms = milliseconds(same);
  m_ui.QueueAnswer(ui::IDYES, "1");
  m_ui.QueueAnswer(ui::IDOK, "Runner start time changed");
  TumiExportUciStuff(m_doc);
  EXPECT_EQ(runner->m_passings[0]->m_time, Hms(9, 0, s, ms));
  EXPECT_EQ(runner->m_passings[1]->m_time, Hms(10, 0, 0));
  EXPECT_EQ(noRace->m_passings[0]->m_time, Hms(9, 0, 0));
  EXPECT_TRUE(m_doc.IsModified());

  // The scatter touches runners all over the list, whoever calls it: a copy taken in slices
  // meanwhile is made again rather than mixing runners before and after it.
  std::mt19937 again(7);
  const uint64_t wideChanges = m_doc.GetManyRunnersChanges();
  // Called directly, without keys or question. The result is 1 because only the runner with a race
  // has a start passing to move.
  EXPECT_EQ(ScatterStartPassings(m_doc, again), 1);
  EXPECT_GT(m_doc.GetManyRunnersChanges(), wideChanges);
}

// ---------------------------------------------------------------------------------------------
// Press results

TEST_F(CustomerExportsTest, PressResultsWithPatternAndBirthYears) {
  CCourse* race = AddRace("10 km");
  CCourse* other = AddRace("5 km");
  CTeam* acs = AddClub("ACS Nord");
  // Differs from the other club only in case, to show that the pattern ACS* is case-sensitive.
  CTeam* lower = AddClub("acs Nord");
  // Every runner here has the same team, and only the organisation varies. Klein's line would
  // therefore read ACS Nord as well, and his absence proves that the pattern is applied to the
  // organisation.
  const auto runner = [&](int32_t bib, const char* last, const CChrono& time, CTeam* marker) {
    CRunner* r = AddRunner(race, bib, last, "Vor", 0, time);
    r->m_pMarker = marker;
    r->m_pTeam = acs;
    return r;
  };
  // The 999 ms are dropped, not rounded: the file says 01:02:03.
  CRunner* first = runner(1, "Erster", Hms(1, 2, 3, 999), acs);
  first->m_wBirthYear = 1975;
  runner(2, "Klein", Hms(0, 59, 0), lower);  // organisation of another case
  runner(3, "Zweiter", Hms(1, 5, 0), acs);   // no birth year
  CRunner* dnf = runner(4, "Weg", CChrono(), acs);
  dnf->m_bStopped = 1;
  CRunner* elsewhere = AddRunner(other, 5, "Anders", "Vor", 0, Hms(0, 20, 0));
  elsewhere->m_pMarker = acs;
  const std::string sex = GetSexLabel(0);

  ASSERT_EQ(
      ExportGermanResults(m_doc, PathOf("press.txt"), race, m_doc.GetRaceGeneration(), true, "ACS*")
          .status,
      RunnerExportOutcome::kWritten);
  const std::string cat = first->GetCategoryAbbreviation(m_doc.GetCategories());
  // The first column numbers the lines written, whereas the places by category and sex are those
  // of the whole race. Erster is thus 1 in the file but 2 in both others, behind Klein, whom the
  // pattern left out.
  EXPECT_EQ(Read("press.txt"),
            "Platz\tVorname\tNachname\tVerein\tZeit\tJahrgang\tAK_Platz\tAK\tSex_Platz\tSex\r\n"
            "1\tVor\tErster\tACS Nord\t01:02:03\t1975\t2\t" +
                cat + "\t2\t" + sex + "\r\n" + "2\tVor\tZweiter\tACS Nord\t01:05:00\t\t3\t" + cat +
                "\t3\t" + sex + "\r\n");

  // Without birth years the Jahrgang column disappears altogether, and without the pattern Klein
  // returns at the head. Weg, who stopped and has no time, is in neither file.
  ASSERT_EQ(
      ExportGermanResults(m_doc, PathOf("press.txt"), race, m_doc.GetRaceGeneration(), false, "")
          .status,
      RunnerExportOutcome::kWritten);
  EXPECT_EQ(Read("press.txt"),
            "Platz\tVorname\tNachname\tVerein\tZeit\tAK_Platz\tAK\tSex_Platz\tSex\r\n"
            "1\tVor\tKlein\tACS Nord\t00:59:00\t1\t" +
                cat + "\t1\t" + sex + "\r\n" + "2\tVor\tErster\tACS Nord\t01:02:03\t2\t" + cat +
                "\t2\t" + sex + "\r\n" + "3\tVor\tZweiter\tACS Nord\t01:05:00\t3\t" + cat +
                "\t3\t" + sex + "\r\n");
}

TEST_F(CustomerExportsTest, PressCtrlShiftClearsRegistrationDataOnlyAfterYes) {
  m_doc.m_platformSettings[0] = "key";
  CCourse* race = AddRace("Route");
  race->m_bOnlineRegistration = 1;
  m_ui.SetKeyDown(ui::VK_CONTROL, true);
  m_ui.SetKeyDown(ui::VK_SHIFT, true);
  // With Ctrl and Shift held, the press command offers to clear the registration data. Refusing
  // must leave both the document's settings and the race's flag as they were.
  m_ui.QueueAnswer(ui::IDNO, "inscription");
  TumiExportPressStuff(m_doc);
  EXPECT_EQ(m_doc.m_platformSettings[0], "key");
  EXPECT_EQ(race->m_bOnlineRegistration, 1);
  EXPECT_NE(m_ui.Questions().back().style & ui::MB_DEFBUTTON2, 0u);

  m_ui.QueueAnswer(ui::IDYES, "inscription");
  m_ui.QueueAnswer(ui::IDOK, "SPI data cleared");
  TumiExportPressStuff(m_doc);
  EXPECT_EQ(m_doc.m_platformSettings[0], "");
  EXPECT_EQ(race->m_bOnlineRegistration, 0) << "its name may be edited again";
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(CustomerExportsTest, PressCommandAsksOrganisationBirthYearsAndFile) {
  CCourse* race = AddRace("10 km");
  AddRunner(race, 1, "Erster", "Vor", 0, Hms(1, 0, 0));
  m_dialogs.selected = {race};
  m_ui.QueueAnswer(ui::IDNO, "Export des années de naissance ?");
  m_ui.QueueFile(PathOf("presse"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  TumiExportPressStuff(m_doc);
  EXPECT_EQ(m_ui.FileChoosers().back().fileName, "Press-Result-10 km.txt");
  // Forty characters are enough: the first five columns take 35, so the comparison reaches into
  // the sixth and would fail if Jahrgang stood there instead of AK_Platz.
  EXPECT_EQ(Read("presse.txt").substr(0, 40),
            std::string("Platz\tVorname\tNachname\tVerein\tZeit\tAK_Platz\tAK\tSex_Platz\tSex\r\n")
                .substr(0, 40));
}

// ---------------------------------------------------------------------------------------------
// Triathlon-Liga

TEST_F(CustomerExportsTest, TriathlonLigaOverTwoRacesWithOneHeader) {
  CCourse* sprint = AddRace("Sprint");
  CCourse* olympic = AddRace("Olympique");
  CTeam* club = AddClub("Tri Club");
  // Entered first but belonging to the second race of the list, so the file's order must follow
  // the races passed in.
  CRunner* a = AddRunner(olympic, 7, "Olymp", "Ana", 1, Hms(2, 10, 5, 250));
  a->EditDetails().m_strLicense = "L7";
  a->m_pTeam = club;
  CRunner* b = AddRunner(sprint, 3, "Sprint", "Ben", 0, Hms(1, 0, 0));
  b->m_pTeam = club;
  CRunner* c = AddRunner(sprint, 4, "Sans", "Temps", 0);  // no time: the zero time, DNS
  c->m_bStarted = 0;
  // Disqualification again wins over having stopped. His time is still printed, but his ranking is
  // 0.
  CRunner* d = AddRunner(sprint, 5, "Double", "Faute", 0, Hms(1, 5, 0));
  d->m_bStopped = 1;
  d->m_bDisqualified = 1;
  m_doc.m_bWholeSeconds = 0;
  const std::string noTeam = c->GetTeamName();

  ASSERT_EQ(
      WriteTriathlonLiga(m_doc, PathOf("liga.txt"), {sprint, olympic}, m_doc.GetRaceGeneration())
          .status,
      RunnerExportOutcome::kWritten);
  EXPECT_EQ(Tumi("TriathlonLiga.StatusFinished"), "finished");
  // The ranking starts again at 1 in each race, while the header is written once for the whole
  // file.
  EXPECT_EQ(Read("liga.txt"),
            "Number\tLicense\tLastname\tFirstname\tTeam\tRace\tTime\tStatus\tRanking\r\n"
            "3\t\tSprint\tBen\tTri Club\tSprint\t01:00:00.00\tfinished\t1\r\n"
            "5\t\tDouble\tFaute\t" +
                noTeam + "\tSprint\t01:05:00.00\tDSQ\t0\r\n" + "4\t\tSans\tTemps\t" + noTeam +
                "\tSprint\t00:00:00.00\tDNS\t0\r\n" +
                "7\tL7\tOlymp\tAna\tTri Club\tOlympique\t02:10:05.25\tfinished\t1\r\n");

  // Another word for the finishers, and whole seconds rounded up.
  SetTumi("TriathlonLiga.StatusFinished", "Finisher");
  // 2:10:05.25 becomes 02:10:06 here, whereas the cycling export, by default, and the press file
  // drop the fraction.
  m_doc.m_bWholeSeconds = 1;
  ASSERT_EQ(
      WriteTriathlonLiga(m_doc, PathOf("liga.txt"), {olympic}, m_doc.GetRaceGeneration()).status,
      RunnerExportOutcome::kWritten);
  EXPECT_EQ(Read("liga.txt"),
            "Number\tLicense\tLastname\tFirstname\tTeam\tRace\tTime\tStatus\tRanking\r\n"
            "7\tL7\tOlymp\tAna\tTri Club\tOlympique\t02:10:06\tFinisher\t1\r\n");
}

TEST_F(CustomerExportsTest, TriathlonLigaCommandChoosesRacesAndTellsAnEmptyChoice) {
  CCourse* sprint = AddRace("Sprint");
  CCourse* olympic = AddRace("Olympique");
  AddRunner(sprint, 3, "Sprint", "Ben", 0, Hms(1, 0, 0));
  AddRunner(olympic, 7, "Olymp", "Ana", 1, Hms(2, 0, 0));
  // Nothing chosen in the main window: every race proposed.
  m_dialogs.selected = {};
  m_ui.QueueAnswer(ui::IDOK, "No race selected.");
  TumiExportTriathlonLiga(m_doc);
  // The double keeps what the chooser was given before the answer, so the proposal can be checked
  // although the choice made was empty.
  EXPECT_EQ(m_dialogs.proposed, (std::vector<CCourse*>{sprint, olympic}));

  // Chosen in the opposite order to the document's, to show that the file follows the choice.
  m_dialogs.selected = {olympic, sprint};
  m_ui.QueueFile(PathOf("liga"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  TumiExportTriathlonLiga(m_doc);
  EXPECT_EQ(m_ui.FileChoosers().back().fileName, "Triathlon-Liga.txt");
  const std::string text = Read("liga.txt");
  EXPECT_LT(text.find("Olympique"), text.find("\tSprint\t"));
}

}  // namespace
