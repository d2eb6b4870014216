#include "services/logging.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unzip.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "services/globals.h"
#include "services/log_filter.h"
#include "services/log_output.h"
#include "services/paths.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

struct RecordingLogWindow : ILogWindowOutput {
  void EnsureCreated() override { ++created; }
  void PostLine(uint16_t flags, std::string line) override {
    posted.emplace_back(flags, std::move(line));
  }
  int created = 0;
  std::vector<std::pair<uint16_t, std::string>> posted;
};

// A data root and a fixed instant: 20 March 2024, 14:05:09.
class LogTree : public ::testing::Test {
 protected:
  // Each test starts with no log file open: a test before it in the same process may have
  // left one open in its own data root.
  void SetUp() override {
    CloseLogFile();
    SetLogWindowOutput(&m_window);
  }
  void TearDown() override {
    EndImportLog();
    SetLogWindowOutput(nullptr);
    g_bLangFR = true;
  }
  fs::path LogFiles() const { return fs::path(GetLogFilesFolder()); }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2024, 3, 20, 14, 5, 9};
  RecordingLogWindow m_window;
};

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  EXPECT_EQ(start, bytes.size()) << "every line ends with CR LF";
  return lines;
}

std::vector<std::string> ZipNames(const fs::path& zip) {
  std::vector<std::string> names;
  unzFile uf = unzOpen64(zip.c_str());
  if (!uf) return names;
  for (int err = unzGoToFirstFile(uf); err == UNZ_OK; err = unzGoToNextFile(uf)) {
    char name[512] = {};
    unzGetCurrentFileInfo64(uf, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
    names.push_back(name);
  }
  unzClose(uf);
  return names;
}

}  // namespace

TEST_F(LogTree, LineFormatByLevelAndLanguage) {
  BeginImportLog("format");
  const std::string import = GetImportLogFile();
  EXPECT_EQ(import, GetLogFilesFolder() + "/Logs-20240320/Log-20240320-140509-format.txt");
  struct Case {
    uint16_t flags;
    bool french;
    const char* expected;
    const char* why;
  };
  const Case kCases[] = {
      {LOG_IMPORT | LOG_ERROR, true, "20-03-2024 14:05:09: ERREUR : fr 7", "French error"},
      {LOG_IMPORT | LOG_ERROR, false, "20-03-2024 14:05:09: ERROR : en 7", "English error"},
      {LOG_IMPORT | LOG_WARNING, true, "20-03-2024 14:05:09: WARNING : fr 7", "warning word"},
      {LOG_IMPORT | LOG_WARNING, false, "20-03-2024 14:05:09: WARNING : en 7", "both languages"},
      {LOG_IMPORT | LOG_ERROR | LOG_WARNING, false, "20-03-2024 14:05:09: ERROR : en 7",
       "the error label wins"},
      {LOG_IMPORT, false, "20-03-2024 14:05:09: en 7", "plain line"},
  };
  std::vector<std::string> expected;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    g_bLangFR = c.french;
    EXPECT_EQ(LogMessage(c.flags, "en %d", "fr %d", 7), c.expected) << "returned without line end";
    expected.push_back(c.expected);
  }
  EXPECT_EQ(Lines(testkit::ReadFile(import)), expected);
  EXPECT_TRUE(m_window.posted.empty());
}

// A process out of file descriptors still writes its run log: the file stays open.
TEST_F(LogTree, TheRunLogIsWrittenWithoutAFreeDescriptor) {
  CloseLogFile();
  g_bLangFR = true;
  LogMessage(0, "first", "premier");
  const std::string path = GetLogFileName();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  LogMessage(0, "without a descriptor", "sans descripteur");
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  const std::string text = testkit::ReadFile(path);
  EXPECT_NE(text.find(": premier\r\n"), std::string::npos);
  EXPECT_NE(text.find(": sans descripteur\r\n"), std::string::npos);
  CloseLogFile();
}

