// The background export's files reach the servers of "FtpServers.dat" through the transfer
// worker, as the program wires them, against an FTP server of the test's own on loopback.
#include "app/ftp_publish.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "federation/ftp_servers.h"
#include "federation/ftp_transfer.h"
#include "federation/test_servers.h"
#include "mainwindow/main_frame.h"
#include "operations/background_export.h"
#include "operations/export_fixture.h"
#include "services/paths.h"
#include "services/res_table.h"
#include "services/sounds.h"
#include "services/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using optest::Hms;

constexpr const char* kPassword = "Pw-publish-5512";

// Which embedded sounds were played, by their bytes.
class RecordingSound : public ISoundOutput {
 public:
  bool PlayWaveFile(const std::string&) override { return true; }
  bool PlayWaveMemory(const unsigned char* data, size_t) override {
    std::lock_guard lock(m_lock);
    for (const BuiltInWave& wave : GetBuiltInWaves())
      if (wave.data == data) m_played.push_back(wave.nID);
    return true;
  }
  void ErrorBeep() override {}
  std::vector<int> Played() {
    std::lock_guard lock(m_lock);
    return m_played;
  }

 private:
  std::mutex m_lock;
  std::vector<int> m_played;
};

class FtpPublishTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    g_bLangFR = false;
    CCourse* race = AddRace("10 km");
    AddRunner(race, 1, "Un", "A", 0, Hms(0, 40, 0));
    m_doc.m_nBgExportContent = 0x18;
    SetSoundOutput(&m_sound);
    // An earlier program start in this process may have left the export's own sound on.
    m_exportSound = g_bExportBgSoundActive.exchange(false);
    static_cast<void>(TakeQueuedStatusText());
    InstallFtpTransfers();
    StartFtpTransferThread();
  }
  void TearDown() override {
    StopFtpTransferThread();
    RemoveFtpTransfers();
    SetSoundOutput(nullptr);
    g_bExportBgSoundActive = m_exportSound;
    g_bLangFR = true;
    ExportTest::TearDown();
  }

  // The server list with one FTP server "Club" on the test server's port, named by the
  // background export's settings.
  void ListServer(const std::string& password) {
    CFtpServerList list;
    auto server = std::make_unique<CFtpServer>();
    server->m_strLabel = "Club";
    server->m_strSite = "127.0.0.1";
    server->m_nPort = m_server.Port();
    server->m_strUser = "club";
    server->m_strPassword = password;
    list.m_servers.push_back(std::move(server));
    std::string error;
    ASSERT_EQ(SaveFtpServers(list, GetFtpServersFile(), error), 0) << error;
    ASSERT_TRUE(WriteSettingBool("Settings", "ExportBg.BFtpExport", true));
    ASSERT_TRUE(WriteSettingString("Settings", "ExportBg.FtpServersList", "Club"));
  }

  void Publish() {
    m_doc.m_strBgExportPath = PathOf("results.txt");
    ASSERT_TRUE(EnableBackgroundExportPath(m_doc.m_strBgExportPath));
    m_doc.ExportInBackground();
  }

  // The status text the worker queued for the main window at the job's end, waited for (the
  // line that names the server while the job runs comes first).
  std::string WaitForStatusText() {
    for (int i = 0; i < 600; ++i) {
      std::string text = TakeQueuedStatusText();
      if (!text.empty() && !text.ends_with(" under way...")) return text;
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }

  testkit::TempDir m_serverFolder;
  fedtest::FtpTestServer m_server{m_serverFolder.Path(), "club", kPassword};
  RecordingSound m_sound;
  bool m_exportSound = false;
};

// One export run sends its file: stored under a locked name, then renamed to the final one; the
// status line says so.
TEST_F(FtpPublishTest, ExportRunUploadsItsFile) {
  ASSERT_TRUE(m_server.Running()) << m_server.Output();
  ListServer(kPassword);
  Publish();
  const std::string status = WaitForStatusText();
  EXPECT_TRUE(status.starts_with("FTP transfer to Club (127.0.0.1) completed in ")) << status;
  const std::string published = Read("results.txt");
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(testkit::ReadFile(m_server.Home() / "results.txt"), published);
  const std::string commands = m_server.Commands();
  EXPECT_TRUE(std::regex_search(
      commands, std::regex("STOR (results\\.txt\\.lck\\d{3,})\nRNFR \\1\nRNTO results\\.txt\n")))
      << commands;
  m_ui.RunPostedCalls();
  EXPECT_TRUE(m_sound.Played().empty());
}

// A transfer that fails tells the status line and plays the error sound on the window thread.
TEST_F(FtpPublishTest, FailedTransferPlaysTheErrorSound) {
  ASSERT_TRUE(m_server.Running()) << m_server.Output();
  ListServer("wrong password");
  Publish();
  const std::string status = WaitForStatusText();
  EXPECT_TRUE(status.starts_with("FTP error sending file to Club (127.0.0.1) : ")) << status;
  EXPECT_TRUE(m_sound.Played().empty()) << "the worker itself plays nothing";
  // The worker posts the sound just after it queues the text: the post may come a moment later.
  for (int i = 0; i < 200 && m_sound.Played().empty(); ++i) {
    m_ui.RunPostedCalls();
    if (m_sound.Played().empty()) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(m_sound.Played(), std::vector<int>{228});
  EXPECT_FALSE(fs::exists(m_server.Home() / "results.txt"));
}

}  // namespace
