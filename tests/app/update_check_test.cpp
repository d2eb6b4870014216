#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/background_threads.h"
#include "app/rimbo_app.h"
#include "controls/dlg_progress.h"
#include "dialogs/dlg_software_update.h"
#include "dialogs/dlg_web_browser.h"
#include "federation/test_servers.h"
#include "mainwindow/main_frame.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/profile_file.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kNoUpdate = "Aucune mise à jour n'est disponible...";
constexpr const char* kNoInformation =
    "Aucune information sur une possible mise à jour n'a été trouvée...";
constexpr const char* kConnectionFailed =
    "Erreur de connexion au site de mise à jour via Internet...";

// The update site of the test: an https server on loopback whose authority alone is trusted,
// named by the setting of the update host; a user with a home folder of the test's own, and a
// desktop opener that notes what it was given.
class UpdateCheckTest : public ::testing::Test {
 protected:
  UpdateCheckTest() {
    testkit::WriteFile(m_bin / "xdg-open", "#!/bin/sh\necho \"$1\" > " + m_opened + "\n");
    fs::permissions(m_bin / "xdg-open", fs::perms::owner_all);
    EXPECT_TRUE(m_https.Running());
    EXPECT_TRUE(WriteSettingString("Updates", "Host", "127.0.0.1:" + std::to_string(Port())));
    std::scoped_lock lock(g_updateStateLock);
    g_updateState.record = {};
  }
  ~UpdateCheckTest() override {
    StopBackgroundThreads();
    g_nPrivateMode = 0;
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  int Port() const { return m_https.Port(); }
  std::string Site() const { return "https://127.0.0.1:" + std::to_string(Port()); }
  // The information file of the French program on the site.
  void Publish(const std::string& text) { testkit::WriteFile(m_served / "FR-rimbo.ini.txt", text); }
  // A record for this version ("4.60") offering `version` at `url`.
  void PublishVersion(const std::string& version, const std::string& url,
                      const std::string& action = "dwnld") {
    Publish("[Default]\r\nAction=" + action + "\r\n[4.50]\r\nRimbo.VersionString=9, 9, 9, 9\r\n"
            "[4.60]\r\nRimbo.VersionString=" + version + "\r\nRimbo.VersionURL=" + url + "\r\n");
  }
  // The requests the site took, one "GET path" a line.
  std::string Gets() const {
    std::string gets;
    const std::string log = m_https.Requests();
    size_t start = 0;
    while (start < log.size()) {
      const size_t end = std::min(log.find('\n', start), log.size());
      const std::string line = log.substr(start, end - start);
      if (line.starts_with("GET ")) gets += line.substr(0, line.find(" agent=")) + "\n";
      start = end + 1;
    }
    return gets;
  }
  std::string Opened() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (testkit::ReadFile(m_opened).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return testkit::ReadFile(m_opened);
  }
  // The start-up's check: its thread fetches, the answer comes as a posted call (none when
  // nothing was fetched).
  void RunStartUpCheck(bool fetched = true) {
    StartUpdateCheckThread();
    if (fetched) {
      ASSERT_TRUE(m_ui.WaitForPostedCalls(1, 120s)) << "the check's answer";
    }
    StopBackgroundThreads();
    m_ui.RunPostedCalls();
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_home;
  testkit::TempDir m_bin;
  testkit::TempDir m_certs;
  testkit::TempDir m_served;
  std::string m_opened = (m_bin / "opened").string();
  testkit::ScopedEnv m_homeEnv{"HOME", m_home.Path().string()};
  testkit::ScopedEnv m_config{"XDG_CONFIG_HOME", std::nullopt};
  testkit::ScopedEnv m_path{"PATH", m_bin.Path().string() + ":/usr/bin:/bin"};
  bool m_certsMade = fedtest::MakeTestCertificates(m_certs.Path());
  fedtest::DirectDownloads m_direct{m_certs / "ca.pem"};
  fedtest::HttpTestServer m_https{m_served.Path(), (m_certs / "server.pem").string(),
                                  (m_certs / "server.key").string()};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

// "private-rimbo.ini" beside the program for the life of the object.
class PrivateFile {
 public:
  PrivateFile() { static_cast<void>(platform::RemoveFile(m_path)); }
  ~PrivateFile() { static_cast<void>(platform::RemoveFile(m_path)); }
  void Write(const std::string& text) const { testkit::WriteFile(m_path, text); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path = GetProgramFolder() + "/private-rimbo.ini";
};

}  // namespace

TEST(UpdateVersion, TheFourNumbersAndTheirText) {
  struct Case {
    const char* text;
    uint32_t number;
    const char* shown;
  } cases[] = {{"4, 6, 0, 0", 0x04060000u, "4.60"},
               {"4,6,1,2", 0x04060102u, "4.61b"},
               {"4, 6, 0, 1", 0x04060001u, "4.60a"},
               {"4, 7, 0, 0", 0x04070000u, "4.70"},
               {"10, 0, 0, 0", 0x0A000000u, "10.00"},
               {"4.70", 0, ""},
               {"4, 7, 0", 0, ""},
               {"", 0, ""},
               {"4, 256, 0, 0", 0, ""},
               {"4, -1, 0, 0", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseVersionNumber(c.text), c.number);
    EXPECT_EQ(FormatVersionText(c.text), c.shown);
  }
  EXPECT_GT(ParseVersionNumber("4, 6, 0, 1"), ParseVersionNumber("4, 6, 0, 0"));
  EXPECT_GT(ParseVersionNumber("5, 0, 0, 0"), ParseVersionNumber("4, 255, 255, 255"));
}

TEST(UpdateDownload, TheFileNameIsThePlainLastPartOfTheAddress) {
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {{"https://h/v4/rimbo-4.02.zip", "rimbo-4.02.zip"},
               {"https://h/setup.exe?from=site#top", "setup.exe"},
               {"https://h/", ""},
               {"https://h", ""},
               {"https://h/..", ""},
               {"https://h/.bashrc", ""},
               {"https://h/a%2F..%2Fb", ""},
               {"https://h/r\xE9sultats.zip", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(UpdateFileNameOf(c.url), c.name);
  }
}

TEST_F(UpdateCheckTest, TheDownloadFolderIsTheDesktopsOne) {
  const std::string home = platform::FromFsPath(m_home.Path());
  EXPECT_EQ(GetUserDownloadFolder(), home + "/Downloads");
  // The desktop writes the file in UTF-8.
  testkit::WriteFile(m_home / ".config/user-dirs.dirs",
                     platform::Cp1252ToUtf8("# written by xdg-user-dirs-update\n"
                                            "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                                            "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"));
  EXPECT_EQ(GetUserDownloadFolder(), home + "/Téléchargements");
}

// The site offers this very version: the user who asked is told, the start-up says nothing.
// The information file is the language's, and it is gone once read.
TEST_F(UpdateCheckTest, NoNewerVersion) {
  PublishVersion("4, 6, 0, 0", Site() + "/files/rimbo-4.60.zip");
  m_ui.QueueAnswer(ui::IDOK, kNoUpdate);
  CheckForUpdates(true);
  EXPECT_EQ(Gets(), "GET /upd-rimbo/FR-rimbo.ini.txt\n");
  {
    std::scoped_lock lock(g_updateStateLock);
    EXPECT_EQ(g_updateState.strProductName, "Rimbo");
    EXPECT_EQ(g_updateState.strLanguage, "FR");
    EXPECT_EQ(g_updateState.strCurrentVersion, "4.60");
    EXPECT_EQ(g_updateState.record.VersionString, "4, 6, 0, 0");
    EXPECT_EQ(g_updateState.record.Action, "dwnld") << "the default action";
  }
  EXPECT_FALSE(fs::exists(m_root.Path() / "upd-rimbo.ini"));

  ASSERT_NO_FATAL_FAILURE(RunStartUpCheck());
  EXPECT_EQ(m_ui.Questions().size(), 1u) << "the start-up tells nothing";
}

// A newer version in this version's section: the notice shows it; its link saves the file
// into the download folder beside the user's own, never runs it, and opens the folder when
// the user asks.
TEST_F(UpdateCheckTest, ANewerVersionIsOfferedAndSaved) {
  testkit::WriteFile(m_served / "rimbo-4.70.zip", "PK\x03\x04 update");
  testkit::WriteFile(m_home / "Downloads/rimbo-4.70.zip", "the user's own file");
  PublishVersion("4, 7, 0, 0", Site() + "/files/rimbo-4.70.zip");
  m_ui.QueueDialog(CDlgSoftwareUpdate::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Nouvelle version de Rimbo");
    EXPECT_EQ(d.GetItemText(CDlgSoftwareUpdate::IDC_PRODUCT), "Rimbo");
    EXPECT_EQ(d.GetItemText(CDlgSoftwareUpdate::IDC_VERSION), "4.70");
    EXPECT_TRUE(d.UserClick(CDlgSoftwareUpdate::IDC_DOWNLOAD));
  });
  m_ui.QueueAnswer(ui::IDYES, "Ouvrir le dossier ?");
  ASSERT_NO_FATAL_FAILURE(RunStartUpCheck());
  EXPECT_EQ(Gets(), "GET /upd-rimbo/FR-rimbo.ini.txt\nGET /files/rimbo-4.70.zip\n");
  EXPECT_EQ(testkit::ReadFile(m_home / "Downloads/rimbo-4.70.zip"), "the user's own file");
  const fs::path saved = m_home / "Downloads/rimbo-4.70-2.zip";
  EXPECT_EQ(testkit::ReadFile(saved), std::string("PK\x03\x04 update"));
  const auto perms = fs::status(saved).permissions();
  EXPECT_EQ(perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
            fs::perms::none)
      << "never made a program";
  EXPECT_EQ(Opened(), platform::FromFsPath(m_home.Path()) + "/Downloads\n");
}

// "tkweb": the notice leads to the version's page, whose "dwnld" link is fetched over https.
TEST_F(UpdateCheckTest, APageLinkShowsThePageAndItsDownloadLink) {
  testkit::WriteFile(m_served / "r.zip", "PK\x03\x04 update");
  PublishVersion("4, 6, 0, 1", Site() + "/files/nouveautes.html", "tkweb");
  m_ui.QueueDialog(CDlgSoftwareUpdate::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgSoftwareUpdate::IDC_VERSION), "4.60a");
    EXPECT_TRUE(d.UserClick(CDlgSoftwareUpdate::IDC_DOWNLOAD));
  });
  const std::string link = "dwnld://127.0.0.1:" + std::to_string(Port()) + "/files/r.zip";
  m_ui.QueueDialog(CDlgWebBrowser::IDD, [&](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgWebBrowser::IDC_BROWSER), Site() + "/files/nouveautes.html");
    EXPECT_FALSE(d.UserNavigate(CDlgWebBrowser::IDC_BROWSER, link));
  });
  m_ui.QueueAnswer(ui::IDNO, "Ouvrir le dossier ?");
  CheckForUpdates(false);
  EXPECT_EQ(testkit::ReadFile(m_home / "Downloads/r.zip"), std::string("PK\x03\x04 update"));
}

