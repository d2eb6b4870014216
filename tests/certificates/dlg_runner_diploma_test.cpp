/*
 * Drives the diploma-printing station through a headless window system: a test queues a script for
 * the dialog, the script types bibs and presses keys, and the checks read the status line, the
 * PDFs, the sounds and the settings. The fixture saves a small competition to a file and names
 * that file and a rich-text model in the settings, so the station works from what was saved and
 * not from the document in memory. Answers to a nested prompt or message box must be queued before
 * the action that opens it. Two recording doubles note whether the competition lock was held when
 * a sound or a box came.
 */
#include "certificates/dlg_runner_diploma.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program_dialogs.h"
#include "certificates/admin_password.h"
#include "certificates/dlg_runner_diploma_config.h"
#include "dialogs/dlg_get_label.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/course.h"
#include "model/runner.h"
#include "platform/files.h"
#include "printing/print_fixture.h"
#include "printer/printer_routines.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"
#include "ui/sound_output.h"

namespace {

namespace fs = std::filesystem;
using DlgRunnerDiploma = CDlgRunnerDiploma;
using C = CDlgRunnerDiplomaConfig;

// Counts the sounds played instead of playing them, and whether one came under the lock.
class RecordingSound : public ISoundOutput {
 public:
  bool PlayWaveFile(const std::string&) override {
    Played();
    return true;
  }
  bool PlayWaveMemory(const unsigned char*, size_t) override {
    Played();
    return true;
  }
  void ErrorBeep() override { ++beeps; }
  int plays = 0;
  int beeps = 0;
  bool underLock = false;

