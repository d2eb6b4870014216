#include "operations/watched_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detections/detection_import.h"
#include "detections/loopback_client.h"
#include "detections/servers.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "operations/settings_commands.h"
#include "platform/files.h"
#include "platform/named_mutex.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"
#include "ui/sound_output.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WatchedFoldersStatusWindows : public IDocumentWindows {
 public:
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  std::vector<std::string> statuses;
};

// Lines of the log window.
class WatchedFoldersLogLines : public ILogWindowOutput {
 public:
  void EnsureCreated() override {}
  void PostLine(uint16_t /*flags*/, std::string line) override {
    std::scoped_lock lock(mutex);
    text += line;
  }
  std::string Text() {
    std::scoped_lock lock(mutex);
    return text;
  }
  std::mutex mutex;
  std::string text;
};

// The sounds played, by size of the wave (each embedded sound has its own).
class WatchedFoldersRecordingSound : public ISoundOutput {
 public:
  bool PlayWaveFile(const std::string& /*path*/) override { return true; }
  bool PlayWaveMemory(const unsigned char* /*data*/, size_t size) override {
    played.push_back(size);
    return true;
  }
  void ErrorBeep() override {}
  std::vector<size_t> played;
};

// Message boxes are never expected: any one fails the test.
class WatchedFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bLangFR = false;
    g_bImportBgDetActiveOnComputer = true;
    g_bImportBgRegActiveOnComputer = true;
    g_bImportBgDetSoundActive = true;
    g_bImportBgRegSoundActive = true;
    SetLogWindowOutput(&m_log);
    SetSoundOutput(&m_sound);
    m_doc.SetWindows(&m_windows);
    auto race = std::make_unique<CCourse>();
    race->m_strName = "10 km";
    race->GetDetector(0).m_strId = "31";
    race->m_wDetectorCount = 1;
    m_doc.GetRaceList().push_back(std::move(race));
    for (int bib = 1; bib <= 3; ++bib) {
      m_doc.AddRunner(std::make_unique<CRunner>(true));
      m_doc.GetRunnerList().back()->m_nBib = bib;
      m_doc.GetRunnerList().back()->m_pCourse = m_doc.GetRaceList()[0].get();
    }
    m_doc.m_bBgImportDetActive = 1;
    m_doc.m_strBgImportDetFolder = m_dir.Path().string();
    m_doc.m_bBgImportRegActive = 1;
    m_doc.m_strBgImportRegFolder = m_dir.Path().string();
    ASSERT_TRUE(EnableWatchedFolder(WatchedFolderKind::Detections, m_dir.Path().string()));
    ASSERT_TRUE(EnableWatchedFolder(WatchedFolderKind::Runners, m_dir.Path().string()));
  }
  void TearDown() override {
    m_doc.SetWindows(nullptr);
    SetLogWindowOutput(nullptr);
    SetSoundOutput(nullptr);
    g_bImportBgDetActiveOnComputer = false;
    g_bImportBgRegActiveOnComputer = false;
    g_bLangFR = true;
    EXPECT_TRUE(m_ui.Questions().empty());
  }

  /// A file of the watched folder, last written `age` before the test clock.
  fs::path Drop(const std::string& name, const std::string& bytes,
                std::chrono::seconds age = 60s) {
    const fs::path path = m_dir.Path() / name;
    testkit::WriteFile(path, bytes);
    SetWritten(path, m_clock.Clock().Now() - age);
    return path;
  }
  static void SetWritten(const fs::path& path, std::chrono::system_clock::time_point at) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(at));
  }
  std::vector<std::string> Names(const fs::path& folder) const {
    std::vector<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path Processed() const { return m_dir.Path() / "processed"; }
  size_t Passings(int bib) const {
    return m_doc.GetRunnerList()[static_cast<size_t>(bib - 1)]->m_passings.size();
  }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 3, 5, 14, 7, 9};
  testkit::TempDir m_dir;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  WatchedFoldersLogLines m_log;
  WatchedFoldersRecordingSound m_sound;
  WatchedFoldersStatusWindows m_windows;
  CRimboDoc m_doc;
  CWatchedFolderPass m_detections{WatchedFolderKind::Detections};
  CWatchedFolderPass m_runners{WatchedFolderKind::Runners};
};

