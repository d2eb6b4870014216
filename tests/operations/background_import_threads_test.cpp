// The fetching workers of the background imports, one second at a time on the test's own ticks,
// against FTP and SFTP servers started by the test on loopback: what lands in the import
// folder, what the folder's pass then imports, and what is not fetched again.

#include "operations/background_import_threads.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "detections/captured_log.h"
#include "detections/detection_files.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "federation/ftp_servers.h"
#include "federation/ftp_transfer.h"
#include "federation/sftp_host_keys.h"
#include "federation/test_servers.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_table.h"
#include "services/settings.h"
#include "services/sounds.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"
#include "ui/sound_output.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUser = "chrono";
constexpr const char* kPassword = "Pw-f3tch-41-s3cr3t";
constexpr int32_t kPeriod = 5;

// The worker's sounds, by the wave they played.
class RecordingSound : public ISoundOutput {
 public:
  bool PlayWaveFile(const std::string& /*path*/) override { return true; }
  bool PlayWaveMemory(const unsigned char* data, size_t /*size*/) override {
    for (const BuiltInWave& wave : GetBuiltInWaves())
      if (wave.data == data) played.push_back(wave.nID);
    return true;
  }
  void ErrorBeep() override {}
  std::vector<int> played;
};

// Jobs that the transfer worker ended.
class Ends {
 public:
  void Add(int32_t state) {
    if (state != 3 && state != 6) return;
    {
      std::lock_guard lock(m_lock);
      ++m_count;
    }
    m_changed.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, 60s, [&] { return m_count >= count; });
  }
  size_t Count() {
    std::lock_guard lock(m_lock);
    return m_count;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  size_t m_count = 0;
};