 private:
  // Shared by both wave methods. The flag is sticky: one sound under the lock leaves it true, so a
  // single check at the end of a test covers all the sounds before it. Beeps go to their own
  // counter and do not pass here.
  void Played() {
    ++plays;
    underLock = underLock || GetDocLockHolder().has_value();
  }
};

// The headless window system, noting whether a message box showed while the competition lock
// was held.
class LockNotingBackend : public ui::headless::HeadlessBackend {
 public:
  int MessageBox(ui::Window* owner, const std::string& text, const std::string& caption,
                 uint32_t style) override {
    // The lock is looked at before the base class answers the box, and the flag stays set once it
    // is true.
    boxUnderLock = boxUnderLock || GetDocLockHolder().has_value();
    return HeadlessBackend::MessageBox(owner, text, caption, style);
  }
  bool boxUnderLock = false;
};

// Every PDF of the Prints folder.
std::vector<fs::path> Pdfs() {
  std::vector<fs::path> pdfs;
  const fs::path folder = GetPrintsFolder();
  // A missing folder means that nothing was printed; iterating over it would throw, so it gives an
  // empty list.
  if (!fs::exists(folder)) return pdfs;
  // The order of a directory listing is unspecified, so callers may count the files or join their
  // texts but not rely on which comes first.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
  return pdfs;
}

// A fresh data root; the settings name a competition file saved from the test's competition
// (bib 12 finished, 13 not yet, 5 disqualified) and a hand-written rich-text model.
class CertificateStationTest : public ::testing::Test {
 protected:
  // French is chosen first because the tests compare the station's French texts. The document is
  // filled before Save, and the settings are written last, once both files they name exist.
  CertificateStationTest() {
    g_bLangFR = true;
    FreeStringOverrides();
    CDlgGetLabel::ForgetPosition();
    m_ui.SetScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000}, {{0, 0, 1280, 1024}});
    SetSoundOutput(&m_sound);
    InstallCertificateStation();
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    // The list owns the course; this borrowed pointer stays good while the list keeps it, even if
    // the list grows.
    m_race = m_doc.GetRaceList().back().get();
    m_race->m_strName = "10 km";
    m_race->m_startTime.SetTime(9, 0, 0, 0);
    Add(12, "JEANNE", "DUPONT", true, false);
    // Bib 13 must stay second: a later test reaches it as index 1 of the runner list to give it a
    // finish time.
    Add(13, "PAUL", "MARTIN", false, false);
    Add(5, "LUC", "DURAND", true, true);
    m_zel = (m_dir.Path() / "résultats.zel").string();
    Save();
    m_rtf = (m_dir.Path() / "diplome.rtf").string();
    // The mark between the two TK signs is replaced by the first and last name, so bib 12 prints
    // as "Bravo JEANNE DUPONT !", the text looked for in the PDF.
    testkit::WriteFile(m_rtf,
                       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 DejaVu Sans;}}"
                       "\\pard\\fs32 Bravo $TK#NAME#TK$ !\\par}");
    EXPECT_TRUE(WriteSettingString("RunnerDiploma", "ZelFile", m_zel));
    EXPECT_TRUE(WriteSettingString("RunnerDiploma", "RtfFile", m_rtf));
  }
  ~CertificateStationTest() override {
    // The sound output points at a member of this fixture, so it is taken away before that member
    // is destroyed.
    SetSoundOutput(nullptr);
    DlgRunnerDiploma::SetPasswordPrompt({});
    // Every queued dialog, box answer and file must have been used: a prompt that failed to appear
    // shows up here even when the test's own checks passed.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // Adds a runner to the test's competition. A finisher gets a time built from the bib, so 12 and
  // 5 differ; the others keep the time they were constructed with.
  void Add(int32_t bib, const char* first, const char* last, bool finished, bool disqualified) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    // The runner is filled in after it has joined the list, through a reference to the object that
    // the list owns.
    CRunner& r = *m_doc.GetRunnerList().back();
    r.m_pCourse = m_race;
    r.m_nBib = bib;
    r.m_strFirstName = first;
    r.m_strLastName = last;
    r.m_bDisqualified = disqualified;
    if (finished) r.m_rawTime.SetTime(0, 40, bib, 0);
  }
  // Writes to the same path each time, so a test can change the document and save again to alter
  // what the station reads next. A failed assertion leaves only this method; the caller goes on.
  void Save() {
    std::string error;
    ASSERT_TRUE(WriteCompetitionFile(m_doc, m_zel, error)) << error;
  }

  // Types the text into the bib, presses OK and gives the status line.
  static std::string Bib(DlgRunnerDiploma& d, const std::string& text) {
    d.UserType(DlgRunnerDiploma::IDC_BIB, text);
    // Enter presses the default button, which is the print button, so this takes the same path as
    // a click on it.
    d.PressEnter();
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_BIB), "") << "the bib is emptied after each try";
    // OK prints but does not close: the station stays open for the next runner whatever the
    // outcome.
    EXPECT_FALSE(d.HasEnded());
    return d.GetItemText(DlgRunnerDiploma::IDC_STATUS);
  }

  // Runs the station modally with `play` as its user. The script has to be queued before DoModal,
  // which returns only after it has run. Escape alone does not leave, so each script ends by
  // giving an accepted password.
  void Station(const std::function<void(DlgRunnerDiploma&)>& play) {
    DlgRunnerDiploma station(&m_doc);
    m_ui.QueueDialog(DlgRunnerDiploma::IDD,
                     [&](ui::Dialog& d) { play(static_cast<DlgRunnerDiploma&>(d)); });
    static_cast<void>(station.DoModal());
  }

  // The next password prompt gets `answer` (nullopt: Cancel).
  void QueuePassword(std::optional<std::string> answer) {
    // The answer is captured by copy because the script runs later, after this method has
    // returned.
    m_ui.QueueDialog(CDlgGetLabel::IDD, [answer](ui::Dialog& d) {
      EXPECT_FALSE(GetDocLockHolder().has_value()) << "no lock while the password is asked";
      EXPECT_EQ(d.GetWindowText(), "Entrez votre mot de passe administrateur");
      EXPECT_TRUE(d.IsPasswordMode(CDlgGetLabel::IDC_VALUE));
      // Without an answer the prompt is left by Escape; an answer is typed and confirmed with OK.
      if (!answer) {
        d.PressEscape();
        return;
      }
      d.UserType(CDlgGetLabel::IDC_VALUE, *answer);
      d.UserClick(ui::IDOK);
    });
  }

  // Members are destroyed in reverse order, so the data root goes last, and the backend is
  // uninstalled by m_installed before m_ui itself goes.
  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  LockNotingBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  RecordingSound m_sound;
  CRimboDoc m_doc;
  CCourse* m_race = nullptr;
  std::string m_zel;
  std::string m_rtf;
};

