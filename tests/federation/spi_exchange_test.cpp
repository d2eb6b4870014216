#include "federation/spi_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "federation/spi_package.h"
#include "federation/spi_testkit.h"
#include "federation/test_servers.h"
#include "model/course.h"
#include "model/runner.h"
#include "platform/ini_file.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

const fedtest::ProgramTempFolder g_tempFolder;

namespace fs = std::filesystem;

const std::string kRunners =
    "Nom\tPrénom\tSexe\tCourse\tNuméro\r\n"
    "Dupré\tHélène\tF\t10 km\t101\r\n"
    "Martin\tJosé\tM\t10 km\t102\r\n";

class SpiExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fedtest::MakeTestCertificates(m_certs.Path()));
    g_bLangFR = true;
    g_strSettingsPath = (m_root.Path() / "Rimbo.ini").string();
    m_doc.SetWindows(&m_windows);
    testkit::WriteFile(m_served / "runners.zip",
                       fedtest::ZipBytes({{"doc/", ""},
                                          {".lock", "x"},
                                          {"inscrits.txt", kRunners},
                                          {"other.txt", "Nom\r\nAutre\r\n"}}));
    testkit::WriteFile(m_served / "runners.gz", fedtest::GzipBytes(kRunners));
    testkit::WriteFile(m_served / "said.txt", "** Sport-Info\r\nLes inscriptions sont closes.\r\nA bientôt.\r\n");
    testkit::WriteFile(m_served / "page.html", "<html><body>Erreur</body></html>\n");
  }
  void TearDown() override {
    m_doc.SetWindows(nullptr);
    g_strSettingsPath.clear();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    EXPECT_EQ(fedtest::LeftWorkFolders(), std::vector<std::string>{});
  }
  // The fetch from an address, the answers to its questions queued beforehand.
  void Fetch(const std::string& url) {
    m_doc.m_platformSettings[kSpiProvider] = "Sport-Info";
    m_doc.m_platformSettings[kSpiDownloadUrl] = url;
    m_doc.OnSpiDownload();
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& q : m_ui.Questions()) texts.push_back(q.text);
    return texts;
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_certs;
  testkit::TempDir m_served;
  fedtest::DirectDownloads m_direct{m_certs / "ca.pem"};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  fedtest::SpiWindows m_windows;
  CRimboDoc m_doc;
};

TEST_F(SpiExchangeTest, ArchivesFromTheServiceImportTheirRunners) {
  fedtest::HttpTestServer https(m_served.Path(), (m_certs / "server.pem").string(),
                                (m_certs / "server.key").string());
  ASSERT_TRUE(https.Running());
  for (const char* name : {"runners.zip", "runners.gz"}) {
    SCOPED_TRACE(name);
    m_doc.GetRunnerList().clear();
    m_doc.GetRaceList().clear();
    m_windows.statuses.clear();
    m_ui.QueueAnswer(ui::IDOK);  // the runner import's summary
    Fetch(https.Url(std::string("/files/") + name));
    ASSERT_EQ(m_doc.GetRunnerList().size(), 2u);
    EXPECT_TRUE(std::any_of(m_doc.GetRunnerList().begin(), m_doc.GetRunnerList().end(),
                            [](const auto& r) { return r->m_strLastName.starts_with("DUPR"); }));
    EXPECT_NE(std::find(m_windows.statuses.begin(), m_windows.statuses.end(),
                        "Rapatriement fichier : " + https.Url(std::string("/files/") + name) +
                            " en cours"),
              m_windows.statuses.end());
    EXPECT_NE(std::find(m_windows.statuses.begin(), m_windows.statuses.end(),
                        "Connexion au serveur - Timeouts: Connexion: 30s, Lecture: 180s"),
              m_windows.statuses.end());
  }
  // Both time-outs are in the settings file after the first use, to be changed there.
  EXPECT_EQ(platform::ReadIniValue(g_strSettingsPath, "Internet", "ConnectTimeoutSeconds"), "30");
  EXPECT_EQ(platform::ReadIniValue(g_strSettingsPath, "Internet", "ReceiveTimeoutSeconds"), "180");
  EXPECT_EQ(testkit::ReadFile(fs::path(GetTempBaseFolder()) / "spiRequest.txt"),
            https.Url("/files/runners.gz") + "\r\n");
}