using fedtest::RunProgram;

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file()) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void SetTime(const fs::path& file, std::time_t when) {
  utimbuf times{when, when};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

class BackgroundImportThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bLangFR = true;
    m_folder = platform::FromFsPath(m_root.Path() / "in-det");
    auto race = std::make_unique<CCourse>();
    race->m_strName = "10 km";
    race->GetDetector(0).m_strId = "31";
    race->m_wDetectorCount = 1;
    m_doc.GetRaceList().push_back(std::move(race));
    for (int bib = 1; bib <= 2; ++bib) {
      m_doc.AddRunner(std::make_unique<CRunner>(true));
      m_doc.GetRunnerList().back()->m_nBib = bib;
      m_doc.GetRunnerList().back()->m_pCourse = m_doc.GetRaceList()[0].get();
    }
    m_doc.m_bBgImportDetActive = 1;
    m_doc.m_nBgImportDetPeriod = kPeriod;
    m_doc.m_strBgImportDetFolder = m_folder;
    ASSERT_TRUE(EnableWatchedFolder(WatchedFolderKind::Detections, m_folder));
    fs::create_directories(m_root.Path() / "in-det");
    g_pCurrentDoc = &m_doc;
    g_bImportBgDetActiveOnComputer = true;
    g_bImportBgDetSoundActive = true;
    ASSERT_TRUE(WriteSettingBool("Settings", "ImportBgDet.BFtpImport", true));
    ASSERT_TRUE(WriteSettingString("Settings", "ImportBgDet.FtpServersList", "Chrono"));
    SetSoundOutput(&m_sound);
    SetFtpStatusSink([this](int32_t, int32_t state, const std::string&) { m_ends.Add(state); });
    StartFtpTransferThread();
  }
  void TearDown() override {
    StopFtpTransferThread();
    SetFtpStatusSink({});
    SetSoundOutput(nullptr);
    m_ui.RunPostedCalls();
    g_pCurrentDoc = nullptr;
    g_bImportBgDetActiveOnComputer = false;
  }

  void WriteServer(const CFtpServer& server) {
    testkit::WriteFile(GetFtpServersFile(), FormatFtpServerLine(server) + "\r\n");
  }
  // The entry "Chrono" of the servers list for the test's FTP server, its folder "det".
  static CFtpServer ServerOf(const fedtest::FtpTestServer& ftp) {
    CFtpServer server;
    server.m_strLabel = "Chrono";
    server.m_strSite = "127.0.0.1";
    server.m_nPort = ftp.Port();
    server.m_strUser = kUser;
    server.m_strPassword = kPassword;
    server.m_strDirectory = "det";
    return server;
  }

  // One period of the worker; then, when `downloads` jobs are expected, their ends and the tick
  // that gives the files their names.
  void Period(size_t downloads) {
    const size_t before = m_ends.Count();
    for (int32_t i = 0; i < kPeriod; ++i) m_worker.OnTick();
    ASSERT_TRUE(m_ends.WaitFor(before + downloads))
        << m_worker.CountPendingDownloads() << " pending, " << CountQueuedFtpJobs() << " queued, "
        << Logs();
    // The transfer worker tells a job's end before it lets the job go, and a download that
    // failed is given up only once the worker holds no job: the settling tick waits for that.
    ASSERT_TRUE(WaitForIdleTransfers()) << CountUnfinishedFtpJobs() << " jobs not ended";
    m_worker.OnTick();
    EXPECT_EQ(m_worker.CountPendingDownloads(), 0u);
    EXPECT_EQ(CountQueuedFtpJobs(), 0u);
  }

  // Until the transfer worker holds no job, queued or under way (a minute at most).
  static bool WaitForIdleTransfers() {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (CountUnfinishedFtpJobs() != 0) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  std::string Logs() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(m_root.Path(), ec))
      if (e.is_regular_file() && e.path().extension() == ".txt" &&
          e.path().string().find("Log") != std::string::npos)
        all += testkit::ReadFile(e.path());
    return all;
  }

  // Two passes of the folder, 2.1 s apart on the clock: the names of the files it imported.
  std::vector<std::string> RunPass() {
    CWatchedFolderPass pass(WatchedFolderKind::Detections);
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
      for (const WatchedFileResult& r : pass.Run(m_doc)) names.push_back(r.name);
      m_clock.Clock().Advance(2100ms);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  size_t Passings(int bib) const {
    return m_doc.GetRunnerList()[static_cast<size_t>(bib - 1)]->m_passings.size();
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_home;
  testkit::ScopedEnv m_homeEnv{"HOME", m_home.Path().string()};
  testkit::TempDir m_serverFolder;
  testkit::ScopedClock m_clock{2026, 6, 14, 10, 0, 0};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  RecordingSound m_sound;
  Ends m_ends;
  CRimboDoc m_doc;
  std::string m_folder;
  CBackgroundImportThread m_worker{WatchedFolderKind::Detections};
};

}  // namespace