TEST_F(CertificateStationTest, ShowsItsControlsWhiteAndLarge) {
  Station([&](DlgRunnerDiploma& d) {
    EXPECT_TRUE(d.GetTemplate().popup);
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_TITLE), "Impression de diplômes");
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_BIB_LABEL), "N° de dossard :");
    EXPECT_EQ(d.GetItemText(ui::IDOK), "Imprimer");
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_CONFIG), "...");
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_STATUS), "");
    // The Cancel button exists but is hidden, so the window offers no visible way out; Escape
    // still works and leads to the password.
    EXPECT_FALSE(d.IsItemVisible(ui::IDCANCEL));
    EXPECT_EQ(d.GetDefaultButton(), ui::IDOK);
    EXPECT_EQ(d.GetFocusItem(), DlgRunnerDiploma::IDC_BIB);
    const platform::Size size = d.GetTemplate().size;
    // Every control, the hidden one included, must lie inside the template; only the visible ones
    // are checked for the white background and the large type.
    for (const ui::ControlDesc& c : d.GetTemplate().controls) {
      EXPECT_GE(c.rect.left, 0) << c.id;
      EXPECT_LE(c.rect.right, size.cx) << c.id;
      EXPECT_GE(c.rect.top, 0) << c.id;
      EXPECT_LE(c.rect.bottom, size.cy) << c.id;
      if (c.id == ui::IDCANCEL) continue;
      EXPECT_EQ(d.GetControlLook(c.id).backColor, ui::Rgb(255, 255, 255)) << c.id;
      EXPECT_EQ(d.GetControlLook(c.id).points, 18) << c.id;
    }
    QueuePassword("morv");
    d.PressEscape();
  });
}

// Six tries in one session, with the file saved again before the last. The same bib 13 is refused
// at first and printed afterwards, which shows that the file is read for each bib and not once at
// start.
TEST_F(CertificateStationTest, PrintsTheBibsOfTheSavedFile) {
  std::vector<std::string> statuses;
  std::vector<int> sounds;
  Station([&](DlgRunnerDiploma& d) {
    const auto bib = [&](const std::string& text) {
      statuses.push_back(Bib(d, text));
      // The running total is kept, not the difference: 0, 1, 2, 3, 3, 3 means that bibs 99, 5 and
      // the first 13 each added one sound, while 12, "abc" and the second 13 added none.
      sounds.push_back(m_sound.plays);
    };
    // Leading blanks and trailing letters are ignored, so this reads as bib 12.
    bib("  12abc");
    bib("99");
    // Bib 5 has a finish time but is disqualified, and the station reports it as not arrived.
    bib("5");
    bib("13");
    bib("abc");
    // Saved again with 13 finished: the next bib sees the file as it is now.
    m_doc.GetRunnerList()[1]->m_rawTime.SetTime(0, 41, 0, 0);
    Save();
    bib("13");
    // The password is typed in capitals here and in small letters elsewhere; both are accepted.
    QueuePassword("MORV");
    d.PressEscape();
  });
  ASSERT_EQ(statuses.size(), 6u);
  EXPECT_EQ(statuses[0], "Impression terminée pour le n°12\nJEANNE DUPONT");
  EXPECT_EQ(statuses[1], "Le coureur n°99 n'a pas été trouvé !");
  EXPECT_EQ(statuses[2], "Le coureur n°5 n'est pas arrivé !\nLUC DURAND");
  EXPECT_EQ(statuses[3], "Le coureur n°13 n'est pas arrivé !\nPAUL MARTIN");
  EXPECT_EQ(statuses[4], "Saisisez un numéro de dossard");
  EXPECT_EQ(statuses[5], "Impression terminée pour le n°13\nPAUL MARTIN");
  // The error sound on every failed bib, none on a print nor on a text without a number.
  EXPECT_EQ(sounds, (std::vector<int>{0, 1, 2, 3, 3, 3}));
  const std::vector<fs::path> pdfs = Pdfs();
  // Two of the six tries print, and each print makes a PDF of its own.
  ASSERT_EQ(pdfs.size(), 2u);
  std::string texts;
  // The texts are joined so that the order of the files does not matter; a PDF that cannot be read
  // adds nothing, and the searches below then fail.
  for (const fs::path& pdf : pdfs) texts += printtest::PdfText(pdf).value_or("");
  EXPECT_NE(texts.find("Bravo JEANNE DUPONT !"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Bravo PAUL MARTIN !"), std::string::npos) << texts;
}

// The second message comes 10 seconds after the first and must restart the delay. Had the first
// timer gone on, the status would be blank 5 seconds later; instead it still stands at 14999 ms
// and clears at 15000.
TEST_F(CertificateStationTest, TheStatusClearsFifteenSecondsAfterTheLastMessage) {
  Station([&](DlgRunnerDiploma& d) {
    EXPECT_EQ(Bib(d, "99"), "Le coureur n°99 n'a pas été trouvé !");
    m_ui.AdvanceTime(std::chrono::milliseconds(10000));
    EXPECT_EQ(Bib(d, "x"), "Saisisez un numéro de dossard");
    m_ui.AdvanceTime(std::chrono::milliseconds(14999));
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_STATUS), "Saisisez un numéro de dossard");
    m_ui.AdvanceTime(std::chrono::milliseconds(1));
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_STATUS), "");
    // The timer fires once: after clearing the status it is gone, so it does not go on ticking.
    EXPECT_FALSE(m_ui.HasTimer(&d, DlgRunnerDiploma::kStatusTimer));
    QueuePassword("morv");
    d.PressEscape();
  });
}

