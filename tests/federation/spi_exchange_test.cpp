/*
 * Runs the exchange with an online registration service from both sides: fetching an archive and
 * importing its runners, then sending registrations or results by HTTP post or by mail. Local HTTP
 * servers serve files from m_served and log what they receive, while a headless backend answers
 * message boxes from a queue filled before the call. Provider, addresses and post texts reach the
 * code through the document's m_platformSettings; time-outs and the results platform come from the
 * settings file. A test then looks at the boxes shown, the document, the server's log and the
 * files left on disk.
 */
#include "federation/spi_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/dlg_progress.h"
#include "document/rimbo_doc.h"
#include "federation/spi_package.h"
#include "federation/spi_testkit.h"
#include "federation/test_servers.h"
#include "model/course.h"
#include "model/runner.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "services/globals.h"
#include "services/settings.h"
#include "services/temp_files.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// Built before the first test runs and destroyed after the last, so it outlives the fixtures and
// their documents.
const fedtest::ProgramTempFolder g_tempFolder;

namespace fs = std::filesystem;

// The same list goes into the zip and the gz, so both archives have to give the same two runners.
const std::string kRunners =
    "Nom\tPrénom\tSexe\tCourse\tNuméro\r\n"
    "Dupré\tHélène\tF\t10 km\t101\r\n"
    "Martin\tJosé\tM\t10 km\t102\r\n";