// Detection files of any case land whole in the confirmed folder, the folder's pass imports
// them, and the next period fetches nothing; a file of the same length with a new time comes
// again. The same over FTP and over SFTP.
TEST_F(BackgroundImportThreadTest, FetchesNewFilesOnceOverFtpAndSftp) {
  // The user's own key for the SSH server of the test.
  const fs::path ssh = m_home.Path() / ".ssh";
  fs::create_directories(ssh);
  fs::permissions(ssh, fs::perms::owner_all);
  ASSERT_EQ(RunProgram({"ssh-keygen", "-q", "-t", "ecdsa", "-b", "256", "-m", "PEM", "-N", "",
                        "-C", "rimbo-test", "-f", (ssh / "id_ecdsa").string()}),
            0);
  testkit::WriteFile(m_serverFolder / "authorized_keys", testkit::ReadFile(ssh / "id_ecdsa.pub"));
  std::string user;
  if (const passwd* pw = ::getpwuid(::getuid())) user = pw->pw_name;

  for (const bool sftp : {false, true}) {
    SCOPED_TRACE(sftp ? "SFTP" : "FTP");
    testkit::TempDir serverFolder;
    std::unique_ptr<fedtest::FtpTestServer> ftp;
    std::unique_ptr<fedtest::SshServer> sshd;
    fs::path remote;
    CFtpServer server;
    server.m_strLabel = "Chrono";
    server.m_strSite = "127.0.0.1";
    server.m_strDirectory = "det";
    if (sftp) {
      fs::create_directories(serverFolder.Path() / "remote");
      sshd = std::make_unique<fedtest::SshServer>(
          serverFolder.Path(), 0, (m_serverFolder / "authorized_keys").string(),
          (serverFolder.Path() / "remote").string());
      ASSERT_TRUE(sshd->Running()) << sshd->Output();
      const HostKeyProbe probe = ProbeSftpHostKey("127.0.0.1", sshd->Port(), GetKnownHostsFile());
      std::string error;
      ASSERT_TRUE(AddKnownHostKey(GetKnownHostsFile(), "127.0.0.1", sshd->Port(), probe, error))
          << error;
      remote = serverFolder.Path() / "remote" / "det";
      server.m_bSFTP = 1;
      server.m_nPort = sshd->Port();
      server.m_strUser = user;
    } else {
      ftp = std::make_unique<fedtest::FtpTestServer>(serverFolder.Path(), kUser, kPassword);
      ASSERT_TRUE(ftp->Running()) << ftp->Output();
      remote = ftp->Home() / "det";
      server.m_nPort = ftp->Port();
      server.m_strUser = kUser;
      server.m_strPassword = kPassword;
    }
    WriteServer(server);
    fs::create_directories(remote);
    testkit::WriteFile(remote / "a.doz", "31 1 10:15:22.45\n");
    testkit::WriteFile(remote / "B.DOZ", "31 2 10:20:00.00\n");
    testkit::WriteFile(remote / "inscrits.txt", "not a detection file");
    SetTime(remote / "a.doz", 1781424000);

    ASSERT_NO_FATAL_FAILURE(Period(2));
    EXPECT_EQ(FilesIn(m_root.Path() / "in-det"), (std::vector<std::string>{"B.DOZ", "a.doz"}));
    const std::vector<FetchedFile> fetched = ReadFetchedFiles(m_folder);
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[0].label, "Chrono");
    EXPECT_EQ(RunPass(), (std::vector<std::string>{"B.DOZ", "a.doz"}));
    EXPECT_TRUE(FilesIn(m_root.Path() / "in-det").empty());
    EXPECT_EQ(Passings(1), 1u);
    EXPECT_EQ(Passings(2), 1u);

    // Nothing new on the server: nothing comes.
    ASSERT_NO_FATAL_FAILURE(Period(0));
    EXPECT_TRUE(FilesIn(m_root.Path() / "in-det").empty());

    // The same length, a new time: fetched again, alone. (The SFTP listing of the transfer
    // worker gives no times yet: there only a new length tells a changed file.)
    if (sftp) {
      fs::remove(m_root.Path() / "in-det" / "processed" / "ftp-fetched.txt");
      for (const auto& runner : m_doc.GetRunnerList()) runner->m_passings.clear();
      continue;
    }
    testkit::WriteFile(remote / "a.doz", "31 1 10:15:29.45\n");
    SetTime(remote / "a.doz", 1781424600);
    ASSERT_NO_FATAL_FAILURE(Period(1));
    EXPECT_EQ(FilesIn(m_root.Path() / "in-det"), std::vector<std::string>{"a.doz"});
    EXPECT_EQ(testkit::ReadFile(m_root.Path() / "in-det" / "a.doz"), "31 1 10:15:29.45\n");
    EXPECT_EQ(RunPass(), std::vector<std::string>{"a.doz"});
    fs::remove(m_root.Path() / "in-det" / "processed" / "ftp-fetched.txt");
    for (const auto& runner : m_doc.GetRunnerList()) runner->m_passings.clear();
  }
}

// A remote file larger than the import passes read is not fetched: its download stops at the
// limit, nothing of it lands, and the files beside it come as ever.
TEST_F(BackgroundImportThreadTest, FileLargerThanThePassesReadIsNotFetched) {
  testkit::TempDir serverFolder;
  fedtest::FtpTestServer ftp(serverFolder.Path(), kUser, kPassword);
  ASSERT_TRUE(ftp.Running()) << ftp.Output();
  fs::create_directories(ftp.Home() / "det");
  testkit::WriteFile(ftp.Home() / "det" / "a.doz", "31 1 10:15:22.45\n");
  testkit::WriteFile(ftp.Home() / "det" / "huge.doz", "31 2 10:20:00.00\n");
  fs::resize_file(ftp.Home() / "det" / "huge.doz", kMaxDetectionFileBytes + 1);
  WriteServer(ServerOf(ftp));
  ASSERT_NO_FATAL_FAILURE(Period(2));
  EXPECT_EQ(FilesIn(m_root.Path() / "in-det"), std::vector<std::string>{"a.doz"});
  const std::vector<FetchedFile> fetched = ReadFetchedFiles(m_folder);
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].name, "a.doz");
}