TEST_F(WatchedFoldersTest, FilesAreTakenByNameWithoutCaseAndNumberedInTheirBackupNames) {
  Drop("b.doz", "31 2 10:20:00.00\n");
  Drop("A.doz", "31 1 10:15:22.45\n");
  Drop("notes.txt.bak", "left alone\n");
  const std::vector<WatchedFileResult> done = m_detections.Run(m_doc);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].name, "A.doz");
  EXPECT_EQ(done[0].backup, "20260305-140709-01_A.doz");
  EXPECT_EQ(done[1].name, "b.doz");
  EXPECT_EQ(done[1].backup, "20260305-140709-02_b.doz");
  EXPECT_EQ(Names(Processed()),
            (std::vector<std::string>{"20260305-140709-01_A.doz", "20260305-140709-02_b.doz"}));
  EXPECT_EQ(Names(m_dir.Path()), (std::vector<std::string>{"notes.txt.bak"}));
  EXPECT_EQ(Passings(1), 1u);
  EXPECT_EQ(Passings(2), 1u);
  // One sound before each file, and nothing asked.
  EXPECT_EQ(m_sound.played.size(), 2u);
}

// Names as other computers write them: letters Windows-1252 lacks, and the Windows bytes of a
// share ("Arriv\xE9e"). Each file is taken, imported and put away under its own name.
TEST_F(WatchedFoldersTest, FilesNamedOutsideTheCodePageArriveAndAreHeardOnce) {
  const std::string polish = "\xC5\x81\xC3\xB3" "d\xC5\xBA.doz";
  const std::string windows = "Arriv\xE9" "e.doz";
  Drop(polish, "31 1 10:15:00\n");
  Drop(windows, "31 2 10:16:00\n");
  const std::vector<WatchedFileResult> done = m_detections.Run(m_doc);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(Passings(1), 1u);
  EXPECT_EQ(Passings(2), 1u);
  EXPECT_EQ(Names(m_dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(Names(Processed()), (std::vector<std::string>{"20260305-140709-01_" + windows,
                                                          "20260305-140709-02_" + polish}));
  EXPECT_EQ(m_sound.played.size(), 2u);
}

// A file the pass cannot take (here a name the ".work" name would make too long) is not heard
// as an arrival and is told once with its name, not at every pass; a file beside it arrives.
TEST_F(WatchedFoldersTest, AFileThatCannotBeTakenIsToldOnceWithItsNameAndNotHeard) {
  const std::string longName = std::string(251, 'a') + ".doz";
  Drop(longName, "31 1 10:15:00\n");
  Drop("b.doz", "31 2 10:16:00\n");
  for (int pass = 0; pass < 3; ++pass) static_cast<void>(m_detections.Run(m_doc));
  EXPECT_EQ(Passings(1), 0u);
  EXPECT_EQ(Passings(2), 1u);
  EXPECT_EQ(Names(m_dir.Path()), std::vector<std::string>{longName});
  EXPECT_EQ(m_sound.played.size(), 1u) << "only the file taken is heard";
  const std::string told = "The watched-folder file " + (m_dir.Path() / longName).string() +
                           " cannot be taken (name too long)";
  const size_t first = m_log.Text().find(told);
  ASSERT_NE(first, std::string::npos) << m_log.Text();
  EXPECT_EQ(m_log.Text().find(told, first + 1), std::string::npos) << "told once";
}

TEST_F(WatchedFoldersTest, AFolderWithATrailingSeparatorKeepsOneBeforeProcessed) {
  for (const std::string& suffix : {std::string("/"), std::string("\\"), std::string("//")}) {
    SCOPED_TRACE(suffix);
    m_doc.m_strBgImportDetFolder = m_dir.Path().string() + suffix;
    Drop("1.doz", "31 1 10:15:00\n");
    Drop("2.doz", "31 2 10:16:00\n");
    Drop("a.doz", "31 3 10:17:00\n");
    const std::vector<WatchedFileResult> done = m_detections.Run(m_doc);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[2].backup, "20260305-140709-03_a.doz");
    EXPECT_TRUE(fs::is_regular_file(Processed() / "20260305-140709-03_a.doz"));
    fs::remove_all(Processed());
  }
}

TEST_F(WatchedFoldersTest, NoBackupNameIsOverwritten) {
  // The same second and the same number as an earlier backup (a clock set back).
  fs::create_directories(Processed());
  testkit::WriteFile(Processed() / "20260305-140709-01_a.doz", "earlier\n");
  Drop("a.doz", "31 1 10:15:00\n");
  const std::vector<WatchedFileResult> done = m_detections.Run(m_doc);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].backup, "20260305-140709-01-2_a.doz");
  EXPECT_EQ(testkit::ReadFile(Processed() / "20260305-140709-01_a.doz"), "earlier\n");
  EXPECT_EQ(testkit::ReadFile(Processed() / "20260305-140709-01-2_a.doz"), "31 1 10:15:00\n");
}