// A full disk: the first failed line is told with its reason, from the thread that met it and
// with no lock held (the handler logs itself); the lines after it tell nothing more until the log
// is written again, which is told once too. Lines kept in memory by a worker count the same.
TEST_F(LogTree, AFailingLogIsToldOnceWhenItFailsAndOnceWhenItWorksAgain) {
  CloseLogFile();
  g_bLangFR = false;
  std::mutex toldLock;
  std::vector<std::pair<std::string, std::string>> told;
  SetLogWriteStateHandler([&](const std::string& path, const std::string& failure) {
    LogMessage(0, "told: %s", "signalé : %s", failure.c_str());
    std::scoped_lock lock(toldLock);
    told.emplace_back(path, failure);
  });
  LogMessage(0, "first", "premier");
  const std::string path = GetLogFileName();
  EXPECT_EQ(GetRunLogWriteFailure(), "");
  {
    testkit::FileSizeLimit full(fs::file_size(path));
    std::thread worker([] { LogMessage(0, "lost 1", "perdu 1"); });
    worker.join();
    LogMessage(0, "lost 2", "perdu 2");
    std::thread keeper([] {
      KeepThreadLogLinesInMemory();
      LogMessage(0, "lost 3", "perdu 3");
    });
    keeper.join();
    FlushRunLog();
    EXPECT_EQ(GetRunLogWriteFailure(), "File too large");
  }
  LogMessage(0, "written again", "de nouveau écrit");
  EXPECT_EQ(GetRunLogWriteFailure(), "");
  {
    std::scoped_lock lock(toldLock);
    EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{path, "File too large"},
                                                                     {path, ""}}));
  }
  EXPECT_EQ(Lines(testkit::ReadFile(path)),
            (std::vector<std::string>{"20-03-2024 14:05:09: first",
                                      "20-03-2024 14:05:09: written again",
                                      "20-03-2024 14:05:09: told: "}));

  // The import log on a device that is always full.
  BeginImportLog("full");
  const std::string import = GetImportLogFile();
  fs::create_symlink("/dev/full", import);
  LogMessage(LOG_IMPORT, "lost", "perdu");
  LogMessage(LOG_IMPORT, "lost again", "encore perdu");
  EndImportLog();
  SetLogWriteStateHandler({});
  {
    std::scoped_lock lock(toldLock);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2], std::make_pair(import, std::string("No space left on device")));
  }
  CloseLogFile();
}

// The run log's name is taken, then the disk is full: the start-up reads why.
TEST_F(LogTree, TheFirstLineOfARunLogOnAFullDiskTellsWhy) {
  CloseLogFile();
  OpenLogFile();
  const std::string path = GetLogFileName();
  fs::remove(path);
  fs::create_symlink("/dev/full", path);
  LogMessage(0, "first", "premier");
  EXPECT_EQ(GetRunLogWriteFailure(), "No space left on device");
  CloseLogFile();
  EXPECT_EQ(GetRunLogWriteFailure(), "") << "the next run log starts afresh";
}

