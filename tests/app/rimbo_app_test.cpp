#include "app/rimbo_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "app/app_commands.h"
#include "app/background_threads.h"
#include "app/log_window.h"
#include "app/program_commands.h"
#include "app/program_dialogs.h"
#include "app/startup_tables.h"
#include "detections/loopback_client.h"
#include "detections/result_server.h"
#include "detections/servers.h"
#include "federation/ftp_transfer.h"
#include "dialogs/dlg_accueil.h"
#include "dialogs/dlg_runner_diploma_screen.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/course.h"
#include "model/interm_chrono.h"
#include "model/pushed_time.h"
#include "model/runner.h"
#include "operations/document_dialogs.h"
#include "operations/program_settings.h"
#include "services/doc_locker.h"
#include "timing/dlg_detections_options.h"
#include "timing/dlg_insert_detections.h"
#include "timing/dlg_over_midnight.h"
#include "timing/dlg_rep_times.h"
#include "mainwindow/list_menus.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "script/quib.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/legacy_store.h"
#include "platform/sockets.h"
#include "platform/named_mutex.h"
#include "services/default_data_files.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;

// A fresh computer for every test: data root, runtime folder (the instance mutex and the
// console socket), desktop folders, fixed clock; ports 0 so that servers take free ones.
class RimboAppTest : public ::testing::Test {
 protected:
  RimboAppTest() {
    InitStartupTables();
    fs::create_directories(Ini().parent_path());
  }
  ~RimboAppTest() override {
    if (m_started) theApp.ExitInstance();
  }

  fs::path Ini() const { return m_root.Path() / "Taluvek" / "Rimbo" / "Rimbo.ini"; }
  std::string IniText() const { return testkit::ReadFile(Ini()); }
  void FreePorts() {
    testkit::WriteFile(Ini(), testkit::ReadFile(Ini()) +
                                  "[ResultServer]\r\nPort=0\r\n[DetectServer]\r\nPort=0\r\n");
  }
  // A failing server is told to the user: tests never take the computer's real ports.
  bool Start(const std::vector<std::string>& args = {}) {
    if (IniText().find("[ResultServer]") == std::string::npos) FreePorts();
    m_started = true;
    return theApp.InitInstance(args);
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_runtime;
  testkit::ScopedEnv m_runtimeEnv{"XDG_RUNTIME_DIR", m_runtime.Path().string()};
  testkit::TempDir m_home;
  testkit::ScopedEnv m_xdgEnv{"XDG_DATA_HOME", m_home.Path().string()};
  testkit::ScopedClock m_clock{2024, 5, 18, 9, 30, 15};
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_installed{m_backend};
  bool m_started = false;
};

TEST_F(RimboAppTest, FirstStartCreatesSettingsLogAndServers) {
  FreePorts();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(theApp.IsFirstInstance());
  EXPECT_EQ(theApp.m_strIniPath, (m_root.Path() / "Taluvek/Rimbo/Rimbo.ini").string());
  const std::string ini = IniText();
  for (const char* key :
       {"DeltaTimeRoundingThreshold=3", "DOZ_CLASSIC_DETECTOR=31", "BIgnoreChipTable=1",
        "BGenerateRunnerIds=0", "BUseLastDetectionSeenOnStartDetectors=1",
        "BBroadcastRunnerPhoneAndMail=0", "BExpBgActiveOnComputer=1",
        "ImportBgDet.BActiveOnComputer=0", "ImportBgReg.BActiveOnComputer=0", "IPrivate=0"}) {
    SCOPED_TRACE(key);
    EXPECT_NE(ini.find(key), std::string::npos);
  }
  EXPECT_EQ(g_strModeText, "DODORAVO");
  EXPECT_EQ(g_clrListBackground.load(), ui::Rgb(240, 240, 255));
  EXPECT_EQ(g_strBibPrefix, "n°");
  EXPECT_EQ(g_strCodeNonStarter, "DNS");
  EXPECT_EQ(g_strNationLongLabel, "Nationalité");
  EXPECT_EQ(g_strDobExportFormat, "AAAAMMJJ");

  // The start line is in today's log folder.
  const fs::path logs = m_root.Path() / "Taluvek/Rimbo/Logfiles/Logs-20240518";
  ASSERT_TRUE(fs::is_directory(logs));
  std::string log;
  for (const auto& entry : fs::directory_iterator(logs)) log += testkit::ReadFile(entry.path());
  EXPECT_NE(log.find(">>> Démarrage de Rimbo - version Rimbo Version 4.60 (u2111)"),
            std::string::npos);

  // The main window, the hidden log window with its console, the splash, the threads.
  ASSERT_NE(theApp.GetMainFrame(), nullptr);
  EXPECT_TRUE(theApp.GetMainFrame()->IsOpen());
  ASSERT_NE(GetLogWindow(), nullptr);
  EXPECT_FALSE(GetLogWindow()->IsWindowVisible());
  EXPECT_TRUE(GetLogWindow()->IsMailslotOpen());
  EXPECT_NE(theApp.m_pSplash, nullptr);
  EXPECT_NE(GetResultServerPort(), 0);
  EXPECT_NE(GetDetectionServerPort(), 0);
  EXPECT_TRUE(IsDetectionProcessingThreadRunning());
  EXPECT_TRUE(GetBackgroundThreadState().importDet);
  EXPECT_TRUE(IsKeyboardHookInstalled());
  EXPECT_TRUE(fs::exists(m_home.Path() / "applications/rimbo32.desktop"));

  theApp.ExitInstance();
  m_started = false;
  EXPECT_EQ(GetResultServerPort(), 0);
  EXPECT_FALSE(IsDetectionProcessingThreadRunning());
  EXPECT_EQ(GetLogWindow(), nullptr);
  EXPECT_NE(IniText().find("[Location]"), std::string::npos);
}

// The lists read from "Data" come with the program: a fresh computer gets them at start, and a
// competition of French runners has a nations list that knows them.
// The descriptors of this process open on `file`.
int OpenDescriptorsOn(const fs::path& file) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == file) ++count;
  }
  return count;
}

// The "Logs" mutex exists from before start-up to the program's end, and the program never
// holds it: another program that shares the log folder takes it at once.
TEST_F(RimboAppTest, TheLogsMutexExistsFreeFromBeforeStartUpToTheEnd) {
  const fs::path lockFile = m_runtime.Path() / "Taluvek" / "Logs.lock";
  EXPECT_EQ(OpenDescriptorsOn(lockFile), 0);
  {
    const CLogsMutexScope logs;
    ASSERT_NE(g_pLogsMutex, nullptr);
    EXPECT_EQ(g_pLogsMutex->GetResource(), "Logs");
    EXPECT_EQ(OpenDescriptorsOn(lockFile), 1);
    ASSERT_TRUE(Start());
    EXPECT_FALSE(platform::IsNamedMutexHeld("Logs"));
    theApp.ExitInstance();
    m_started = false;
    EXPECT_FALSE(platform::IsNamedMutexHeld("Logs"));
    EXPECT_EQ(OpenDescriptorsOn(lockFile), 1);
  }
  EXPECT_EQ(g_pLogsMutex, nullptr);
  EXPECT_EQ(OpenDescriptorsOn(lockFile), 0);
}