TEST_F(WatchedFoldersTest, AStaleWorkFileIsTakenAgain) {
  // Left by a run that stopped during its import.
  Drop("crash.doz.work", "31 1 10:15:00\n");
  // Its name came back meanwhile: both are taken, nothing overwritten.
  Drop("twice.doz.work", "31 2 10:16:00\n");
  Drop("twice.doz", "31 3 10:17:00\n");
  const std::vector<WatchedFileResult> done = m_detections.Run(m_doc);
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[0].backup, "20260305-140709-01_crash.doz");
  EXPECT_EQ(Names(m_dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(Names(Processed()).size(), 3u);
  EXPECT_EQ(Passings(1), 1u);
  EXPECT_EQ(Passings(2), 1u);
  EXPECT_EQ(Passings(3), 1u);
}

TEST_F(WatchedFoldersTest, AGrowingFileWaitsTwoSecondsOfStableSizeAndTime) {
  const fs::path path = Drop("growing.doz", "31 1 10:15:00\n", 0s);
  EXPECT_TRUE(m_detections.Run(m_doc).empty());
  m_clock.Clock().Advance(1500ms);
  // More lines arrive: the wait starts again.
  testkit::WriteFile(path, "31 1 10:15:00\n31 2 10:16:00\n");
  SetWritten(path, m_clock.Clock().Now());
  EXPECT_TRUE(m_detections.Run(m_doc).empty());
  m_clock.Clock().Advance(1500ms);
  EXPECT_TRUE(m_detections.Run(m_doc).empty());
  EXPECT_EQ(Names(m_dir.Path()), std::vector<std::string>{"growing.doz"});
  m_clock.Clock().Advance(600ms);
  const std::vector<WatchedFileResult> done = m_detections.Run(m_doc);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(Passings(1), 1u);
  EXPECT_EQ(Passings(2), 1u);
}

TEST_F(WatchedFoldersTest, AFileWhoseClockRunsAheadIsTakenOnceSeenStable) {
  // Written on a share whose clock is an hour ahead of this computer's.
  Drop("ahead.doz", "31 1 10:15:00\n", -3600s);
  EXPECT_TRUE(m_detections.Run(m_doc).empty());
  m_clock.Clock().Advance(2s);
  EXPECT_EQ(m_detections.Run(m_doc).size(), 1u);
}

TEST_F(WatchedFoldersTest, AnUnwritableProcessedFolderIsLoggedPerFileAndTheWorkFilesStay) {
  // A file named "processed" where the folder should be: it can never be created.
  testkit::WriteFile(Processed(), "in the way\n");
  Drop("a.doz", "31 1 10:15:00\n");
  Drop("b.doz", "31 2 10:16:00\n");
  const std::vector<WatchedFileResult> done = m_detections.Run(m_doc);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].backup, "");
  const std::string error = "Could not create directory " + Processed().string() +
                            " to backup imported DOZ files";
  size_t count = 0;
  for (size_t at = m_log.text.find(error); at != std::string::npos;
       at = m_log.text.find(error, at + 1))
    ++count;
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Names(m_dir.Path()),
            (std::vector<std::string>{"a.doz.work", "b.doz.work", "processed"}));
  // The next pass does not import them again; once the folder can be made they go there.
  const std::string before = m_log.text;
  EXPECT_EQ(Passings(1), 1u);
  const std::vector<WatchedFileResult> again = m_detections.Run(m_doc);
  EXPECT_EQ(again.size(), 2u);
  EXPECT_EQ(Passings(1), 1u);
  EXPECT_EQ(m_log.text.find("Import detection file", before.size()), std::string::npos);
  fs::remove(Processed());
  const std::vector<WatchedFileResult> last = m_detections.Run(m_doc);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[1].backup, "20260305-140709-02_b.doz");
  EXPECT_EQ(Names(m_dir.Path()), std::vector<std::string>{});
}

