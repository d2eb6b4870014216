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
#include "operations/background_import_threads.h"
#include "operations/export_fixture.h"
#include "services/paths.h"
#include "services/res_table.h"
#include "services/sounds.h"
#include "services/settings.h"
#include "services/globals.h"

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
  // background export's settings, and the entry `more` when given.
  void ListServer(const std::string& password, const CFtpServer* more = nullptr) {
    CFtpServerList list;
    auto server = std::make_unique<CFtpServer>();
    server->m_strLabel = "Club";
    server->m_strSite = "127.0.0.1";
    server->m_nPort = m_server.Port();
    server->m_strUser = "club";
    server->m_strPassword = password;
    list.m_servers.push_back(std::move(server));
    if (more != nullptr) list.m_servers.push_back(std::make_unique<CFtpServer>(*more));
    std::string error;
    ASSERT_EQ(SaveFtpServers(list, GetFtpServersFile(), error), 0) << error;
    ASSERT_TRUE(WriteSettingBool("Settings", "ExportBg.BFtpExport", true));
    ASSERT_TRUE(WriteSettingString("Settings", "ExportBg.FtpServersList", "Club"));
  }

  // A server of the list on loopback with the test's user.
  static CFtpServer Entry(const std::string& label, int port) {
    CFtpServer server;
    server.m_strLabel = label;
    server.m_strSite = "127.0.0.1";
    server.m_nPort = port;
    server.m_strUser = "club";
    server.m_strPassword = kPassword;
    return server;
  }

  // Queues one transfer of a file of the test's folder: what QueueFtpJob says.
  bool Queue(int32_t direction, const CFtpServer& server, const std::string& name) {
    auto job = std::make_unique<CFtpJob>(direction);
    job->SetServer(server);
    job->SetLocalFile(PathOf(name));
    job->SetRemoteFile(name);
    return QueueFtpJob(std::move(job));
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

// The two workers share the status line: a failure stays on it until the next job of its own
// kind reports, whatever the other worker says meanwhile; two failures standing are both shown.
TEST(CFtpStatusLine, AFailureStaysUntilTheNextJobOfItsKind) {
  struct Case {
    int32_t direction;
    int32_t state;
    const char* text;
    const char* line;
    const char* why;
  };
  const Case kCases[] = {
      {1, 1, "up 1 under way", "up 1 under way", "nothing standing: the text shows"},
      {1, 6, "up 1 failed", "up 1 failed", "a failure shows"},
      {0, 1, "down 1 under way", "up 1 failed", "a download's start does not hide it"},
      {0, 3, "down 1 done", "up 1 failed", "nor its end"},
      {0, 1, "down 2 under way", "up 1 failed", "nor the next download"},
      {0, 6, "down 2 failed", "up 1 failed | down 2 failed", "two failures standing"},
      {1, 1, "up 2 under way", "down 2 failed", "the next upload ends the upload's failure"},
      {1, 3, "up 2 done", "down 2 failed", "the download's stays"},
      {0, 1, "down 3 under way", "down 3 under way", "until the next download reports"},
  };
  CFtpStatusLine line;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(line.Report(c.direction, c.state, c.text), c.line);
  }
  line.Clear();
  EXPECT_EQ(line.Report(0, 1, "down 4 under way"), "down 4 under way");
}

// As the program wires it: a results upload fails, then a detection file's download starts on
// the other worker; the status line still tells the failure, until the next upload reports.
TEST_F(FtpPublishTest, AnUploadFailureStaysOnTheLineWhileADownloadRuns) {
  ASSERT_TRUE(m_server.Running()) << m_server.Output();
  testkit::TempDir timingFolder;
  fedtest::FtpTestServer timing(timingFolder.Path(), "club", kPassword, {"--trickle", "1000"});
  ASSERT_TRUE(timing.Running()) << timing.Output();
  testkit::WriteFile(timing.Home() / "R1.DOZ", std::string(1 << 20, 'd'));
  ListServer("wrong password");
  Publish();
  const std::string failed = WaitForStatusText();
  ASSERT_TRUE(failed.starts_with("FTP error sending file to Club (127.0.0.1) : ")) << failed;

  ASSERT_TRUE(Queue(0, Entry("Timing", timing.Port()), "R1.DOZ"));
  const fs::path part = PathOf("R1.DOZ") + ".part";
  for (int i = 0; i < 1200 && !(fs::exists(part) && fs::file_size(part) > 0); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(part)) << "the download never started";
  EXPECT_EQ(TakeQueuedStatusText(), failed) << "the download's start took the failure's place";

  // The next upload reports: the line is its own again.
  ASSERT_TRUE(Queue(1, Entry("Club", m_server.Port()), "results.txt"));
  const std::string sent = WaitForStatusText();
  EXPECT_TRUE(sent.starts_with("FTP transfer to Club (127.0.0.1) completed in ")) << sent;
  m_ui.RunPostedCalls();
}