TEST_F(RimboAppTest, FirstStartWritesTheDefaultDataFiles) {
  const fs::path nations = m_root.Path() / "Taluvek/Rimbo/Data/Nations.txt";
  ASSERT_FALSE(fs::exists(nations));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(fs::exists(nations));
  EXPECT_EQ(testkit::ReadFile(nations), GetDefaultDataFileText("Nations.txt"));
  EXPECT_NE(testkit::ReadFile(nations).find("\r\nFrance\tFRA\r\n"), std::string::npos);
  EXPECT_EQ(g_strDefaultNation, "FRA");
  EXPECT_EQ(g_strNationLongLabel, "Nationalité") << "the shipped list leaves the titles alone";
  // The designer's variables, for the certificates rimbo32 prints.
  const fs::path variables = m_root.Path() / "Taluvek/Rimbo/Data/TarnFields.txt";
  ASSERT_TRUE(fs::exists(variables));
  EXPECT_EQ(testkit::ReadFile(variables), GetDefaultDataFileText("TarnFields.txt"));
  EXPECT_NE(testkit::ReadFile(variables).find("\r\n[FNAME]\t"), std::string::npos);
}

// A nations list of the user's stays as it is, and it is the one start-up reads.
TEST_F(RimboAppTest, TheUsersNationsListIsKeptAndRead) {
  struct KeepDefaultNation {
    std::string saved = g_strDefaultNation;
    ~KeepDefaultNation() { g_strDefaultNation = saved; }
  } keep;
  const fs::path nations = m_root.Path() / "Taluvek/Rimbo/Data/Nations.txt";
  const std::string mine = "#default BEL\r\nBelgique\tBEL\r\n";
  testkit::WriteFile(nations, mine);
  ASSERT_TRUE(Start());
  EXPECT_EQ(testkit::ReadFile(nations), mine);
  EXPECT_EQ(g_strDefaultNation, "BEL");
}

TEST_F(RimboAppTest, StartUpRemovesLeftoversOfCrashedSettingsSaves) {
  FreePorts();
  for (const char* name : {"Rimbo.ini.tmp~rimbo~AbC123", "Rimbo.ini.tmp~rimbo~0zZ9yY"})
    testkit::WriteFile(Ini().parent_path() / name, "[Settings]\r\nDelta");
  testkit::WriteFile(Ini().parent_path() / "Rimbo.ini.old", "the user's copy");
  // The server list's too, whose save a kill stopped in the same way.
  const fs::path servers = fs::path(GetFtpServersFile() + ".tmp~rimbo~Qw3Er5");
  testkit::WriteFile(servers, "half a list");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(fs::exists(servers));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Ini().parent_path()))
    if (e.path().filename().string().starts_with("Rimbo.ini")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Rimbo.ini", "Rimbo.ini.old"}));
}

TEST_F(RimboAppTest, SettingsFileThatIsALinkStaysOne) {
  // Settings shared with another folder through a link: start-up writes into the linked file.
  FreePorts();
  testkit::TempDir shared;
  fs::rename(Ini(), shared / "Rimbo.ini");
  fs::create_symlink(shared / "Rimbo.ini", Ini());
  ASSERT_TRUE(Start());
  EXPECT_TRUE(fs::is_symlink(Ini()));
  EXPECT_NE(testkit::ReadFile(shared / "Rimbo.ini").find("DeltaTimeRoundingThreshold=3"),
            std::string::npos);
}

TEST_F(RimboAppTest, OlderSettingsMigrateOnce) {
  platform::LegacyStore registry(GetLegacyStorePath());
  ASSERT_TRUE(registry.WriteDword("Software\\Taluvek\\Rimbo\\Settings", "CATEGORY_CHANGE_DATE", 1));
  ASSERT_TRUE(registry.WriteString("Software\\Taluvek\\Rimbo\\Print", "Font", "Arial"));
  ASSERT_TRUE(registry.WriteString("Software\\Taluvek\\Rimbo\\ListCtrl-434", "Cols", "1"));
  ASSERT_TRUE(Start());
  const std::string ini = IniText();
  EXPECT_NE(ini.find("Font=Arial"), std::string::npos);
  EXPECT_NE(ini.find("CATEGORY_CHANGE_DATE=1"), std::string::npos);
  EXPECT_EQ(ini.find("[ListCtrl-434]"), std::string::npos);
  const auto stamp = registry.Read("Software\\Taluvek\\Rimbo\\Settings", "IniFileMigrationDate");
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->text, "20240518-093015");
  theApp.ExitInstance();
  m_started = false;

  // A second start copies nothing again.
  ASSERT_TRUE(registry.WriteString("Software\\Taluvek\\Rimbo\\Print", "Font", "Times"));
  ASSERT_TRUE(Start());
  EXPECT_NE(IniText().find("Font=Arial"), std::string::npos);
}

TEST_F(RimboAppTest, RegistryMarkerValueCountsAsNoSettings) {
  platform::LegacyStore registry(GetLegacyStorePath());
  ASSERT_TRUE(
      registry.WriteDword("Software\\Taluvek\\Rimbo\\Settings", "CATEGORY_CHANGE_DATE", 8559));
  ASSERT_TRUE(registry.WriteString("Software\\Taluvek\\Rimbo\\Print", "Font", "Arial"));
  ASSERT_TRUE(Start());
  EXPECT_EQ(IniText().find("Font=Arial"), std::string::npos);
  EXPECT_FALSE(registry.Read("Software\\Taluvek\\Rimbo\\Settings", "IniFileMigrationDate"));
}

TEST_F(RimboAppTest, ObsoleteSectionsAndKeysRemovedAndRenamed) {
  testkit::WriteFile(Ini(),
                     "[ListCtrl-20240207]\r\nA=1\r\n[Settings]\r\nBDDRoundTimes=1\r\n"
                     "BDDRecomputeInactive=12\r\nDirectRecomputeInactive=5\r\n"
                     "BImpBgActiveOnComputer=1\r\n[View]\r\nShowMarker=1\r\nOther=2\r\n");
  ASSERT_TRUE(Start());
  const std::string ini = IniText();
  EXPECT_EQ(ini.find("ListCtrl-20240207"), std::string::npos);
  EXPECT_EQ(ini.find("BDDRoundTimes"), std::string::npos);
  EXPECT_EQ(ini.find("ShowMarker"), std::string::npos);
  EXPECT_NE(ini.find("Other=2"), std::string::npos);
  EXPECT_EQ(ini.find("BDDRecomputeInactive"), std::string::npos);
  // The old key's value wins under the new name.
  EXPECT_EQ(GetSettingInt("Settings", "DirectRecomputeInactive", 0), 12);
  EXPECT_EQ(GetSettingInt("Settings", "ImportBgDet.BActiveOnComputer", 0), 1);
  EXPECT_TRUE(g_bImportBgDetActiveOnComputer);
}