TEST_F(WatchedFoldersTest, AFileGoneBeforeItsTurnLeavesNothing) {
  Drop("a.doz", "31 1 10:15:00\n");
  Drop("b.doz", "31 2 10:16:00\n");
  // The first file's import runs while another program takes the second away.
  class Remover : public IDocumentWindows {
   public:
    explicit Remover(fs::path path) : m_path(std::move(path)) {}
    void SetStatusText(const std::string& /*text*/) override { fs::remove(m_path); }
    fs::path m_path;
  } remover(m_dir.Path() / "b.doz");
  m_doc.SetWindows(&remover);
  const std::vector<WatchedFileResult> done = m_detections.Run(m_doc);
  m_doc.SetWindows(&m_windows);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].name, "a.doz");
  EXPECT_EQ(Names(m_dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(Names(Processed()), std::vector<std::string>{"20260305-140709-01_a.doz"});
}

TEST_F(WatchedFoldersTest, ADetectionFileRefusedComesBackUnderItsName) {
  // Without races every import is refused: the file waits for a later pass.
  static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
  m_doc.GetRaceList().clear();
  Drop("a.doz", "31 1 10:15:00\n");
  const std::vector<WatchedFileResult> done = m_detections.Run(m_doc);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].result, -1);
  EXPECT_EQ(Names(m_dir.Path()), std::vector<std::string>{"a.doz"});
}

// A detection file taken from the folder the evening after its race, before the hour it holds,
// starts the race that nobody started on the evening the file was written: the pass takes the
// file under another name, and the file keeps its time.
TEST_F(WatchedFoldersTest, ADetectionFileStartsItsRaceOnTheDayItWasWritten) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  CCourse& race = *m_doc.GetRaceList()[0];
  race.GetDetector(0).m_wRole = CDozDetector::kRoleStart;
  m_clock.Clock().Set(testkit::LocalInstant(2026, 3, 5, 19, 0));
  const fs::path file = Drop("nocturne.doz", "31 1 21:00:00\n");
  SetWritten(file, testkit::LocalInstant(2026, 3, 4, 21, 30));
  const std::vector<WatchedFileResult> done = m_detections.Run(m_doc);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].result, 1);
  EXPECT_EQ(race.m_startTime.FormatClockTime(), "21:00:00");
  EXPECT_EQ(race.m_startTime.FormatDateYYYYMMDD(), "20260304");
}

TEST_F(WatchedFoldersTest, RunnerFilesAreImportedAndAFailureIsReported) {
  Drop("good.txt", "Nom;Prénom;Course;Dossard\r\nDUPRÉ;Hélène;10 km;7\r\n");
  Drop("empty.txt", "");
  const std::vector<WatchedFileResult> done = m_runners.Run(m_doc);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].name, "empty.txt");
  EXPECT_EQ(done[0].result, -1);
  EXPECT_EQ(done[1].name, "good.txt");
  EXPECT_GE(done[1].result, 0);
  // Both go to "processed"; the failure is told in the log window and on the status line.
  EXPECT_EQ(Names(Processed()), (std::vector<std::string>{"20260305-140709-01_empty.txt",
                                                          "20260305-140709-02_good.txt"}));
  const std::string told = "The runner file " + (m_dir.Path() / "empty.txt").string() +
                           " could not be imported";
  EXPECT_NE(m_log.text.find(told), std::string::npos);
  bool shown = false;
  for (const std::string& status : m_windows.statuses)
    shown = shown || status.find(told) != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_NE(m_log.text.find("Import runner file " + (m_dir.Path() / "good.txt").string()),
            std::string::npos);
  bool found = false;
  for (const auto& runner : m_doc.GetRunnerList()) found = found || runner->m_strLastName == "DUPRÉ";
  EXPECT_TRUE(found);
}