// A record the program cannot read is no information: the user who asked is told so.
TEST_F(UpdateCheckTest, AMalformedRecordIsNoInformation) {
  const std::string zip = Site() + "/files/rimbo.zip";
  const std::string kFiles[] = {
      "[4.60]\r\nRimbo.VersionString=4.70\r\nRimbo.VersionURL=" + zip + "\r\n",
      "[4.60]\r\nRimbo.VersionString=4, 7, 0\r\nRimbo.VersionURL=" + zip + "\r\n",
      "[4.60]\r\nRimbo.VersionString=4, 300, 0, 0\r\nRimbo.VersionURL=" + zip + "\r\n",
      "[4.50]\r\nRimbo.VersionString=4, 7, 0, 0\r\nRimbo.VersionURL=" + zip + "\r\n",
      "<html><body>Maintenance</body></html>\n",
  };
  for (const std::string& file : kFiles) {
    SCOPED_TRACE(file);
    Publish(file);
    m_ui.QueueAnswer(ui::IDOK, kNoInformation);
    CheckForUpdates(true);
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    const size_t asked = m_ui.Questions().size();
    CheckForUpdates(false);
    EXPECT_EQ(m_ui.Questions().size(), asked);
  }
  EXPECT_EQ(Gets().find("/files/"), std::string::npos) << "nothing else fetched";
}