// Shared ground for fetching and sending; SpiSendTest builds on it. A test that leaves a queued
// answer unused or a work folder on disk fails in TearDown, even if its own checks passed.
class SpiExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fedtest::MakeTestCertificates(m_certs.Path()));
    g_bLangFR = true;
    g_strSettingsPath = (m_root.Path() / "Rimbo.ini").string();
    m_doc.SetWindows(&m_windows);
    // Only inscrits.txt may be imported. The folder entry and .lock have to be passed over, and a
    // runner taken from other.txt would make three instead of two.
    testkit::WriteFile(m_served / "runners.zip",
                       fedtest::ZipBytes({{"doc/", ""},
                                          {".lock", "x"},
                                          {"inscrits.txt", kRunners},
                                          {"other.txt", "Nom\r\nAutre\r\n"}}));
    testkit::WriteFile(m_served / "runners.gz", fedtest::GzipBytes(kRunners));
    // The line that starts with ** marks a sentence from the service. It is not shown to the user,
    // and the line ends of the rest become plain \n.
    testkit::WriteFile(m_served / "said.txt", "** Sport-Info\r\nLes inscriptions sont closes.\r\nA bientôt.\r\n");
    testkit::WriteFile(m_served / "page.html", "<html><body>Erreur</body></html>\n");
  }
  void TearDown() override {
    // The document holds a bare pointer to m_windows, so it is taken back before the fixture goes.
    m_doc.SetWindows(nullptr);
    g_strSettingsPath.clear();
    // An answer left in the queue means that an expected box never came.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    EXPECT_EQ(fedtest::LeftWorkFolders(), std::vector<std::string>{});
  }
  // The fetch from an address, the answers to its questions queued beforehand.
  void Fetch(const std::string& url) {
    // Goes through the menu command's own handler. The command returns only when the fetch has
    // ended, so a test can look at the result on its next line.
    m_doc.m_platformSettings[kSpiProvider] = "Sport-Info";
    m_doc.m_platformSettings[kSpiDownloadUrl] = url;
    m_doc.OnSpiDownload();
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& q : m_ui.Questions()) texts.push_back(q.text);
    return texts;
  }

  // Members are destroyed from the last to the first: the document goes while the windows, the
  // backend and the folders it may use still exist, and m_installed goes before the m_ui it refers
  // to.
  testkit::DataRoot m_root;
  testkit::TempDir m_certs;
  testkit::TempDir m_served;
  // Only the path is given here. The certificates are made in SetUp, which runs after the members
  // are built and before the first fetch.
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
    // Runners, races and statuses are emptied for each archive, so the count of 2 and the texts
    // found belong to this one. The runners taken out are dropped at once.
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    m_doc.GetRaceList().clear();
    m_windows.statuses.clear();
    m_ui.QueueAnswer(ui::IDOK);  // the runner import's summary
    Fetch(https.Url(std::string("/files/") + name));
    ASSERT_EQ(m_doc.GetRunnerList().size(), 2u);
    // The import puts last names in capitals. The check stops before the é and so does not depend
    // on how that letter is turned into a capital.
    EXPECT_TRUE(std::any_of(m_doc.GetRunnerList().begin(), m_doc.GetRunnerList().end(),
                            [](const auto& r) { return r->m_strLastName.starts_with("DUPR"); }));
    EXPECT_NE(std::find(m_windows.statuses.begin(), m_windows.statuses.end(),
                        "Rapatriement fichier : " + https.Url(std::string("/files/") + name) +
                            " en cours"),
              m_windows.statuses.end());
    // No time-out was written in this test, so 30 and 180 are the values used when the settings
    // have none.
    EXPECT_NE(std::find(m_windows.statuses.begin(), m_windows.statuses.end(),
                        "Connexion au serveur - Timeouts: Connexion: 30s, Lecture: 180s"),
              m_windows.statuses.end());
  }
  // Both time-outs are in the settings file after the first use, to be changed there.
  EXPECT_EQ(platform::ReadIniValue(g_strSettingsPath, "Internet", "ConnectTimeoutSeconds"), "30");
  EXPECT_EQ(platform::ReadIniValue(g_strSettingsPath, "Internet", "ReceiveTimeoutSeconds"), "180");
  // Only the last address is there: the gz fetch replaced the line of the zip fetch instead of
  // adding to it.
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
  // The path's number is the status the server replies with. The service's sentence reads the same
  // with 200 and 403, whereas page.html, which has no ** line, is reported as a bad archive when
  // the status is good and by its status when it is 404.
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
    // A queued text only has to occur within the box's text, so the comparison after the fetch
    // checks the whole of it.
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
  // Without a certificate and key the server speaks plain http.
  fedtest::HttpTestServer http(m_served.Path());
  ASSERT_TRUE(http.Running());
  const std::string url = http.Url("/files/runners.zip");
  m_ui.QueueAnswer(ui::IDNO, "n'est pas chiffrée");
  Fetch(url);
  EXPECT_EQ(Shown(), std::vector<std::string>{"L'adresse " + url +
                                              " n'est pas chiffrée (http).\nContinuer ?"});
  EXPECT_EQ(http.Requests(), "") << "no connection at all";
  EXPECT_TRUE(m_doc.GetRunnerList().empty());

  // The answers are queued in the order the boxes come: the question about the address first, the
  // import's summary after the transfer.
  m_ui.QueueAnswer(ui::IDYES, "n'est pas chiffrée");
  m_ui.QueueAnswer(ui::IDOK);  // the runner import's summary
  Fetch(url);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 2u);
  EXPECT_NE(http.Requests().find("GET /files/runners.zip"), std::string::npos);
}