// The settings are changed before each station is built, because the first status line is already
// set when the script starts.
TEST_F(CertificateStationTest, MissingFilesAreToldAtStartAndPerBib) {
  ASSERT_TRUE(WriteSettingString("RunnerDiploma", "RtfFile", (m_dir.Path() / "absent.rtf").string()));
  Station([&](DlgRunnerDiploma& d) {
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_STATUS), "Fichier .RTF invalide !");
    EXPECT_EQ(Bib(d, "12"), "Fichier .RTF invalide !");
    // Only the failed bib plays the error sound; the message shown at start is silent. The counter
    // runs on over both stations, so the second one ends at 2.
    EXPECT_EQ(m_sound.plays, 1);
    QueuePassword("morv");
    d.PressEscape();
  });
  // The model is still missing at this point, so both settings are bad, and the competition file
  // is the one reported.
  ASSERT_TRUE(WriteSettingString("RunnerDiploma", "ZelFile", ""));
  Station([&](DlgRunnerDiploma& d) {
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_STATUS), "Fichier .ZEL invalide !");
    EXPECT_EQ(Bib(d, "12"), "Erreur d'ouverture du fichier .ZEL");
    EXPECT_EQ(m_sound.plays, 2);
    QueuePassword("morv");
    d.PressEscape();
  });
  EXPECT_TRUE(Pdfs().empty());
}

// The field definitions are reached without naming a document, so loading a file could overwrite
// them. The file is saved with one label and the open competition then takes another; after a
// print from the file the open one must still stand.
TEST_F(CertificateStationTest, TheOpenCompetitionKeepsItsUserFieldDefinitions) {
  GetOriDesc(0).m_strLabel = "Taille tee-shirt";
  Save();
  GetOriDesc(0).m_strLabel = "Repas";
  Station([&](DlgRunnerDiploma& d) {
    Bib(d, "12");
    QueuePassword("morv");
    d.PressEscape();
  });
  EXPECT_EQ(GetOriDesc(0).m_strLabel, "Repas");
}