TEST_F(RimboAppTest, GlobalsClampedAsRead) {
  struct Case {
    const char* stored;
    const char* minAvg;
    int threshold;
    double speed;
    const char* why;
  };
  const Case kCases[] = {
      {"25", "40", 10, 40.0, "threshold above 10 stored back as 10; 40 km/h is allowed"},
      {"-1", "40.5", 0, 3.0, "threshold below 0 stored as 0; above 40 km/h falls back to 3"},
      {"4", "40,5", 4, 3.0, "a comma is a decimal point too"},
      {"4", "-1", 4, 3.0, "a negative speed falls back to 3"},
      {"4", "abc", 4, 0.0, "letters read as 0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testkit::WriteFile(Ini(), std::string("[Settings]\r\nDeltaTimeRoundingThreshold=") + c.stored +
                                  "\r\nMinAvgKmH=" + c.minAvg + "\r\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(g_nDeltaTimeRoundingThreshold.load(), c.threshold);
    EXPECT_EQ(GetSettingInt("Settings", "DeltaTimeRoundingThreshold", -99), c.threshold);
    EXPECT_DOUBLE_EQ(g_dMinAvgKmH.load(), c.speed);
    theApp.ExitInstance();
    m_started = false;
  }
}

TEST_F(RimboAppTest, SecondInstanceServesNothing) {
  // Another process holds the instance lock: here another object of this one.
  std::optional<platform::ComputerLock> other;
  other.emplace("Taluvek.mtx");
  ASSERT_TRUE(other->TryLock());
  FreePorts();
  m_backend.QueueAnswer(ui::IDOK, "Une autre session de Rimbo est déjà active.");
  const bool started = Start();
  other.reset();
  ASSERT_TRUE(started);
  EXPECT_FALSE(theApp.IsFirstInstance());
  EXPECT_EQ(g_clrListBackground.load(), ui::Rgb(255, 245, 245));
  EXPECT_EQ(g_clrListBackgroundAtStart.load(), ui::Rgb(255, 240, 240));
  EXPECT_EQ(theApp.m_pSplash, nullptr);
  EXPECT_EQ(GetResultServerPort(), 0);
  EXPECT_EQ(GetDetectionServerPort(), 0);
  EXPECT_FALSE(GetBackgroundThreadState().exportThread);
  EXPECT_FALSE(GetBackgroundThreadState().importDet);
  EXPECT_FALSE(IsKeyboardHookInstalled());
  EXPECT_TRUE(IsDetectionProcessingThreadRunning());
  EXPECT_TRUE(IsFtpTransferThreadRunning()) << "every instance runs the transfer worker";
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

// The transfer worker runs from the start with the background export's queue installed, and
// the exit stops it and waits for it.
TEST_F(RimboAppTest, TheTransferWorkerRunsUntilTheExit) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(IsFtpTransferThreadRunning());
  theApp.ExitInstance();
  m_started = false;
  EXPECT_FALSE(IsFtpTransferThreadRunning());
}

// The instance lock is the computer's: another user, with a session folder and a home of
// their own, who runs the program first makes this start the second one.
TEST_F(RimboAppTest, AnotherUsersProgramMakesThisTheSecondInstance) {
  std::optional<platform::ComputerLock> otherUser;
  {
    testkit::TempDir runtime, home;
    testkit::ScopedEnv session("XDG_RUNTIME_DIR", runtime.Path().string());
    testkit::ScopedEnv data("XDG_DATA_HOME", home.Path().string());
    otherUser.emplace("Taluvek.mtx");
    ASSERT_TRUE(otherUser->TryLock());
  }
  FreePorts();
  m_backend.QueueAnswer(ui::IDOK, "Une autre session de Rimbo est déjà active.");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(theApp.IsFirstInstance());
  EXPECT_EQ(GetResultServerPort(), 0) << "the first instance serves the ports";
  theApp.ExitInstance();
  m_started = false;

  // Once the other program has ended, the next start is the first.
  otherUser.reset();
  FreePorts();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(theApp.IsFirstInstance());
}

TEST_F(RimboAppTest, CommandLinesThatEndStartUp) {
  const testkit::TempDir scripts;
  testkit::WriteFile(scripts / "run.qb", "print(1);\n");
  // Register-only: file types written, no window.
  EXPECT_FALSE(Start({"--REGISTER"}));
  EXPECT_EQ(theApp.GetMainFrame(), nullptr);
  EXPECT_TRUE(fs::exists(m_home.Path() / "mime/packages/application-x-rimbo-spi.xml"));
  EXPECT_TRUE(fs::exists(m_home.Path() / "mime/packages/application-x-rimbo-zel.xml"));
  theApp.ExitInstance();
  // A script run ends start-up too, and leaves the first-names file alone.
  testkit::WriteFile(m_root.Path() / "Taluvek/Rimbo/Data/fstnames.txt", "Anne\t1\n");
  EXPECT_FALSE(Start({"--quib", (scripts / "run.qb").string()}));
  EXPECT_EQ(theApp.GetCommandLine().strScript, (scripts / "run.qb").string());
  EXPECT_EQ(theApp.GetMainFrame(), nullptr);
  theApp.ExitInstance();
  EXPECT_EQ(testkit::ReadFile(m_root.Path() / "Taluvek/Rimbo/Data/fstnames.txt"), "Anne\t1\n");
  // An obsolete mode shows its message and ends.
  m_backend.QueueAnswer(ui::IDOK, "mode Chrono n'est plus supporté");
  EXPECT_FALSE(Start({"--c"}));
  theApp.ExitInstance();
  m_started = false;
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

TEST_F(RimboAppTest, CompetitionFileOnCommandLineClosesSplash) {
  {
    // A competition file as the program writes it.
    CRimboDoc doc;
    doc.m_strCompetitionName = "Cross";
    ASSERT_TRUE(doc.SaveDocument((m_root.Path() / "race.zel").string(), false));
  }
  ASSERT_TRUE(Start({(m_root.Path() / "race.zel").string()}));
  EXPECT_EQ(theApp.m_pSplash, nullptr);
  ASSERT_NE(theApp.GetDocument(), nullptr);
  EXPECT_EQ(theApp.GetDocument()->GetPathName(), (m_root.Path() / "race.zel").string());
}

// A file that is no competition file is refused with the open error, and never shown as an
// empty competition under its name (a save would overwrite it).
TEST_F(RimboAppTest, FileOnCommandLineThatIsNoCompetitionIsRefused) {
  const std::string path = (m_root.Path() / "notes.txt").string();
  testkit::WriteFile(path, "not a competition");
  m_backend.QueueAnswer(ui::IDOK);
  ASSERT_TRUE(Start({path}));
  EXPECT_EQ(theApp.m_pSplash, nullptr);
  ASSERT_NE(theApp.GetDocument(), nullptr);
  EXPECT_EQ(theApp.GetDocument()->GetPathName(), "");
  EXPECT_EQ(testkit::ReadFile(path), "not a competition");
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
  ASSERT_EQ(m_backend.Questions().size(), 1u);
  EXPECT_EQ(m_backend.Questions().front().style & ui::MB_ICONMASK, ui::MB_ICONERROR);
}

TEST_F(RimboAppTest, PackageOnCommandLineHidesSplash) {
  // Named by its extension alone (the file has gone meanwhile): the splash is hidden before the
  // package is read, and nothing else happens. A message of the package's closes the splash,
  // as any answer of the user does.
  ASSERT_TRUE(Start({(m_root.Path() / "inscriptions.spi").string()}));
  ASSERT_NE(theApp.m_pSplash, nullptr);
  EXPECT_FALSE(theApp.m_pSplash->IsWindowVisible());
}

TEST_F(RimboAppTest, SplashHidesItselfAfterThirteenSecondsAndClosesOnKey) {
  ASSERT_TRUE(Start());
  ASSERT_NE(theApp.m_pSplash, nullptr);
  EXPECT_TRUE(theApp.m_pSplash->IsWindowVisible());
  EXPECT_TRUE(theApp.m_pSplash->IsTopmost());
  m_backend.AdvanceTime(std::chrono::milliseconds(12999));
  EXPECT_TRUE(theApp.m_pSplash->IsWindowVisible()) << "no other rule closes it earlier";
  m_backend.AdvanceTime(std::chrono::milliseconds(1));
  ASSERT_NE(theApp.m_pSplash, nullptr) << "hidden, not destroyed";
  EXPECT_FALSE(theApp.m_pSplash->IsWindowVisible());

  theApp.PreTranslateMessage(0x200);  // a mouse move keeps it
  EXPECT_NE(theApp.m_pSplash, nullptr);
  // Presses reach the application through the window system's input hook.
  ui::GetBackend().RunInputHook(ui::WM_KEYDOWN);
  EXPECT_EQ(theApp.m_pSplash, nullptr);
}

// A start-up failure is never silent: the user gets a message box (the program stays usable)
// and the log has it.
TEST_F(RimboAppTest, UnwritableDataFolderIsToldAtStart) {
  testkit::WriteFile(m_root.Path() / "plain-file", "x");
  testkit::ScopedEnv unwritable("RIMBO_DATA_ROOT", (m_root.Path() / "plain-file/root").string());
  // Another instance holds the servers, so that only the start-up's own questions come.
  platform::ComputerLock other("Taluvek.mtx");
  ASSERT_TRUE(other.TryLock());
  m_backend.QueueAnswer(ui::IDOK, "ne peut pas être écrit");
  m_backend.QueueAnswer(ui::IDOK, "Une autre session de Rimbo est déjà active.");
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
  ASSERT_FALSE(m_backend.Questions().empty());
  EXPECT_NE(m_backend.Questions().front().text.find("/plain-file/root/Taluvek/Rimbo"),
            std::string::npos);
}

// The disk is full when the program starts: its run log takes no line, and the user is told
// which file and why; the lines after it were lost with the first, nothing more is told.
TEST_F(RimboAppTest, ARunLogOnAFullDiskIsToldAtStart) {
  OpenLogFile();
  const std::string runLog = GetLogFileName();
  fs::remove(runLog);
  fs::create_symlink("/dev/full", runLog);
  m_backend.QueueAnswer(ui::IDOK, "Le journal de cette session\n" + runLog +
                                      "\nne peut pas être écrit : No space left on device");
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
  theApp.CloseSplash();
  std::thread worker([] { LogMessage(LOG_WINDOW, "lost", "perdu"); });
  worker.join();
  m_backend.RunPostedCalls();
  EXPECT_EQ(theApp.GetMainFrame()->GetStatusText(0).find("journal"), std::string::npos)
      << theApp.GetMainFrame()->GetStatusText(0);
}

// Later, the disk fills up: a worker's lost line is told on the status line once, however many
// follow, and the log working again is told too.
TEST_F(RimboAppTest, ARunLogThatStopsBeingWrittenIsToldOnTheStatusLine) {
  ASSERT_TRUE(Start());
  theApp.CloseSplash();
  m_backend.RunPostedCalls();
  CMainFrame& frame = *theApp.GetMainFrame();
  const std::string runLog = GetLogFileName();
  const auto logFromWorker = [](const char* line) {
    std::thread worker([line] { LogMessage(LOG_WINDOW, "%s", "%s", line); });
    worker.join();
  };
  {
    testkit::FileSizeLimit full(fs::file_size(runLog));
    logFromWorker("lost 1");
    EXPECT_EQ(frame.GetStatusText(0).find("journal"), std::string::npos)
        << "only the window's thread shows it";
    m_backend.RunPostedCalls();
    EXPECT_EQ(frame.GetStatusText(0),
              "Le journal ne peut pas être écrit (File too large) : " + runLog);
    SetStatusText("Chargement en cours...");
    logFromWorker("lost 2");
    LogMessage(0, "lost 3", "perdu 3");
    m_backend.RunPostedCalls();
    EXPECT_EQ(frame.GetStatusText(0), "Chargement en cours...") << "once, not once a line";
  }
  logFromWorker("written");
  m_backend.RunPostedCalls();
  EXPECT_EQ(frame.GetStatusText(0), "Le journal est de nouveau écrit : " + runLog);
  const std::string text = testkit::ReadFile(runLog);
  EXPECT_NE(text.find(": written\r\n"), std::string::npos);
  EXPECT_EQ(text.find("lost"), std::string::npos);
}

TEST_F(RimboAppTest, ServerPortThatCannotBeOpenedIsTold) {
  std::error_code error;
  const platform::UniqueFd taken(platform::ListenTcp(0, error));
  ASSERT_GE(taken.Get(), 0);
  const std::string port = std::to_string(platform::GetLocalPort(taken.Get()));
  struct Case {
    std::string ini;
    std::string told;
    const char* why;
  };
  const Case kCases[] = {
      {"[ResultServer]\r\nPort=" + port + "\r\n[DetectServer]\r\nPort=0\r\n", "bind()",
       "the result server tells it itself"},
      {"[ResultServer]\r\nPort=0\r\n[DetectServer]\r\nPort=" + port + "\r\n",
       "Le serveur de détections ne peut pas écouter le port " + port,
       "the detection server's failure is told at start"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testkit::WriteFile(Ini(), c.ini);
    m_backend.QueueAnswer(ui::IDOK, c.told);
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_backend.UnusedAnswers(), "");
    theApp.ExitInstance();
    m_started = false;
  }
}

// A backend whose message boxes ask the detection port for "Ping" while they are on screen.
class PingingBackend : public ui::headless::HeadlessBackend {
 public:
  PingingBackend() : HeadlessBackend(Mode::DefaultAnswers) {}
  int RunModal(ui::Dialog& dlg, ui::Window* parent) override {
    const uint16_t port = GetDetectionServerPort();
    std::string answer = port == 0 ? "(not listening)" : "";
    if (port != 0) {
      std::error_code error;
      platform::UniqueFd fd(platform::ConnectTcpLoopback(port, error));
      if (fd.Get() >= 0 && platform::SendAll(fd.Get(), "Ping\n", error)) {
        char chunk[64];
        while (answer.find("\r\n") == std::string::npos) {
          std::vector<platform::PollEntry> entries = {{.fd = fd.Get(), .wantRead = true}};
          if (platform::WaitForEvents(entries, 20000, error) <= 0) break;
          const auto got = platform::ReceiveSome(fd.Get(), chunk, sizeof chunk, error);
          if (!got || *got == 0) break;
          answer.append(chunk, *got);
        }
      }
    }
    m_answers.push_back(answer);
    return HeadlessBackend::RunModal(dlg, parent);
  }
  std::vector<std::string> m_answers;
};

// A timing program reconnects while a box of the start-up waits for a click: a damaged
// competition file on the command line keeps nobody from the detection port.
TEST_F(RimboAppTest, TheDetectionPortAnswersWhileAStartUpBoxIsOnScreen) {
  const testkit::TempDir files;
  const fs::path damaged = files / "damaged.zel";
  testkit::WriteFile(damaged, std::string("\x07\x00garbage, not a competition", 28));
  PingingBackend pinging;
  ui::ScopedBackend installed(pinging);
  ASSERT_TRUE(Start({damaged.string()}));
  ASSERT_FALSE(pinging.m_answers.empty()) << "the damaged file is told";
  for (const std::string& answer : pinging.m_answers) EXPECT_EQ(answer, "NFO:20 \r\n");
  theApp.ExitInstance();
  m_started = false;
}

// A script run from the command line ends with a failing status when the script did not run
// or when any of its statements failed, however deep, and its error goes to standard error as
// well as to the log.
TEST_F(RimboAppTest, ScriptThatCannotRunEndsWithAFailingStatus) {
  const testkit::TempDir scripts;
  testkit::WriteFile(scripts / "dropped.qb", "defun f\n  x = ;\nend\nf();\n");
  testkit::WriteFile(scripts / "exit0.qb", "int w; onwrite w w = 1 / 0 end\nw = 1;\nexit(0);\n");
  struct Case {
    std::vector<std::string> args;
    const char* error;
    const char* why;
  };
  const Case kCases[] = {
      {{"--quib", (scripts / "missing.qb").string()},
       "Quib*2* Synt_Err : Include file not found\nQuib*6* Exec_Err : Include file not found\n",
       "the script file does not exist"},
      {{"--quib"}, "rimbo32: --quib : aucun fichier de script\n", "no script file named"},
      {{"--quib", (scripts / "dropped.qb").string()},
       "Quib*46* Synt_Err : unknown or out of context identifier 'x'\n",
       "a statement dropped from a subroutine's body"},
      {{"--quib", (scripts / "exit0.qb").string()},
       "Quib*2* Exec_Err : Attempt to divide by 0 (but Quib is watching)\n",
       "a failed handler, then exit(0)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Start(c.args));
    EXPECT_EQ(theApp.ExitInstance(), 1);
    m_started = false;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
  }
  EXPECT_EQ(m_backend.Questions().size(), 0u) << "nobody is at the screen";
}

// Help, the web site and the update check answer the user even when they cannot do their work.
TEST_F(RimboAppTest, CommandsThatFailSayWhy) {
  testkit::ScopedEnv noTools("PATH", "/nonexistent");
  struct Case {
    int32_t id;
    const char* answer;
    const char* why;
  };
  const Case kCases[] = {
      {ID_HELP_INDEX, "Le manuel n'est pas installé", "F1 without a manual beside the program"},
      {ID_WEB_SITE, "Impossible d'ouvrir https://", "no program to open the web page"},
      {ID_CHECK_UPDATES, "Erreur de connexion au site de mise à jour", "no update site set"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_backend.QueueAnswer(ui::IDOK, c.answer);
    EXPECT_TRUE(theApp.OnCommand(c.id));
    EXPECT_EQ(m_backend.UnusedAnswers(), "");
  }
}

// The program's dialogs are installed in their hooks at start-up: the document's race question
// opens the race chooser, and a keypad time in cross mode asks its control bib.
TEST_F(RimboAppTest, TheProgramsDialogsAreInstalled) {
  ASSERT_TRUE(Start());
  CRimboDoc* doc = theApp.GetDocument();
  ASSERT_NE(doc, nullptr);
  CChrono start;
  start.SetTime(9, 0, 0, 0);
  for (const char* name : {"10 km", "Semi", "Marche"}) {
    doc->GetRaceList().push_back(std::make_unique<CCourse>());
    doc->GetRaceList().back()->m_strName = name;
    doc->GetRaceList().back()->m_startTime = start;
  }
  m_backend.QueueDialog(109, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Sélection de course");
    EXPECT_EQ(dlg.GetCount(113), 3);
    dlg.UserSelect(113, 2);
    dlg.PressEnter();
  });
  CCourse* chosen = nullptr;
  ASSERT_TRUE(doc->ChooseRace(nullptr, chosen));
  EXPECT_EQ(chosen, doc->GetRaceList()[2].get());

  doc->m_bLanesCarryBibs = 1;
  m_backend.QueueDialog(167, [](ui::Dialog& dlg) {
    dlg.UserType(114, "12");
    dlg.PressEnter();
  });
  CChrono now;
  now.SetTime(9, 30, 0, 0);
  EXPECT_EQ(doc->PushTimes(1, now, false), 0);
  ASSERT_EQ(doc->GetPushedTimes().size(), 1u);
  EXPECT_EQ(doc->GetPushedTimes()[0]->m_wControlBib, 12);
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
  // The runner menu's value prompt of a user field is the program's text prompt.
  const ValuePrompt& prompt = GetRunnerMenuDialogs().valuePrompt;
  ASSERT_TRUE(prompt != nullptr);
  m_backend.QueueDialog(317, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Saisissez la valeur pour Taille");
    dlg.UserType(1528, "  182 ");
    dlg.PressEnter();
  });
  EXPECT_EQ(prompt("Saisissez la valeur pour Taille", ""), std::optional<std::string>("182"));
}

// The split-times command (Ctrl+Shift+T) opens the split set-up on the race selected in the
// list of races; its definitions change after OK.
TEST_F(RimboAppTest, SplitTimesCommandOpensTheSetUp) {
  class RaceList : public IDocumentWindows {
   public:
    bool HasMainView() const override { return true; }
    int32_t GetViewType() const override { return 1; }
    int32_t GetSelectedItems(std::vector<CItem*>& items) override {
      items.insert(items.end(), selection.begin(), selection.end());
      return static_cast<int32_t>(selection.size());
    }
    std::vector<CItem*> selection;
  };
  ASSERT_TRUE(Start());
  CRimboDoc* doc = theApp.GetDocument();
  ASSERT_NE(doc, nullptr);
  doc->GetRaceList().push_back(std::make_unique<CCourse>());
  CCourse& race = *doc->GetRaceList().back();
  race.m_strName = "Triathlon";
  race.GetDetector(0).m_strId = "D";
  race.GetDetector(0).m_wRole = CDozDetector::kRoleStart;
  race.m_wDetectorCount = 1;
  RaceList windows;
  windows.selection = {&race};
  IDocumentWindows* saved = doc->GetWindows();
  doc->SetWindows(&windows);
  m_backend.QueueDialog(199, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Configuration du classement Temps Intermédiaires - Triathlon");
    dlg.UserSelect(1298, 0);
    dlg.UserType(1300, "Natation");
    dlg.UserClick(ui::IDOK);
  });
  EXPECT_TRUE(theApp.OnCommand(ID_DEFINE_SPLIT_TIMES));
  doc->SetWindows(saved);
  EXPECT_EQ(race.m_splits[0].m_strLabel, "Natation");
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

// "Compétition > Démarrage de courses..." opens the race start window on the first race; the
// races started there leave the competition modified.
TEST_F(RimboAppTest, RaceStartCommandOpensTheRaceStartWindow) {
  ASSERT_TRUE(Start());
  CRimboDoc* doc = theApp.GetDocument();
  ASSERT_NE(doc, nullptr);
  for (const char* name : {"10 km", "5 km"}) {
    doc->GetRaceList().push_back(std::make_unique<CCourse>());
    doc->GetRaceList().back()->m_strName = name;
  }
  doc->SetModifiedFlag(false);
  const CommandTable rows = BuildProgramCommands();
  const CommandRow* row = FindCommandRow(rows, ID_RACE_STARTS);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->menu, "Compétition");
  EXPECT_EQ(row->textFR, "Démarrage de courses...");
  ASSERT_TRUE(row->enabled && row->enabled());
  m_backend.QueueDialog(104, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Démarrage de Course");
    ui::ListControl& list = dlg.GetList(113);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int32_t>{0});
    list.UserClickRow(1, true);
    dlg.UserClick(121);
    dlg.UserClick(ui::IDOK);
  });
  row->handler();
  EXPECT_TRUE(doc->GetRaceList()[0]->HasStartTime());
  EXPECT_EQ(doc->GetRaceList()[1]->m_startTime, doc->GetRaceList()[0]->m_startTime);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

