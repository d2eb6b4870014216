// Transfer jobs on the transfer worker against real servers that the tests start on loopback:
// an FTP server (tests/testkit/ftp_server.py) and sshd (tests/testkit/sshd.py) with a throw-away
// key of the test's.
#include "federation/ftp_transfer.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "federation/ftp_servers.h"
#include "federation/sftp_host_keys.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/settings.h"
#include "test_servers.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUser = "chrono";
constexpr const char* kPassword = "Pw-7h3-s3cr3t-41";

using fedtest::RunProgram;

// Every byte under a folder, files one after the other.
std::string AllBytesUnder(const fs::path& folder) {
  std::string bytes;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file()) bytes += testkit::ReadFile(it->path());
  return bytes;
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What the worker reported: one (state, text) per report.
class ReportLog {
 public:
  void Add(int32_t state, const std::string& text) {
    {
      std::lock_guard lock(m_lock);
      m_reports.emplace_back(state, text);
    }
    m_changed.notify_all();
  }
  /// Waits until `count` jobs ended (state 3 or 6); false after a minute.
  bool WaitForEnds(size_t count) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, 60s, [&] { return EndsLocked().size() >= count; });
  }
  bool WaitForStarts(size_t count) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, 60s, [&] {
      size_t n = 0;
      for (const auto& r : m_reports) n += r.first == 1;
      return n >= count;
    });
  }
  /// Every report, in order.
  std::vector<std::pair<int32_t, std::string>> All() {
    std::lock_guard lock(m_lock);
    return m_reports;
  }
  /// The reports of ended jobs, in order.
  std::vector<std::pair<int32_t, std::string>> Ends() {
    std::lock_guard lock(m_lock);
    return EndsLocked();
  }

 private:
  std::vector<std::pair<int32_t, std::string>> EndsLocked() const {
    std::vector<std::pair<int32_t, std::string>> ends;
    for (const auto& r : m_reports)
      if (r.first == 3 || r.first == 6) ends.push_back(r);
    return ends;
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::pair<int32_t, std::string>> m_reports;
};

// A data root, a home of the test's own, the worker running with its reports recorded, and a
// window system that records any question (the worker must never ask one).
class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bLangFR = false;
    // This test's log, in its own data root.
    CloseLogFile();
    SetFtpStatusSink(
        [this](int32_t, int32_t state, const std::string& text) { m_reports.Add(state, text); });
    StartFtpTransferThread();
  }
  void TearDown() override {
    // What a test leaves under way is not waited for.
    FtpExitGrace none{std::chrono::seconds(0)};
    StopFtpTransferThread(none);
    SetFtpStatusSink({});
    EXPECT_TRUE(m_ui.Questions().empty()) << "the worker asked something";
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    g_bLangFR = true;
    CloseLogFile();
  }

  static CFtpServer Server(const std::string& label, int port, bool sftp = false) {
    CFtpServer server;
    server.m_strLabel = label;
    server.m_strSite = "127.0.0.1";
    server.m_bSFTP = sftp ? 1 : 0;
    server.m_nPort = port;
    server.m_strUser = kUser;
    server.m_strPassword = kPassword;
    return server;
  }

  // A local file of the test with those bytes.
  std::string Local(const std::string& name, const std::string& bytes = {}) {
    const fs::path path = m_local.Path() / name;
    if (!bytes.empty()) testkit::WriteFile(path, bytes);
    return path.string();
  }

  static std::unique_ptr<CFtpJob> Job(int32_t direction, const CFtpServer& server,
                                      const std::string& local, const std::string& remote) {
    auto job = std::make_unique<CFtpJob>(direction);
    job->SetServer(server);
    job->SetLocalFile(local);
    job->SetRemoteFile(remote);
    return job;
  }

  // Queues the jobs and waits for their ends: their reports.
  std::vector<std::pair<int32_t, std::string>> RunJobs(std::vector<std::unique_ptr<CFtpJob>> jobs) {
    const size_t before = m_reports.Ends().size();
    for (auto& job : jobs) EXPECT_TRUE(QueueFtpJob(std::move(job)));
    EXPECT_TRUE(m_reports.WaitForEnds(before + jobs.size()));
    auto ends = m_reports.Ends();
    return {ends.begin() + static_cast<std::ptrdiff_t>(before), ends.end()};
  }
  std::pair<int32_t, std::string> RunJob(std::unique_ptr<CFtpJob> job) {
    std::vector<std::unique_ptr<CFtpJob>> jobs;
    jobs.push_back(std::move(job));
    auto ends = RunJobs(std::move(jobs));
    return ends.empty() ? std::pair<int32_t, std::string>{0, "no report"} : ends.front();
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_home;
  testkit::ScopedEnv m_homeEnv{"HOME", m_home.Path().string()};
  testkit::TempDir m_local;
  testkit::TempDir m_serverFolder;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  ReportLog m_reports;
};

// ---- FTP -------------------------------------------------------------------------------------

class FtpTransferTest : public TransferTest {
 protected:
  void StartServer(std::vector<std::string> options = {}) {
    m_server = std::make_unique<fedtest::FtpTestServer>(m_serverFolder.Path(), kUser, kPassword,
                                                        std::move(options));
    ASSERT_TRUE(m_server->Running()) << m_server->Output();
  }
  CFtpServer Server() const { return TransferTest::Server("Club", m_server->Port()); }

  std::unique_ptr<fedtest::FtpTestServer> m_server;
};

// An upload on the server's own port (never 21 here) reaches the final name through a locked
// name: the final and the locked names deleted first, the file stored under the locked name,
// then renamed; in the login folder and in a folder below it.
TEST_F(FtpTransferTest, UploadGoesThroughLockedNameOnTheServersPort) {
  StartServer();
  ASSERT_NE(m_server->Port(), 21);
  fs::create_directories(m_server->Home() / "in");
  testkit::WriteFile(m_server->Home() / "in" / "R1.txt", "old results");
  for (const std::string folder : {"", "in"}) {
    SCOPED_TRACE("folder '" + folder + "'");
    CFtpServer server = Server();
    server.m_strDirectory = folder.empty() ? "" : " " + folder + " ";
    const auto [state, text] = RunJob(Job(1, server, Local("R1.txt", "1;Un;A;00:40:00\r\n"), "R1.txt"));
    EXPECT_EQ(state, 3) << text;
    EXPECT_TRUE(text.starts_with("FTP transfer to Club (127.0.0.1) completed in ")) << text;
    const fs::path landed = m_server->Home() / folder / "R1.txt";
    EXPECT_EQ(testkit::ReadFile(landed), "1;Un;A;00:40:00\r\n");
    EXPECT_EQ(NamesIn(landed.parent_path()), (folder.empty() ? std::vector<std::string>{"R1.txt", "in"}
                                                             : std::vector<std::string>{"R1.txt"}));
  }
  const std::string commands = m_server->Commands();
  std::smatch m;
  const std::regex upload(
      "DELE R1\\.txt\nDELE (R1\\.txt\\.lck\\d{3,})\n(?:[^\n]*\n)*?STOR \\1\nRNFR \\1\nRNTO R1\\.txt\n");
  ASSERT_TRUE(std::regex_search(commands, m, upload)) << commands;
  const std::string first = m[1];
  const std::string rest = m.suffix();
  ASSERT_TRUE(std::regex_search(rest, m, upload)) << commands;
  EXPECT_NE(std::string(m[1]), first) << "each upload has its own locked name";
  EXPECT_NE(commands.find("CWD in\n"), std::string::npos) << commands;
  EXPECT_NE(commands.find("TYPE I\n"), std::string::npos) << commands;
}