// A listing of many new names never fills the queue: a period queues the server's few
// downloads, the next periods add none while they wait, and once they came the next period takes
// the next few, never one of them again. A name that fits the server but would not fit the
// import folder once the local names are made from it (".ftp.part", ".work", the pass's backup
// name) is refused, told once.
TEST_F(BackgroundImportThreadTest, AManyNamedListingIsTakenAFewAtATime) {
  testkit::TempDir serverFolder;
  fedtest::FtpTestServer ftp(serverFolder.Path(), kUser, kPassword);
  ASSERT_TRUE(ftp.Running()) << ftp.Output();
  const fs::path remote = ftp.Home() / "det";
  fs::create_directories(remote);
  const size_t kFiles = kMostNewFilesPerPeriod * 2 + kMostNewFilesPerPeriod / 2;
  for (size_t i = 0; i < kFiles; ++i) testkit::WriteFile(remote / ("R" + std::to_string(i) + ".doz"), "d");
  const std::string longName = std::string(240, 'L') + ".doz";
  testkit::WriteFile(remote / longName, "31 1 10:15:22.45\n");
  WriteServer(ServerOf(ftp));
  // The log window's lines (the worker's lines go there from any thread).
  CapturedLog lines;
  SetLogWindowOutput(&lines);
  struct Restore {
    ~Restore() { SetLogWindowOutput(nullptr); }
  } restore;
  // The jobs wait in the queue: what each period adds is seen there.
  {
    fedtest::FtpQueueHold hold;
    for (int period = 0; period < 3; ++period) {
      SCOPED_TRACE(period);
      for (int32_t i = 0; i < kPeriod; ++i) m_worker.OnTick();
      EXPECT_EQ(CountQueuedFtpJobs(), kMostWaitingDownloadsPerServer);
      EXPECT_EQ(m_worker.CountPendingDownloads(), kMostWaitingDownloadsPerServer);
    }
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CountUnfinishedFtpJobs() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(CountUnfinishedFtpJobs(), 0u);
  // Held again: the next period's jobs wait where they are counted.
  fedtest::FtpQueueHold hold;
  for (int32_t i = 0; i < kPeriod; ++i) m_worker.OnTick();
  EXPECT_EQ(CountQueuedFtpJobs(), kMostWaitingDownloadsPerServer);
  EXPECT_EQ(ReadFetchedFiles(m_folder).size(), kMostWaitingDownloadsPerServer);
  EXPECT_EQ(m_worker.CountPendingDownloads(), kMostWaitingDownloadsPerServer)
      << "the next few, and none of those fetched";
  const std::string logs = lines.Text();
  const size_t told = logs.find(longName);
  ASSERT_NE(told, std::string::npos) << logs;
  EXPECT_EQ(logs.find(longName, told + 1), std::string::npos) << "told once";
}

// A folder that this computer did not confirm, or no folder at all: the servers are not
// reached and nothing lands anywhere.
TEST_F(BackgroundImportThreadTest, UnconfirmedOrEmptyFolderFetchesNothing) {
  // The jobs wait in the queue, where any fetch shows.
  fedtest::FtpQueueHold hold;
  testkit::TempDir serverFolder;
  fedtest::FtpTestServer ftp(serverFolder.Path(), kUser, kPassword);
  ASSERT_TRUE(ftp.Running()) << ftp.Output();
  fs::create_directories(ftp.Home() / "det");
  testkit::WriteFile(ftp.Home() / "det" / "a.doz", "1\t10:00:01.000\r\n");
  WriteServer(ServerOf(ftp));

  const std::string elsewhere = platform::FromFsPath(m_root.Path() / "from-another-computer");
  fs::create_directories(m_root.Path() / "from-another-computer");
  for (const std::string& folder : {elsewhere, std::string()}) {
    SCOPED_TRACE(folder.empty() ? "no folder" : "unconfirmed folder");
    m_doc.m_strBgImportDetFolder = folder;
    for (int period = 0; period < 2; ++period) {
      for (int32_t i = 0; i < kPeriod; ++i) m_worker.OnTick();
    }
    EXPECT_EQ(m_worker.CountPendingDownloads(), 0u);
    EXPECT_EQ(CountQueuedFtpJobs(), 0u);
    EXPECT_TRUE(FilesIn(m_root.Path() / "from-another-computer").empty());
  }
  EXPECT_EQ(ftp.Commands(), "") << "the server was never reached";
}

// The warning plays three seconds before the end of the period, through the user-interface
// thread, and only with the sound cues on.
TEST_F(BackgroundImportThreadTest, WarningSoundThreeSecondsAhead) {
  ASSERT_TRUE(WriteSettingBool("Settings", "ImportBgDet.BFtpImport", false));
  for (const bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "sound on" : "sound off");
    g_bImportBgDetSoundActive = sound;
    m_sound.played.clear();
    for (int32_t second = 1; second <= kPeriod; ++second) {
      m_worker.OnTick();
      EXPECT_EQ(m_worker.GetCount(), second == kPeriod ? 0 : second);
      m_ui.RunPostedCalls();
      const bool warned = sound && second == kPeriod - 3;
      EXPECT_EQ(m_sound.played, warned ? std::vector<int>{323} : std::vector<int>{})
          << "second " << second;
      m_sound.played.clear();
    }
  }
  // Switched off for the competition: the count starts again.
  m_worker.OnTick();
  m_doc.m_bBgImportDetActive = 0;
  m_worker.OnTick();
  EXPECT_EQ(m_worker.GetCount(), 0);
}