// F10: the arrivals chart of the chosen race, counted from its classified runners, in the
// window the program installs; a race not started gets its message and no window.
TEST_F(RimboAppTest, ArrivalsChartCommandOpensTheChartOfTheRace) {
  ASSERT_TRUE(Start());
  CRimboDoc* doc = theApp.GetDocument();
  ASSERT_NE(doc, nullptr);
  doc->GetRaceList().push_back(std::make_unique<CCourse>());
  CCourse& race = *doc->GetRaceList().back();
  race.m_strName = "Semi";
  const CommandTable rows = BuildProgramCommands();
  const CommandRow* row = FindCommandRow(rows, ID_ARRIVALS_CHART);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->menu, "Compétition > Statistiques");
  EXPECT_EQ(row->textFR, "Répartition des Arrivées...");
  EXPECT_EQ(row->key, ui::KEY_F1 + 9);
  ASSERT_TRUE(row->enabled && row->enabled());

  m_backend.QueueAnswer(ui::IDOK, "La course n'est pas encore partie !");
  row->handler();
  EXPECT_EQ(m_backend.UnusedAnswers(), "");

  race.m_startTime.SetTime(9, 0, 0, 0);
  for (const int minutes : {4, 7, 12}) {
    auto runner = std::make_unique<CRunner>();
    runner->m_pCourse = &race;
    CChrono time;
    time.SetTime(9, minutes, 30, 0);
    runner->SetRawTime(time);
    doc->AddRunner(std::move(runner));
  }
  m_backend.QueueDialog(131, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Répartition des arrivées - Semi");
    EXPECT_EQ(static_cast<CDRepTimes&>(dlg).GetHistogram().bands, 3);
    dlg.UserClick(ui::IDCANCEL);
  });
  row->handler();
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

