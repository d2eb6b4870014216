/*
 * Tests the two dialogs that precede the federation exports, FFTRI and FFPM. The helpers open one
 * directly on a structure and check what OK writes into it. Other tests run the whole command,
 * which reaches the same dialog through a function installed by the fixture and then writes a file
 * that is compared byte for byte. The last values are kept in the settings sections "FFTRI" and
 * "FFPM", and the FFPM window position is remembered between openings, so the fixture clears it
 * around each test.
 */
#include "dialogs/dlg_federation_export_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../operations/export_fixture.h"
#include "operations/federation_exports.h"
#include "services/settings.h"

namespace {

using optest::Hms;
using T = CDlgOptionsExportFFTri;
using P = CDlgSelectCourseMarkerFFPM;

class FederationDialogsTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    P::ForgetPosition();
    // The export commands open their dialogs through these installed functions. Without them the
    // tests that run OnExportFFTri and OnExportPM would not reach the real dialogs.
    SetFftriExportDialog(RunFftriExportDialog);
    SetFfpmExportDialog(RunFfpmExportDialog);
  }
  void TearDown() override {
    SetFftriExportDialog({});
    SetFfpmExportDialog({});
    // The position belongs to the class and not to a dialog object, so it would otherwise carry
    // over into the next test.
    P::ForgetPosition();
    ExportTest::TearDown();
  }

  CTeam* AddMarker(const std::string& name) {
    // The document owns the marker. The returned pointer stays valid when more markers are added,
    // because the list moves the owning pointers and not the objects.
    m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
    m_doc.GetMarkerList().back()->m_strName = name;
    return m_doc.GetMarkerList().back().get();
  }

  // The FFTRI dialog on `keys` for `race`, played by `play`; true on OK.
  bool AskFftri(CCourse& race, FftriExportKeys& keys, std::function<void(ui::Dialog&)> play) {
    m_ui.QueueDialog(T::IDD, std::move(play));
    return RunFftriExportDialog(m_doc, race, keys);
  }
  // The same for the FFPM dialog. `proposed` may be null, and the first race is then selected;
  // `choice` receives the race, the series and the option bits on OK.
  bool AskFfpm(CCourse* proposed, FfpmExportChoice& choice,
               std::function<void(ui::Dialog&)> play) {
    m_ui.QueueDialog(P::IDD, std::move(play));
    return RunFfpmExportDialog(m_doc, proposed, choice);
  }
};

}  // namespace

// --- FFTRI -----------------------------------------------------------------------------------

TEST_F(FederationDialogsTest, FftriShowsTheRaceInBoldTheKeysAndNoOptionBoxes) {
  CCourse* race = AddRace("Sprint");
  FftriExportKeys keys;
  keys.eventKey = "EV1";
  keys.raceKey = "EP2";
  keys.providerKey = "PR3";
  keys.distanceCode = "M";
  ASSERT_FALSE(AskFftri(*race, keys, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Export FFTRI");
    EXPECT_EQ(d.GetItemText(T::IDC_RACE_NAME), "Sprint");
    EXPECT_TRUE(d.GetControlLook(T::IDC_RACE_NAME).bold);
    EXPECT_EQ(d.GetItemText(T::IDC_EVENT_KEY), "EV1");
    EXPECT_EQ(d.GetItemText(T::IDC_RACE_KEY), "EP2");
    EXPECT_EQ(d.GetItemText(T::IDC_PROVIDER_KEY), "PR3");
    ASSERT_EQ(d.GetCount(T::IDC_DISTANCE), 7);
    const char* distances[] = {"", "XS", "S", "M", "L", "XL", "XXL"};
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(d.GetString(T::IDC_DISTANCE, i), distances[i]);
    EXPECT_EQ(d.GetItemText(T::IDC_DISTANCE), "M");
    // These controls are part of the dialog but hidden, so the user cannot change the option bits
    // here.
    for (int32_t id : {T::IDC_SECONDS, T::IDC_COLUMN_TITLES, T::IDC_OPTIONS_FRAME})
      EXPECT_FALSE(d.IsItemVisible(id)) << id;
    d.PressEscape();
  }));
  EXPECT_EQ(keys.distanceCode, "M");

  // Opened without a race or keys, the dialog shows a text in place of the race name and must not
  // fail.
  CDlgOptionsExportFFTri alone;
  m_ui.QueueDialog(T::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(T::IDC_RACE_NAME), "aucune course selectionnée");
    d.PressEscape();
  });
  EXPECT_EQ(alone.DoModal(), ui::IDCANCEL);
}