// A filter sees each line of its thread after the time stamp: it may change it or keep it out
// of the files and the window; other threads and lines after it ends are not filtered.
// The lines of a thread that keeps them in memory reach the file: in their order among the
// lines of other threads, at a read of the log's name, at the closing of the log, and on their
// own within the flush interval when nobody asks.
TEST_F(LogTree, LinesKeptInMemoryReachTheFileInOrder) {
  CloseLogFile();
  g_bLangFR = false;
  const std::string path = GetLogFileName();
  std::thread keeper([] {
    KeepThreadLogLinesInMemory();
    LogMessage(0, "kept 1", "gardé 1");
    LogMessage(LOG_WARNING, "kept 2", "gardé 2");
  });
  keeper.join();
  LogMessage(0, "straight", "direct");
  std::thread later([] {
    KeepThreadLogLinesInMemory();
    LogMessage(0, "kept 3", "gardé 3");
  });
  later.join();
  // Nobody asks: the writer puts the line in the file within the interval.
  std::string text;
  for (int i = 0; i < 1000 && text.find("kept 3") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = testkit::ReadFile(path);
  }
  EXPECT_EQ(Lines(text), (std::vector<std::string>{"20-03-2024 14:05:09: kept 1",
                                                   "20-03-2024 14:05:09: WARNING : kept 2",
                                                   "20-03-2024 14:05:09: straight",
                                                   "20-03-2024 14:05:09: kept 3"}));
  std::thread last([] {
    KeepThreadLogLinesInMemory();
    LogMessage(0, "kept 4", "gardé 4");
  });
  last.join();
  EXPECT_NE(testkit::ReadFile(GetLogFileName()).find("kept 4"), std::string::npos)
      << "a read of the log's name finds every line";
  std::thread closing([] {
    KeepThreadLogLinesInMemory();
    LogMessage(0, "kept 5", "gardé 5");
  });
  closing.join();
  CloseLogFile();
  EXPECT_NE(testkit::ReadFile(path).find("kept 5"), std::string::npos) << "the closing writes them";
}

TEST_F(LogTree, AFilterSeesTheLinesOfItsThreadOnly) {
  CloseLogFile();
  g_bLangFR = false;
  std::vector<std::string> seen;
  {
    CScopedLogFilter filter([&seen](uint16_t flags, std::string& message) {
      seen.push_back(message);
      if (message == "drop") return false;
      if (flags & LOG_ERROR) message += " (x2)";
      return true;
    });
    EXPECT_EQ(LogMessage(LOG_WINDOW, "%s", "%s", "drop"), "20-03-2024 14:05:09: drop");
    LogMessage(LOG_WINDOW | LOG_ERROR, "bad", "mauvais");
    std::thread other([] { LogMessage(LOG_WINDOW, "drop", "drop"); });
    other.join();
  }
  LogMessage(LOG_WINDOW, "drop", "drop");
  EXPECT_EQ(seen, (std::vector<std::string>{"drop", "ERROR : bad"}));
  const auto lines = Lines(testkit::ReadFile(GetLogFileName()));
  EXPECT_EQ(lines, (std::vector<std::string>{"20-03-2024 14:05:09: ERROR : bad (x2)",
                                             "20-03-2024 14:05:09: drop",
                                             "20-03-2024 14:05:09: drop"}));
  ASSERT_EQ(m_window.posted.size(), 3u);
  CloseLogFile();
}

TEST_F(LogTree, ImportLinesWithoutAnImportGoNowhereButTheWindow) {
  ASSERT_TRUE(GetImportLogFile().empty());
  EXPECT_EQ(LogMessage(LOG_IMPORT, "lost %s", "perdu %s", "x"), "20-03-2024 14:05:09: perdu x");
  EXPECT_TRUE(m_window.posted.empty());
  LogMessage(LOG_IMPORT | LOG_WINDOW | LOG_ERROR, "shown", "montré");
  ASSERT_EQ(m_window.posted.size(), 1u);
  EXPECT_EQ(m_window.posted[0].first, LOG_IMPORT | LOG_WINDOW | LOG_ERROR);
  EXPECT_EQ(m_window.posted[0].second, "20-03-2024 14:05:09: ERREUR : montré\r\n");
  EXPECT_FALSE(fs::exists(LogFiles() / "Logs-20240320" / "Log-20240320-140509-.txt"));

  BeginImportLog("dozImport");
  LogMessage(LOG_IMPORT, "kept", "gardé");
  EndImportLog();
  EXPECT_TRUE(GetImportLogFile().empty());
  EXPECT_EQ(GetLastImportLogFile(),
            GetLogFilesFolder() + "/Logs-20240320/Log-20240320-140509-dozImport.txt");
  EXPECT_EQ(testkit::ReadFile(GetLastImportLogFile()), "20-03-2024 14:05:09: gardé\r\n");
}