// Jobs queued together run one after the other in the order they were queued.
TEST_F(FtpTransferTest, JobsRunInQueueOrder) {
  StartServer();
  const CFtpServer server = Server();
  std::vector<std::unique_ptr<CFtpJob>> jobs;
  for (const std::string name : {"b.txt", "a.txt", "c.txt"})
    jobs.push_back(Job(1, server, Local(name, name), name));
  LockFtpJobQueue();
  for (auto& job : jobs) EXPECT_TRUE(QueueFtpJob(std::move(job)));
  UnlockFtpJobQueue();
  ASSERT_TRUE(m_reports.WaitForEnds(3));
  std::vector<std::string> stored;
  const std::string commands = m_server->Commands();
  const std::regex rename("RNTO ([a-z]\\.txt)\n");
  for (auto it = std::sregex_iterator(commands.begin(), commands.end(), rename);
       it != std::sregex_iterator(); ++it)
    stored.push_back((*it)[1]);
  EXPECT_EQ(stored, (std::vector<std::string>{"b.txt", "a.txt", "c.txt"}));
  for (const auto& [state, text] : m_reports.Ends()) EXPECT_EQ(state, 3) << text;
}

// Active and passive data connections both carry uploads and downloads, as the settings choose.
TEST_F(FtpTransferTest, ActiveAndPassiveModes) {
  StartServer();
  testkit::WriteFile(m_server->Home() / "R7.DOZ", "7\t12:00:00.000\r\n");
  for (const bool passive : {false, true}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    ASSERT_TRUE(WriteSettingBool("FtpSettings", "BPutInPassiveMode", passive));
    ASSERT_TRUE(WriteSettingBool("FtpSettings", "BGetInPassiveMode", passive));
    const size_t before = m_server->Commands().size();
    EXPECT_EQ(RunJob(Job(1, Server(), Local("up.txt", "up"), "up.txt")).first, 3);
    const std::string fetched = Local(passive ? "p.doz" : "a.doz");
    EXPECT_EQ(RunJob(Job(0, Server(), fetched, "R7.DOZ")).first, 3);
    EXPECT_EQ(testkit::ReadFile(fetched), "7\t12:00:00.000\r\n");
    const std::string commands = m_server->Commands().substr(before);
    const bool sawPassive = commands.find("EPSV") != std::string::npos ||
                            commands.find("PASV") != std::string::npos;
    const bool sawActive = commands.find("EPRT") != std::string::npos ||
                           commands.find("PORT") != std::string::npos;
    EXPECT_EQ(sawPassive, passive) << commands;
    EXPECT_EQ(sawActive, !passive) << commands;
  }
}

// A download the server refuses fails with the fetch's text and keeps the file already there;
// no part file is left. A download that succeeds replaces the file whole.
TEST_F(FtpTransferTest, FailedDownloadKeepsTheOldFile) {
  StartServer();
  const std::string local = Local("R1.DOZ", "old detections\r\n");
  const auto [state, text] = RunJob(Job(0, Server(), local, "R1.DOZ"));
  EXPECT_EQ(state, 6);
  EXPECT_EQ(text, "FTP error getting file from Club (127.0.0.1) : M$ FtpGetFile failed");
  EXPECT_EQ(testkit::ReadFile(local), "old detections\r\n");
  EXPECT_EQ(NamesIn(m_local.Path()), std::vector<std::string>{"R1.DOZ"});

  // In French as well, a download's failure is told as a download's, an upload's as an upload's.
  g_bLangFR = true;
  const auto download = RunJob(Job(0, Server(), local, "R1.DOZ"));
  const auto upload = RunJob(Job(1, Server(), Local("none.txt"), "none.txt"));
  g_bLangFR = false;
  EXPECT_EQ(download.second,
            "Erreur de téléchargement FTP depuis Club (127.0.0.1) : M$ FtpGetFile failed");
  EXPECT_TRUE(upload.second.starts_with("Erreur de transfert FTP vers Club (127.0.0.1) : "))
      << upload.second;

  testkit::WriteFile(m_server->Home() / "R1.DOZ", "new detections\r\n");
  EXPECT_EQ(RunJob(Job(0, Server(), local, "R1.DOZ")).first, 3);
  EXPECT_EQ(testkit::ReadFile(local), "new detections\r\n");
  EXPECT_EQ(NamesIn(m_local.Path()), std::vector<std::string>{"R1.DOZ"});
}