// The runner search, participation counts, identity card and notes as the menus and keys
// reach them, with the dialogs the program installs: the notes mark the competition modified
// on OK only; the certificate backdrop stays out of reach while no station is installed.
TEST_F(RimboAppTest, CompetitionToolsCommandsOpenTheirDialogs) {
  ASSERT_TRUE(Start());
  CRimboDoc* doc = theApp.GetDocument();
  ASSERT_NE(doc, nullptr);
  doc->GetRaceList().push_back(std::make_unique<CCourse>());
  doc->GetRaceList().back()->m_strName = "Semi";
  auto runner = std::make_unique<CRunner>();
  runner->m_nBib = 12;
  runner->m_strLastName = "DUPONT";
  runner->m_strFirstName = "Anne";
  runner->m_pCourse = doc->GetRaceList().back().get();
  doc->AddRunner(std::move(runner));
  const CommandTable rows = BuildProgramCommands();
  struct Expected {
    int32_t id;
    const char* menu;
    const char* text;
    uint32_t modifiers;
    int32_t key;
  };
  for (const Expected& e :
       {Expected{ID_FIND_RUNNER, "Coureur", "Rechercher...", ui::ACC_CTRL, 'R'},
        Expected{ID_STATISTICS, "Compétition > Statistiques", "Participations...", 0, 0},
        Expected{ID_RUNNER_INFO, "Coureur", "Aperçu identité coureur...", ui::ACC_ALT, 'R'},
        Expected{ID_COMPETITION_NOTES, "Compétition", "Notes...", ui::ACC_CTRL, 'N'},
        Expected{ID_RUNNER_SHEETS, "Imprimer", "Fiches Individuelles coureurs", 0, 0}}) {
    const CommandRow* row = FindCommandRow(rows, e.id);
    ASSERT_NE(row, nullptr) << e.id;
    EXPECT_EQ(row->menu, e.menu) << e.id;
    EXPECT_EQ(row->textFR, e.text) << e.id;
    EXPECT_EQ(row->modifiers, e.modifiers) << e.id;
    EXPECT_EQ(row->key, e.key) << e.id;
  }
  // F3 searches again: a second key of the same command.
  const std::vector<ui::Accelerator> keys = BuildCommandAccelerators(rows);
  EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const ui::Accelerator& a) {
    return a.command == ID_FIND_RUNNER && a.modifiers == 0 && a.key == ui::KEY_F1 + 2;
  }));
  // The station comes with the program's dialogs: the sheets of a competition with runners.
  EXPECT_TRUE(FindCommandRow(rows, ID_RUNNER_SHEETS)->enabled());
  SetCertificateStation(nullptr);
  EXPECT_FALSE(FindCommandRow(rows, ID_RUNNER_SHEETS)->enabled())
      << "no certificate station installed";
  InstallCertificateStation();

  m_backend.QueueDialog(129, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Participations - Semi");
    EXPECT_EQ(dlg.GetItemText(1097), "1");
    dlg.UserClick(ui::IDOK);
  });
  FindCommandRow(rows, ID_STATISTICS)->handler();
  m_backend.QueueDialog(222, [](ui::Dialog& dlg) {
    dlg.UserType(1381, "12");
    dlg.PressEnter();
    EXPECT_EQ(dlg.GetItemText(1082), "Anne DUPONT");
    dlg.PressEscape();
  });
  FindCommandRow(rows, ID_RUNNER_INFO)->handler();

  doc->SetModifiedFlag(false);
  m_backend.QueueDialog(330, [](ui::Dialog& dlg) {
    dlg.UserType(1666, "brouillon");
    dlg.PressEscape();
  });
  FindCommandRow(rows, ID_COMPETITION_NOTES)->handler();
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->m_strCompetitionNotes, "");
  m_backend.QueueDialog(330, [](ui::Dialog& dlg) {
    dlg.UserType(1666, "Ravitaillement au km 5");
    dlg.UserClick(ui::IDOK);
  });
  FindCommandRow(rows, ID_COMPETITION_NOTES)->handler();
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->m_strCompetitionNotes, "Ravitaillement au km 5");
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