// A reply that never ends is cut at the total time-out with a message; while it runs, the
// window thread shows the progress window, whose Cancel ends the fetch without a message.
TEST_F(SpiExchangeTest, EndlessReplyEndsAtItsTimeOutOrByCancel) {
  fedtest::HttpTestServer https(m_served.Path(), (m_certs / "server.pem").string(),
                                (m_certs / "server.key").string());
  ASSERT_TRUE(https.Running());
  // The endless reply keeps sending, so the read time-out of 180 s does not strike; only the total
  // one can end it, and 2 s keep the test short.
  ASSERT_TRUE(WriteSettingInt("Internet", "TotalTimeoutSeconds", 2));
  m_ui.QueueAnswer(ui::IDOK, "Délai dépassé (connexion 30s, lecture 180s, total 2s)");
  Fetch(https.Url("/endless/"));
  ASSERT_FALSE(m_ui.Questions().empty());
  EXPECT_TRUE(m_ui.Questions().back().text.starts_with("Erreur rapatriement des inscrits !\n"))
      << m_ui.Questions().back().text;
  EXPECT_TRUE(m_doc.GetRunnerList().empty());

  // A total of 120 s puts the time-out far off, so that it is the Cancel that ends this second
  // fetch.
  ASSERT_TRUE(WriteSettingInt("Internet", "TotalTimeoutSeconds", 120));
  const size_t asked = m_ui.Questions().size();
  std::string seen;
  // The observer is static and writes to the local `seen`, so it must be taken away before this
  // test returns.
  CDlgProgress::SetUpdateObserver([&seen](CDlgProgress& progress) {
    // The bytes come while the window is served: the transfer is not on this thread.
    seen = progress.GetItemText(CDlgProgress::IDC_STATUS);
    // Cancels only once bytes have arrived. The line break in front of the 0 matters: without it a
    // status such as "10 octets" would be taken for zero.
    if (seen.find(" octets lus") != std::string::npos && seen.find("\n0 octets") == std::string::npos)
      progress.UserClick(ui::IDCANCEL);
  });
  Fetch(https.Url("/endless/"));
  CDlgProgress::SetUpdateObserver({});
  EXPECT_NE(seen.find("Rapatriement des inscriptions depuis Sport-Info"), std::string::npos) << seen;
  EXPECT_EQ(m_ui.Questions().size(), asked) << "a cancel needs no message";
  EXPECT_EQ(m_windows.statuses.back(), "Rapatriement annulé");
  EXPECT_TRUE(m_doc.GetRunnerList().empty());
}

// Registrations larger than any competition's stop as they arrive, announced or not.
TEST_F(SpiExchangeTest, DownloadStopsAtItsLimit) {
  fedtest::HttpTestServer https(m_served.Path(), (m_certs / "server.pem").string(),
                                (m_certs / "server.key").string());
  ASSERT_TRUE(https.Running());
  // One byte over the limit is the smallest size that has to be refused.
  const std::string size = std::to_string(kMaxSpiDownloadBytes + 1);
  // The first reply announces its length. The second does not, so only counting the bytes as they
  // arrive can stop it.
  for (const std::string& path : {"/zeros/" + size, "/zeros-noclen/" + size}) {
    SCOPED_TRACE(path);
    m_ui.QueueAnswer(ui::IDOK, "Réponse de plus de 16 Mo : téléchargement arrêté");
    Fetch(https.Url(path));
    EXPECT_TRUE(m_doc.GetRunnerList().empty());
  }
}

// A download onto a full disk says so with the system's reason and the file's name, and leaves
// nothing there.
TEST_F(SpiExchangeTest, FullDiskIsToldWithTheReasonAndTheFile) {
  fedtest::SmallDisk disk(64);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a 64 MB file system needs root";
  // The filler has to leave less room than the 2000000 bytes asked for below, or the download
  // would succeed.
  disk.Fill(256 * 1024);
  fedtest::HttpTestServer https(m_served.Path(), (m_certs / "server.pem").string(),
                                (m_certs / "server.key").string());
  ASSERT_TRUE(https.Running());
  // The download function is called directly here, because Fetch gives no way to put the target on
  // the small disk.
  const std::string target = (disk.Path() / "update.download").string();
  SpiReplyStatus reply;
  EXPECT_EQ(DownloadUrlToFileWithTimeouts(m_doc, https.Url("/zeros-noclen/2000000"), target, &reply),
            "Impossible d'écrire le fichier " + target + " : No space left on device");
  // The listing must show the filler alone: the part of update.download already written has to be
  // deleted after the error.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(disk.Path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"filler"});
}