// A download keeps the server's time of the file where the server tells it (MDTM): a detection
// file fetched the day after its race still tells the day its passings were taken. A server that
// does not tell it still sends the file, which then has the time it was fetched.
TEST_F(FtpTransferTest, ADownloadKeepsTheServersTimeOfTheFile) {
  // 12 May 2026, 19:30 UTC: the evening of a night race.
  constexpr time_t kWritten = 1778614200;
  struct Case {
    const char* why;
    std::vector<std::string> options;
    bool keptTime;
  };
  const Case kCases[] = {
      {"the server tells the time", {}, true},
      {"the server refuses MDTM", {"--refuse-mdtm"}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    StartServer(c.options);
    const fs::path remote = m_server->Home() / "R9.DOZ";
    testkit::WriteFile(remote, "S\t9\t21:00:00.000\r\n");
    const timespec times[2] = {{kWritten, 0}, {kWritten, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, remote.c_str(), times, 0), 0);
    const std::string local = Local(std::string("R9-") + (c.keptTime ? "told" : "untold") + ".doz");
    const auto [state, text] = RunJob(Job(0, Server(), local, "R9.DOZ"));
    ASSERT_EQ(state, 3) << text;
    EXPECT_EQ(testkit::ReadFile(local), "S\t9\t21:00:00.000\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(local.c_str(), &st), 0);
    if (c.keptTime)
      EXPECT_EQ(st.st_mtime, kWritten);
    else
      EXPECT_GT(st.st_mtime, kWritten) << "the time it was fetched";
    EXPECT_NE(m_server->Commands().find("MDTM R9.DOZ\n"), std::string::npos)
        << m_server->Commands();
    m_server.reset();
  }
}

// A refused login fails the job; the report asks for the error sound (state 6) and names the
// server; nothing is stored.
TEST_F(FtpTransferTest, WrongPasswordFails) {
  StartServer();
  CFtpServer server = Server();
  server.m_strPassword = "not-the-password";
  const auto [state, text] = RunJob(Job(1, server, Local("R1.txt", "x"), "R1.txt"));
  EXPECT_EQ(state, 6);
  EXPECT_TRUE(text.starts_with("FTP error sending file to Club (127.0.0.1) : ")) << text;
  EXPECT_TRUE(NamesIn(m_server->Home()).empty());
  // A local file that is not there fails before any connection.
  const auto missing = RunJob(Job(1, Server(), Local("none.txt"), "none.txt"));
  EXPECT_EQ(missing.first, 6);
  EXPECT_NE(missing.second.find("Can't open sourceFile "), std::string::npos) << missing.second;
}

// The listing gives the matching regular files with their sizes and times, in any case of
// letters; a server without MLSD still gives the names.
TEST_F(FtpTransferTest, ListingHasSizesAndTimes) {
  for (const bool mlsd : {true, false}) {
    SCOPED_TRACE(mlsd ? "MLSD" : "NLST");
    testkit::TempDir folder;
    m_server = std::make_unique<fedtest::FtpTestServer>(
        folder.Path(), kUser, kPassword,
        mlsd ? std::vector<std::string>{} : std::vector<std::string>{"--no-mlsd"});
    ASSERT_TRUE(m_server->Running()) << m_server->Output();
    fs::create_directories(m_server->Home() / "det" / "old.doz");
    testkit::WriteFile(m_server->Home() / "det" / "R1.DOZ", "12345");
    testkit::WriteFile(m_server->Home() / "det" / "r2.doz", "123");
    testkit::WriteFile(m_server->Home() / "det" / "list.txt", "1");
    const std::time_t when = 1765790100;  // 15-12-2025 09:15:00 UTC
    utimbuf times{when, when};
    ASSERT_EQ(::utime((m_server->Home() / "det" / "R1.DOZ").c_str(), &times), 0);

    CFtpServer server = Server();
    server.m_strDirectory = "det";
    std::vector<CFtpFileDesc> files;
    std::string error = "old";
    ASSERT_EQ(FtpListFiles(server, "*.doz", files, error), 0) << error;
    EXPECT_EQ(error, "");
    std::sort(files.begin(), files.end(),
              [](const CFtpFileDesc& a, const CFtpFileDesc& b) { return a.m_strName < b.m_strName; });
    const std::string prefix = "ftp://127.0.0.1/det/";
    if (mlsd) {
      ASSERT_EQ(files.size(), 2u);
      EXPECT_EQ(files[0].m_strName, prefix + "R1.DOZ");
      EXPECT_EQ(files[0].m_nSize, 5);
      EXPECT_EQ(files[0].m_tModified, when);
      EXPECT_EQ(files[1].m_strName, prefix + "r2.doz");
      EXPECT_EQ(files[1].m_nSize, 3);
    } else {
      std::vector<std::string> names;
      for (const auto& f : files) names.push_back(f.m_strName);
      // NLST cannot tell a folder from a file.
      EXPECT_EQ(names, (std::vector<std::string>{prefix + "R1.DOZ", prefix + "old.doz",
                                                 prefix + "r2.doz"}));
    }
  }
  // A refused login: 1 and the reason.
  CFtpServer wrong = Server();
  wrong.m_strPassword = "wrong";
  std::vector<CFtpFileDesc> files;
  std::string error;
  EXPECT_EQ(FtpListFiles(wrong, "*.doz", files, error), 1);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(files.empty());
}

// The password is on no command line (a process list taken during a transfer), in no log line,
// and the test server writes it nowhere.
TEST_F(FtpTransferTest, PasswordIsNeitherInTheLogNorInTheProcessList) {
  StartServer({"--read-limit", "65536"});
  const std::string local = Local("big.txt", std::string(256 * 1024, 'x'));
  ASSERT_TRUE(QueueFtpJob(Job(1, Server(), local, "big.txt")));
  ASSERT_TRUE(m_reports.WaitForStarts(1));
  std::this_thread::sleep_for(300ms);
  const fs::path snapshot = m_local.Path() / "ps.txt";
  {
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, snapshot.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {"ps", "-eww", "-o", "pid=,args="};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&pid, "ps", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(m_reports.WaitForEnds(1));
  EXPECT_EQ(m_reports.Ends().front().first, 3) << m_reports.Ends().front().second;
  const std::string processes = testkit::ReadFile(snapshot);
  EXPECT_NE(processes.find("ftp_server.py"), std::string::npos) << "the snapshot shows the server";
  EXPECT_EQ(processes.find(kPassword), std::string::npos);
  const std::string logs = AllBytesUnder(m_root.Path()) + testkit::ReadFile(GetLogFileName());
  EXPECT_NE(logs.find("FTP: Sending file "), std::string::npos) << "the log was written";
  EXPECT_EQ(logs.find(kPassword), std::string::npos);
  EXPECT_EQ(AllBytesUnder(m_serverFolder.Path()).find(kPassword), std::string::npos);
  EXPECT_NE(m_server->Commands().find("PASS ****\n"), std::string::npos);
}

// A stop request with no time for the uploads ("ExitUploadSeconds" 0) ends a transfer under way
// at once, and the worker with it; the file not sent is named in the log.
TEST_F(FtpTransferTest, StopEndsALongUploadAtOnce) {
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "ExitUploadSeconds", 0));
  StartServer({"--read-limit", "16384"});
  ASSERT_TRUE(QueueFtpJob(Job(1, Server(), Local("big.txt", std::string(4 << 20, 'x')), "big.txt")));
  ASSERT_TRUE(m_reports.WaitForStarts(1));
  for (int i = 0; i < 200 && m_server->Commands().find("STOR ") == std::string::npos; ++i)
    std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(200ms);
  // Under way, the job is off the queue and not ended: a download's part file may not even be
  // made yet, so whoever waits for it asks for the jobs not ended.
  EXPECT_EQ(CountQueuedFtpJobs(), 0u);
  EXPECT_EQ(CountUnfinishedFtpJobs(), 1u);
  const auto start = std::chrono::steady_clock::now();
  StopFtpTransferThread();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  const std::string log = testkit::ReadFile(GetLogFileName());
  EXPECT_NE(log.find("FTP: file " + Local("big.txt") +
                     " not sent to server Club (127.0.0.1): "
                     "the time for sending at the stop is over"),
            std::string::npos)
      << log;
  EXPECT_FALSE(IsFtpTransferThreadRunning());
  EXPECT_EQ(CountUnfinishedFtpJobs(), 0u);
  const auto ends = m_reports.Ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].first, 6);
  EXPECT_FALSE(fs::exists(m_server->Home() / "big.txt")) << "the final name never shows half a file";
  // Started again, it runs new jobs.
  StartFtpTransferThread();
  EXPECT_EQ(RunJob(Job(1, Server(), Local("small.txt", "s"), "small.txt")).first, 3);
}

// A server whose data connection stops after a few bytes, one that never says a word, and one
// that takes an upload slower than the whole job may last each cost their own job, failed with
// a text naming the server; the worker goes on with the next job, which succeeds.
TEST_F(FtpTransferTest, StalledServersCostOneJobEach) {
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "ConnectTimeoutSeconds", 2));
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "LowSpeedTimeSeconds", 2));
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "TotalTimeoutSeconds", 4));
  testkit::TempDir stalledFolder;
  fedtest::FtpTestServer stalled(stalledFolder.Path(), kUser, kPassword,
                                 {"--stall-after", "10", "--read-limit", "16384"});
  ASSERT_TRUE(stalled.Running()) << stalled.Output();
  testkit::WriteFile(stalled.Home() / "R1.DOZ", std::string(5000, 'd'));
  fedtest::SilentServer silent;
  ASSERT_GT(silent.Port(), 0);
  StartServer();

  const std::string kept = Local("R1.DOZ", "old detections\r\n");
  // The download runs on its own worker beside the uploads: the uploads' worker meets the two
  // failing servers one after the other before the good one.
  ASSERT_TRUE(QueueFtpJob(Job(0, TransferTest::Server("Stalled", stalled.Port()), kept, "R1.DOZ")));
  ASSERT_TRUE(m_reports.WaitForStarts(1));
  ASSERT_TRUE(QueueFtpJob(
      Job(1, TransferTest::Server("Silent", silent.Port()), Local("a.txt", "a"), "a.txt")));
  ASSERT_TRUE(QueueFtpJob(Job(1, TransferTest::Server("Stalled", stalled.Port()),
                              Local("big.txt", std::string(4 << 20, 'x')), "big.txt")));
  ASSERT_TRUE(QueueFtpJob(Job(1, Server(), Local("R1.txt", "results\r\n"), "R1.txt")));
  ASSERT_TRUE(m_reports.WaitForEnds(4));
  const auto ends = m_reports.Ends();
  ASSERT_EQ(ends.size(), 4u);
  std::vector<std::string> failures;
  std::vector<std::string> done;
  for (const auto& [state, text] : ends) {
    EXPECT_TRUE(state == 3 || state == 6) << text;
    (state == 6 ? failures : done).push_back(text.substr(0, text.find(" : Time-out with server 127.0.0.1 : ")));
  }
  std::sort(failures.begin(), failures.end());
  EXPECT_EQ(failures, (std::vector<std::string>{"FTP error getting file from Stalled (127.0.0.1)",
                                                "FTP error sending file to Silent (127.0.0.1)",
                                                "FTP error sending file to Stalled (127.0.0.1)"}))
      << "each failure names its server and the time-out";
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].starts_with("FTP transfer to Club (127.0.0.1) completed in ")) << done[0];
  EXPECT_EQ(testkit::ReadFile(m_server->Home() / "R1.txt"), "results\r\n");
  EXPECT_EQ(testkit::ReadFile(kept), "old detections\r\n") << "a cut download replaces nothing";
  EXPECT_FALSE(fs::exists(kept + ".part"));
  EXPECT_FALSE(fs::exists(stalled.Home() / "big.txt")) << "no half file under the final name";
}

