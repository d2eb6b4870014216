/*
 * Looks up the command rows for online entries in the program's command table and runs them on one
 * competition document, with a headless backend standing in for the user. The fixture builds the
 * document, a recording set of windows and the table. Each test puts races, runners or service
 * settings into the document, then reads a row's text and state or calls its handler. Answers and
 * files must be queued before the handler is called, since it asks its questions while it runs.
 * The teardown then fails the test if a queued answer was not used.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/program_commands.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "federation/spi_package.h"
#include "federation/spi_testkit.h"
#include "model/course.h"
#include "model/runner.h"
#include "operations/settings_commands.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

class SpiCommandRows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The menu names and messages expected below are the French ones.
    g_bLangFR = true;
    // The parameters dialog that follows an initialisation is not played here, whatever an
    // earlier test of this program installed.
    SetSettingsDialogs(nullptr);
    // The document refers to m_view from here until the teardown detaches it, so the refreshes it
    // asks for can be read back in m_view.calls.
    m_doc.SetWindows(&m_view);
  }
  void TearDown() override {
    m_doc.SetWindows(nullptr);
    // A leftover answer means that a question the test expected was not asked.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
  // Uses EXPECT because ASSERT cannot return from a function that gives back a value. The
  // reference points into m_table, so the table must stay unchanged while a test holds it.
  const CommandRow& Row(int32_t id) {
    const CommandRow* row = FindCommandRow(m_table, id);
    EXPECT_NE(row, nullptr) << id;
    // Static so that the reference returned for an unknown id is still valid after the call.
    static const CommandRow none;
    return row ? *row : none;
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  ui::headless::HeadlessBackend m_ui;
  // Declared after m_ui, which it installs, so it is destroyed first and the backend outlives its
  // installation.
  ui::ScopedBackend m_installed{m_ui};
  fedtest::SpiWindows m_view;
  CRimboDoc m_doc;
  CommandTable m_table = BuildProgramCommands();
};

TEST_F(SpiCommandRows, KeysAndMenus) {
  EXPECT_EQ(Row(ID_SPI_INIT_COMPET).menu, "") << "reached by its key only";
  EXPECT_EQ(GetKeyText(Row(ID_SPI_INIT_COMPET).modifiers, Row(ID_SPI_INIT_COMPET).key),
            "Ctrl+Alt+I");
  const CommandRow& download = Row(ID_SPI_DOWNLOAD);
  EXPECT_EQ(download.menu, "Fichier > Importer");
  EXPECT_EQ(GetKeyText(download.modifiers, download.key), "Ctrl+Alt+U");
  ASSERT_TRUE(download.text && download.enabled);
  EXPECT_EQ(GetCommandItemText(download), "[Internet] Inscriptions faites en ligne\tCtrl+Alt+U");
  EXPECT_FALSE(download.enabled());
  // The table is not rebuilt after these two settings: the same row gives its new text and state,
  // so both are worked out at each call.
  m_doc.m_platformSettings[kSpiProvider] = "Sport-Info";
  m_doc.m_platformSettings[kSpiDownloadUrl] = "https://127.0.0.1/i";
  // Calling text() directly gives the label without the tab and key that GetCommandItemText showed
  // above.
  EXPECT_EQ(download.text(), "[Internet] Inscriptions faites sur Sport-Info");
  EXPECT_TRUE(download.enabled());
}

// The two sends under "Fichier > Exporter...": named after the service once a package gave an
// address; the results need a race and a runner too.
TEST_F(SpiCommandRows, SendRows) {
  const CommandRow& updates = Row(ID_SPI_SEND_UPDATES);
  const CommandRow& results = Row(ID_SPI_SEND_RESULTS);
  for (const CommandRow* row : {&updates, &results}) {
    EXPECT_EQ(row->menu, "Fichier > Exporter...");
    ASSERT_TRUE(row->text && row->enabled && row->handler);
  }
  struct Case {
    const char* why;
    const char* url;
    bool race;
    bool runner;
    const char* updatesText;
    const char* resultsText;
    bool updatesOn;
    bool resultsOn;
  };
  // The first case has a race, a runner and a provider name but an empty address: the texts stay
  // general and both rows are off, so the address decides. The second has the address and a race
  // but no runner: updates are on, results are off.
  const Case kCases[] = {
      {"no package", "", true, true, "[Internet] Inscriptions en ligne",
       "[Internet] Résultats en ligne", false, false},
      {"a package, no runner", "https://127.0.0.1/i", true, false,
       "[Internet] Inscriptions vers Sport-Info", "[Internet] Résultats vers Sport-Info", true,
       false},
      {"a package, a race and a runner", "https://127.0.0.1/i", true, true,
       "[Internet] Inscriptions vers Sport-Info", "[Internet] Résultats vers Sport-Info", true,
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The document is shared by the cases, so the races and runners of the previous one are
    // removed first.
    m_doc.GetRaceList().clear();
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    m_doc.m_platformSettings[kSpiProvider] = "Sport-Info";
    m_doc.m_platformSettings[kSpiDownloadUrl] = c.url;
    if (c.race) m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    if (c.runner) m_doc.AddRunner(std::make_unique<CRunner>(true));
    EXPECT_EQ(GetCommandItemText(updates), c.updatesText);
    EXPECT_EQ(GetCommandItemText(results), c.resultsText);
    EXPECT_EQ(updates.enabled(), c.updatesOn);
    EXPECT_EQ(results.enabled(), c.resultsOn);
  }
  // Run from the table: the question names the service; No ends it.
  m_ui.QueueAnswer(ui::IDNO, "de votre compétition sur Sport-Info,");
  // The last case left an address, a race and a runner in the document, which is what lets this
  // handler get as far as its question.
  results.handler();
}

// Ctrl+Alt+I on a competition that has a race: the refusal, and no file chooser.
TEST_F(SpiCommandRows, InitialisationRefusesACompetitionWithRaces) {
  m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
  m_ui.QueueAnswer(ui::IDOK, "comporte déjà des courses");
  Row(ID_SPI_INIT_COMPET).handler();
  ASSERT_EQ(m_ui.Questions().size(), 1u);
  EXPECT_EQ(m_ui.Questions()[0].text,
            "Votre compétition comporte déjà des courses !\nInitialisation inscriptions en ligne "
            "impossible...\n\nUtilisez un fichier vierge (Fichier / Nouveau)");
  EXPECT_NE(m_ui.Questions()[0].style & ui::MB_ICONINFORMATION, 0u);
  // The refusal comes before a file is asked for, and the race already there is kept.
  EXPECT_TRUE(m_ui.FileChoosers().empty());
  EXPECT_EQ(m_doc.GetRaceList().size(), 1u);
}

TEST_F(SpiCommandRows, InitialisationFromTheChosenPackage) {
  const std::string path = (m_dir / "course.spi").string();
  // The provider's name is also the title of the section that holds its address, and Courses=2
  // announces the sections Course1 and Course2, whose labels become the two lines of the selector.
  testkit::WriteFile(path,
                     "[Provider]\r\nName=Sport-Info\r\n[Sport-Info]\r\nURL=https://127.0.0.1/i\r\n"
                     "[Competition]\r\nNom=Trail\r\nCourses=2\r\n[Course1]\r\nLabel=Court\r\n"
                     "[Course2]\r\nLabel=Long\r\n");
  m_ui.QueueFile(path);
  m_ui.QueueAnswer(ui::IDOK, "Compétition initialisée avec succès !");
  Row(ID_SPI_INIT_COMPET).handler();
  ASSERT_EQ(m_ui.FileChoosers().size(), 1u);
  EXPECT_EQ(m_ui.FileChoosers()[0].title, "Sélection de fichier inscriptions en ligne");
  EXPECT_EQ(m_ui.FileChoosers()[0].filter, "Initialisation inscriptions en ligne (*.spi)|*.spi||");
  EXPECT_EQ(m_doc.m_strCompetitionName, "Trail");
  ASSERT_EQ(m_view.selector.size(), 2u);
  EXPECT_EQ(m_view.selector[0].text, "Court");
  EXPECT_EQ(m_view.selector[1].text, "Long");
  EXPECT_TRUE(m_doc.IsModified());
  // Refreshed, then shown as the list of races (the parameters dialog follows, not installed
  // here).
  ASSERT_GE(m_view.calls.size(), 2u);
  // Only the first two calls and their order are fixed; later ones are allowed.
  EXPECT_EQ(m_view.calls[0], "refresh");
  EXPECT_EQ(m_view.calls[1], "refill 1");

  // A second initialisation is refused: the competition has races now.
  m_ui.QueueAnswer(ui::IDOK, "comporte déjà des courses");
  // No file is queued this time, and the count stays at 2 rather than growing to 4.
  Row(ID_SPI_INIT_COMPET).handler();
  EXPECT_EQ(m_doc.GetRaceList().size(), 2u);
}

// Ctrl+Alt+I on a zip that holds notes, not a package: refused with a message naming it, never
// "initialised", and the competition stays empty.
TEST_F(SpiCommandRows, InitialisationRefusesAZipOfNotes) {
  const std::string path = (m_dir / "notes.zip").string();
  testkit::WriteFile(path, fedtest::ZipBytes({{"notes.txt", "Acheter des dossards\r\n"}}));
  m_ui.QueueFile(path);
  m_ui.QueueAnswer(ui::IDOK, "ne contient pas de paquet d'inscriptions");
  Row(ID_SPI_INIT_COMPET).handler();
  ASSERT_EQ(m_ui.Questions().size(), 1u);
  // The message must hold the full path of the chosen file, not just its name.
  EXPECT_NE(m_ui.Questions()[0].text.find(path), std::string::npos);
  EXPECT_TRUE(m_doc.GetRaceList().empty());
  EXPECT_TRUE(m_view.selector.empty());
  EXPECT_FALSE(m_doc.IsModified());
}

}  // namespace