// Ctrl held copies the address for the user.
TEST_F(SpiExchangeTest, CtrlCopiesTheAddress) {
  // The key has to be down before the fetch starts, as the command runs to its end within Fetch.
  m_ui.SetKeyDown(ui::VK_CONTROL, true);
  m_ui.QueueAnswer(ui::IDOK, "Erreur rapatriement");
  // No server is started for this address, so the fetch ends in the error box; the address is on
  // the clipboard all the same.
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
  // A provider without an address keeps the general texts and turns nothing on. The address brings
  // the provider's name into the texts and enables the download and the updates. Results also need
  // at least one race and one runner, so only the last row turns them on.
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
    if (c.runner) doc.AddRunner(std::make_unique<CRunner>(true));
    EXPECT_EQ(GetSpiDownloadMenuText(doc), c.download);
    EXPECT_EQ(GetSpiSendUpdatesMenuText(doc), c.updates);
    EXPECT_EQ(GetSpiSendResultsMenuText(doc), c.results);
    EXPECT_EQ(IsSpiDownloadEnabled(doc), c.downloadOn);
    // Updates share the download's column because both depend on the address alone.
    EXPECT_EQ(IsSpiSendUpdatesEnabled(doc), c.downloadOn);
    EXPECT_EQ(IsSpiSendResultsEnabled(doc), c.resultsOn);
  }
}

// A competition ready to be sent: a race, a runner, its name, date and town, a package's
// provider and addresses.
class SpiSendTest : public SpiExchangeTest {
 protected:
  // The base comes first: it sets the settings path and the windows that the sends rely on. The
  // runner and race added here are what the export contains.
  void SetUp() override {
    SpiExchangeTest::SetUp();
    auto race = std::make_unique<CCourse>();
    race->m_strName = "10 km";
    auto runner = std::make_unique<CRunner>(true);
    runner->m_strLastName = "Dupré";
    runner->m_strFirstName = "Hélène";
    runner->m_nBib = 101;
    // The bare pointer is taken before the race is moved into the list, since race.get() is null
    // afterwards. Moving a unique_ptr leaves the object where it is, so the pointer stays valid as
    // long as the list keeps the race.
    runner->m_pCourse = race.get();
    m_doc.GetRaceList().push_back(std::move(race));
    m_doc.AddRunner(std::move(runner));
    m_doc.m_strCompetitionName = "Trail des Crêtes";
    m_doc.m_strCompetitionDate = "12/04/2026";
    m_doc.m_strTown = "Annecy";
    m_doc.m_platformSettings[kSpiProvider] = "Sport-Info";
    m_doc.m_platformSettings[kSpiIdentifier] = "SI-4711";
    m_doc.m_platformSettings[kSpiDownloadUrl] = "https://127.0.0.1/i";
    // The server's answer to a post, which the user has to see after "Réponse du serveur:".
    testkit::WriteFile(m_served / "reply.txt", "Merci, 1 coureur");
  }
  static std::string Confirmation(const std::string& where) {
    return "Attention !\nCette opération va effectuer un transfert des données\nde votre "
           "compétition sur " +
           where + ",\npour une publication sur Internet !\nEtes vous certain ?";
  }
  // Files left in the owner-only temporary folder (but the address a fetch asked, which stays
  // for diagnosis).
  static std::vector<std::string> LeftFiles() {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(GetTempBaseFolder()))
      if (entry.path().filename() != "spiRequest.txt")
        left.push_back(entry.path().filename().string());
    // A directory is listed in no set order, so the names are sorted to compare with a fixed list.
    std::sort(left.begin(), left.end());
    return left;
  }
};