// A download under way is its owner's alone, as every other download of the program: the
// part file is made 0600 whatever the process's mask.
TEST_F(FtpTransferTest, ADownloadUnderWayIsTheOwnersAlone) {
  StartServer({"--stall-after", "10"});
  testkit::WriteFile(m_server->Home() / "R1.DOZ", std::string(5000, 'd'));
  const std::string local = Local("R1.DOZ");
  ASSERT_TRUE(QueueFtpJob(Job(0, Server(), local, "R1.DOZ")));
  const fs::path part = local + ".part";
  bool seen = false;
  for (int i = 0; i < 600 && !seen; ++i) {
    std::error_code ec;
    seen = fs::exists(part, ec) && fs::file_size(part, ec) > 0;
    if (!seen) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(seen) << "the first bytes never came";
  EXPECT_EQ(fs::status(part).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  StopFtpTransferThread();
  EXPECT_FALSE(fs::exists(part)) << "a stopped download leaves nothing";
}

// A server that drips its bytes (4 a second: a 40-byte file would come whole in 10 s, well
// within the job's whole time) is given up once it stays under the floor of a few hundred bytes
// a second for the low-speed time: the only worker is not held at its pace. Meanwhile the
// status line names the server waited on.
TEST_F(FtpTransferTest, ADrippingServerIsGivenUpAtTheSpeedFloor) {
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "LowSpeedTimeSeconds", 2));
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "TotalTimeoutSeconds", 120));
  StartServer({"--trickle", "4"});
  testkit::WriteFile(m_server->Home() / "R1.DOZ", std::string(40, 'd'));
  const std::string local = Local("R1.DOZ", "old\r\n");
  const auto [state, text] = RunJob(Job(0, Server(), local, "R1.DOZ"));
  EXPECT_EQ(state, 6);
  EXPECT_TRUE(text.starts_with(
      "FTP error getting file from Club (127.0.0.1) : Time-out with server 127.0.0.1 : "))
      << text;
  EXPECT_EQ(testkit::ReadFile(local), "old\r\n");
  const auto reports = m_reports.All();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(),
            (std::pair<int32_t, std::string>{1, "FTP download from Club (127.0.0.1) under way..."}));
  // An upload names its server the same way.
  StopFtpTransferThread();
  StartServer();
  StartFtpTransferThread();
  const size_t before = m_reports.All().size();
  EXPECT_EQ(RunJob(Job(1, Server(), Local("R1.txt", "r"), "R1.txt")).first, 3);
  EXPECT_EQ(m_reports.All().at(before),
            (std::pair<int32_t, std::string>{1, "FTP transfer to Club (127.0.0.1) under way..."}));
}

// A download stops once the file passes the job's limit, whether the server told the size or
// not; the old file stays and no part file is left.
TEST_F(FtpTransferTest, DownloadStopsAtItsLimit) {
  StartServer();
  testkit::WriteFile(m_server->Home() / "R1.DOZ", std::string(3 << 20, 'd'));
  const std::string local = Local("R1.DOZ", "old\r\n");
  auto job = Job(0, Server(), local, "R1.DOZ");
  job->m_nMaxBytes = 1 << 20;
  const auto [state, text] = RunJob(std::move(job));
  EXPECT_EQ(state, 6);
  EXPECT_EQ(text, "FTP error getting file from Club (127.0.0.1) : The file from 127.0.0.1 for " +
                      local + " is larger than 1 MB: download stopped");
  EXPECT_EQ(testkit::ReadFile(local), "old\r\n");
  EXPECT_EQ(NamesIn(m_local.Path()), std::vector<std::string>{"R1.DOZ"});
  // Within its limit, the file comes whole.
  auto whole = Job(0, Server(), local, "R1.DOZ");
  whole->m_nMaxBytes = 4 << 20;
  EXPECT_EQ(RunJob(std::move(whole)).first, 3);
  EXPECT_EQ(fs::file_size(local), 3u << 20);
}

// A server that lists a file and then sends more than it listed, slowly but above the speed
// floor, holds the only worker no longer than the listed size and a little room take: the
// download stops there and fails naming the announced size, the old file kept. A file that
// grew a little since the listing still comes whole.
TEST_F(FtpTransferTest, ADownloadStopsALittlePastTheListedSize) {
  // Neither the floor nor the whole time ends the download here: only the listed size can.
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "LowSpeedTimeSeconds", 3600));
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "TotalTimeoutSeconds", 60));
  StartServer({"--trickle", "1000"});
  testkit::WriteFile(m_server->Home() / "R1.DOZ", std::string(100, 'd'));
  std::vector<CFtpFileDesc> files;
  std::string error;
  ASSERT_EQ(FtpListFiles(Server(), "*.doz", files, error), 0) << error;
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(files[0].m_nSize, 100);
  // The file the server then sends would last five minutes at this pace.
  testkit::WriteFile(m_server->Home() / "R1.DOZ", std::string(300000, 'd'));
  const std::string local = Local("R1.DOZ", "old\r\n");
  auto job = Job(0, Server(), local, "R1.DOZ");
  job->m_nMaxBytes = 4 << 20;
  job->m_nListedSize = files[0].m_nSize;
  const auto [state, text] = RunJob(std::move(job));
  EXPECT_EQ(state, 6);
  EXPECT_EQ(text, "FTP error getting file from Club (127.0.0.1) : The file from 127.0.0.1 for " +
                      local + " is larger than the 100 bytes announced: download stopped");
  EXPECT_EQ(testkit::ReadFile(local), "old\r\n");
  EXPECT_EQ(NamesIn(m_local.Path()), std::vector<std::string>{"R1.DOZ"});

  testkit::WriteFile(m_server->Home() / "R1.DOZ", std::string(130, 'e'));
  auto grown = Job(0, Server(), local, "R1.DOZ");
  grown->m_nListedSize = 100;
  EXPECT_EQ(RunJob(std::move(grown)).first, 3);
  EXPECT_EQ(testkit::ReadFile(local), std::string(130, 'e'));
}