// The workstation's detection rules set through their menu rows and windows, then met by the
// next lines on the detection port: an unknown bib ignored or created as the options say, a
// detector counted as another, the after-midnight shift at its limit hour. The options and the
// substitution come back after a restart and never travel in the competition file.
TEST_F(RimboAppTest, DetectionRulesFromTheirRowsRuleTheNextLinesAndStayOnTheWorkstation) {
  struct Defaults {
    ~Defaults() {
      g_bAutoCreateRunners = true;
      g_bRefuseDetectionsForDNS = false;
      g_bRefuseDetectionsForArrived = false;
      g_bRefuseDetectionsForNonStartedRaces = false;
      g_bDetectionsCannotChangeRunnerRace = false;
      SetDetectorSubstitution({});
    }
  } defaults;
  ASSERT_TRUE(Start());
  CRimboDoc* doc = theApp.GetDocument();
  ASSERT_NE(doc, nullptr);
  const auto at = [](int hours, int minutes, int seconds) {
    CChrono time;
    time.SetTime(hours, minutes, seconds, 0);
    return time;
  };
  {
    CDocLocker lock("test");
    auto race = std::make_unique<CCourse>();
    race->m_strName = "Nocturne";
    race->GetDetector(0).m_strId = "31";
    race->m_wDetectorCount = 1;
    CChrono midnight;
    midnight.SetToStartOfToday();
    race->m_startTime = midnight + at(8, 0, 0);
    for (int32_t bib : {1, 2, 3}) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = bib;
      runner->m_pCourse = race.get();
      doc->AddRunner(std::move(runner));
    }
    doc->GetRaceList().push_back(std::move(race));
  }
  const CommandTable rows = BuildProgramCommands();
  const auto run = [&rows](int32_t id, std::function<void(ui::Dialog&)> play, int32_t idd,
                           ui::headless::HeadlessBackend& backend) {
    const CommandRow* row = FindCommandRow(rows, id);
    ASSERT_NE(row, nullptr) << id;
    // Each window waits with the competition free; its values are written after OK.
    backend.QueueDialog(idd, [play = std::move(play)](ui::Dialog& d) {
      EXPECT_FALSE(GetDocLockHolder().has_value());
      play(d);
    });
    row->handler();
  };
  detection_test::LoopbackClient link(GetDetectionServerPort());
  const auto send = [&link](const std::string& line) {
    const std::optional<std::string> answer = link.Ask(line + "\n");
    EXPECT_TRUE(answer.has_value()) << line;
  };
  const auto passings = [doc](int32_t bib) {
    CDocLocker lock("test");
    std::vector<std::pair<std::string, std::string>> seen;
    if (const CRunner* runner = doc->FindRunnerWithBib(bib))
      for (const auto& passing : runner->m_passings)
        seen.emplace_back(passing->m_strDetector, passing->m_time.Format());
    return seen;
  };
  const auto exists = [doc](int32_t bib) {
    CDocLocker lock("test");
    return doc->FindRunnerWithBib(bib) != nullptr;
  };
  using Options = CDlgDetectionsOptions;
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  // Unknown bibs: ignored, then created.
  run(ID_DETECTION_OPTIONS, [](ui::Dialog& d) {
    ASSERT_TRUE(d.UserClick(Options::IDC_UNKNOWN_IGNORE));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  }, Options::IDD, m_backend);
  send("AddDozClock 31 50 10:00:00");
  EXPECT_FALSE(exists(50)) << "ignored";
  run(ID_DETECTION_OPTIONS, [](ui::Dialog& d) {
    ASSERT_TRUE(d.UserClick(Options::IDC_UNKNOWN_CREATE));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  }, Options::IDD, m_backend);
  send("AddDozClock 31 51 10:00:00");
  EXPECT_TRUE(exists(51)) << "created";

  // Detector 21 counted as 31; a half pair is refused and leaves the pair in force.
  run(ID_DETECTOR_TRANSLATION, [](ui::Dialog& d) {
    ASSERT_TRUE(d.UserType(DlgDetectorTranslation::IDC_FROM, " 21"));
    ASSERT_TRUE(d.UserType(DlgDetectorTranslation::IDC_TO, "31 "));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  }, DlgDetectorTranslation::IDD, m_backend);
  send("AddDozClock 21 3 10:00:00");
  EXPECT_EQ(passings(3), (Pairs{{"31", "10:00:00.00"}}));
  run(ID_DETECTOR_TRANSLATION, [this](ui::Dialog& d) {
    ASSERT_TRUE(d.UserType(DlgDetectorTranslation::IDC_FROM, "21"));
    ASSERT_TRUE(d.UserType(DlgDetectorTranslation::IDC_TO, ""));
    m_backend.QueueAnswer(ui::IDOK, "Identifiants de détecteurs invalides !");
    ASSERT_TRUE(d.UserClick(ui::IDOK));
    EXPECT_FALSE(d.HasEnded());
    d.PressEscape();
  }, DlgDetectorTranslation::IDD, m_backend);
  EXPECT_EQ(GetDetectorSubstitution().from, "21");
  EXPECT_EQ(GetDetectorSubstitution().to, "31");

  // Shift on, limit 2h00: 01:59:59 counts as 25:59:59, 02:00:00 stays.
  run(ID_OVER_MIDNIGHT, [](ui::Dialog& d) {
    ASSERT_TRUE(d.UserClick(CDlgOverMidnight::IDC_ADD_HOURS));
    ASSERT_TRUE(d.UserSelect(CDlgOverMidnight::IDC_LIMIT, 1));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  }, CDlgOverMidnight::IDD, m_backend);
  send("AddDozClock 31 1 01:59:59");
  send("AddDozClock 31 2 02:00:00");
  EXPECT_EQ(passings(1), (Pairs{{"31", "25:59:59.00"}}));
  EXPECT_EQ(passings(2), (Pairs{{"31", "02:00:00.00"}}));

  // The options and the pair are not the competition's: the file is the same without them.
  run(ID_DETECTION_OPTIONS, [](ui::Dialog& d) {
    ASSERT_TRUE(d.UserClick(Options::IDC_UNKNOWN_IGNORE));
    ASSERT_TRUE(d.UserClick(Options::IDC_REFUSE_DNS));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  }, Options::IDD, m_backend);
  const testkit::TempDir files;
  ASSERT_TRUE(doc->SaveDocument((files / "with.zel").string(), false));
  const bool autoCreate = g_bAutoCreateRunners;
  const bool refuseDNS = g_bRefuseDetectionsForDNS;
  g_bAutoCreateRunners = true;
  g_bRefuseDetectionsForDNS = false;
  SetDetectorSubstitution({});
  ASSERT_TRUE(doc->SaveDocument((files / "without.zel").string(), false));
  const std::string with = testkit::ReadFile(files / "with.zel");
  EXPECT_FALSE(with.empty());
  EXPECT_TRUE(with == testkit::ReadFile(files / "without.zel"));
  EXPECT_FALSE(autoCreate);
  EXPECT_TRUE(refuseDNS);

  // A restart reads them back from the workstation's settings.
  theApp.ExitInstance();
  m_started = false;
  ASSERT_TRUE(Start());
  EXPECT_FALSE(g_bAutoCreateRunners);
  EXPECT_TRUE(g_bRefuseDetectionsForDNS);
  EXPECT_FALSE(g_bRefuseDetectionsForArrived);
  EXPECT_EQ(GetDetectorSubstitution().from, "21");
  EXPECT_EQ(GetDetectorSubstitution().to, "31");
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