TEST_F(LogTree, AProgramWithoutLogFilesWritesItsLinesToStandardError) {
  SendLogToStandardError("Lumadrex");
  testing::internal::CaptureStderr();
  LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot open %s", "Impossible d'ouvrir %s", "été.tarn");
  LogMessage(LOG_IMPORT, "kept", "gardé");
  const std::string err = testing::internal::GetCapturedStderr();
  SendLogToStandardError("");
  EXPECT_EQ(err,
            "Lumadrex: 20-03-2024 14:05:09: ERREUR : Impossible d'ouvrir \xc3\xa9t\xc3\xa9.tarn\n"
            "Lumadrex: 20-03-2024 14:05:09: gard\xc3\xa9\n")
      << "UTF-8 on the terminal, after the program's name";
  EXPECT_FALSE(fs::exists(LogFiles())) << "no Logfiles folder in the shared data folder";
  ASSERT_EQ(m_window.posted.size(), 1u) << "a log window still gets its lines";

  LogMessage(0, "back", "retour");
  EXPECT_TRUE(fs::exists(LogFiles())) << "an empty name sends the lines to the files again";
  CloseLogFile();
}

TEST_F(LogTree, OutsideTextIsDataAndALongLineIsCut) {
  BeginImportLog("long");
  const std::string script = "100% %s %n of the script's output";
  LogMessage(LOG_IMPORT, "%s", "%s", script.c_str());
  const std::string huge(10000, 'x');
  const std::string line = LogMessage(LOG_IMPORT | LOG_ERROR, "%s", "%s", huge.c_str());
  EXPECT_EQ(line.size(), LOG_LINE_BUFFER - 3) << "room kept for CR LF and the terminator";
  EXPECT_EQ(line.rfind("20-03-2024 14:05:09: ERREUR : xxx", 0), 0u) << "the prefix stays";
  const auto lines = Lines(testkit::ReadFile(GetImportLogFile()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "20-03-2024 14:05:09: " + script);
  EXPECT_EQ(lines[1], line);
}

// A test, or the exit, takes the log window's output away and destroys it: a thread that was
// handing it a line at that moment finishes first, so that no line reaches an output gone.
TEST_F(LogTree, TakingTheWindowOutputAwayWaitsForTheLineBeingHandedToIt) {
  struct SlowWindow : ILogWindowOutput {
    void EnsureCreated() override {}
    void PostLine(uint16_t, std::string) override {
      entered = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      left = true;
    }
    std::atomic<bool> entered{false}, release{false}, left{false};
  } slow;
  SetLogWindowOutput(&slow);
  std::thread logger([] { LogMessage(LOG_WINDOW, "a line", "une ligne"); });
  while (!slow.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> takenAway{false};
  std::thread remover([&] {
    SetLogWindowOutput(nullptr);
    takenAway = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(takenAway) << "the output was taken away while a line was being handed to it";
  slow.release = true;
  remover.join();
  logger.join();
  EXPECT_TRUE(slow.left);
  EXPECT_TRUE(takenAway);
  // Taken away, it gets nothing more.
  slow.entered = false;
  LogMessage(LOG_WINDOW, "another line", "une autre ligne");
  EXPECT_FALSE(slow.entered);
}

TEST_F(LogTree, ThreadsNeverMixTheirLines) {
  BeginImportLog("threads");
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        const std::string filler(200 + t * 50, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i)
          LogMessage(LOG_IMPORT, "T%d L%d %s", "T%d L%d %s", t, i, filler.c_str());
      });
  }
  const auto lines = Lines(testkit::ReadFile(GetImportLogFile()));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  const std::regex whole(R"(20-03-2024 14:05:09: T(\d) L\d+ ([a-h])\2+)");
  std::vector<int> perThread(kThreads, 0);
  for (const std::string& l : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, whole)) << l.substr(0, 80);
    const int t = std::stoi(m[1]);
    EXPECT_EQ(m[2].str()[0], 'a' + t);
    EXPECT_EQ(l.size(), std::string("20-03-2024 14:05:09: T0 L").size() +
                            std::to_string(perThread[t]).size() + 1 + 200 + t * 50);
    ++perThread[t];
  }
}