// A download whose size the listing did not tell (a listing without sizes, a file still empty
// when listed, a size of 2 GB and more) has no size to stop at: from a server that keeps
// sending above the speed floor it stops at the time bound for such downloads, long before the
// job's whole time, failed naming the server, the old file kept. A small file that came after
// such a listing still comes whole.
TEST_F(FtpTransferTest, ADownloadWithNoSizeToldStopsAtItsTimeBound) {
  // Neither the floor nor the whole time ends a download here (the test gives up a job after a
  // minute): only the bound of a download with no size told can.
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "LowSpeedTimeSeconds", 3600));
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "TotalTimeoutSeconds", 600));
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "UnsizedDownloadTimeoutSeconds", 2));
  StartServer({"--trickle", "1000"});
  testkit::TempDir noSizeFolder;
  fedtest::FtpTestServer noSize(noSizeFolder.Path(), kUser, kPassword, {"--trickle", "1000", "--no-size"});
  ASSERT_TRUE(noSize.Running()) << noSize.Output();
  struct Case {
    const char* what;
    bool listsSizes;
    int64_t listedBytes;  // the remote file when it is listed
    int32_t listed;  // what the listing then says
    size_t sentBytes;  // the remote file when it is fetched
  };
  const Case kCases[] = {
      {"no size in the listing", false, 100, 0, 300000},
      {"listed empty", true, 0, 0, 300000},
      {"listed at 3 GB", true, int64_t{3} << 30, INT32_MAX, 300000},
      {"a small file listed empty", true, 0, 0, 50},
      {"a small file, no size in the listing", false, 100, 0, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const CFtpServer server = c.listsSizes ? Server() : TransferTest::Server("Club", noSize.Port());
    const fs::path remote = (c.listsSizes ? m_server->Home() : noSize.Home()) / "R1.DOZ";
    testkit::WriteFile(remote, "");
    fs::resize_file(remote, static_cast<uintmax_t>(c.listedBytes));
    std::vector<CFtpFileDesc> files;
    std::string error;
    ASSERT_EQ(FtpListFiles(server, "*.doz", files, error), 0) << error;
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files[0].m_nSize, c.listed);
    testkit::WriteFile(remote, std::string(c.sentBytes, 'd'));
    const std::string local = Local("R1.DOZ", "old\r\n");
    // As the background import queues it.
    auto job = Job(0, server, local, "R1.DOZ");
    job->m_nMaxBytes = 32 << 20;
    job->m_nListedSize = files[0].m_nSize;
    const auto [state, text] = RunJob(std::move(job));
    if (c.sentBytes < 1000) {
      EXPECT_EQ(state, 3) << text;
      EXPECT_EQ(testkit::ReadFile(local), std::string(c.sentBytes, 'd'));
    } else {
      EXPECT_EQ(state, 6);
      EXPECT_TRUE(text.starts_with(
          "FTP error getting file from Club (127.0.0.1) : Time-out with server 127.0.0.1 : "))
          << text;
      EXPECT_EQ(testkit::ReadFile(local), "old\r\n");
    }
    EXPECT_EQ(NamesIn(m_local.Path()), std::vector<std::string>{"R1.DOZ"});
  }
}

// A server that refuses SIZE (550, as some do outside ASCII mode) still sends the file: the
// download goes on without the size, with the listed size or the time bound as its limits. A
// file that is not there still fails as a refused fetch, the old file kept.
TEST_F(FtpTransferTest, AServerRefusingSizeStillSendsTheFile) {
  StartServer({"--refuse-size"});
  testkit::WriteFile(m_server->Home() / "R1.DOZ", "1\t10:00:00.000\r\n");
  for (const int32_t listed : {16, 0}) {
    SCOPED_TRACE(listed);
    const std::string local = Local("R1.DOZ", "old\r\n");
    auto job = Job(0, Server(), local, "R1.DOZ");
    job->m_nMaxBytes = 32 << 20;
    job->m_nListedSize = listed;
    const auto [state, text] = RunJob(std::move(job));
    EXPECT_EQ(state, 3) << text;
    EXPECT_EQ(testkit::ReadFile(local), "1\t10:00:00.000\r\n");
  }
  const std::string commands = m_server->Commands();
  EXPECT_NE(commands.find("SIZE R1.DOZ\n"), std::string::npos) << commands;
  EXPECT_NE(commands.find("RETR R1.DOZ\n"), std::string::npos) << commands;
  // Past its listed size, the file is still stopped.
  testkit::WriteFile(m_server->Home() / "R2.DOZ", std::string(100000, 'd'));
  const std::string grown = Local("R2.DOZ", "old\r\n");
  auto big = Job(0, Server(), grown, "R2.DOZ");
  big->m_nListedSize = 100;
  const auto stopped = RunJob(std::move(big));
  EXPECT_EQ(stopped.first, 6);
  EXPECT_NE(stopped.second.find("is larger than the 100 bytes announced"), std::string::npos)
      << stopped.second;
  EXPECT_EQ(testkit::ReadFile(grown), "old\r\n");
  const std::string kept = Local("R3.DOZ", "old\r\n");
  const auto missing = RunJob(Job(0, Server(), kept, "R3.DOZ"));
  EXPECT_EQ(missing,
            (std::pair<int32_t, std::string>{
                6, "FTP error getting file from Club (127.0.0.1) : M$ FtpGetFile failed"}));
  EXPECT_EQ(testkit::ReadFile(kept), "old\r\n");
  EXPECT_EQ(NamesIn(m_local.Path()), (std::vector<std::string>{"R1.DOZ", "R2.DOZ", "R3.DOZ"}));
}