// The distance selected at opening is the first item that begins with the code given.
TEST_F(FederationDialogsTest, FftriDistanceCodeSelectsTheFirstItemBeginningWithIt) {
  CCourse* race = AddRace("Sprint");
  struct Case {
    const char* code;
    int32_t selected;
    const char* returned;
  };
  // The list is "", XS, S, M, L, XL, XXL. "XL" gives 5, since XXL does not begin with it; "S"
  // gives 2, because XS merely contains it; the empty code matches the first item at once and
  // gives 0.
  const Case cases[] = {
      {"XL", 5, "XL"}, {"XXL", 6, "XXL"}, {"", 0, ""}, {"S", 2, "S"},
      {"Z", -1, "Z"},  // not listed: nothing selected, the code kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    FftriExportKeys keys;
    keys.distanceCode = c.code;
    ASSERT_TRUE(AskFftri(*race, keys, [&](ui::Dialog& d) {
      EXPECT_EQ(d.GetCurSel(T::IDC_DISTANCE), c.selected);
      d.PressEnter();
    }));
    EXPECT_EQ(keys.distanceCode, c.returned);
  }
}

TEST_F(FederationDialogsTest, FftriKeysAreTrimmedAndTheOptionBitsPassThrough) {
  CCourse* race = AddRace("Sprint");
  // The four combinations of two bits. Their boxes are hidden, so the dialog must hand back
  // exactly what it was given, including 0.
  for (const uint32_t bits : {0x30000u, 0x20000u, 0x10000u, 0u}) {
    SCOPED_TRACE(bits);
    FftriExportKeys keys;
    keys.optionBits = bits;
    ASSERT_TRUE(AskFftri(*race, keys, [](ui::Dialog& d) {
      // Only the ends are trimmed: "  EV 1 " becomes "EV 1" and keeps its inner blank.
      EXPECT_TRUE(d.UserType(T::IDC_EVENT_KEY, "  EV 1 "));
      EXPECT_TRUE(d.UserType(T::IDC_RACE_KEY, "\tEP2"));
      EXPECT_TRUE(d.UserType(T::IDC_PROVIDER_KEY, "PR3  "));
      EXPECT_TRUE(d.UserSelect(T::IDC_DISTANCE, 4));
      d.PressEnter();
    }));
    EXPECT_EQ(keys.eventKey, "EV 1");
    EXPECT_EQ(keys.raceKey, "EP2");
    EXPECT_EQ(keys.providerKey, "PR3");
    EXPECT_EQ(keys.distanceCode, "L");
    EXPECT_EQ(keys.optionBits, bits);
  }
}

// A key holding the file's field separator would shift every later field of its lines; a line
// end inside one would cut its line.
TEST_F(FederationDialogsTest, FftriRefusesASemicolonWithABalloonAtItsField) {
  CCourse* race = AddRace("Sprint");
  struct Case {
    int32_t id;
    const char* typed;
  };
  // The semicolon is tried in two fields, a line end in the third, and a tab as well. The balloon
  // names ';' in all four cases, even when the typed text contains none.
  const Case cases[] = {{T::IDC_EVENT_KEY, "A;B"},
                        {T::IDC_RACE_KEY, ";"},
                        {T::IDC_PROVIDER_KEY, "A\r\nB"},
                        {T::IDC_EVENT_KEY, "A\tB"}};
  for (const auto& [id, typed] : cases) {
    SCOPED_TRACE(typed);
    FftriExportKeys keys;
    keys.eventKey = "EV1";
    ASSERT_TRUE(AskFftri(*race, keys, [&](ui::Dialog& d) {
      const size_t before = m_ui.Popups().size();
      EXPECT_TRUE(d.UserType(id, typed));
      d.PressEnter();
      EXPECT_FALSE(d.HasEnded());
      ASSERT_EQ(m_ui.Popups().size(), before + 1);
      EXPECT_EQ(m_ui.Popups().back().kind, "balloon");
      EXPECT_NE(m_ui.Popups().back().text.find("';'"), std::string::npos);
      // The refusal leaves the dialog open, so the mended key can be confirmed in the same opening
      // and AskFftri still returns true.
      EXPECT_TRUE(d.UserType(id, "AB"));
      d.PressEnter();
    }));
    // Picks the key that belongs to the field under test; the other two are not compared.
    EXPECT_EQ(id == T::IDC_EVENT_KEY ? keys.eventKey
              : id == T::IDC_RACE_KEY ? keys.raceKey
                                      : keys.providerKey,
              "AB");
  }
  // A distance code of the race that holds one is refused too until a listed one is chosen.
  FftriExportKeys keys;
  // No item begins with "M;X", so nothing is selected and the code is kept as given, like "Z" in
  // the earlier test. Enter would pass its semicolon on to the file and is therefore refused until
  // item 3, "M", replaces it.
  keys.distanceCode = "M;X";
  ASSERT_TRUE(AskFftri(*race, keys, [&](ui::Dialog& d) {
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    EXPECT_TRUE(d.UserSelect(T::IDC_DISTANCE, 3));
    d.PressEnter();
  }));
  EXPECT_EQ(keys.distanceCode, "M");
}

