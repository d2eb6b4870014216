#include "operations/background_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/document_host.h"
#include "export_fixture.h"
#include "operations/export_text_options.h"
#include "operations/settings_commands.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/zip_files.h"

namespace {

using optest::Hms;

class RecordingQueue : public IBackgroundPublishQueue {
 public:
  std::vector<std::string> LoadServerLabels() override { return servers; }
  bool QueueJob(const BackgroundPublishJob& job) override {
    if (refuses) return false;
    jobs.push_back(job);
    return true;
  }

  bool refuses = false;  ///< as the transfers do once stopped
  std::vector<std::string> servers;
  std::vector<BackgroundPublishJob> jobs;
};

class BackgroundExportStatusWindows : public IDocumentWindows {
 public:
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  std::vector<std::string> statuses;
};

class BackgroundExportTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    m_race = AddRace("10 km");
    AddRunner(m_race, 1, "Un", "A", 0, Hms(0, 40, 0));
    AddRunner(m_race, 2, "Deux", "B", 1, Hms(0, 41, 0));
    m_doc.m_nBgExportContent = 0x18;
    m_doc.SetWindows(&m_windows);
    SetBackgroundPublishQueue(&m_queue);
  }
  void TearDown() override {
    SetBackgroundPublishQueue(nullptr);
    m_doc.SetWindows(nullptr);
    ExportTest::TearDown();
  }

  /// Publishes to `name` after confirming that path on this computer.
  void Publish(const std::string& name) {
    m_doc.m_strBgExportPath = PathOf(name);
    ASSERT_TRUE(EnableBackgroundExportPath(m_doc.m_strBgExportPath));
    m_doc.ExportInBackground();
  }

  /// What the text export writes for the same competition.
  std::string PlainExport() {
    std::string error;
    EXPECT_EQ(m_doc.ExportAsText(PathOf("plain.txt"), m_race, 0x18, 0x111, error), 1);
    return Read("plain.txt");
  }

  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  CCourse* m_race = nullptr;
  BackgroundExportStatusWindows m_windows;
  RecordingQueue m_queue;
};

TEST_F(BackgroundExportTest, ZipAndGzipHoldExactlyThePlainExport) {
  const std::string plain = PlainExport();
  ASSERT_NE(plain.find("Un\tA"), std::string::npos);

  Publish("live.zip");
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"live.zip", "plain.txt"}));
  ASSERT_EQ(UnzipToFolder(PathOf("live.zip"), PathOf("unzipped")), 0);
  EXPECT_EQ(testkit::ReadFile(m_dir / "unzipped" / "live.txt"), plain);

  Publish("live.gz");
  ASSERT_EQ(etzUnGzFile(PathOf("live.gz"), PathOf("gunzipped.txt")), 0);
  EXPECT_EQ(Read("gunzipped.txt"), plain);

  Publish("live.txt");
  EXPECT_EQ(Read("live.txt"), plain);
  // No temporary file is left beside the published ones.
  for (const std::string& name : FolderNames())
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;

  m_ui.RunPostedCalls();
  ASSERT_FALSE(m_windows.statuses.empty());
  EXPECT_EQ(m_windows.statuses.back().rfind("Export Ok. ", 0), 0u);
  m_ui.AdvanceTime(std::chrono::milliseconds(2000));
  EXPECT_EQ(m_windows.statuses.back(), "");
}

TEST_F(BackgroundExportTest, PathFromAnotherComputerIsNotUsedUntilEnabledHere) {
  m_doc.m_strBgExportPath = PathOf("foreign.txt");
  ASSERT_TRUE(EnableBackgroundExportPath(PathOf("other.txt")));
  m_doc.ExportInBackground();
  EXPECT_FALSE(platform::FileExists(PathOf("foreign.txt")));
  EXPECT_TRUE(FolderNames().empty());

  ASSERT_TRUE(EnableBackgroundExportPath(PathOf("foreign.txt")));
  m_doc.ExportInBackground();
  EXPECT_TRUE(platform::FileExists(PathOf("foreign.txt")));
}