TEST_F(LogTree, DayFoldersZippedAfterSevenDaysArchivesPurgedAfterFourteen) {
  const fs::path logs = LogFiles();
  testkit::WriteFile(logs / "Logs-20240312" / "Log-20240312-080000.txt", "old run\r\n");
  testkit::WriteFile(logs / "Logs-20240313" / "Log-20240313-080000.txt", "recent run\r\n");
  testkit::WriteFile(logs / "Logs-20240229" / "Log-20240229-080000.txt", "never archived\r\n");
  testkit::WriteFile(logs / "Logs-2024" / "a.txt", "a year alone");
  testkit::WriteFile(logs / "Logs-20240301-old" / "a.txt", "a date and a suffix");
  testkit::WriteFile(logs / "Logs-20240305.zip", "old archive");
  testkit::WriteFile(logs / "Logs-20240306.zip", "younger archive");
  testkit::WriteFile(logs / "Logs-20240305-x.zip", "text between date and extension");

  ArchiveOldLogFolders(7);
  PurgeOldLogArchives(14);

  EXPECT_FALSE(fs::exists(logs / "Logs-20240312"));
  EXPECT_EQ(ZipNames(logs / "Logs-20240312.zip"),
            std::vector<std::string>{"Logs-20240312/Log-20240312-080000.txt"});
  EXPECT_TRUE(fs::exists(logs / "Logs-20240313" / "Log-20240313-080000.txt"));
  EXPECT_FALSE(fs::exists(logs / "Logs-20240229")) << "zipped";
  EXPECT_FALSE(fs::exists(logs / "Logs-20240229.zip")) << "and purged in the same start";
  EXPECT_TRUE(fs::exists(logs / "Logs-2024"));
  EXPECT_TRUE(fs::exists(logs / "Logs-20240301-old"));
  EXPECT_FALSE(fs::exists(logs / "Logs-20240305.zip"));
  EXPECT_TRUE(fs::exists(logs / "Logs-20240306.zip"));
  EXPECT_TRUE(fs::exists(logs / "Logs-20240305-x.zip"));

  std::vector<std::string> shown;
  for (const auto& p : m_window.posted) shown.push_back(p.second);
  const std::string folder = GetLogFilesFolder();
  EXPECT_NE(
      std::find(shown.begin(), shown.end(),
                "20-03-2024 14:05:09: $$ Archivage des logs de " + folder + "/Logs-20240312\r\n"),
      shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(),
                      "20-03-2024 14:05:09: $$ Suppression de l'archive de logs " + folder +
                          "/Logs-20240305.zip\r\n"),
            shown.end());
}

TEST_F(LogTree, FolderThatFailsToZipStays) {
  const fs::path day = LogFiles() / "Logs-20240301";
  testkit::WriteFile(day / "Log-20240301-080000.txt", "run");
  fs::create_symlink(day / "gone.txt", day / "Log-unreadable.txt");

  ArchiveOldLogFolders(7);

  EXPECT_TRUE(fs::exists(day / "Log-20240301-080000.txt"));
  ASSERT_FALSE(m_window.posted.empty());
  EXPECT_EQ(m_window.posted.back().first, LOG_WINDOW | LOG_ERROR);
  EXPECT_NE(m_window.posted.back().second.find("Erreur lors de l'archivage des logs de"),
            std::string::npos);
}

