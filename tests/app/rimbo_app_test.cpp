#include "app/rimbo_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "app/app_commands.h"
#include "app/background_threads.h"
#include "app/log_window.h"
#include "app/startup_tables.h"
#include "detections/servers.h"
#include "dialogs/dlg_accueil.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "platform/legacy_store.h"
#include "platform/named_mutex.h"
#include "services/globals.h"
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
  bool Start(const std::vector<std::string>& args = {}) {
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
  // Another process holds the instance mutex: here another thread, the owner of the lock.
  std::promise<void> held, release;
  std::thread other([&] {
    platform::NamedMutex mutex("Taluvek.mtx");
    ASSERT_TRUE(mutex.Lock(0));
    held.set_value();
    release.get_future().wait();
    mutex.Unlock();
  });
  held.get_future().wait();
  FreePorts();
  m_backend.QueueAnswer(ui::IDOK, "Une autre session de Rimbo est déjà active.");
  const bool started = Start();
  release.set_value();
  other.join();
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
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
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

TEST_F(RimboAppTest, PackageOnCommandLineHidesSplash) {
  testkit::WriteFile(m_root.Path() / "inscriptions.spi", "[Competition]\r\n");
  ASSERT_TRUE(Start({(m_root.Path() / "inscriptions.spi").string()}));
  ASSERT_NE(theApp.m_pSplash, nullptr);
  EXPECT_FALSE(theApp.m_pSplash->IsWindowVisible());
}

TEST_F(RimboAppTest, SplashClosesAfterTenSecondsOrOnKey) {
  ASSERT_TRUE(Start());
  ASSERT_NE(theApp.m_pSplash, nullptr);
  EXPECT_TRUE(theApp.OnIdle(0));
  theApp.m_dwSplashTick -= 10001;
  EXPECT_FALSE(theApp.OnIdle(0));
  EXPECT_EQ(theApp.m_pSplash, nullptr);

  theApp.m_pSplash = std::make_unique<CDlgAccueil>();
  ASSERT_TRUE(theApp.m_pSplash->Create());
  theApp.PreTranslateMessage(0x200);  // a mouse move keeps it
  EXPECT_NE(theApp.m_pSplash, nullptr);
  // Presses reach the application through the window system's input hook.
  ui::GetBackend().RunInputHook(ui::WM_KEYDOWN);
  EXPECT_EQ(theApp.m_pSplash, nullptr);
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