// The runner menu's insertion runs the program's own window: the detector chosen and the time
// typed there become one queued line a runner, which the detection thread takes in as it takes
// the link's lines.
TEST_F(RimboAppTest, InsertedDetectionsFromTheInstalledWindowReachEachRunner) {
  ASSERT_TRUE(Start());
  CRimboDoc* doc = theApp.GetDocument();
  ASSERT_NE(doc, nullptr);
  {
    CDocLocker lock("test");
    auto race = std::make_unique<CCourse>();
    race->m_strName = "10 km";
    race->GetDetector(0).m_strId = "31";
    race->GetDetector(1).m_strId = "21";
    race->m_wDetectorCount = 2;
    CChrono start;
    start.SetToStartOfToday();
    CChrono eight;
    eight.SetTime(8, 0, 0, 0);
    race->m_startTime = start + eight;
    for (int32_t bib : {12, 7}) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = bib;
      runner->m_strLastName = "COUREUR" + std::to_string(bib);
      runner->m_pCourse = race.get();
      doc->AddRunner(std::move(runner));
    }
    doc->GetRaceList().push_back(std::move(race));
  }
  const InsertDetectionsDialog& dialog = GetRunnerMenuDialogs().insertDetections;
  ASSERT_TRUE(dialog != nullptr);
  m_backend.QueueDialog(CDlgInsertDetections::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgInsertDetections::IDC_COUNT), "2 coureurs :");
    const int32_t at = d.FindStringExact(CDlgInsertDetections::IDC_DETECTOR, "31");
    ASSERT_GE(at, 0);
    ASSERT_TRUE(d.UserSelect(CDlgInsertDetections::IDC_DETECTOR, at));
    ASSERT_TRUE(d.UserType(CDlgInsertDetections::IDC_TIME, "10:20:00"));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  });
  InsertedDetections values;
  ASSERT_TRUE(dialog({12, 7}, values));
  EXPECT_EQ(values.strDetector, "31");
  std::string reason;
  ASSERT_TRUE(QueueInsertedDetections({12, 7}, values.strDetector, values.time, reason))
      << reason;
  const auto landed = [doc](int32_t bib) {
    CDocLocker lock("test");
    const CRunner* runner = doc->FindRunnerWithBib(bib);
    return runner != nullptr && runner->m_passings.size() == 1 &&
           runner->m_passings[0]->m_strDetector == "31" &&
           runner->m_passings[0]->m_time.Format() == "10:20:00.00";
  };
  EXPECT_TRUE(detection_test::WaitFor([&] { return landed(12) && landed(7); }));
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