// Three tries to leave: a cancelled prompt keeps the station open without a message, a wrong
// password keeps it open with one, and the right password closes it, blanks around it being
// ignored.
TEST_F(CertificateStationTest, LeavingAsksThePassword) {
  Station([&](DlgRunnerDiploma& d) {
    QueuePassword(std::nullopt);
    d.PressEscape();
    EXPECT_FALSE(d.HasEnded()) << "Cancel of the prompt";
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_STATUS), "");
    QueuePassword("xxxx");
    d.PressEscape();
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_STATUS), "Mot de passe invalide");
    QueuePassword("  morv ");
    d.PressEscape();
    EXPECT_TRUE(d.HasEnded());
  });
}

TEST_F(CertificateStationTest, CtrlAndShiftNoLongerOpenTheStation) {
  // Both keys are held for the whole life of the station, so neither its start nor Escape may
  // treat them as a way past the password.
  m_ui.SetKeyDown(ui::VK_CONTROL, true);
  m_ui.SetKeyDown(ui::VK_SHIFT, true);
  Station([&](DlgRunnerDiploma& d) {
    QueuePassword(std::nullopt);
    d.PressEscape();
    EXPECT_FALSE(d.HasEnded());
    QueuePassword("morv");
    d.PressEscape();
    EXPECT_TRUE(d.HasEnded());
  });
  m_ui.SetKeyDown(ui::VK_CONTROL, false);
  m_ui.SetKeyDown(ui::VK_SHIFT, false);
}