TEST_F(WatchedFoldersTest, AForeignFolderIsPolledOnlyOnceConfirmedHere) {
  testkit::TempDir foreign;
  m_doc.m_strBgImportDetFolder = foreign.Path().string();
  testkit::WriteFile(foreign.Path() / "a.doz", "31 1 10:15:00\n");
  SetWritten(foreign.Path() / "a.doz", m_clock.Clock().Now() - 60s);
  EXPECT_TRUE(m_detections.Run(m_doc).empty());
  EXPECT_TRUE(m_detections.Run(m_doc).empty());
  EXPECT_TRUE(fs::exists(foreign.Path() / "a.doz"));
  const std::string line = "The watched folder " + foreign.Path().string() +
                           " is not enabled on this computer";
  ASSERT_EQ(m_windows.statuses.size(), 1u);  // told once
  EXPECT_NE(m_windows.statuses[0].find(line), std::string::npos);
  // The background import settings confirm it; the folder of the other kind stays enabled.
  BackgroundSettings settings = GetBackgroundSettings(m_doc, BackgroundTask::ImportDetections);
  SetBackgroundSettings(m_doc, BackgroundTask::ImportDetections, settings);
  EXPECT_TRUE(IsWatchedFolderEnabled(WatchedFolderKind::Detections, m_dir.Path().string()));
  EXPECT_TRUE(IsWatchedFolderEnabled(WatchedFolderKind::Detections, foreign.Path().string()));
  EXPECT_FALSE(IsWatchedFolderEnabled(WatchedFolderKind::Runners, foreign.Path().string()));
  EXPECT_EQ(m_detections.Run(m_doc).size(), 1u);
  EXPECT_FALSE(fs::exists(foreign.Path() / "a.doz"));
  // The default folder of a competition made on Windows is never polled, even confirmed.
  m_doc.m_strBgImportDetFolder = "C:\\Rimbo-Background-Import-Det";
  ASSERT_TRUE(EnableWatchedFolder(WatchedFolderKind::Detections, m_doc.m_strBgImportDetFolder));
  EXPECT_TRUE(m_detections.Run(m_doc).empty());
  EXPECT_NE(m_log.text.find("The watched folder C:/Rimbo-Background-Import-Det is not a full path"),
            std::string::npos);
}

TEST_F(WatchedFoldersTest, NothingHappensWhileEitherSwitchIsOff) {
  Drop("a.doz", "31 1 10:15:00\n");
  g_bImportBgDetActiveOnComputer = false;
  EXPECT_TRUE(m_detections.Run(m_doc).empty());
  g_bImportBgDetActiveOnComputer = true;
  m_doc.m_bBgImportDetActive = 0;
  EXPECT_TRUE(m_detections.Run(m_doc).empty());
  g_bImportBgDetSoundActive = false;
  m_doc.m_bBgImportDetActive = 1;
  EXPECT_EQ(m_detections.Run(m_doc).size(), 1u);
  EXPECT_TRUE(m_sound.played.empty());
}

TEST_F(WatchedFoldersTest, FilesWaitWhileTheArrivalsRepairRuns) {
  Drop("a.doz", "31 1 10:15:00\n");
  SetArrivalsRepairRunning(true);
  EXPECT_TRUE(m_detections.Run(m_doc).empty());
  SetArrivalsRepairRunning(false);
  EXPECT_EQ(m_detections.Run(m_doc).size(), 1u);
}

TEST_F(WatchedFoldersTest, AFolderAnotherInstanceIsPassingOverIsLeftToIt) {
  // The other instance is importing a file: its ".work" file is no left-over.
  Drop("a.doz.work", "31 1 10:15:00\n");
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool done = false;
  std::thread other([&] {
    platform::NamedMutex lock(WatchedFolderLockName(WatchedFolderKind::Detections,
                                                    m_dir.Path().string() + "/"));
    EXPECT_TRUE(lock.Lock(platform::kInfinite));
    std::unique_lock wait(mutex);
    held = true;
    changed.notify_all();
    changed.wait(wait, [&] { return done; });
    lock.Unlock();
  });
  {
    std::unique_lock wait(mutex);
    changed.wait(wait, [&] { return held; });
  }
  EXPECT_TRUE(m_detections.Run(m_doc).empty());
  EXPECT_EQ(Names(m_dir.Path()), std::vector<std::string>{"a.doz.work"});
  {
    std::scoped_lock wait(mutex);
    done = true;
  }
  changed.notify_all();
  other.join();
  EXPECT_EQ(m_detections.Run(m_doc).size(), 1u);
}