TEST(RimboCommandLine, SwitchesAndFiles) {
  struct Case {
    std::vector<std::string> args;
    bool reg;
    bool script;
    const char* scriptPath;
    char mode;
    const char* file;
    const char* why;
  };
  const Case kCases[] = {
      {{"--register"}, true, false, "", 0, "", "register only"},
      {{"--Register"}, true, false, "", 0, "", "switch words without case"},
      {{"--quib", " /tmp/a b.qb "}, false, true, "/tmp/a b.qb", 0, "", "script path trimmed"},
      {{"--QUIB/tmp/a.qb"}, false, true, "/tmp/a.qb", 0, "", "path joined to the word"},
      {{"--c"}, false, false, "", 'C', "", "timing mode"},
      {{"--n"}, false, false, "", 'N', "", "arrivals mode"},
      {{"--U"}, false, false, "", 'U', "", "exit-lane mode"},
      {{"--9", "/data/race.zel"},
       false,
       false,
       "",
       0,
       "/data/race.zel",
       "other letters ask nothing"},
      {{"/data/a.zel", "/data/b.zel"}, false, false, "", 0, "/data/a.zel", "the first file counts"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const CRimboCommandLine line = ParseRimboCommandLine(c.args);
    EXPECT_EQ(line.bRegister, c.reg);
    EXPECT_EQ(line.bScript, c.script);
    EXPECT_EQ(line.strScript, c.scriptPath);
    EXPECT_EQ(line.chMode, c.mode);
    EXPECT_EQ(line.strFile, c.file);
  }
}

// A switch is a whole word: one that only begins like a known word is refused with the usage
// on standard error and status 2, and "--help" gives the usage with status 0.
TEST(RimboCommandLine, SwitchesAreWholeWords) {
  const char* const kWrong[] = {"--config=x", "--cat", "--Registered", "--quibble", "--n2",
                                "--helpme"};
  for (const char* arg : kWrong) {
    SCOPED_TRACE(arg);
    const CRimboCommandLine line = ParseRimboCommandLine({arg, "/data/race.zel"});
    EXPECT_EQ(line.strUnknown, arg);
    EXPECT_EQ(line.chMode, 0) << "never an obsolete mode";
    EXPECT_FALSE(line.bRegister);
    EXPECT_FALSE(line.bScript);
    std::string out, err;
    EXPECT_EQ(GetUsageExit(line, out, err), std::optional<int>(2));
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find(arg), std::string::npos) << err;
    EXPECT_NE(err.find("rimbo32 [--quib SCRIPT"), std::string::npos) << err;
  }
  std::string out, err;
  EXPECT_EQ(GetUsageExit(ParseRimboCommandLine({"--HELP"}), out, err), std::optional<int>(0));
  EXPECT_NE(out.find("rimbo32 [--quib SCRIPT"), std::string::npos);
  EXPECT_EQ(err, "");
  EXPECT_EQ(GetUsageExit(ParseRimboCommandLine({"--c", "--quib=/a.qb", "x"}), out, err),
            std::nullopt);
}

// The script path goes into the include statement as a string literal of the language: any
// character a path may hold reaches the interpreter as it is, and nothing of it becomes a
// statement of its own.
std::string g_scriptOutput;
int KeepScriptOutput(const std::string& text) {
  g_scriptOutput += text;
  return 0;
}

TEST(QuibStringLiteral, AnyPathReachesTheInterpreterWhole) {
  const testkit::TempDir dir;
  (void)QuibInit();
  QuibRegisterBuiltins();
  (void)QuibSetOutputCallback(&KeepScriptOutput);
  (void)QuibSetErrorCallback(&KeepScriptOutput);
  const char* const kNames[] = {
      "plain.qb",
      "it's \"quoted\".qb",
      "\"\") ; include (\"/etc/passwd\".qb",
      "section \xA7n sign \xA7\xA7.qb",
      "line\nfeed\ttab.qb",
  };
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    const std::string path = dir.Path().string() + "/" + name;
    const std::filesystem::path onDisk(platform::Cp1252ToUtf8(path));
    std::filesystem::create_directories(onDisk.parent_path());
    testkit::WriteFile(onDisk, "print(\"ran\");\n");
    g_scriptOutput.clear();
    EXPECT_EQ(QuibExecute("include (" + QuibStringLiteral(path) + ") ; "), 0);
    EXPECT_EQ(g_scriptOutput, "ran\n");
  }
  (void)QuibTerm();
}

TEST(StartupTables, MessagesRegisteredOnceAndTextsBuiltIn) {
  InitStartupTables();
  EXPECT_GE(WM_TK_POPFRONT, 0xC000u);
  EXPECT_NE(WM_TK_POPFRONT, WM_ZEL_LOG_WINDOW_TEXT);
  EXPECT_EQ(RegisterWindowMessage("WM_TK_POPFRONT"), WM_TK_POPFRONT);
  EXPECT_EQ(g_strAppTitle, "Rimbo");
  EXPECT_EQ(g_strMarkAbandon, "A");
  EXPECT_EQ(g_strDefaultNation, "FRA");
  EXPECT_EQ(g_listColors.back, ui::Rgb(255, 255, 255));
  EXPECT_GT(g_timeProgramStart.GetSeconds(), 0);
}

}  // namespace
