/*
 * Runs the FFPM and FFTRI exports on small competitions built in memory and compares the files
 * they write, byte for byte or by telling fragments. One set of tests calls ExportPM and
 * ExportFFTri directly with explicit option bits, so each bit's effect shows in the text. The
 * other goes through the menu commands, where a hook plays the options dialog and the headless
 * interface supplies the file name and the answers to messages. The hooks outlive a test unless
 * they are emptied, so the fixture clears both before its base class tears down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_fixture.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/tri_classement.h"
#include "operations/federation_exports.h"
#include "services/settings.h"
#include "services/window_helpers.h"

namespace {

using optest::Hms;

class FederationExportTest : public optest::ExportTest {
 protected:
  // The hooks set by the tests capture locals by reference. Emptying them here keeps a later test
  // from calling a lambda whose locals are gone.
  void TearDown() override {
    SetFfpmExportDialog({});
    SetFftriExportDialog({});
    ExportTest::TearDown();
  }

  // The document's list owns the marker and the caller gets a plain pointer. It stays valid when
  // more markers are added, because the list holds pointers and the CTeam itself does not move.
  CTeam* AddMarker(const std::string& name) {
    m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
    CTeam* marker = m_doc.GetMarkerList().back().get();
    marker->m_strName = name;
    return marker;
  }
};

// --- FFPM ------------------------------------------------------------------------------------

TEST_F(FederationExportTest, FfpmSeriesWildcardRanksItsRunnersAmongThemselves) {
  CCourse* race = AddRace("Laser Run");
  CCourse* other = AddRace("Jeunes");
  CTeam* paris = AddMarker("PARIS");
  CTeam* pau = AddMarker("PAU");
  CTeam* lyon = AddMarker("LYON");
  // Fastest of the race but outside "P*": the first export must give rank 1 to bib 312, not leave
  // a gap where Lyon stood.
  AddRunner(race, 101, "Lyonnais", "A", 0, Hms(0, 10, 0))->m_pMarker = lyon;  // fastest
  AddRunner(race, 312, "Palois", "B", 0, Hms(0, 11, 0, 250))->m_pMarker = pau;
  AddRunner(race, 7, "Parisien", "C", 1, Hms(0, 12, 0))->m_pMarker = paris;
  // His 9:00 would beat everyone in the race, so a stopped runner slipping into the ranking would
  // shift every expected line.
  CRunner* dnf = AddRunner(race, 8, "Parisien", "D", 0, Hms(0, 9, 0));
  dnf->m_pMarker = paris;
  dnf->m_bStopped = 1;
  // Matches the series and has the best time of all, but runs in another race: the export has to
  // filter on the race as well as on the marker.
  AddRunner(other, 9, "Autre", "E", 0, Hms(0, 5, 0))->m_pMarker = paris;

  std::string error;
  // The bib column depends on bit 0x400000: without it 312 is written 012, with it, in the second
  // export, 312 stays whole. Times carry hundredths, so 250 ms becomes .25.
  ASSERT_EQ(m_doc.ExportPM(PathOf("pm.txt"), race, "P*", 0x300000, error), 1);
  EXPECT_EQ(Read("pm.txt"), "001;012;00:11:00.25\r\n002;007;00:12:00.00\r\n");
  // An empty series filters nothing, which brings Lyon back at rank 1.
  ASSERT_EQ(m_doc.ExportPM(PathOf("all.txt"), race, "", 0x700000, error), 1);
  EXPECT_EQ(Read("all.txt"),
            "001;101;00:10:00.00\r\n002;312;00:11:00.25\r\n003;007;00:12:00.00\r\n");
  // Exporting must not mark the document as changed, or the user would be asked to save for
  // nothing.
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(FederationExportTest, FfpmTimeAddsTheHandicapAndTakesOffThePenaltyUnlessKept) {
  CCourse* race = AddRace("Laser Run");
  CRunner* r = AddRunner(race, 5, "Durand", "A", 0);
  // Raw 10:20, handicap 2:00, penalty 0:30: the official time is 8:50.
  r->m_rawTime = race->m_startTime + Hms(0, 10, 20);
  r->m_handicap = Hms(0, 2, 0);
  r->m_manualPenalty = Hms(0, 0, 30);
  // The export starts from the official 8:50 and undoes what is not kept. Without 0x100000 the
  // handicap is added back, without 0x200000 the penalty is taken off: 0x600000 gives 8:50 + 2:00
  // = 10:50, 0x500000 gives 8:50 - 0:30 = 8:20, and 0x400000 does both and lands on the raw 10:20.
  const struct {
    uint32_t bits;
    const char* expected;
  } cases[] = {
      {0x400000, "001;005;00:10:20.00\r\n"},
      {0x500000, "001;005;00:08:20.00\r\n"},
      {0x600000, "001;005;00:10:50.00\r\n"},
      {0x700000, "001;005;00:08:50.00\r\n"},
  };
  for (const auto& c : cases) {
    std::string error;
    // Each pass writes to the same path, so the comparison also shows that an export replaces the
    // earlier content instead of adding to it.
    ASSERT_EQ(m_doc.ExportPM(PathOf("pm.txt"), race, "", c.bits, error), 1);
    EXPECT_EQ(Read("pm.txt"), c.expected) << std::hex << c.bits;
  }
  std::string error;
  // The folder "none" does not exist, so the file cannot be created: the result is 0 and the
  // message carries the full path on its second line.
  EXPECT_EQ(m_doc.ExportPM(PathOf("none/pm.txt"), race, "", 0, error), 0);
  EXPECT_EQ(error, "Erreur création de fichier\n" + PathOf("none/pm.txt"));
}

TEST_F(FederationExportTest, FfpmCommandTakesTheDialogsChoiceAndShowsTheSummaryWithCtrl) {
  CCourse* race = AddRace("Laser Run");
  AddRunner(race, 5, "Durand", "A", 0, Hms(0, 10, 0))->m_pMarker = AddMarker("PAU");
  m_doc.SetPathName("/data/Pentathlon.zel");
  // Plays the dialog: it checks the race proposed to the user, fills in the choice and returns
  // true as OK would.
  SetFfpmExportDialog([&](CRimboDoc&, CCourse* proposed, FfpmExportChoice& choice) {
    EXPECT_EQ(proposed, race);
    choice.race = race;
    choice.series = "P*";
    choice.optionBits = 0x400000;
    return true;
  });
  // Chosen without an extension; the command adds .txt, as the read of cardsys.txt below shows.
  m_ui.QueueFile(PathOf("cardsys"));
  m_ui.SetKeyDown(0x11, true);  // Ctrl
  // The summary names the series, then repeats the exported lines with plain line feeds, where the
  // file has CR LF.
  m_ui.QueueAnswer(ui::IDOK, "Série: P*\n\n001;005;00:10:00.00\n");
  m_doc.OnExportPM();
  m_ui.SetKeyDown(0x11, false);
  ASSERT_EQ(m_ui.FileChoosers().size(), 1u);
  // The suggested name joins series, document name without its extension, and race. The asterisk
  // of "P*" becomes an underscore, since Windows refuses it in a file name.
  EXPECT_EQ(m_ui.FileChoosers()[0].fileName, "FFPM-P_-Pentathlon-Laser Run.txt");
  EXPECT_EQ(Read("cardsys.txt"), "001;005;00:10:00.00\r\n");
}

// The timing of every race on the copy takes a while at the largest competitions: the window
// shows from the start, moves with each race timed, and Cancel leaves the previous file as it
// was, no file of part of the runners.
TEST_F(FederationExportTest, FfpmShowsItsProgressAndCancelLeavesThePreviousFile) {
  CCourse* race = AddRace("Laser Run");
  CCourse* other = AddRace("Jeunes");
  optest::AddDetectors(*race, 0);
  optest::AddDetectors(*other, 0);
  for (int32_t bib = 1; bib <= 3; ++bib) {
    // Arrivals at 9:10:01, 9:10:02 and 9:10:03 give 10:01, 10:02 and 10:03 once the 9:00:00 start
    // is taken off.
    AddRunner(race, bib, "Coureur", "A", 0)
        ->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 10, bib), "ARR", bib));
  }
  // Content that the export of these three runners could not produce, so its survival proves that
  // the cancelled run left the file alone.
  testkit::WriteFile(m_dir / "pm.txt", "001;009;00:09:00.00\r\n");
  std::vector<std::string> seen;
  bool cancelOffered = false;
  CDlgProgress::SetUpdateObserver([&](CDlgProgress& progress) {
    seen.push_back(progress.GetItemText(CDlgProgress::IDC_STATUS));
    cancelOffered = cancelOffered || progress.IsCancelEnabled();
    // With two races to time, 50 is the halfway step: the click comes after work has begun and
    // before anything may be written.
    if (progress.GetPos() == 50) progress.UserClick(ui::IDCANCEL);
  });
  m_ui.QueueAnswer(ui::IDOK, "Export annulé");
  std::string error;
  // Cancelling returns 0 like a failure, but leaves the error text empty because the user has
  // already been told by the message box.
  EXPECT_EQ(m_doc.ExportPM(PathOf("pm.txt"), race, "", 0x700000, error), 0);
  // The observer would click Cancel again during the second export below, and it refers to locals
  // of this test.
  CDlgProgress::SetUpdateObserver({});
  EXPECT_TRUE(cancelOffered);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), "Export en cours 0%");
  EXPECT_EQ(seen.back(), "Export en cours 50%") << "nothing moves once cancelled";
  EXPECT_EQ(Read("pm.txt"), "001;009;00:09:00.00\r\n");
  EXPECT_EQ(error, "");

  // Not cancelled, the same export writes the file.
  ASSERT_EQ(m_doc.ExportPM(PathOf("pm.txt"), race, "", 0x700000, error), 1);
  EXPECT_EQ(Read("pm.txt"),
            "001;001;00:10:01.00\r\n002;002;00:10:02.00\r\n003;003;00:10:03.00\r\n");
}

// --- FFTRI -----------------------------------------------------------------------------------

TEST_F(FederationExportTest, FftriBomStatusesClubKeyAndNoSplitColumnsWithoutDetectors) {
  CCourse* race = AddRace("Sprint");
  // The bib column is relative to the race: 512 - 500 is written as 12.
  race->m_nBibOffset = 500;
  CTeam* club = AddClub("Tri Club");
  // The club key column takes this value. The federation code on the next line differs from it, so
  // a mix-up between the two would show.
  club->m_strZipCode = "35000";
  club->m_strFedCode = "B35001";
  CRunner* a = AddRunner(race, 512, "Élan", "Jérôme", 0, Hms(1, 2, 3, 10));
  // The extra 10 ms matter: the final time is rounded up to the next whole second, 1:02:03.010
  // becoming 01:02:04.
  a->m_pTeam = club;
  a->EditDetails().m_strLicense = "A12345";
  a->m_wBirthYear = 1985;
  a->m_wBirthMonth = 3;
  a->m_wBirthDay = 9;
  CRunner* b = AddRunner(race, 513, "Brun", "Anne", 1);
  b->m_bStopped = 1;
  // With no month or day, the birth date column holds the year alone.
  b->m_wBirthYear = 1990;
  // Faster than the finisher, yet he must take neither rank 1 nor a printed time.
  CRunner* c = AddRunner(race, 514, "Noir", "Luc", 0, Hms(1, 0, 0));
  c->m_bDisqualified = 1;
  AddRunner(race, 515, "Absent", "Max", 0);
  // Taken from the document's categories, so the expected text follows the category table instead
  // of repeating it.
  const std::string abbreviation = a->GetCategoryAbbreviation(m_doc.GetCategories());
  const std::string abbreviationB = b->GetCategoryAbbreviation(m_doc.GetCategories());

  std::string error;
  // Bit 0x20000 asks for the header line; 0x10000, used further down, writes the final time in
  // seconds.
  ASSERT_EQ(m_doc.ExportFFTri(PathOf("tri.csv"), race, "EV1", "EP2", "PR3", "S", 0x20000, error),
            1);
  std::string expected =
      "\xEF\xBB\xBF"
      "Cl\xC3\xA9 manifestation;Cl\xC3\xA9 \xC3\xA9preuve;Licence N\xC2\xB0;Pass Comp\xC3\xA9tition;"
      "Dossard;Statut;Nom;Pr\xC3\xA9nom;Sexe;Date de naissance;Cat\xC3\xA9gorie d'\xC3\xA2ge;"
      "Cl\xC3\xA9 club;Cl\xC3\xA9 prestataire;Rang club;Point club;Rang Final;Temps Final;"
      "Rang par sexe;Rang par cat\xC3\xA9gorie;Distance \xC3\xA9preuve\r\n";
  expected += "EV1;EP2;A12345;;12;Finisher;\xC3\x89lan;J\xC3\xA9r\xC3\xB4me;M;1985-03-09;" +
              abbreviation + ";35000;PR3;;;1;01:02:04;1;1;S\r\n";
  const std::string rest = Read("tri.csv").substr(expected.size());
  EXPECT_EQ(Read("tri.csv").substr(0, expected.size()), expected);
  // The others in ranking order after the classified: status in every rank column, no time.
  EXPECT_NE(rest.find("EV1;EP2;;;13;DNF;Brun;Anne;F;1990;" + abbreviationB + ";;PR3;;;DNF;;DNF;DNF;S\r\n"),
            std::string::npos)
      << rest;
  // Checked in two pieces, because the birth date and category between them are not what this case
  // is about.
  EXPECT_NE(rest.find(";14;DSQ;Noir;Luc;M;;"), std::string::npos) << rest;
  EXPECT_NE(rest.find(";;PR3;;;DSQ;;DSQ;DSQ;S\r\n"), std::string::npos) << rest;
  EXPECT_NE(rest.find(";15;DNS;Absent;Max;"), std::string::npos) << rest;

  // Seconds, without the header: the first line follows the byte-order mark.
  ASSERT_EQ(m_doc.ExportFFTri(PathOf("sec.csv"), race, "", "", "", "", 0x10000, error), 1);
  const std::string seconds = Read("sec.csv");
  // rfind with position 0 tests that the text starts with the prefix: the byte-order mark is there
  // even without a header.
  EXPECT_EQ(seconds.rfind("\xEF\xBB\xBF;;A12345;;12;Finisher;", 0), 0u) << seconds;
  // 01:02:04 in seconds: 3600 + 120 + 4 = 3724.
  EXPECT_NE(seconds.find(";;;1;3724;1;1;\r\n"), std::string::npos) << seconds;
}

TEST_F(FederationExportTest, FftriSplitColumnsForDefinitionsWithBothFederationTexts) {
  CCourse* race = AddRace("Sprint", Hms(9, 0, 0));
  race->m_wDetectorCount = 2;
  race->GetDetector(0).m_strId = "T1";
  race->GetDetector(0).m_wRole = CDozDetector::kRoleIntermediate;
  race->GetDetector(1).m_strId = "ARR";
  race->GetDetector(1).m_wRole = CDozDetector::kRoleArrival;
  for (int d = 0; d < 2; ++d) race->GetDetector(d).m_referenceTime = race->m_startTime;
  race->m_splits[0].Reset("Natation");
  // The section runs from the start, given as -1, to detector 0; the bike section further down
  // goes from detector 0 to detector 1.
  race->m_splits[0].m_section = CIntermDesc(-1, 1, 0, 1);
  race->m_splits[0].m_strFedDiscipline = "NAT";
  race->m_splits[0].m_strFedTimeType = "TPS";
  race->m_splits[1].Reset("Sans texte");  // no federation texts: no columns
  race->m_splits[2].Reset("Vélo");
  race->m_splits[2].m_section = CIntermDesc(0, 1, 1, 1);
  race->m_splits[2].m_strFedDiscipline = "VEL";
  race->m_splits[2].m_strFedTimeType = "TPS";
  // Turning the rank off does not remove its column: the header expected below repeats the same
  // four columns for both groups.
  race->m_splits[2].m_bShowRunnerRank = 0;
  CRunner* a = AddRunner(race, 1, "Un", "A", 0);
  // Seen at T1 but not at the arrival: 9:12:00 less the 9:00:00 reference is a swim of 00:12:00,
  // while the bike section has no end.
  a->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 12, 0), "T1", 1));
  // The split results are computed by the export itself.
  a->m_splitResults[0].m_time = Hms(5, 0, 0);

  std::string error;
  ASSERT_EQ(m_doc.ExportFFTri(PathOf("tri.csv"), race, "E", "R", "P", "D", 0x20000, error), 1);
  const std::string text = Read("tri.csv");
  const size_t headerEnd = text.find("\r\n");
  const std::string group = ";Type discipline \xC3\xA9preuve;Type de temps;Temps;Rang temps";
  const std::string suffix = "Distance \xC3\xA9preuve" + group + group;
  ASSERT_GE(headerEnd, suffix.size());
  EXPECT_EQ(text.substr(headerEnd - suffix.size(), suffix.size()), suffix)
      << text;
  // The runner has not finished: DNS, its swim time and rank, an empty bike time.
  EXPECT_NE(text.find(";DNS;DNS;D;NAT;TPS;00:12:00;1;VEL;TPS;;\r\n"), std::string::npos) << text;
}

TEST_F(FederationExportTest, FftriCommandFillsTheKeysAndStoresWhatTheUserConfirmed) {
  CCourse* race = AddRace("Sprint");
  AddRunner(race, 1, "Un", "A", 0, Hms(1, 0, 0));
  m_doc.SetPathName("/data/Tri.zel");
  m_doc.m_strFftriEventKey = "EV-DOC";
  ASSERT_TRUE(WriteSettingString("FFTRI", "LastCleEpreuve", "EP-LAST"));
  ASSERT_TRUE(WriteSettingString("FFTRI", "LastClePrestataire", "PRESTA"));
  // The event key comes from the document, the race and provider keys from the settings. Nothing
  // is stored for the distance code, which is therefore empty, and the options default to the
  // header bit.
  SetFftriExportDialog([&](CRimboDoc&, CCourse& chosen, FftriExportKeys& keys) {
    EXPECT_EQ(&chosen, race);
    EXPECT_EQ(keys.eventKey, "EV-DOC");
    EXPECT_EQ(keys.raceKey, "EP-LAST");
    EXPECT_EQ(keys.distanceCode, "");
    EXPECT_EQ(keys.providerKey, "PRESTA");
    EXPECT_EQ(keys.optionBits, 0x20000u);
    // These two changes must reach both the exported file and the stored settings; 0x30000
    // combines header and seconds.
    keys.distanceCode = "M";
    keys.optionBits = 0x30000;
    return true;
  });
  m_ui.QueueFile(PathOf("fftri"));
  m_doc.OnExportFFTri();
  ASSERT_EQ(m_ui.FileChoosers().size(), 1u);
  EXPECT_EQ(m_ui.FileChoosers()[0].fileName, "FFTri-Tri-Sprint.csv");
  EXPECT_NE(Read("fftri.csv").find("EV-DOC;EP-LAST;;;1;Finisher;Un;A;M;"), std::string::npos);
  EXPECT_EQ(GetSettingString("FFTRI", "LastCodeDistance", ""), "M");
  EXPECT_EQ(GetSettingInt("FFTRI", "LastExportFlags", 0), 0x30000);
  // The competition's own key is not changed by the dialog.
  EXPECT_EQ(m_doc.m_strFftriEventKey, "EV-DOC");
}

}  // namespace