// The run log lies beside the competition files: past its limit its lines move to its older
// part and the log goes on in the same file, whose first line says where the earlier lines are.
// The older part keeps the start of the session whatever a flood writes after it: full again,
// the run log starts afresh, its first line telling how much was dropped after the older part.
// Both parts stay within the limit, the latest lines are kept, and each move is said once.
TEST_F(LogTree, AFullRunLogKeepsTheStartOfTheSessionAndItsLatestLines) {
  g_bLangFR = false;
  constexpr uint64_t kLimit = 16 * 1024;
  struct Limit {
    Limit() { SetRunLogSizeLimit(kLimit); }
    ~Limit() { SetRunLogSizeLimit(kRunLogSizeLimit); }
  } limit;
  const std::string path = GetLogFileName();
  const std::string older = GetRunLogOlderPart(path);
  const std::string olderName = fs::path(older).filename().string();
  EXPECT_EQ(olderName, fs::path(path).stem().string() + ".1.txt");
  const auto lineNumber = [](const std::string& line) {
    return std::stoi(line.substr(line.find("line ") + 5, 3));
  };
  int next = 0;
  const auto write = [&next] {
    LogMessage(0, "line %03d %s", "ligne %03d %s", next, std::string(480, 'x').c_str());
    ++next;
  };
  while (!fs::exists(older)) write();
  {
    // The first move: the older part ends where the current one begins, no line lost.
    const std::vector<std::string> earlier = Lines(testkit::ReadFile(older));
    const std::vector<std::string> lines = Lines(testkit::ReadFile(path));
    ASSERT_GE(earlier.size(), 2u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lineNumber(earlier.front()), 0);
    EXPECT_EQ(lines.front(),
              "20-03-2024 14:05:09: Run log beyond 16 KB: its earlier lines are in " + olderName);
    EXPECT_EQ(lineNumber(earlier.back()) + 1, lineNumber(lines[1]));
  }
  const std::string start = testkit::ReadFile(older);
  while (next < 200) write();  // about 100 KB: five moves more
  const std::string current = testkit::ReadFile(path);
  EXPECT_EQ(testkit::ReadFile(older), start) << "the start of the session stays";
  EXPECT_LE(current.size(), kLimit);
  EXPECT_LE(start.size(), kLimit);
  const std::vector<std::string> lines = Lines(current);
  ASSERT_GE(lines.size(), 2u);
  const int firstKept = lineNumber(lines[1]);
  const int lastOfStart = lineNumber(Lines(start).back());
  // The lines dropped, and the first line of each file dropped (a few hundred bytes at most).
  const uint64_t lineSize = Lines(start).back().size() + 2;
  const uint64_t dropped = static_cast<uint64_t>(firstKept - lastOfStart - 1) * lineSize;
  const std::string head =
      "20-03-2024 14:05:09: Run log beyond 16 KB: its first lines are in " + olderName + ", the ";
  ASSERT_EQ(lines.front().rfind(head, 0), 0u) << lines.front();
  EXPECT_EQ(lines.front().substr(lines.front().find(" KB written")),
            " KB written after them and before this line are no longer kept");
  const uint64_t toldKb = std::stoull(lines.front().substr(head.size()));
  EXPECT_GE(toldKb, dropped >> 10);
  EXPECT_LE(toldKb, (dropped + 6 * 256) >> 10);
  size_t told = 0;
  for (const std::string& line : lines) told += line.find("Run log beyond") != std::string::npos;
  EXPECT_EQ(told, 1u);
  EXPECT_EQ(lineNumber(lines.back()), 199);
  for (size_t i = 2; i < lines.size(); ++i)
    EXPECT_EQ(lineNumber(lines[i]), lineNumber(lines[i - 1]) + 1) << "the latest lines, whole";
}