// A reminder date after today holds the notice back, at start-up and when the check is
// asked; the Help menu's command empties it first, so the notice comes; the notice's list
// sets the next date.
TEST_F(UpdateCheckTest, TheReminderDate) {
  testkit::ScopedClock clock(2026, 12, 28);
  PublishVersion("4, 7, 0, 0", Site() + "/files/rimbo-4.70.zip");
  ASSERT_TRUE(WriteSettingString("Updates", "NextRemainder", "20261229"));
  ASSERT_NO_FATAL_FAILURE(RunStartUpCheck());
  CheckForUpdates(true);
  EXPECT_TRUE(m_ui.Questions().empty());

  ASSERT_TRUE(WriteSettingString("Updates", "NextRemainder", "20261228"));
  m_ui.QueueDialog(CDlgSoftwareUpdate::IDD, [](ui::Dialog& d) {
    d.UserSelect(CDlgSoftwareUpdate::IDC_REMINDER, 3);
    EXPECT_TRUE(d.PressEnter());
  });
  ASSERT_NO_FATAL_FAILURE(RunStartUpCheck());
  EXPECT_EQ(GetSettingString("Updates", "NextRemainder", ""), "20270104");

  m_ui.QueueDialog(CDlgSoftwareUpdate::IDD, [](ui::Dialog& d) { EXPECT_TRUE(d.PressEnter()); });
  EXPECT_TRUE(theApp.OnCommand(ID_CHECK_UPDATES));
  EXPECT_EQ(GetSettingString("Updates", "NextRemainder", "<absent>"), "");
  EXPECT_EQ(Gets().find("/files/"), std::string::npos) << "the notice closed: nothing fetched";
}