// The export command through its dialog: the typed keys, trimmed, are in the file and kept in
// section "FFTRI" for the next export.
TEST_F(FederationDialogsTest, FftriExportRunsThroughTheDialog) {
  CCourse* race = AddRace("Sprint");
  // The offset is taken off in the file: bib 512 is exported as 12.
  race->m_nBibOffset = 500;
  CTeam* club = AddClub("Tri Club");
  // The club's postcode is what appears in the club key column of the expected line.
  club->m_strZipCode = "35000";
  CRunner* a = AddRunner(race, 512, "Élan", "Jérôme", 0, Hms(1, 2, 3));
  a->m_pTeam = club;
  a->EditDetails().m_strLicense = "A12345";
  a->m_wBirthYear = 1985;
  a->m_wBirthMonth = 3;
  a->m_wBirthDay = 9;
  // Taken from the document so that the expected line follows its category table instead of fixing
  // an abbreviation here.
  const std::string category = a->GetCategoryAbbreviation(m_doc.GetCategories());
  // Only the provider key and the distance are seeded. The dialog must propose both, and they
  // reach the file without being typed.
  ASSERT_TRUE(WriteSettingString("FFTRI", "LastClePrestataire", "PR3"));
  ASSERT_TRUE(WriteSettingString("FFTRI", "LastCodeDistance", "XL"));
  m_ui.QueueDialog(T::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(T::IDC_PROVIDER_KEY), "PR3");
    EXPECT_EQ(d.GetItemText(T::IDC_DISTANCE), "XL");
    EXPECT_TRUE(d.UserType(T::IDC_EVENT_KEY, " EV1 "));
    EXPECT_TRUE(d.UserType(T::IDC_RACE_KEY, "EP2   "));
    d.PressEnter();
  });
  m_ui.QueueFile(PathOf("tri"));
  m_doc.OnExportFFTri();
  // The file starts with the UTF-8 byte order mark. Accented letters are spelled as bytes, and a
  // hexadecimal escape swallows any hexadecimal digit that follows it, so take care when changing
  // a letter right after one.
  const std::string expected =
      "\xEF\xBB\xBF"
      "Cl\xC3\xA9 manifestation;Cl\xC3\xA9 \xC3\xA9preuve;Licence N\xC2\xB0;Pass Comp\xC3\xA9tition;"
      "Dossard;Statut;Nom;Pr\xC3\xA9nom;Sexe;Date de naissance;Cat\xC3\xA9gorie d'\xC3\xA2ge;"
      "Cl\xC3\xA9 club;Cl\xC3\xA9 prestataire;Rang club;Point club;Rang Final;Temps Final;"
      "Rang par sexe;Rang par cat\xC3\xA9gorie;Distance \xC3\xA9preuve\r\n"
      "EV1;EP2;A12345;;12;Finisher;\xC3\x89lan;J\xC3\xA9r\xC3\xB4me;M;1985-03-09;" +
      category + ";35000;PR3;;;1;01:02:03;1;1;XL\r\n";
  EXPECT_EQ(Read("tri.csv"), expected);
  EXPECT_EQ(GetSettingString("FFTRI", "LastCleManifestation", ""), "EV1");
  EXPECT_EQ(GetSettingString("FFTRI", "LastCleEpreuve", ""), "EP2");
  EXPECT_EQ(GetSettingString("FFTRI", "LastCodeDistance", ""), "XL");
  // No flags were stored beforehand, so this is the value the export used by itself and then
  // saved.
  EXPECT_EQ(GetSettingInt("FFTRI", "LastExportFlags", 0), 0x20000);
}