// Until `done` holds (a minute at most).
bool WaitUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The program's exit with the results of the last period still on their way to a slow server,
// and a detection file trickling in: from the stop on, no job is taken, whether queued while the
// stop runs or after it, each refusal logged by its file's name, and nothing is left waiting for
// a worker. The downloads end at once, the one waiting logged as not fetched. The upload under
// way is still sent in the time the uploads are given; the next, started in that time, is cut
// when it ends, and the last never starts: both are logged by their files' names, and no
// half file takes the final name on the server.
TEST_F(FtpTransferTest, TheStopSendsTheUploadsInTheirTimeAndNamesTheOthers) {
  // Nothing but the stop ends the download.
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "UnsizedDownloadTimeoutSeconds", 3600));
  StartServer({"--read-limit", "65536", "--trickle", "1000", "--no-size"});
  for (const std::string name : {"R1.DOZ", "R2.DOZ"}) {
    testkit::WriteFile(m_server->Home() / name, std::string(1 << 20, 'd'));
    ASSERT_TRUE(QueueFtpJob(Job(0, Server(), Local(name), name)));
  }
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code ec;
    return fs::file_size(Local("R1.DOZ") + ".part", ec) > 0 && !ec;
  })) << "the download never started";
  {
    fedtest::FtpQueueHold hold;
    ASSERT_TRUE(
        QueueFtpJob(Job(1, Server(), Local("R1.txt", std::string(128 << 10, '1')), "R1.txt")));
    ASSERT_TRUE(
        QueueFtpJob(Job(1, Server(), Local("R2.txt", std::string(4 << 20, '2')), "R2.txt")));
    ASSERT_TRUE(QueueFtpJob(Job(1, Server(), Local("R3.txt", "3"), "R3.txt")));
  }
  ASSERT_TRUE(m_reports.WaitForStarts(2)) << "the first upload never started";

  // The stop begins; the uploads' time ends when the test says.
  FtpExitGrace grace{10min};
  std::thread stop([&] { StopFtpTransferThread(grace); });
  struct Joined {
    std::thread& t;
    FtpExitGrace& grace;
    ~Joined() {
      if (!t.joinable()) return;
      grace.End();
      t.join();
    }
  } joined{stop, grace};
  const auto ended = [&](const std::string& start) {
    for (const auto& [state, text] : m_reports.Ends())
      if (text.starts_with(start)) return true;
    return false;
  };
  // The download under way ends at once: the stop has begun.
  ASSERT_TRUE(WaitUntil([&] { return ended("FTP error getting file from Club (127.0.0.1) : "); }));
  EXPECT_FALSE(QueueFtpJob(Job(1, Server(), Local("during.txt", "d"), "during.txt")));
  EXPECT_FALSE(QueueFtpJob(Job(0, Server(), Local("R3.DOZ"), "R3.DOZ")));
  ASSERT_TRUE(WaitUntil([&] { return ended("FTP transfer to Club (127.0.0.1) completed in "); }))
      << "the upload under way was not sent";
  EXPECT_EQ(testkit::ReadFile(m_server->Home() / "R1.txt"), std::string(128 << 10, '1'));
  ASSERT_TRUE(m_reports.WaitForStarts(3)) << "the next upload never started in its time";
  grace.End();
  stop.join();

  EXPECT_FALSE(IsFtpTransferThreadRunning());
  EXPECT_EQ(CountQueuedFtpJobs(), 0u);
  EXPECT_EQ(CountUnfinishedFtpJobs(), 0u);
  EXPECT_FALSE(QueueFtpJob(Job(1, Server(), Local("after.txt", "a"), "after.txt")));
  EXPECT_FALSE(QueueFtpJob(Job(0, Server(), Local("R4.DOZ"), "R4.DOZ")));
  EXPECT_EQ(CountUnfinishedFtpJobs(), 0u) << "nothing waits for a worker";
  EXPECT_FALSE(fs::exists(m_server->Home() / "R2.txt")) << "no half file under its final name";
  EXPECT_FALSE(fs::exists(m_server->Home() / "R3.txt"));
  const auto ends = m_reports.Ends();
  ASSERT_EQ(ends.size(), 3u) << "the download, R1.txt, R2.txt";
  EXPECT_TRUE(ends.back().second.starts_with("FTP error sending file to Club (127.0.0.1) : "))
      << ends.back().second;

  const std::string log = testkit::ReadFile(GetLogFileName());
  const auto told = [&](const std::string& line) { return log.find(line) != std::string::npos; };
  struct Case {
    std::string line;
    bool expected;
    const char* why;
  };
  const Case kCases[] = {
      {"FTP: file " + Local("R1.txt") + " not sent", false, "sent in its time"},
      {"FTP: file " + Local("R2.txt") +
           " not sent to server Club (127.0.0.1): the time for sending at the stop is over",
       true, "cut when the time ended"},
      {"FTP: file " + Local("R3.txt") +
           " not sent to server Club (127.0.0.1): the time for sending at the stop is over",
       true, "still waiting when the time ended"},
      {"FTP: file " + Local("during.txt") +
           " not sent to server Club (127.0.0.1): the FTP transfers are stopped",
       true, "queued while the stop runs"},
      {"FTP: file " + Local("after.txt") +
           " not sent to server Club (127.0.0.1): the FTP transfers are stopped",
       true, "queued after the stop"},
      {"FTP: file R1.DOZ of server Club (127.0.0.1) not fetched: the FTP transfers stopped", true,
       "the download under way"},
      {"FTP: file R2.DOZ of server Club (127.0.0.1) not fetched: the FTP transfers stopped", true,
       "the download waiting"},
      {"FTP: file R3.DOZ of server Club (127.0.0.1) not fetched: the FTP transfers are stopped",
       true, "a download queued while the stop runs"},
      {"FTP: file R4.DOZ of server Club (127.0.0.1) not fetched: the FTP transfers are stopped",
       true, "a download queued after the stop"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(told(c.line), c.expected) << c.line << "\n" << log;
  }
}

// Publishing never waits behind a download: with a server trickling a file whose size it did not
// list and another download of it waiting, the results queued after them go out at once, and
// the downloads go on.
TEST_F(FtpTransferTest, PublishingNeverWaitsBehindADownload) {
  // Nothing ends the downloads while the test runs.
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "UnsizedDownloadTimeoutSeconds", 3600));
  StartServer({"--trickle", "1000", "--no-size"});
  for (const std::string name : {"R1.DOZ", "R2.DOZ"}) {
    testkit::WriteFile(m_server->Home() / name, std::string(1 << 20, 'd'));
    ASSERT_TRUE(QueueFtpJob(Job(0, Server(), Local(name), name)));
  }
  const std::string part = Local("R1.DOZ") + ".part";
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code ec;
    return fs::exists(part, ec) && fs::file_size(part, ec) > 0;
  })) << "the first download never started";
  for (const std::string name : {"results.txt", "clubs.txt"}) {
    SCOPED_TRACE(name);
    const size_t before = m_reports.Ends().size();
    ASSERT_TRUE(QueueFtpJob(Job(1, Server(), Local(name, name + "\r\n"), name)));
    ASSERT_TRUE(m_reports.WaitForEnds(before + 1)) << "the upload waited";
    const auto ends = m_reports.Ends();
    EXPECT_TRUE(ends.back().second.starts_with("FTP transfer to Club (127.0.0.1) completed in "))
        << ends.back().second;
    EXPECT_EQ(testkit::ReadFile(m_server->Home() / name), name + "\r\n");
  }
  // The upload is let go just after its report.
  EXPECT_TRUE(WaitUntil([] { return CountUnfinishedFtpJobs() == 2; }));
  EXPECT_EQ(CountUnfinishedFtpDownloads(), 2u) << "the downloads go on";
  EXPECT_EQ(m_reports.Ends().size(), 2u);
}

// The reverse: uploads that take longer than the period that queues them never hold a download
// back; it runs beside them and comes at once.
TEST_F(FtpTransferTest, ADownloadRunsWhileUploadsStandInLine) {
  StartServer({"--read-limit", "16384"});
  testkit::WriteFile(m_server->Home() / "R1.DOZ", "1\t10:00:00.000\r\n");
  ASSERT_TRUE(QueueFtpJob(Job(1, Server(), Local("R1.txt", std::string(256 << 10, 'r')), "R1.txt")));
  ASSERT_TRUE(m_reports.WaitForStarts(1));
  ASSERT_TRUE(QueueFtpJob(Job(1, Server(), Local("R2.txt", std::string(256 << 10, 'r')), "R2.txt")));
  const std::string local = Local("R1.DOZ");
  ASSERT_TRUE(QueueFtpJob(Job(0, Server(), local, "R1.DOZ")));
  ASSERT_TRUE(m_reports.WaitForEnds(1));
  EXPECT_EQ(m_reports.Ends().front(),
            (std::pair<int32_t, std::string>{3, "FTP download from Club (127.0.0.1) done"}));
  EXPECT_EQ(testkit::ReadFile(local), "1\t10:00:00.000\r\n");
  EXPECT_TRUE(WaitUntil([] { return CountUnfinishedFtpDownloads() == 0; }));
  EXPECT_EQ(CountUnfinishedFtpJobs(), 2u) << "the uploads go on";
  EXPECT_EQ(m_reports.Ends().size(), 1u);
}