// Without the setting of the update host there is no site to ask: a connection failure, told
// only to the user who asked. A host that is not a plain name is no host either.
TEST_F(UpdateCheckTest, NoHostSet) {
  PublishVersion("4, 7, 0, 0", Site() + "/files/rimbo-4.70.zip");
  for (const char* host : {"", "127.0.0.1:1/../x", "evil host"}) {
    SCOPED_TRACE(host);
    ASSERT_TRUE(WriteSettingString("Updates", "Host", host));
    m_ui.QueueAnswer(ui::IDOK, kConnectionFailed);
    CheckForUpdates(true);
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
  ASSERT_TRUE(DeleteSetting("Updates", "Host"));
  m_ui.QueueAnswer(ui::IDOK, kConnectionFailed);
  CheckForUpdates(true);
  ASSERT_NO_FATAL_FAILURE(RunStartUpCheck(false));
  EXPECT_EQ(m_ui.Questions().size(), 4u) << "the start-up tells nothing";
  EXPECT_EQ(Gets(), "");
}

// The menu's check against a site that takes the connection and never answers: the information
// file is fetched behind a progress window, the window answers meanwhile (its posted calls run),
// its Cancel ends the check at once and nothing more is told; a start-up check waiting on the
// same silent site holds nothing the menu's check needs.
TEST_F(UpdateCheckTest, TheMenusCheckAgainstASilentSiteLeavesTheWindowAnswering) {
  fedtest::SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  ASSERT_TRUE(WriteSettingString("Updates", "Host", "127.0.0.1:" + std::to_string(silent.Port())));
  StartUpdateCheckThread();
  std::atomic<bool> answered{false};
  ui::PostToUiThread([&] { answered = true; });
  bool cancelled = false;
  CDlgProgress::SetUpdateObserver([&](CDlgProgress& progress) {
    // Once the window has answered, the user gives up waiting.
    if (!answered.load() || cancelled) return;
    ASSERT_TRUE(progress.IsCancelEnabled());
    cancelled = true;
    progress.UserClick(ui::IDCANCEL);
  });
  CheckForUpdates(true);
  CDlgProgress::SetUpdateObserver({});
  EXPECT_TRUE(answered.load()) << "the window answered during the check";
  EXPECT_TRUE(cancelled) << "the progress window was there to cancel";
  EXPECT_TRUE(m_ui.Questions().empty()) << m_ui.Questions().front().text;
  EXPECT_FALSE(fs::exists(m_root.Path() / "upd-rimbo-menu.ini"));
}

// An information file past 64 KB is stopped and dropped: nothing of it is read.
TEST_F(UpdateCheckTest, AnOversizedInformationFileIsAConnectionFailure) {
  PublishVersion("4, 7, 0, 0", Site() + "/files/rimbo-4.70.zip");
  testkit::WriteFile(m_served / "FR-rimbo.ini.txt",
                     testkit::ReadFile(m_served / "FR-rimbo.ini.txt") + "; " +
                         std::string(70 * 1024, 'x') + "\r\n");
  m_ui.QueueAnswer(ui::IDOK, kConnectionFailed);
  CheckForUpdates(true);
  EXPECT_EQ(Gets(), "GET /upd-rimbo/FR-rimbo.ini.txt\n");
  EXPECT_FALSE(fs::exists(m_root.Path() / "upd-rimbo.ini"));
  std::scoped_lock lock(g_updateStateLock);
  EXPECT_EQ(g_updateState.record.VersionString, "");
}

// In the private mode the address comes from "private-rimbo.ini" beside the program, the
// values used written back; https only: an http root is refused as a connection failure and
// the plain server is never asked. An endless file without announced length is stopped as
// its bytes pass 64 KB.
TEST_F(UpdateCheckTest, ThePrivateModesAddressAndAnHttpRootRefused) {
  g_nPrivateMode = kPrivateModeAccessCode;
  const PrivateFile file;
  PublishVersion("4, 6, 0, 0", Site() + "/files/rimbo-4.60.zip");
  m_ui.QueueAnswer(ui::IDOK, kNoUpdate);
  CheckForUpdates(true);
  const CProfileFile written(file.Path());
  EXPECT_EQ(written.GetString("Update", "UrlRoot", ""), Site() + "/upd-rimbo/");
  EXPECT_EQ(written.GetString("Update", "UrlFile", ""), "FR-rimbo.ini.txt");

  testkit::WriteFile(m_served / "prive.ini",
                     "[4.60]\r\nRimbo.VersionString=4, 6, 0, 0\r\nRimbo.VersionURL=x\r\n");
  file.Write("[Update]\r\nUrlRoot=" + Site() + "/files/\r\nUrlFile=prive.ini\r\n");
  m_ui.QueueAnswer(ui::IDOK, kNoUpdate);
  CheckForUpdates(true);
  EXPECT_EQ(Gets(), "GET /upd-rimbo/FR-rimbo.ini.txt\nGET /files/prive.ini\n");

  testkit::TempDir plainServed;
  testkit::WriteFile(plainServed / "FR-rimbo.ini.txt", testkit::ReadFile(m_served / "prive.ini"));
  fedtest::HttpTestServer plain(plainServed.Path());
  ASSERT_TRUE(plain.Running());
  file.Write("[Update]\r\nUrlRoot=" + plain.Url("/upd-rimbo/") + "\r\n");
  m_ui.QueueAnswer(ui::IDOK, kConnectionFailed);
  CheckForUpdates(true);
  EXPECT_EQ(plain.Requests(), "") << "never asked over plain http";

  file.Write("[Update]\r\nUrlRoot=" + Site() + "/zeros-noclen/\r\nUrlFile=2000000\r\n");
  m_ui.QueueAnswer(ui::IDOK, kConnectionFailed);
  CheckForUpdates(true);
  EXPECT_FALSE(fs::exists(m_root.Path() / "upd-rimbo.ini"));
}

// Only https addresses with a plain file name are fetched; a failed download tells why, and
// leaves nothing in the download folder.
TEST_F(UpdateCheckTest, DownloadsRefusedAndFailed) {
  testkit::WriteFile(m_served / "r.zip", "PK\x03\x04 update");
  for (const char* url : {"http://h/r.zip", "ftp://h/r.zip", "https://h/", "https://h/.profile",
                          "dwnld://h/r.zip"}) {
    SCOPED_TRACE(url);
    std::string saved;
    m_ui.QueueAnswer(ui::IDOK, "Lien de téléchargement refusé");
    EXPECT_FALSE(DownloadUpdate(url, saved));
    EXPECT_EQ(saved, "");
  }
  EXPECT_EQ(Gets(), "");
  struct Case {
    std::string path;
    const char* told;
  } cases[] = {{"/files/absent.zip", "Erreur de téléchargement\nHTTP 404"},
               // Cut by the server: told, not taken for the user's own cancel.
               {"/short/r.zip", "Erreur de téléchargement\ntransfer closed"},
               // The announced length is refused at once.
               {"/zeros/600000000", "Erreur de téléchargement\nRéponse de plus de 512 Mo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string saved;
    m_ui.QueueAnswer(ui::IDOK, c.told);
    EXPECT_FALSE(DownloadUpdate(Site() + c.path, saved));
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
  EXPECT_TRUE(!fs::exists(m_home / "Downloads") || fs::is_empty(m_home / "Downloads"));

  // An http record is refused, nothing fetched.
  PublishVersion("4, 7, 0, 0", "http://127.0.0.1:1/rimbo-4.70.zip");
  m_ui.QueueDialog(CDlgSoftwareUpdate::IDD,
                   [](ui::Dialog& d) { EXPECT_TRUE(d.UserClick(CDlgSoftwareUpdate::IDC_DOWNLOAD)); });
  m_ui.QueueAnswer(ui::IDOK, "Lien de téléchargement refusé");
  CheckForUpdates(false);
}

// The program's fetcher speaks TLS only: a plain-http server on this computer is never taken
// for the update site, and nothing is saved.
TEST_F(UpdateCheckTest, ThePlainHttpServerIsNotTakenForTheSecureOne) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  std::jthread answer([server] {
    const int client = ::accept(server, nullptr, nullptr);
    if (client < 0) return;
    char buffer[4096];
    static_cast<void>(::read(client, buffer, sizeof buffer));
    const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nEVIL";
    static_cast<void>(::write(client, reply, sizeof reply - 1));
    ::close(client);
  });
  std::string saved;
  m_ui.QueueAnswer(ui::IDOK, "Erreur de téléchargement");
  EXPECT_FALSE(DownloadUpdate("https://127.0.0.1:" + std::to_string(port) + "/r.zip", saved));
  answer.join();
  ::close(server);
  EXPECT_FALSE(fs::exists(m_home / "Downloads/r.zip"));
}