// --- FFPM ------------------------------------------------------------------------------------

TEST_F(FederationDialogsTest, FfpmListsTheRacesTheProposedOneSelectedAndTheOrganisations) {
  AddRace("Jeunes");
  CCourse* laser = AddRace("Laser Run");
  AddMarker("PARIS");
  AddMarker("PAU");
  FfpmExportChoice choice;
  // Two markers give three lines, because "<aucun>" takes position 0: marker n, counted from 1,
  // stands at position n, and PAU is 2.
  ASSERT_TRUE(AskFfpm(laser, choice, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Sélection de course");
    ASSERT_EQ(d.GetCount(P::IDC_RACES), 2);
    EXPECT_EQ(d.GetString(P::IDC_RACES, 0), "Jeunes");
    EXPECT_EQ(d.GetCurSel(P::IDC_RACES), 1);
    ASSERT_EQ(d.GetCount(P::IDC_ORGANISATION), 3);
    EXPECT_EQ(d.GetString(P::IDC_ORGANISATION, 0), "<aucun>");
    EXPECT_EQ(d.GetString(P::IDC_ORGANISATION, 2), "PAU");
    EXPECT_EQ(d.GetItemText(P::IDC_ORGANISATION), "<aucun>");
    EXPECT_TRUE(d.UserSelect(P::IDC_ORGANISATION, 2));
    d.PressEnter();
  }));
  EXPECT_EQ(choice.race, laser);
  EXPECT_EQ(choice.series, "PAU");
  EXPECT_EQ(choice.optionBits, 0u);
  // No race proposed: the first one is selected.
  ASSERT_TRUE(AskFfpm(nullptr, choice, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCurSel(P::IDC_RACES), 0);
    d.PressEnter();
  }));
  EXPECT_EQ(choice.race, m_doc.GetRaceList()[0].get());
  EXPECT_EQ(choice.series, "");
}

// The series box: with one organisation the series number is ignored; with several and none
// chosen it is read from the bibs (0x400000) until an organisation is chosen.
TEST_F(FederationDialogsTest, FfpmSeriesBoxFollowsTheOrganisations) {
  CCourse* race = AddRace("Laser Run");
  AddMarker("PARIS");
  FfpmExportChoice choice;
  ASSERT_TRUE(AskFfpm(race, choice, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(P::IDC_IGNORE_SERIES), 1);
    d.PressEnter();
  }));
  EXPECT_EQ(choice.optionBits & 0x400000, 0u);

  AddMarker("PAU");
  AddMarker("LYON");
  // The box and the bit are opposites: unchecked means that the series is read from the bib, which
  // sets 0x400000.
  ASSERT_TRUE(AskFfpm(race, choice, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(P::IDC_IGNORE_SERIES), 0);
    d.PressEnter();
  }));
  EXPECT_EQ(choice.optionBits, 0x400000u);
  EXPECT_EQ(choice.series, "");

  ASSERT_TRUE(AskFfpm(race, choice, [](ui::Dialog& d) {
    // Position 3 is LYON. Choosing an organisation checks the box at once, and going back to
    // position 0 clears it again, before OK.
    EXPECT_TRUE(d.UserSelect(P::IDC_ORGANISATION, 3));
    EXPECT_EQ(d.GetCheck(P::IDC_IGNORE_SERIES), 1) << "an organisation chosen";
    EXPECT_TRUE(d.UserSelect(P::IDC_ORGANISATION, 0));
    EXPECT_EQ(d.GetCheck(P::IDC_IGNORE_SERIES), 0) << "back to none";
    EXPECT_TRUE(d.UserSelect(P::IDC_ORGANISATION, 1));
    d.PressEnter();
  }));
  EXPECT_EQ(choice.optionBits, 0u);
  EXPECT_EQ(choice.series, "PARIS");
}