// The results upload never waits behind a slow server's downloads: at most a few downloads of
// one server wait (the others are refused and come at a later period), another server keeps
// its own few, and the upload queued after them is sent before the first of them came.
TEST_F(FtpTransferTest, UploadsGoFirstAndAServerHasAFewDownloadsWaiting) {
  StartServer({"--trickle", "20"});
  testkit::TempDir otherFolder;
  fedtest::FtpTestServer other(otherFolder.Path(), kUser, kPassword);
  ASSERT_TRUE(other.Running()) << other.Output();
  std::vector<std::string> accepted;
  std::optional<fedtest::FtpQueueHold> hold(std::in_place);
  for (int i = 1; i <= 10; ++i) {
    const std::string name = "R" + std::to_string(i) + ".DOZ";
    testkit::WriteFile(m_server->Home() / name, "0123456789");
    if (QueueFtpJob(Job(0, Server(), Local(name), name))) accepted.push_back(name);
  }
  EXPECT_EQ(accepted, (std::vector<std::string>{"R1.DOZ", "R2.DOZ", "R3.DOZ", "R4.DOZ"}));
  testkit::WriteFile(other.Home() / "M1.DOZ", "mirror");
  EXPECT_TRUE(QueueFtpJob(Job(0, TransferTest::Server("Mirror", other.Port()),
                              Local("M1.DOZ"), "M1.DOZ")))
      << "another server's download has its own place";
  ASSERT_TRUE(QueueFtpJob(Job(1, Server(), Local("results.txt", "1;Un;A;00:40:00\r\n"), "results.txt")));
  EXPECT_EQ(CountQueuedFtpJobs(), 6u);
  hold.reset();
  ASSERT_TRUE(m_reports.WaitForEnds(6));
  const auto ends = m_reports.Ends();
  EXPECT_TRUE(ends[0].second.starts_with("FTP transfer to Club (127.0.0.1) completed in "))
      << ends[0].second;
  EXPECT_EQ(testkit::ReadFile(m_server->Home() / "results.txt"), "1;Un;A;00:40:00\r\n");
  for (const std::string& name : accepted) EXPECT_EQ(testkit::ReadFile(Local(name)), "0123456789");
  // The queue has room for that server's next files again.
  EXPECT_TRUE(QueueFtpJob(Job(0, Server(), Local("R5.DOZ"), "R5.DOZ")));
  EXPECT_TRUE(m_reports.WaitForEnds(7));
}

// A download onto a full disk fails with the system's reason and the file's name, not a
// library's words; nothing is left on that disk.
TEST_F(FtpTransferTest, FullDiskIsToldWithTheReasonAndTheFile) {
  fedtest::SmallDisk disk(64);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a 64 MB file system needs root";
  disk.Fill(256 * 1024);
  StartServer();
  testkit::WriteFile(m_server->Home() / "R1.DOZ", std::string(1 << 20, 'd'));
  const std::string local = (disk.Path() / "R1.DOZ").string();
  const auto [state, text] = RunJob(Job(0, Server(), local, "R1.DOZ"));
  EXPECT_EQ(state, 6);
  EXPECT_EQ(text, "FTP error getting file from Club (127.0.0.1) : Cannot write file " + local +
                      ": No space left on device");
  EXPECT_EQ(NamesIn(disk.Path()), std::vector<std::string>{"filler"});
}

// While an upload of a file to a server waits, a newer upload of the same file to that server
// takes its place: each export period does not add one more.
TEST_F(FtpTransferTest, NewerUploadOfTheSameFileReplacesTheWaitingOne) {
  StartServer();
  std::optional<fedtest::FtpQueueHold> hold(std::in_place);
  const std::string results = Local("R1.txt", "first\r\n");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(QueueFtpJob(Job(1, Server(), results, "R1.txt")));
  EXPECT_EQ(CountQueuedFtpJobs(), 1u);
  CFtpServer other = Server();
  other.m_strLabel = "Mirror";
  ASSERT_TRUE(QueueFtpJob(Job(1, other, results, "R1.txt")));
  ASSERT_TRUE(QueueFtpJob(Job(1, Server(), Local("R2.txt", "2"), "R2.txt")));
  ASSERT_TRUE(QueueFtpJob(Job(1, Server(), results, "R1.txt")));
  EXPECT_EQ(CountQueuedFtpJobs(), 3u) << "another server and another file each keep their job";
  testkit::WriteFile(results, "latest\r\n");
  hold.reset();
  ASSERT_TRUE(m_reports.WaitForEnds(3));
  for (const auto& [state, text] : m_reports.Ends()) EXPECT_EQ(state, 3) << text;
  EXPECT_EQ(testkit::ReadFile(m_server->Home() / "R1.txt"), "latest\r\n");
  EXPECT_EQ(testkit::ReadFile(m_server->Home() / "R2.txt"), "2");
}

// Listed names that would choose another local path are not queued.
TEST_F(FtpTransferTest, UnsafeListedNamesAreNotQueued) {
  StopFtpTransferThread();
  const CFtpServer server = TransferTest::Server("Club", 2121);
  for (const std::string& name : std::vector<std::string>{
           "..\\x.doz", ".x.doz", "../x.doz", "a/b.doz", "..", "x\n.doz", "x\x7f.doz", "",
        std::string(5000, 'x') + ".doz",
        // within the file system's limit, but not once ".part" is added
        std::string(247, 'x') + ".doz", std::string(124, '\xE9') + ".doz"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsSafeRemoteFileName(name));
    EXPECT_FALSE(QueueFtpJob(Job(0, server, Local("import") + "/" + name, name)));
  }
  EXPECT_EQ(CountQueuedFtpJobs(), 0u);
  for (const std::string& name : std::vector<std::string>{"R1.DOZ", "inscrits 2026.txt", "a.b.doz",
                                 std::string(246, 'x') + ".doz", std::string(123, '\xE9') + ".doz"})
    EXPECT_TRUE(IsSafeRemoteFileName(name)) << name;
}

// ---- SFTP ------------------------------------------------------------------------------------

// sshd with a throw-away ECDSA key of the test's in its keys file and in the test's
// HOME/.ssh; the SFTP sessions start in a folder of the test's.
class SftpTransferTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    const fs::path ssh = m_home.Path() / ".ssh";
    fs::create_directories(ssh);
    fs::permissions(ssh, fs::perms::owner_all);
    ASSERT_EQ(RunProgram({"ssh-keygen", "-q", "-t", "ecdsa", "-b", "256", "-m", "PEM", "-N", "",
                          "-C", "rimbo-test", "-f", (ssh / "id_ecdsa").string()}),
              0);
    testkit::WriteFile(m_serverFolder / "authorized_keys", testkit::ReadFile(ssh / "id_ecdsa.pub"));
    fs::create_directories(Remote());
    if (const passwd* pw = ::getpwuid(::getuid())) m_user = pw->pw_name;
  }

  fs::path Remote() const { return m_serverFolder.Path() / "remote"; }

  // Starts sshd (on `port` when given) and, when asked, trusts its key.
  void StartServer(int port = 0, bool trust = true) {
    m_server.reset();
    m_server = std::make_unique<fedtest::SshServer>(
        m_serverFolder.Path(), port, (m_serverFolder / "authorized_keys").string(), Remote().string());
    ASSERT_TRUE(m_server->Running()) << m_server->Output();
    if (!trust) return;
    const HostKeyProbe probe = ProbeSftpHostKey("127.0.0.1", m_server->Port(), GetKnownHostsFile());
    ASSERT_EQ(probe.status, HostKeyStatus::kUnknown) << probe.error;
    std::string error;
    ASSERT_TRUE(AddKnownHostKey(GetKnownHostsFile(), "127.0.0.1", m_server->Port(), probe, error))
        << error;
  }

  CFtpServer Server() const {
    CFtpServer server = TransferTest::Server("Secure", m_server->Port(), true);
    server.m_strUser = m_user;
    server.m_strPassword.clear();
    return server;
  }

  std::string m_user;
  std::unique_ptr<fedtest::SshServer> m_server;
};