TEST_F(SpiSendTest, PostsToTheAddressOfThePackageOrTheResultsPlatform) {
  // A plain http server will do, because IsSecurePostAddress accepts http on 127.0.0.1.
  fedtest::HttpTestServer server(m_served.Path());
  ASSERT_TRUE(server.Running());
  // This address is the fallback for results and applies only when the package gave neither a post
  // text nor a mail address, as in the last row.
  ASSERT_TRUE(WriteSettingString("Internet", "ResultsPostURL", server.Url("/post/platform")));
  struct Case {
    const char* why;
    int direction;
    std::string postText;
    const char* path;
    std::vector<std::string> fields;  // the names of the parts, in order
  };
  // Direction 1 sends results and 0 registrations. The first row gives parameter 2 before
  // parameter 1, and the parts must still go as idcompet, then cle, with the file last. The value
  // "x=y" holds an equals sign of its own.
  const std::vector<Case> kCases = {
      {"results, two fields in number order", 1,
       "PostResultURL=" + server.Url("/post/results") +
           "|PostResultParamNB=2|PostResultParam2name=cle|PostResultParam2value=x=y"
           "|PostResultParam1name=idcompet|PostResultParam1value=4711",
       "/post/results", {"idcompet", "cle", "Fichier"}},
      {"registrations, no field", 0,
       "PostInscURL=" + server.Url("/post/insc") + "|PostInscParamNB=0", "/post/insc",
       {"Fichier"}},
      {"results with neither post text nor mail: the results platform", 1, "", "/post/platform",
       {"Fichier"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The log is deleted before each send, so that Posts speaks of this row only.
    fs::remove(m_served / "posts.log");
    m_doc.m_platformSettings[c.direction == 1 ? kSpiResultsPost : kSpiRegistrationsPost] =
        c.postText;
    m_ui.QueueAnswer(ui::IDYES, Confirmation("Sport-Info (127.0.0.1)"));
    m_ui.QueueAnswer(ui::IDOK, "Réponse du serveur:\n\nMerci, 1 coureur");
    if (c.direction == 1)
      m_doc.OnSpiSendResults();
    else
      m_doc.OnSpiSendUpdates();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    const std::string posts = server.Posts();
    EXPECT_NE(posts.find("\"path\": \"" + std::string(c.path) + "\""), std::string::npos) << posts;
    // Each search starts where the last name was found, so the names must come in this order and
    // not merely be present. A name that is missing makes the later ones fail too.
    size_t at = 0;
    for (const std::string& name : c.fields) {
      at = posts.find("{\"name\": \"" + name + "\"", at);
      EXPECT_NE(at, std::string::npos) << name << " in " << posts;
    }
    // The export of the competition is what went: its runner is in the file part.
    EXPECT_NE(posts.find("\"filename\": \"exportData.txt\""), std::string::npos);
    // The log shows the file's bytes in hexadecimal: 44 75 70 72. The check ends before the é,
    // whose bytes depend on the encoding.
    EXPECT_NE(posts.find("44757072"), std::string::npos) << "\"Dupr\" in hex";
    EXPECT_EQ(LeftFiles(), std::vector<std::string>{});
    m_doc.m_platformSettings[kSpiResultsPost].clear();
    m_doc.m_platformSettings[kSpiRegistrationsPost].clear();
  }
}

TEST_F(SpiSendTest, RefusalsAndSilentEnds) {
  fedtest::HttpTestServer server(m_served.Path());
  ASSERT_TRUE(server.Running());
  struct Case {
    const char* why;
    int direction;
    std::function<void(CRimboDoc&)> change;
    std::string confirmWhere;
    int answer;
    const char* message;  // after the confirmation; null: none
  };
  // In each row the confirmation comes first, even if the send is then refused. A null message
  // means that the command ends without a second box: after No, or when no runner is left to send.
  // The row without a name has a valid address, so that the name is the only thing wanting.
  const std::vector<Case> kCases = {
      {"results, no platform address in the settings", 1, [](CRimboDoc&) {}, "Sport-Info",
       ui::IDYES, "Err 78932065.4R\nPas de destination fournie pour les résultats !..."},
      {"registrations with neither post text nor mail", 0, [](CRimboDoc&) {}, "Sport-Info",
       ui::IDYES, "Err 78932065.4I\nPas de destination fournie pour les inscriptions !..."},
      {"the user says no", 0, [](CRimboDoc&) {}, "Sport-Info", ui::IDNO, nullptr},
      {"races but no runner: silent", 0,
       [](CRimboDoc& d) {
         static_cast<void>(d.TakeRunnersOut([](const CRunner&) { return true; }));
       },
       "Sport-Info", ui::IDYES, nullptr},
      {"no name", 1,
       [](CRimboDoc& d) {
         d.m_strCompetitionName.clear();
         d.m_platformSettings[kSpiResultsPost] = "PostResultURL=https://127.0.0.1/r";
       },
       "Sport-Info (127.0.0.1)", ui::IDYES,
       "Votre compétition n'as pas été initialisée\ntotalement. L'export ne pourra se faire..."},
      {"a post text without address", 0,
       [](CRimboDoc& d) { d.m_platformSettings[kSpiRegistrationsPost] = "PostInscParamNB=0"; },
       "Sport-Info", ui::IDYES, "Err 78932065.3I\nURL HTTP Post invalide !..."},
      {"an address in clear", 1,
       [](CRimboDoc& d) {
         d.m_platformSettings[kSpiResultsPost] = "PostResultURL=http://resultats.example/r";
       },
       "Sport-Info (resultats.example)", ui::IDYES,
       "L'adresse http://resultats.example/r n'est pas chiffrée (https).\nEnvoi refusé."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Each row gets a new document, so that its change cannot carry over to the next.
    CRimboDoc doc;
    doc.GetRaceList().push_back(std::make_unique<CCourse>());
    doc.AddRunner(std::make_unique<CRunner>(true));
    doc.m_strCompetitionName = "Trail";
    doc.m_strCompetitionDate = "12/04/2026";
    doc.m_strTown = "Annecy";
    doc.m_platformSettings[kSpiProvider] = "Sport-Info";
    c.change(doc);
    // Questions keeps the boxes of the earlier rows, so only the difference counts: 1 for the
    // confirmation, 2 with a message after it.
    const size_t before = m_ui.Questions().size();
    m_ui.QueueAnswer(c.answer, Confirmation(c.confirmWhere));
    if (c.message) m_ui.QueueAnswer(ui::IDOK, c.message);
    SendSpiData(doc, c.direction);
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    EXPECT_EQ(m_ui.Questions().size() - before, c.message ? 2u : 1u);
    EXPECT_EQ(LeftFiles(), std::vector<std::string>{}) << "nothing written";
  }
  EXPECT_EQ(server.Posts(), "");
}

// The mail program (xdg-email) gets the prepared mail; a stub first on PATH writes what it got,
// and checks that the attachment is there when it runs.
TEST_F(SpiSendTest, MailWithTheCompressedExport) {
  testkit::TempDir bin;
  const fs::path record = bin.Path() / "argv.txt";
  // The stub writes each argument followed by a line with two dashes. It then adds the first two
  // bytes, in hex, of each argument that names an existing file; that is the attachment, and only
  // if it is on disk while the stub runs.
  testkit::WriteFile(bin / "xdg-email",
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '" +
                         record.string() +
                         "'\nfor a in \"$@\"; do [ -f \"$a\" ] && head -c 2 \"$a\" | od -An -tx1 "
                         ">> '" +
                         record.string() + "'; done\nexit 0\n");
  // Without the right to execute, the stub would not be run when it is looked up on PATH.
  fs::permissions(bin / "xdg-email", fs::perms::owner_all);
  // The stub's folder goes in front and the old PATH stays behind it, since the stub itself needs
  // head and od.
  testkit::ScopedEnv path("PATH", bin.Path().string() + ":" + platform::GetEnvText("PATH").value_or("/usr/bin:/bin"));
  m_doc.m_platformSettings[kSpiEmail] = "inscriptions@sport-info.example";
  m_doc.m_platformSettings[kSpiMailSubject] = "Inscriptions SI-4711";
  // The package gives a Windows path. Only its last part, insc4711.upd, is used, and the file is
  // written in the temporary folder.
  m_doc.m_platformSettings[kSpiExportFileName] = "C:\\Sport\\insc4711.upd";
  m_ui.QueueAnswer(ui::IDYES, Confirmation("inscriptions@sport-info.example"));
  m_doc.OnSpiSendUpdates();
  const std::string attachment = GetTempBaseFolder() + "/insc4711.upd";
  // Written by hand from the mail's layout.
  const std::string body =
      "-- Compétition : Trail des Crêtes\n-- Identification : SI-4711\n\n>> SVP: NE RIEN "
      "MODIFIER DANS CE COURRIER ELECTRONIQUE !\n>> Ce fichier sera traité de façon automatique "
      "par le serveur Sport-Info\n>> Il ne sert donc à rien de rajouter des commentaires à ce "
      "courrier\n\n>> Fichier d'inscriptions généré automatiquement\n>> par Rimbo               "
      "https://www.taluvek.fr\n\n";
  // The address is the last argument and has no option in front of it. The bytes 1f 8b are how
  // gzip data starts, so the attachment is compressed although its name ends in .upd.
  EXPECT_EQ(testkit::ReadFile(record),
            platform::Cp1252ToUtf8("--subject\n--\nInscriptions SI-4711\n--\n--body\n--\n" + body +
                                   "\n--\n--attach\n--\n" + attachment +
                                   "\n--\ninscriptions@sport-info.example\n--\n") +
                " 1f 8b\n");
  // The mail program reads it later: it stays, owner-only, until the program ends.
  ASSERT_TRUE(fs::exists(attachment));
  EXPECT_EQ(fs::status(attachment).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The attachment outlives the command, so it is deleted here as at the program's end, and the
  // folder must then be empty.
  DeleteTempFiles();
  EXPECT_EQ(LeftFiles(), std::vector<std::string>{});

  // A compression that fails prepares no mail.
  fs::remove(record);
  // A folder with the attachment's name stands in the way, so the compressed file cannot be
  // written. The record was removed before, so finding it again would mean that the mail program
  // had run.
  fs::create_directories(attachment);
  m_ui.QueueAnswer(ui::IDYES, Confirmation("inscriptions@sport-info.example"));
  m_doc.OnSpiSendUpdates();
  EXPECT_FALSE(fs::exists(record));
  // fs::remove deletes a folder only if it is empty, so this also fails if something was written
  // inside.
  fs::remove(attachment);

  // A mail program that fails is told.
  testkit::WriteFile(bin / "xdg-email", "#!/bin/sh\nexit 3\n");
  // The stub now ends with status 3, which has to bring a second box after the confirmation.
  m_ui.QueueAnswer(ui::IDYES, Confirmation("inscriptions@sport-info.example"));
  m_ui.QueueAnswer(ui::IDOK, "Error sending message via MAPI");
  m_doc.OnSpiSendUpdates();
  DeleteTempFiles();
}

TEST(SpiPostText, KeysAndValuesAtTheFirstEquals) {
  // The text is cut at each bar, and a piece at its first equals sign, so the address keeps "?a=b"
  // and the value "4=2" stays whole. The prefix PostInsc selects the keys. The count is 3 but
  // number 2 has no name: it is left out, and number 3 is still read.
  const SpiPostTarget t = ParseSpiPostText(
      "PostInscURL=https://h/p?a=b|PostInscParamNB=3|PostInscParam1name=id|PostInscParam1value="
      "4=2|PostInscParam3name=z|PostInscParam3value=last",
      "PostInsc");
  EXPECT_EQ(t.url, "https://h/p?a=b");
  const HttpPostFields expected = {{"id", "4=2"}, {"z", "last"}};
  EXPECT_EQ(t.fields, expected) << "a field without a name is left out";
  struct Case {
    const char* url;
    bool secure;
  };
  const Case kCases[] = {{"https://h/p", true},        {"HTTPS://h/p", true},
                         {"http://127.0.0.1:8/p", true}, {"http://localhost/p", true},
                         {"http://h/p", false},         {"ftp://h/p", false},
                         {"", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsSecurePostAddress(c.url), c.secure);
  }
}

}  // namespace