// The handicap and penalty boxes reopen as last confirmed with OK, in section "FFPM"; the
// dialog reopens where it was closed, even by Cancel.
TEST_F(FederationDialogsTest, FfpmBoxesReopenAsLastConfirmedAndThePlaceIsKept) {
  CCourse* race = AddRace("Laser Run");
  FfpmExportChoice choice;
  ASSERT_TRUE(AskFfpm(race, choice, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(P::IDC_HANDICAP), 0);
    EXPECT_EQ(d.GetCheck(P::IDC_PENALTY), 0);
    EXPECT_TRUE(d.UserClick(P::IDC_HANDICAP));
    EXPECT_TRUE(d.UserClick(P::IDC_PENALTY));
    d.PressEnter();
  }));
  // Handicap is 0x100000 and penalty 0x200000, together 0x300000. The last opening of this test
  // clears handicap alone and is left with 0x200000.
  EXPECT_EQ(choice.optionBits, 0x300000u);
  EXPECT_EQ(GetSettingInt("FFPM", "ExportHandicap", 0), 1);
  EXPECT_EQ(GetSettingInt("FFPM", "ExportPenalty", 0), 1);
  ASSERT_FALSE(AskFfpm(race, choice, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(P::IDC_HANDICAP), 1);
    EXPECT_EQ(d.GetCheck(P::IDC_PENALTY), 1);
    // A change that Escape must drop, while the move on the next line must be remembered; the next
    // opening checks both.
    EXPECT_TRUE(d.UserClick(P::IDC_PENALTY));
    d.MoveWindow({30, 40, 330, 400});
    d.PressEscape();
  }));
  ASSERT_TRUE(AskFfpm(race, choice, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(P::IDC_PENALTY), 1) << "Cancel keeps the last confirmed state";
    EXPECT_EQ(d.GetWindowRect().left, 30);
    EXPECT_EQ(d.GetWindowRect().top, 40);
    EXPECT_TRUE(d.UserClick(P::IDC_HANDICAP));
    d.PressEnter();
  }));
  EXPECT_EQ(choice.optionBits, 0x200000u);
  // The fallback is 1, so this passes only if a 0 was really written when the box was cleared.
  EXPECT_EQ(GetSettingInt("FFPM", "ExportHandicap", 1), 0);
}

// The export command through its dialog: three organisations, none chosen: every runner of the
// race with the whole bib.
TEST_F(FederationDialogsTest, FfpmExportRunsThroughTheDialog) {
  CCourse* race = AddRace("Laser Run");
  AddRace("Jeunes");
  CTeam* paris = AddMarker("PARIS");
  CTeam* pau = AddMarker("PAU");
  CTeam* lyon = AddMarker("LYON");
  // The bibs have one or three digits and the runners three different organisations, so the file
  // shows both the padding of 7 to "007" and that nobody is left out when no organisation is
  // chosen.
  AddRunner(race, 101, "Lyonnais", "A", 0, Hms(0, 10, 0))->m_pMarker = lyon;
  AddRunner(race, 312, "Palois", "B", 0, Hms(0, 11, 0, 250))->m_pMarker = pau;
  AddRunner(race, 7, "Parisien", "C", 1, Hms(0, 12, 0))->m_pMarker = paris;
  m_ui.QueueDialog(P::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(P::IDC_IGNORE_SERIES), 0);
    d.PressEnter();
  });
  m_ui.QueueFile(PathOf("pm"));
  m_doc.OnExportPM();
  EXPECT_EQ(Read("pm.txt"),
            "001;101;00:10:00.00\r\n002;312;00:11:00.25\r\n003;007;00:12:00.00\r\n");

  // PAU chosen: its runner alone, the series ignored (the bib cut to its last two digits).
  m_ui.QueueDialog(P::IDD, [](ui::Dialog& d) {
    // Position 2 is PAU, whose only runner has bib 312. Its last two digits, 12, are written with
    // three places as "012", and the rank starts again at 001 although he was second among all
    // runners.
    EXPECT_TRUE(d.UserSelect(P::IDC_ORGANISATION, 2));
    d.PressEnter();
  });
  m_ui.QueueFile(PathOf("pau"));
  m_doc.OnExportPM();
  EXPECT_EQ(Read("pau.txt"), "001;012;00:11:00.25\r\n");
}