// Replies that are no archive are never imported; the service's own sentence is shown, whatever
// the reply's status.
TEST_F(SpiExchangeTest, RepliesInWordsAreShownAndNothingImported) {
  fedtest::HttpTestServer https(m_served.Path(), (m_certs / "server.pem").string(),
                                (m_certs / "server.key").string());
  ASSERT_TRUE(https.Running());
  struct Case {
    const char* why;
    const char* path;
    const char* shown;
  };
  const std::vector<Case> kCases = {
      {"the service speaks", "/status/200/said.txt", "Les inscriptions sont closes.\nA bientôt."},
      {"the service refuses and says why", "/status/403/said.txt",
       "Les inscriptions sont closes.\nA bientôt."},
      {"a page of the web server", "/files/page.html",
       "Err 658424.3\nLe fichier reçu n'est pas une archive valide"},
      {"an error page", "/status/404/page.html",
       "Erreur rapatriement des inscrits !\nHTTP 404 Not Found"},
      {"nothing at that address", "/status/404/none.txt",
       "Erreur rapatriement des inscrits !\nHTTP 404 Not Found"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_ui.QueueAnswer(ui::IDOK, c.shown);
    Fetch(https.Url(c.path));
    ASSERT_FALSE(m_ui.Questions().empty());
    EXPECT_EQ(m_ui.Questions().back().text, c.shown);
    EXPECT_TRUE(m_doc.GetRunnerList().empty());
    EXPECT_TRUE(m_doc.GetRaceList().empty());
  }
}

// The package chose the address: a plain http one is fetched only when the user says yes, and
// asked before any connection.
TEST_F(SpiExchangeTest, PlainHttpIsAskedFirst) {
  fedtest::HttpTestServer http(m_served.Path());
  ASSERT_TRUE(http.Running());
  const std::string url = http.Url("/files/runners.zip");
  m_ui.QueueAnswer(ui::IDNO, "n'est pas chiffrée");
  Fetch(url);
  EXPECT_EQ(Shown(), std::vector<std::string>{"L'adresse " + url +
                                              " n'est pas chiffrée (http).\nContinuer ?"});
  EXPECT_EQ(http.Requests(), "") << "no connection at all";
  EXPECT_TRUE(m_doc.GetRunnerList().empty());

  m_ui.QueueAnswer(ui::IDYES, "n'est pas chiffrée");
  m_ui.QueueAnswer(ui::IDOK);  // the runner import's summary
  Fetch(url);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 2u);
  EXPECT_NE(http.Requests().find("GET /files/runners.zip"), std::string::npos);
}

// Ctrl held copies the address for the user.
TEST_F(SpiExchangeTest, CtrlCopiesTheAddress) {
  m_ui.SetKeyDown(ui::VK_CONTROL, true);
  m_ui.QueueAnswer(ui::IDOK, "Erreur rapatriement");
  Fetch("https://127.0.0.1:1/insc.zip");
  EXPECT_EQ(m_ui.GetClipboardText(), std::optional<std::string>("https://127.0.0.1:1/insc.zip"));
}

// The texts and the enabling of the four commands of the service, from what the package left.
TEST(SpiCommandTexts, FollowTheProviderAddressRacesAndRunners) {
  testkit::DataRoot root;
  struct Case {
    const char* why;
    const char* provider;
    const char* url;
    bool race;
    bool runner;
    const char* download;
    const char* updates;
    const char* results;
    bool downloadOn;
    bool resultsOn;
  };
  const std::vector<Case> kCases = {
      {"a new competition", "", "", false, false, "[Internet] Inscriptions faites en ligne",
       "[Internet] Inscriptions en ligne", "[Internet] Résultats en ligne", false, false},
      {"a provider but no address", "Sport-Info", "", true, true,
       "[Internet] Inscriptions faites en ligne", "[Internet] Inscriptions en ligne",
       "[Internet] Résultats en ligne", false, false},
      {"an address, no race", "Sport-Info", "https://h/i", false, false,
       "[Internet] Inscriptions faites sur Sport-Info", "[Internet] Inscriptions vers Sport-Info",
       "[Internet] Résultats vers Sport-Info", true, false},
      {"an address and a race, no runner", "Inscrivez", "https://h/i", true, false,
       "[Internet] Inscriptions faites sur Inscrivez", "[Internet] Inscriptions vers Inscrivez",
       "[Internet] Résultats vers Inscrivez", true, false},
      {"a runner but no race", "Sport-Info", "https://h/i", false, true,
       "[Internet] Inscriptions faites sur Sport-Info", "[Internet] Inscriptions vers Sport-Info",
       "[Internet] Résultats vers Sport-Info", true, false},
      {"everything", "Sport-Info", "https://h/i", true, true,
       "[Internet] Inscriptions faites sur Sport-Info", "[Internet] Inscriptions vers Sport-Info",
       "[Internet] Résultats vers Sport-Info", true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CRimboDoc doc;
    doc.m_platformSettings[kSpiProvider] = c.provider;
    doc.m_platformSettings[kSpiDownloadUrl] = c.url;
    if (c.race) doc.GetRaceList().push_back(std::make_unique<CCourse>());
    if (c.runner) doc.GetRunnerList().push_back(std::make_unique<CRunner>(true));
    EXPECT_EQ(GetSpiDownloadMenuText(doc), c.download);
    EXPECT_EQ(GetSpiSendUpdatesMenuText(doc), c.updates);
    EXPECT_EQ(GetSpiSendResultsMenuText(doc), c.results);
    EXPECT_EQ(IsSpiDownloadEnabled(doc), c.downloadOn);
    EXPECT_EQ(IsSpiSendUpdatesEnabled(doc), c.downloadOn);
    EXPECT_EQ(IsSpiSendResultsEnabled(doc), c.resultsOn);
  }
}

}  // namespace