// An upload goes to the remote name plus ".tmp", then takes the final name: an old file and a
// stale temporary file are replaced; in the login folder and a folder below it.
TEST_F(SftpTransferTest, UploadGoesThroughTmpAndRename) {
  StartServer();
  fs::create_directories(Remote() / "out");
  for (const std::string folder : {"", "out"}) {
    SCOPED_TRACE("folder '" + folder + "'");
    testkit::WriteFile(Remote() / folder / "R1.txt", "old");
    testkit::WriteFile(Remote() / folder / "R1.txt.tmp", "stale");
    CFtpServer server = Server();
    server.m_strDirectory = folder;
    const auto [state, text] = RunJob(Job(1, server, Local("R1.txt", "new results\r\n"), "R1.txt"));
    EXPECT_EQ(state, 3) << text;
    EXPECT_TRUE(text.starts_with("FTP transfer to Secure (127.0.0.1) completed in ")) << text;
    EXPECT_TRUE(text.ends_with("s ")) << text;
    EXPECT_EQ(testkit::ReadFile(Remote() / folder / "R1.txt"), "new results\r\n");
    EXPECT_FALSE(fs::exists(Remote() / folder / "R1.txt.tmp"));
  }
  // The file is written under the temporary name: where that name cannot be a file, the upload
  // fails there, and the final name shows no half file.
  fs::create_directories(Remote() / "R2.txt.tmp" / "busy");
  const auto [state, text] = RunJob(Job(1, Server(), Local("R2.txt", "x"), "R2.txt"));
  EXPECT_EQ(state, 6);
  EXPECT_NE(text.find("Can't openFile Site 127.0.0.1 File R2.txt.tmp : "), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(Remote() / "R2.txt"));
}

// A download with the user's own ECDSA key and no password; the listing takes regular files
// whose names match in any case, from the login folder when the entry has no folder.
TEST_F(SftpTransferTest, DownloadWithKeyAndListing) {
  StartServer();
  testkit::WriteFile(Remote() / "R1.DOZ", "1\t10:00:00.000\r\n");
  testkit::WriteFile(Remote() / "r2.doz", "22");
  testkit::WriteFile(Remote() / "inscrits.txt", "x");
  fs::create_directories(Remote() / "old.doz");

  std::vector<CFtpFileDesc> files;
  std::string error;
  ASSERT_EQ(FtpListFiles(Server(), "*.doz", files, error), 0) << error;
  std::sort(files.begin(), files.end(),
            [](const CFtpFileDesc& a, const CFtpFileDesc& b) { return a.m_strName < b.m_strName; });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].m_strName, "R1.DOZ");
  EXPECT_EQ(files[0].m_nSize, 16);
  EXPECT_EQ(files[1].m_strName, "r2.doz");
  EXPECT_EQ(files[1].m_nSize, 2);
  files.clear();
  EXPECT_EQ(FtpListFiles(Server(), "", files, error), 0) << "an empty pattern matches nothing";
  EXPECT_TRUE(files.empty());

  // The file keeps the server's time of it: the day its passings were taken.
  constexpr time_t kWritten = 1778614200;
  const timespec times[2] = {{kWritten, 0}, {kWritten, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (Remote() / "R1.DOZ").c_str(), times, 0), 0);
  const std::string local = Local("R1.DOZ", "old");
  const auto [state, text] = RunJob(Job(0, Server(), local, "R1.DOZ"));
  EXPECT_EQ(state, 3) << text;
  EXPECT_EQ(testkit::ReadFile(local), "1\t10:00:00.000\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(local.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, kWritten);
  EXPECT_EQ(NamesIn(m_local.Path()), std::vector<std::string>{"R1.DOZ"});
}

// A server whose key is not in the known keys, or whose key changed since it was taken, fails
// the job without asking anybody and before anything is sent.
TEST_F(SftpTransferTest, UnknownOrChangedHostKeyFails) {
  StartServer(0, false);
  const auto unknown = RunJob(Job(1, Server(), Local("R1.txt", "x"), "R1.txt"));
  EXPECT_EQ(unknown.first, 6);
  EXPECT_EQ(unknown.second,
            "FTP error sending file to Secure (127.0.0.1) : Can't connect to site 127.0.0.1 : "
            "the server's key is not a known key");

  // Trusted, then the server comes back on the same port with another key.
  StartServer(0, true);
  const int port = m_server->Port();
  EXPECT_EQ(RunJob(Job(1, Server(), Local("R1.txt", "x"), "R1.txt")).first, 3);
  fs::remove(Remote() / "R1.txt");
  m_server.reset();
  m_server = std::make_unique<fedtest::SshServer>(
      m_serverFolder.Path(), port, (m_serverFolder / "authorized_keys").string(), Remote().string());
  ASSERT_TRUE(m_server->Running()) << m_server->Output();
  const auto changed = RunJob(Job(1, Server(), Local("R1.txt", "x"), "R1.txt"));
  EXPECT_EQ(changed.first, 6);
  EXPECT_NE(changed.second.find("the server's key differs from the known key"), std::string::npos)
      << changed.second;
  EXPECT_TRUE(NamesIn(Remote()).empty()) << "nothing was sent";
  std::vector<CFtpFileDesc> files;
  std::string error;
  EXPECT_EQ(FtpListFiles(Server(), "*", files, error), 6);
  EXPECT_NE(error.find("differs"), std::string::npos) << error;
}

// An SSH server that never says a word costs its job alone, failed naming the server; the next
// job runs.
TEST_F(SftpTransferTest, SilentServerCostsOneJob) {
  ASSERT_TRUE(WriteSettingInt("FtpSettings", "TotalTimeoutSeconds", 4));
  StartServer();
  fedtest::SilentServer silent;
  ASSERT_GT(silent.Port(), 0);
  std::vector<std::unique_ptr<CFtpJob>> jobs;
  CFtpServer hung = Server();
  hung.m_strLabel = "Hung";
  hung.m_nPort = silent.Port();
  jobs.push_back(Job(1, hung, Local("a.txt", "a"), "a.txt"));
  jobs.push_back(Job(1, Server(), Local("R1.txt", "results\r\n"), "R1.txt"));
  const auto ends = RunJobs(std::move(jobs));
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].first, 6);
  EXPECT_TRUE(ends[0].second.starts_with("FTP error sending file to Hung (127.0.0.1) : ")) << ends[0].second;
  EXPECT_NE(ends[0].second.find("127.0.0.1 : "), std::string::npos) << ends[0].second;
  EXPECT_EQ(ends[1].first, 3) << ends[1].second;
  EXPECT_EQ(testkit::ReadFile(Remote() / "R1.txt"), "results\r\n");
}

// A wrong password and no key of the user's: the server refuses the login.
TEST_F(SftpTransferTest, WrongPasswordWithoutKeyCannotAuthenticate) {
  StartServer();
  fs::remove_all(m_home.Path() / ".ssh");
  CFtpServer server = Server();
  server.m_strPassword = "wrong";
  const auto [state, text] = RunJob(Job(0, server, Local("R1.DOZ"), "R1.DOZ"));
  EXPECT_EQ(state, 6);
  EXPECT_NE(text.find(": Can't authenticate Site 127.0.0.1 : "), std::string::npos) << text;
  EXPECT_TRUE(NamesIn(m_local.Path()).empty()) << "no part file is left";
}

}  // namespace
