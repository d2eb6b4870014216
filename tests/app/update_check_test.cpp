#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/background_threads.h"
#include "dialogs/dlg_software_update.h"
#include "dialogs/dlg_web_browser.h"
#include "federation/test_servers.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

using namespace std::chrono_literals;

namespace {

// A user with a home folder of the test's own, and a desktop opener that notes what it was
// given.
class UpdateCheckTest : public ::testing::Test {
 protected:
  UpdateCheckTest() {
    testkit::WriteFile(m_bin / "xdg-open", "#!/bin/sh\necho \"$1\" > " + m_opened + "\n");
    std::filesystem::permissions(m_bin / "xdg-open", std::filesystem::perms::owner_all);
    SetUpdateFetcher([this](const std::string& url, std::string& bytes, std::string&) {
      m_fetched.push_back(url);
      bytes = "PK\x03\x04 update";
      return true;
    });
  }
  ~UpdateCheckTest() override {
    SetUpdateFetcher({});
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
  std::string Opened() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (testkit::ReadFile(m_opened).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return testkit::ReadFile(m_opened);
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_home;
  testkit::TempDir m_bin;
  std::string m_opened = (m_bin / "opened").string();
  testkit::ScopedEnv m_homeEnv{"HOME", m_home.Path().string()};
  testkit::ScopedEnv m_config{"XDG_CONFIG_HOME", std::nullopt};
  testkit::ScopedEnv m_path{"PATH", m_bin.Path().string() + ":/usr/bin:/bin"};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  std::vector<std::string> m_fetched;
};

}  // namespace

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

// The link of the notice: fetched as https into the download folder, never run; the folder is
// opened only when the user asks.
TEST_F(UpdateCheckTest, TheNoticeLinkSavesTheFileAndOffersItsFolder) {
  const std::string downloads = platform::FromFsPath(m_home.Path()) + "/Downloads";
  testkit::WriteFile(m_home / "Downloads/rimbo-4.02.zip", "the user's own file");
  m_ui.QueueDialog(CDlgSoftwareUpdate::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgSoftwareUpdate::IDC_VERSION), "4.02");
    EXPECT_TRUE(d.UserClick(CDlgSoftwareUpdate::IDC_DOWNLOAD));
  });
  m_ui.QueueAnswer(ui::IDYES, "Ouvrir le dossier ?");
  OfferUpdate({"4.02", "dwnld://downloads.example.org/v4/rimbo-4.02.zip", 0}, true);
  EXPECT_EQ(m_fetched, std::vector<std::string>{"https://downloads.example.org/v4/rimbo-4.02.zip"});
  EXPECT_EQ(testkit::ReadFile(m_home / "Downloads/rimbo-4.02.zip"), "the user's own file");
  const std::filesystem::path saved = m_home / "Downloads/rimbo-4.02-2.zip";
  EXPECT_EQ(testkit::ReadFile(saved), std::string("PK\x03\x04 update"));
  const auto perms = std::filesystem::status(saved).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                     std::filesystem::perms::others_exec),
            std::filesystem::perms::none)
      << "never made a program";
  EXPECT_EQ(Opened(), downloads + "\n");
}

TEST_F(UpdateCheckTest, APageLinkShowsThePageAndItsDownloadLink) {
  m_ui.QueueDialog(CDlgSoftwareUpdate::IDD,
                   [](ui::Dialog& d) { EXPECT_TRUE(d.UserClick(CDlgSoftwareUpdate::IDC_DOWNLOAD)); });
  m_ui.QueueDialog(CDlgWebBrowser::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgWebBrowser::IDC_BROWSER), "https://example.org/nouveautes.html");
    EXPECT_FALSE(d.UserNavigate(CDlgWebBrowser::IDC_BROWSER, "dwnld://example.org/r.zip"));
  });
  m_ui.QueueAnswer(ui::IDNO, "Ouvrir le dossier ?");
  OfferUpdate({"4.02", "https://example.org/nouveautes.html", 1}, true);
  EXPECT_EQ(m_fetched, std::vector<std::string>{"https://example.org/r.zip"});
  EXPECT_EQ(testkit::ReadFile(m_home / "Downloads/r.zip"), std::string("PK\x03\x04 update"));
}

TEST_F(UpdateCheckTest, AReminderNotDueShowsNothingAndOtherLinksAreRefused) {
  testkit::ScopedClock clock(2026, 12, 28);
  ASSERT_TRUE(WriteSettingString("Updates", "NextRemainder", "20261229"));
  OfferUpdate({"4.02", "dwnld://h/r.zip", 0}, false);
  EXPECT_TRUE(m_ui.Questions().empty());

  for (const char* link : {"http://h/r.zip", "ftp://h/r.zip", "dwnld://h/", "dwnld://h/.profile"}) {
    SCOPED_TRACE(link);
    std::string saved;
    m_ui.QueueAnswer(ui::IDOK, "Lien de téléchargement refusé");
    EXPECT_FALSE(DownloadUpdate(link, saved));
    EXPECT_EQ(saved, "");
  }
  EXPECT_TRUE(m_fetched.empty()) << "nothing was fetched";
  EXPECT_FALSE(std::filesystem::exists(m_home / "Downloads"));
}

// The program's own fetcher speaks TLS only: a plain-http server on this computer is never
// taken for the update site, and nothing is saved.
TEST_F(UpdateCheckTest, ThePlainHttpServerIsNotTakenForTheSecureOne) {
  SetUpdateFetcher({});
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
  m_ui.QueueAnswer(ui::IDOK, "Téléchargement impossible");
  EXPECT_FALSE(DownloadUpdate("dwnld://127.0.0.1:" + std::to_string(port) + "/r.zip", saved));
  answer.join();
  ::close(server);
  EXPECT_FALSE(std::filesystem::exists(m_home / "Downloads/r.zip"));
}

// The program's own fetcher is the download with time-outs over https: from a server whose
// authority the program trusts, the package is saved whole.
TEST_F(UpdateCheckTest, TheSecureServerGivesThePackage) {
  SetUpdateFetcher({});
  testkit::TempDir certs;
  testkit::TempDir served;
  ASSERT_TRUE(fedtest::MakeTestCertificates(certs.Path()));
  testkit::WriteFile(served / "r.zip", "PK\x03\x04 update");
  const fedtest::DirectDownloads direct(certs / "ca.pem");
  fedtest::HttpTestServer https(served.Path(), (certs / "server.pem").string(),
                                (certs / "server.key").string());
  ASSERT_TRUE(https.Running());
  std::string saved;
  EXPECT_TRUE(DownloadUpdate("dwnld://127.0.0.1:" + std::to_string(https.Port()) + "/files/r.zip",
                             saved));
  EXPECT_EQ(saved, (m_home / "Downloads/r.zip").string());
  EXPECT_EQ(testkit::ReadFile(m_home / "Downloads/r.zip"), std::string("PK\x03\x04 update"));
  EXPECT_NE(https.Requests().find("agent=Rimbo"), std::string::npos);
}