// While the disk of the run log has less room than a save of the open competition needs, the
// log's lines are not written: the log says so once, the handler is told once with the reason,
// and the log goes on, with the count of the lines not written, once there is room again. The
// disk is read again every so many bytes, not at each line.
TEST_F(LogTree, TheRunLogStopsWhileItsDiskHasLessRoomThanASave) {
  g_bLangFR = false;
  constexpr uint64_t kMegabyte = 1024 * 1024;
  std::atomic<uint64_t> room{100 * kMegabyte};
  std::mutex seenLock;
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> told;
  // What the test installs goes, whatever fails.
  struct Installed {
    ~Installed() {
      SetRunLogFreeSpaceReader({});
      SetLogWriteStateHandler({});
      SetRunLogSpaceForSaves(kRunLogSpaceFloor);
    }
  } installed;
  SetRunLogFreeSpaceReader([&](const std::string& folder) -> std::optional<uint64_t> {
    std::scoped_lock lock(seenLock);
    folders.push_back(folder);
    return room.load();
  });
  SetLogWriteStateHandler([&](const std::string& path, const std::string& failure) {
    std::scoped_lock lock(seenLock);
    told.emplace_back(path, failure);
  });
  SetRunLogSpaceForSaves(10 * kMegabyte);
  LogMessage(0, "before", "avant");
  const std::string path = GetLogFileName();
  constexpr int kLines = 400;  // about 200 KB each time: the disk is read several times
  room = 5 * kMegabyte;
  for (int i = 0; i < kLines / 2; ++i)
    LogMessage(0, "short %03d %s", "court %03d %s", i, std::string(480, 'x').c_str());
  for (int i = kLines / 2; i < kLines; ++i) {
    // The lines of a thread kept in memory reach the file in blocks: they count one by one.
    std::thread keeper([i] {
      KeepThreadLogLinesInMemory();
      LogMessage(0, "short %03d %s", "court %03d %s", i, std::string(480, 'x').c_str());
    });
    keeper.join();
  }
  FlushRunLog();
  room = 100 * kMegabyte;
  for (int i = 0; i < kLines; ++i)
    LogMessage(0, "again %03d %s", "encore %03d %s", i, std::string(480, 'x').c_str());
  SetRunLogFreeSpaceReader({});
  SetLogWriteStateHandler({});
  const std::vector<std::string> lines = Lines(testkit::ReadFile(path));
  const std::string reason = "5 MB left on the disk, a save of the competition needs 10 MB";
  size_t stoppedAt = lines.size();
  size_t resumedAt = lines.size();
  size_t written = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("Run log stopped") != std::string::npos) {
      EXPECT_EQ(stoppedAt, lines.size()) << "said once";
      stoppedAt = i;
      EXPECT_EQ(lines[i], "20-03-2024 14:05:09: ERROR : Run log stopped: " + reason +
                              "; its lines are not written until there is room again");
    } else if (lines[i].find("Run log resumed") != std::string::npos) {
      EXPECT_EQ(resumedAt, lines.size()) << "said once";
      resumedAt = i;
    } else if (lines[i].find(" short ") != std::string::npos ||
               lines[i].find(" again ") != std::string::npos) {
      ++written;
      EXPECT_TRUE(i < stoppedAt || i > resumedAt) << lines[i];
    }
  }
  ASSERT_LT(stoppedAt, lines.size());
  ASSERT_LT(resumedAt, lines.size());
  EXPECT_EQ(lines.front(), "20-03-2024 14:05:09: before");
  EXPECT_LE(stoppedAt, 1u + 64 * 1024 / 480) << "the disk read again within a few dozen lines";
  EXPECT_EQ(lines[resumedAt],
            "20-03-2024 14:05:09: Run log resumed: " + std::to_string(2 * kLines - written) +
                " lines not written for want of room on the disk");
  EXPECT_NE(lines.back().find("again 399 "), std::string::npos);
  std::scoped_lock lock(seenLock);
  EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{path, reason}, {path, ""}}));
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders.front(), GetLogFolder()) << "the disk of the run log";
  EXPECT_LT(folders.size(), static_cast<size_t>(kLines / 10)) << "not read at each line";
}