// Files no program can read to their end: a pipe, a link to a device, a file far too large for
// detections (one line without an end). The pass leaves the pipe and the device alone, refuses
// the large file naming it, and a timing program is answered meanwhile.
class HostileFilesTest : public WatchedFoldersTest {
 protected:
  void SetUp() override {
    WatchedFoldersTest::SetUp();
    m_pipe = m_dir.Path() / "pipe.doz";
    ASSERT_EQ(mkfifo(m_pipe.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", m_dir.Path() / "zero.doz");
    m_large = Drop("large.doz", std::string(50u << 20, '1'));
  }
  // Opening the pipe for writing (never waiting), then closing it: a reader blocked on it ends.
  void ReleasePipeReader() const {
    const int fd = open(m_pipe.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  fs::path m_pipe;
  fs::path m_large;
};

TEST_F(HostileFilesTest, TheFolderPassRefusesThemAndADetectionIsAnsweredMeanwhile) {
  Drop("a.doz", "31 1 10:15:00\n");
  ASSERT_TRUE(StartDetectionServer(0));
  StartDetectionProcessingThread();
  std::vector<WatchedFileResult> done;
  std::atomic<bool> passEnded = false;
  std::thread pass([&] {
    done = m_detections.Run(m_doc);
    passEnded = true;
  });
  std::optional<std::string> reply;
  {
    detection_test::LoopbackClient client(GetDetectionServerPort());
    reply = client.Ask("AddDozTime 31 2 10:20:00\n");
  }
  // A pass stuck on the pipe would never end: the pipe is given a writer before the join.
  const bool endedByItself = detection_test::WaitFor([&] { return passEnded.load(); });
  ReleasePipeReader();
  pass.join();
  StopDetectionProcessingThread();
  StopDetectionServer();
  ASSERT_TRUE(reply.has_value()) << "the detection was not answered during the pass";
  EXPECT_TRUE(endedByItself);
  EXPECT_EQ(Passings(2), 1u);
  EXPECT_EQ(Passings(1), 1u);
  std::vector<std::string> names;
  for (const WatchedFileResult& file : done) names.push_back(file.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.doz", "large.doz"}));
  // The pipe and the link stay where they are; the large file goes with the processed ones.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(m_pipe)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(m_dir.Path() / "zero.doz")));
  EXPECT_EQ(Names(Processed()).size(), 2u);
  EXPECT_NE(m_log.Text().find("large.doz.work is too large for a detection file (52428800 bytes, at "
                              "most 32 MB)"),
            std::string::npos)
      << m_log.Text();
}

// Ctrl+D on one of them: the same refusal, in a box, and nothing imported.
TEST_F(HostileFilesTest, TheImportCommandRefusesThemNamingTheFile) {
  const struct {
    fs::path path;
    std::string refusal;
  } cases[] = {
      {m_pipe, "The file " + m_pipe.string() + " is no regular file (a pipe or a device)"},
      {m_dir.Path() / "zero.doz", "The file " + (m_dir.Path() / "zero.doz").string() +
                                       " is no regular file (a pipe or a device)"},
      {m_large, "The file " + m_large.string() + " is too large for a detection file"},
  };
  for (const auto& c : cases) {
    // The boxes are answered here; the import runs on a thread of its own so that a stuck one
    // fails the test instead of stopping it.
    ui::headless::HeadlessBackend boxes;
    ui::ScopedBackend installed{boxes};
    boxes.QueueAnswer(ui::IDOK, c.refusal);
    boxes.QueueAnswer(ui::IDOK);  // the import's own "could not load" box
    std::atomic<bool> ended = false;
    std::thread import([&] {
      boxes.SetUiThread(std::this_thread::get_id());
      EXPECT_EQ(m_doc.ImportDetectionFile(c.path.string(), false), 0);
      ended = true;
    });
    EXPECT_TRUE(detection_test::WaitFor([&] { return ended.load(); })) << c.path;
    ReleasePipeReader();
    import.join();
    EXPECT_EQ(boxes.UnusedAnswers(), "") << c.path;
  }
  for (int bib = 1; bib <= 3; ++bib) EXPECT_EQ(Passings(bib), 0u);
}

}  // namespace