TEST_F(CertificateStationTest, SetUpChecksItsFilesAndSetsThePassword) {
  const std::string top = (m_dir.Path() / "haut.jpg").string();
  // The script of the set-up window. It first confirms a banner path with no file behind it and is
  // refused, then creates the file, picks it through the chooser, sets a new password and confirms
  // again.
  const auto setUp = [&](ui::Dialog& c) {
    EXPECT_EQ(c.GetWindowText(), "Configuration du service d'impression de diplômes");
    EXPECT_EQ(c.GetItemText(C::IDC_ZEL), m_zel);
    EXPECT_EQ(c.GetItemText(C::IDC_MODEL), m_rtf);
    EXPECT_EQ(c.GetItemText(C::IDC_TOP), "");
    EXPECT_EQ(c.GetItemText(C::IDC_PASSWORD), "");
    EXPECT_TRUE(c.IsPasswordMode(C::IDC_PASSWORD));
    for (int32_t id : {C::IDC_TOP_BROWSE, C::IDC_BOTTOM_BROWSE, C::IDC_MODEL_BROWSE, C::IDC_ZEL_BROWSE})
      EXPECT_EQ(c.GetItemText(id), "...") << id;
    const platform::Size size = c.GetTemplate().size;
    for (const ui::ControlDesc& desc : c.GetTemplate().controls) {
      EXPECT_LE(desc.rect.right, size.cx) << desc.id;
      EXPECT_LE(desc.rect.bottom, size.cy) << desc.id;
    }
    // A banner that does not exist is refused, in English.
    c.UserType(C::IDC_TOP, top);
    m_ui.QueueAnswer(ui::IDOK, "Invalid Top Image File");
    c.UserClick(ui::IDOK);
    EXPECT_FALSE(c.HasEnded());
    // The content is no real picture, yet the second OK accepts it, so the check does not decode
    // the image.
    testkit::WriteFile(top, "jpeg");
    // The chooser of the top banner starts from the edit's text.
    m_ui.QueueFile(top);
    c.UserClick(C::IDC_TOP_BROWSE);
    c.UserType(C::IDC_PASSWORD, "Borne-Arrivée 7");
    c.UserClick(ui::IDOK);
    EXPECT_TRUE(c.HasEnded());
  };
  Station([&](DlgRunnerDiploma& d) {
    // The set-up button asks for the password first, so the prompt is queued before the set-up
    // window.
    QueuePassword("morv");
    m_ui.QueueDialog(C::IDD, setUp);
    d.UserClick(DlgRunnerDiploma::IDC_CONFIG);
    EXPECT_EQ(d.GetItemText(DlgRunnerDiploma::IDC_STATUS), "");
    QueuePassword("morv");
    d.PressEscape();
    EXPECT_FALSE(d.HasEnded()) << "the factory password no longer opens";
    QueuePassword("Borne-Arrivée 7");
    d.PressEscape();
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(m_ui.FileChoosers().back().title, "Fichier image haute");
  EXPECT_EQ(GetSettingString("RunnerDiploma", "TopImageFile", ""), top);
  const std::string stored = GetSettingString("RunnerDiploma", "AdminPassword", "");
  EXPECT_FALSE(stored.empty());
  // Only the plain-ASCII start of the password is searched for, so the check does not depend on
  // how the accented letter is encoded.
  EXPECT_EQ(stored.find("Borne"), std::string::npos);
  // No file of the data root holds the password in clear.
  for (const auto& entry : fs::recursive_directory_iterator(m_root.Path())) {
    // The walk also yields folders, which cannot be read as files.
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(testkit::ReadFile(entry.path()).find("Borne"), std::string::npos) << entry.path();
  }
}

// The station reads its own copy of the file: the competition lock is held for the read only,
// and the error box of an unreadable file, the error sounds and the password prompt all come
// with no lock held, so detections go on meanwhile.
TEST_F(CertificateStationTest, TellsAndAsksWithNoLockHeld) {
  Station([&](DlgRunnerDiploma& d) {
    EXPECT_EQ(Bib(d, "99"), "Le coureur n°99 n'a pas été trouvé !");
    // The good file is overwritten while the station is open. As it is read again for each bib,
    // the next one meets the unreadable content, shows the box and then sets the status.
    testkit::WriteFile(platform::ToFsPath(m_zel), "ceci n'est pas une compétition");
    m_ui.QueueAnswer(ui::IDOK, "Error reading file");
    EXPECT_EQ(Bib(d, "12"), "Erreur d'ouverture du fichier .ZEL");
    QueuePassword("xxxx");
    d.PressEscape();
    EXPECT_FALSE(d.HasEnded());
    QueuePassword("morv");
    d.PressEscape();
  });
  // One sound for the bib that was not found and one for the unreadable file; the wrong password
  // adds none.
  EXPECT_EQ(m_sound.plays, 2);
  EXPECT_FALSE(m_sound.underLock);
  EXPECT_FALSE(m_ui.boxUnderLock);
  EXPECT_FALSE(GetDocLockHolder().has_value());
  EXPECT_TRUE(Pdfs().empty());
}

// The backdrop behind the station is painted again once its set-up closes (its banners may have
// changed); a refused password opens no set-up and redraws nothing.
TEST_F(CertificateStationTest, TheBackdropIsRedrawnWhenTheSetUpCloses) {
  int redraws = 0;
  // The station is built here and not through the Station helper, because the callback has to be
  // set between construction and DoModal.
  DlgRunnerDiploma station(&m_doc);
  station.SetOnConfigured([&] { ++redraws; });
  m_ui.QueueDialog(DlgRunnerDiploma::IDD, [&](ui::Dialog& dlg) {
    DlgRunnerDiploma& d = static_cast<DlgRunnerDiploma&>(dlg);
    QueuePassword("xxxx");
    d.UserClick(DlgRunnerDiploma::IDC_CONFIG);
    EXPECT_EQ(redraws, 0);
    QueuePassword("morv");
    // Queued together with the password, before the click, since that one click opens both windows
    // in turn.
    m_ui.QueueDialog(C::IDD, [&](ui::Dialog& c) {
      EXPECT_EQ(redraws, 0) << "not while the set-up is open";
      c.UserClick(ui::IDOK);
      EXPECT_TRUE(c.HasEnded());
    });
    d.UserClick(DlgRunnerDiploma::IDC_CONFIG);
    EXPECT_EQ(redraws, 1);
    QueuePassword("morv");
    d.PressEscape();
  });
  static_cast<void>(station.DoModal());
  // Still one: leaving the station does not call back.
  EXPECT_EQ(redraws, 1);
}

}  // namespace