namespace {

// What a listing brings to fetch: new names, changed files again, never a file as it was
// fetched nor a name on its way; a listing of a million names against as many remembered.
TEST(SelectFilesToFetch, KeepsNewAndChangedFilesOnly) {
  const std::vector<FetchedFile> fetched = {{"Club", "R1.DOZ", 10, 100},
                                            {"Club", "R2.DOZ", 20, 200},
                                            {"Mirror", "R3.DOZ", 30, 300}};
  struct Case {
    const char* why;
    FetchedFile listed;
    bool chosen;
  };
  const Case kCases[] = {
      {"fetched as it is", {"Club", "R1.DOZ", 10, 100}, false},
      {"grown since", {"Club", "R2.DOZ", 21, 200}, true},
      {"rewritten since", {"Club", "R2.DOZ", 20, 201}, true},
      {"the same name on another server", {"Club", "R3.DOZ", 30, 300}, true},
      {"new", {"Club", "R4.DOZ", 1, 1}, true},
      {"on its way", {"Club", "R5.DOZ", 1, 1}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(SelectFilesToFetch({c.listed}, fetched, {"R5.DOZ"}).size(), c.chosen ? 1u : 0u);
  }
  const auto twice = SelectFilesToFetch({{"Club", "R6.DOZ", 1, 1}, {"Club", "R6.DOZ", 1, 1}}, {}, {});
  EXPECT_EQ(twice.size(), 1u) << "one download a name";

  constexpr int kNames = 1000000;
  std::vector<FetchedFile> listed;
  std::vector<FetchedFile> remembered;
  listed.reserve(kNames);
  remembered.reserve(kNames);
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "R" + std::to_string(i) + ".DOZ";
    listed.push_back({"Club", name, i, 1765790100});
    // Every other file is fetched as it is now, every other one changed since.
    remembered.push_back({"Club", name, i + (i % 2), 1765790100});
  }
  const auto chosen = SelectFilesToFetch(listed, remembered, {"R1.DOZ"});
  ASSERT_EQ(chosen.size(), static_cast<size_t>(kNames / 2 - 1));
  EXPECT_EQ(chosen.front().name, "R3.DOZ");
  EXPECT_EQ(chosen.back().name, "R999999.DOZ");
}

}  // namespace