// The timing point's server trickles a detection file it lists with no size: the background
// import queues its download, and the results the export run publishes meanwhile go out at once
// instead of waiting behind it. The download stops at the bound of a file with no size told,
// failed naming the server, nothing landed, and the next period asks for the file again, while
// an upload to a server that never answers still holds the uploads' worker.
TEST_F(FtpPublishTest, ResultsGoOutWhileATimingServerTricklesADetectionFile) {
  ASSERT_TRUE(m_server.Running()) << m_server.Output();
  testkit::TempDir timingFolder;
  fedtest::FtpTestServer timing(timingFolder.Path(), "club", kPassword,
                                {"--trickle", "1000", "--no-size"});
  ASSERT_TRUE(timing.Running()) << timing.Output();
  fs::create_directories(timing.Home() / "det");
  testkit::WriteFile(timing.Home() / "det" / "R1.DOZ", std::string(1 << 20, 'd'));
  CFtpServer timingEntry = Entry("Timing", timing.Port());
  timingEntry.m_strDirectory = "det";
  ListServer(kPassword, &timingEntry);
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "UnsizedDownloadTimeoutSeconds", 8));
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "ConnectTimeoutSeconds", 120));

  // The detection import of the open competition, over FTP from "Timing", every 2 s.
  const std::string folder = PathOf("in-det");
  fs::create_directories(folder);
  ASSERT_TRUE(EnableWatchedFolder(WatchedFolderKind::Detections, folder));
  m_doc.m_bBgImportDetActive = 1;
  m_doc.m_nBgImportDetPeriod = 2;
  m_doc.m_strBgImportDetFolder = folder;
  ASSERT_TRUE(WriteSettingBool("Settings", "ImportBgDet.BFtpImport", true));
  ASSERT_TRUE(WriteSettingString("Settings", "ImportBgDet.FtpServersList", "Timing"));
  CRimboDoc* const shownDoc = g_pCurrentDoc;
  const bool detActive = g_bImportBgDetActiveOnComputer.exchange(true);
  const bool detSound = g_bImportBgDetSoundActive.exchange(false);
  g_pCurrentDoc = &m_doc;
  struct Restore {
    CRimboDoc* doc;
    bool active, sound;
    ~Restore() {
      g_pCurrentDoc = doc;
      g_bImportBgDetActiveOnComputer = active;
      g_bImportBgDetSoundActive = sound;
    }
  } restore{shownDoc, detActive, detSound};
  CBackgroundImportThread import(WatchedFolderKind::Detections);
  const auto period = [&] {
    for (int32_t i = 0; i < m_doc.m_nBgImportDetPeriod; ++i) import.OnTick();
  };

  period();
  ASSERT_EQ(import.CountPendingDownloads(), 1u);
  const fs::path part = fs::path(folder) / "R1.DOZ.ftp.part";
  for (int i = 0; i < 1200 && !(fs::exists(part) && fs::file_size(part) > 0); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(part)) << "the download never started";

  Publish();
  const std::string status = WaitForStatusText();
  EXPECT_TRUE(status.starts_with("FTP transfer to Club (127.0.0.1) completed in ")) << status;
  EXPECT_EQ(testkit::ReadFile(m_server.Home() / "results.txt"), Read("results.txt"));
  EXPECT_EQ(CountUnfinishedFtpDownloads(), 1u) << "the detection file is still on its way";
  fedtest::SilentServer hung;
  ASSERT_GT(hung.Port(), 0);
  CFtpServer hungEntry = Entry("Hung", hung.Port());
  hungEntry.m_strDirectory = "det";
  ASSERT_TRUE(Queue(1, hungEntry, "results.txt"));

  const std::string failed = WaitForStatusText();
  EXPECT_TRUE(failed.starts_with(
      "FTP error getting file from Timing (127.0.0.1) : Time-out with server 127.0.0.1 : "))
      << failed;
  for (int i = 0; i < 200 && CountUnfinishedFtpDownloads() != 0; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(CountUnfinishedFtpJobs(), 1u) << "the upload to the silent server still waits on it";
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(fs::path(folder) / "R1.DOZ"));
  import.OnTick();
  EXPECT_EQ(import.CountPendingDownloads(), 0u) << "the failed download is let go";
  import.OnTick();
  EXPECT_EQ(import.CountPendingDownloads(), 1u) << "and asked for again";
  m_ui.RunPostedCalls();
}

}  // namespace