// A Windows path with a drive letter (the default older competition files hold) writes that file
// name into the data folder's exports; nothing lands where the program was started.
TEST_F(BackgroundExportTest, WindowsPathGoesToTheDataFolderExports) {
  struct Case {
    const char* stored;
    std::string target;
  };
  const std::string exports = GetDataFolder() + "/Exports/";
  const Case kCases[] = {
      {"C:\\Rimbo-Background-Export.txt", exports + "Rimbo-Background-Export.txt"},
      {"d:\\Courses\\2026\\live.zip", exports + "live.zip"},
      {"E:/live.gz", exports + "live.gz"},
      {"/srv/results/live.txt", "/srv/results/live.txt"},
      {"results\\live.txt", "results/live.txt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(GetBackgroundExportTarget(c.stored), c.target);
  }
  const std::filesystem::path started = std::filesystem::current_path();
  m_doc.m_strBgExportPath = "C:\\Rimbo-Background-Export.txt";
  ASSERT_TRUE(EnableBackgroundExportPath(m_doc.m_strBgExportPath));
  m_doc.ExportInBackground();
  EXPECT_TRUE(platform::FileExists(exports + "Rimbo-Background-Export.txt"));
  EXPECT_FALSE(std::filesystem::exists(started / "C:\\Rimbo-Background-Export.txt"));
}

// Competitions exported one after the other on this computer each keep their enabled path; a
// path that came from another computer is refused once on the status line.
TEST_F(BackgroundExportTest, SeveralCompetitionsExportAndAForeignPathIsToldOnce) {
  CRimboDoc other;
  other.GetCourseList().push_back(std::make_unique<CCourse>());
  CCourse* race = other.GetCourseList().back().get();
  race->m_strName = "Semi";
  race->m_startTime = Hms(9, 0, 0);
  BackgroundExportStatusWindows otherWindows;
  other.SetWindows(&otherWindows);
  other.m_nBgExportContent = 0x18;

  // Both confirmed through the command that sets a competition's background export.
  BackgroundSettings settings = GetBackgroundSettings(m_doc, BackgroundTask::Export);
  settings.path = PathOf("a.txt");
  SetBackgroundSettings(m_doc, BackgroundTask::Export, settings);
  settings = GetBackgroundSettings(other, BackgroundTask::Export);
  settings.path = PathOf("b.txt");
  SetBackgroundSettings(other, BackgroundTask::Export, settings);
  m_doc.ExportInBackground();
  other.ExportInBackground();
  EXPECT_TRUE(platform::FileExists(PathOf("a.txt"))) << "enabling B stopped A";
  EXPECT_TRUE(platform::FileExists(PathOf("b.txt")));

  // A path set on another computer: refused, said once on the status line.
  other.m_strBgExportPath = PathOf("foreign.txt");
  m_ui.RunPostedCalls();
  otherWindows.statuses.clear();
  other.ExportInBackground();
  other.ExportInBackground();
  m_ui.RunPostedCalls();
  EXPECT_FALSE(platform::FileExists(PathOf("foreign.txt")));
  ASSERT_EQ(otherWindows.statuses.size(), 1u);
  EXPECT_NE(otherWindows.statuses[0].find("foreign.txt"), std::string::npos);
  EXPECT_NE(otherWindows.statuses[0].find("n'est pas activé"), std::string::npos);
  other.SetWindows(nullptr);
}

TEST_F(BackgroundExportTest, FailedWriteKeepsThePublishedFileAndTellsWhy) {
  Publish("live.txt");
  const std::string before = Read("live.txt");
  ASSERT_FALSE(before.empty());
  for (int i = 3; i < 200; ++i) AddRunner(m_race, i, "Coureur", "X", 0, Hms(1, 0, i));
  m_ui.RunPostedCalls();
  m_windows.statuses.clear();
  {
    testkit::FileSizeLimit limit(before.size() + 100);
    m_doc.ExportInBackground();
  }
  EXPECT_EQ(Read("live.txt"), before);
  for (const std::string& name : FolderNames())
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  m_ui.RunPostedCalls();
  ASSERT_EQ(m_windows.statuses.size(), 1u);
  EXPECT_NE(m_windows.statuses[0].find("live.txt"), std::string::npos) << m_windows.statuses[0];

  // Relay laps asked for, but no relay team: a failure too, the published file stays.
  ASSERT_TRUE(WriteSettingBool("Settings", "BExportBgRelayLaps", true));
  m_doc.ExportInBackground();
  EXPECT_EQ(Read("live.txt"), before);
  ASSERT_TRUE(WriteSettingBool("Settings", "BExportBgRelayLaps", false));
}

TEST_F(BackgroundExportTest, PublishedFileIsSentToEveryKnownServerOfTheList) {
  m_queue.servers = {"Web", "Miroir", "Autre"};
  ASSERT_TRUE(WriteSettingBool("Settings", "ExportBg.BFtpExport", true));
  ASSERT_TRUE(WriteSettingString("Settings", "ExportBg.FtpServersList", "Web\\Inconnu\\Miroir"));
  Publish("live.gz");
  ASSERT_EQ(m_queue.jobs.size(), 2u);
  EXPECT_EQ(m_queue.jobs[0].server, "Web");
  EXPECT_EQ(m_queue.jobs[1].server, "Miroir");
  for (const BackgroundPublishJob& job : m_queue.jobs) {
    EXPECT_EQ(job.localFile, PathOf("live.gz"));
    EXPECT_EQ(job.remoteName, "live.gz");
  }
  // A run that fails sends nothing.
  m_queue.jobs.clear();
  m_doc.m_strBgExportPath = PathOf("missing/live.gz");
  ASSERT_TRUE(EnableBackgroundExportPath(m_doc.m_strBgExportPath));
  m_doc.ExportInBackground();
  EXPECT_TRUE(m_queue.jobs.empty());
}

TEST_F(BackgroundExportTest, ReaderPollingThePublishedNameNeverFindsItMissingOrPartial) {
  Publish("live.txt");
  const std::string path = PathOf("live.txt");
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> bad{0};
  std::string badText;
  std::thread reader([&] {
    while (!done) {
      const std::string text = testkit::ReadFile(m_dir / "live.txt");
      ++reads;
      // Every version is the header and two runners, complete with its last line end.
      size_t lines = 0;
      for (const char c : text) lines += c == '\n' ? 1 : 0;
      if (lines != 3 || text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
        if (bad++ == 0) badText = text;
      }
    }
  });
  for (int i = 0; i < 100; ++i) {
    {
      CDocLocker lock("test");
      m_doc.GetRunnerList()[0]->m_strFirstName = "A" + std::to_string(i);
    }
    m_doc.ExportInBackground();
  }
  done = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(bad.load(), 0) << badText;
  EXPECT_NE(Read("live.txt").find("Un\tA99"), std::string::npos);
  m_ui.RunPostedCalls();
}

}  // namespace

// Uploads asked for with no server chosen, with none in the servers file, or refused by the
// transfers (stopped): the file is still published, and the status line and the log say why
// nothing is sent; no box comes from the worker.
TEST_F(BackgroundExportTest, MissingServersAreToldOnTheStatusLine) {
  ASSERT_TRUE(WriteSettingBool("Settings", "ExportBg.BFtpExport", true));
  struct Case {
    const char* why;
    const char* list;
    std::vector<std::string> servers;
    bool french;
    const char* text;
    bool refused = false;
  };
  const Case cases[] = {
      {"no server chosen", "", {"Web"}, true, "Aucun serveur FTP n'est défini"},
      {"no server chosen, in English", "", {"Web"}, false, "No FTP server selected..."},
      {"no server in the file", "Web", {}, true, "No FTP server defined..."},
      {"the upload refused", "Web", {"Web"}, true, "Fichier non envoyé au serveur FTP Web", true},
      {"the upload refused, in English",
       "Web",
       {"Web"},
       false,
       "File not sent to FTP server Web",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    g_bLangFR = c.french;
    ASSERT_TRUE(WriteSettingString("Settings", "ExportBg.FtpServersList", c.list));
    m_queue.servers = c.servers;
    m_queue.refuses = c.refused;
    m_windows.statuses.clear();
    Publish("live.txt");
    m_ui.RunPostedCalls();
    EXPECT_TRUE(m_queue.jobs.empty());
    ASSERT_FALSE(m_windows.statuses.empty());
    EXPECT_TRUE(m_windows.statuses.front().starts_with("Export Ok.")) << "published all the same";
    EXPECT_EQ(m_windows.statuses.back(), c.text);
    EXPECT_TRUE(m_ui.Questions().empty());
  }
  g_bLangFR = true;
}

namespace {

// The background export of the whole competition leaves the lock to the detections while it
// writes: one arriving then is stored at once, and the published file is the competition as
// copied when the export started, byte for byte what the text export writes of it.
TEST_F(BackgroundExportTest, DetectionArrivingWhileThePublishedFileIsWrittenIsStoredAtOnce) {
  optest::AddDetectors(*m_race, 0);
  m_doc.m_bHasDetections = 1;
  CRunner* late = AddRunner(m_race, 3, "Trois", "C", 0);
  const std::string before = PlainExport();

  std::optional<int32_t> pushed;
  SetExportTextStages(
      {{}, [&] { pushed = optest::PushFromAnotherThread(m_doc, 3, "ARR", Hms(9, 50, 0)); }});
  Publish("live.txt");
  SetExportTextStages({});
  ASSERT_TRUE(pushed.has_value()) << "the file is written with the lock free";
  EXPECT_EQ(*pushed, 1);
  EXPECT_EQ(late->m_passings.size(), 1u) << "the detection reached the competition at once";
  EXPECT_EQ(Read("live.txt"), before) << "the competition as copied";
  EXPECT_NE(PlainExport(), before) << "the next export has the detection";
}

// The export times and ranks its own copy: the competition's list keeps its order and its
// ranks until the program ranks it, and the lock is not held to rank 60,000 runners again.
TEST_F(BackgroundExportTest, TheExportRanksItsCopyAndLeavesTheCompetitionAsItWas) {
  optest::AddDetectors(*m_race, 0);
  CRunner* fastest = AddRunner(m_race, 3, "Trois", "C", 0, Hms(0, 39, 0));
  const std::vector<CRunner*> order = [&] {
    std::vector<CRunner*> runners;
    for (const auto& runner : m_doc.GetRunnerList()) runners.push_back(runner.get());
    return runners;
  }();
  Publish("live.txt");
  ASSERT_TRUE(std::filesystem::exists(m_dir / "live.txt"));
  std::vector<CRunner*> after;
  for (const auto& runner : m_doc.GetRunnerList()) after.push_back(runner.get());
  EXPECT_EQ(after, order);
  EXPECT_EQ(fastest->m_wGeneralRank, 0);
}

}  // namespace
