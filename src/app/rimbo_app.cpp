#include "app/rimbo_app.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "app/app_commands.h"
#include "app/background_threads.h"
#include "app/file_commands.h"
#include "app/ftp_publish.h"
#include "app/log_window.h"
#include "app/program_dialogs.h"
#include "app/startup_tables.h"
#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "detections/chip_table.h"
#include "detections/desktop_alerts.h"
#include "detections/detection_import_logs.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "detections/servers.h"
#include "dialogs/category_editor.h"
#include "dialogs/dlg_accueil.h"
#include "document/rimbo_doc.h"
#include "federation/first_names.h"
#include "federation/ftp_transfer.h"
#include "federation/licensee_index.h"
#include "federation/spi_exchange.h"
#include "federation/spi_package.h"
#include "mainwindow/main_frame.h"
#include "operations/background_export.h"
#include "operations/watched_folders.h"
#include "mainwindow/main_view.h"
#include "model/reference_lists.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/legacy_store.h"
#include "platform/named_mutex.h"
#include "printing/print_columns_panel.h"
#include "printer/printer_routines.h"
#include "script/quib.h"
#include "services/default_data_files.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/shell_file_types.h"
#include "services/temp_files.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "services/version.h"
#include "services/zip_files.h"
#include "ui/end_signals.h"
#include "ui/services.h"

CRimboApp theApp;

namespace {

unsigned ThreadNumber() { return static_cast<unsigned>(::gettid()); }

std::string WithoutTrailingLineFeeds(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A script run from the command line has nobody at the screen: what it prints goes to standard
// output as well as to the log, its errors to standard error, and the program's exit status
// says that it failed.
std::atomic<bool> g_bScriptOnConsole{false};

void WriteToConsole(int fd, const std::string& text) {
  const std::string utf8 = platform::Cp1252ToUtf8(text);
  size_t done = 0;
  while (done < utf8.size()) {
    const ssize_t written = ::write(fd, utf8.data() + done, utf8.size() - done);
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

int ScriptOutputToLog(const std::string& text) {
  LogMessage(LOG_WINDOW, "%s", "%s", WithoutTrailingLineFeeds(text).c_str());
  if (g_bScriptOnConsole) WriteToConsole(STDOUT_FILENO, text);
  return 0;
}

int ScriptErrorToLog(const std::string& text) {
  LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", WithoutTrailingLineFeeds(text).c_str());
  if (g_bScriptOnConsole) WriteToConsole(STDERR_FILENO, text);
  return 0;
}

bool ReadBoolWrittenBack(std::string_view key, bool defaultValue) {
  const bool value = GetSettingBool("Settings", key, defaultValue) != 0;
  SettingMayStayUnsaved(WriteSettingBool("Settings", key, value));
  return value;
}

bool ReadBool(std::string_view key, bool defaultValue) {
  return GetSettingBool("Settings", key, defaultValue) != 0;
}

// A log line lost on a full disk is told on the status line: once when the writes start
// failing, once when they work again. Any thread may meet it: the note goes to the window's.
void TellLogWriteState(const std::string& path, const std::string& failure) {
  std::string note;
  if (failure.empty())
    note = g_bLangFR ? "Le journal est de nouveau écrit : " + path : "The log is written again: " + path;
  else
    note = g_bLangFR ? "Le journal ne peut pas être écrit (" + failure + ") : " + path
                     : "The log cannot be written (" + failure + "): " + path;
  ui::PostToUiThread([note = std::move(note)] { SetStatusText(note); });
}

std::string ReplaceLineFeeds(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += " - ";
    else
      out += c;
  }
  return out;
}

// A rule of threads and locks broken at run time (a box while the competition is held, a change
// of the competition inside a pump of a hold): the program goes on, the log keeps the fault.
void LogRuleBreach(const std::string& what) {
  LogMessage(LOG_ERROR, "Rule of threads broken: %s", "Règle des fils d'exécution enfreinte : %s",
             what.c_str());
}

}  // namespace

CRimboApp::CRimboApp() = default;
CRimboApp::~CRimboApp() = default;

bool CRimboApp::InitInstance(const std::vector<std::string>& args) {
  g_nMainThreadId = std::this_thread::get_id();
  m_bEnding.store(false);
  ui::SetInputHook([this](uint32_t message) { (void)PreTranslateMessage(message); });
  ui::SetRuleBreachLog(&LogRuleBreach);

  (void)QuibInit();
  QuibRegisterBuiltins();
  QuibSetOutputCallback(&ScriptOutputToLog);
  QuibSetErrorCallback(&ScriptErrorToLog);

  m_strIniPath.clear();
  g_bLangFR = LoadResString(33251, "FR") == "FR";

  m_nExitCode = 0;
  m_commandLine = ParseRimboCommandLine(args);
  g_bScriptOnConsole = m_commandLine.bScript;

  MigrateSettingsFile();

  m_bFirstInstance = CheckFirstInstance();
  if (!m_bFirstInstance)
    LogMessage(LOG_WINDOW | LOG_WARNING, "Another Rimbo instance was detected on this computer!",
               "Une autre instance de Rimbo a été détectée sur cet ordinateur !");

  g_strModeText = "DODORAVO";
  g_clrListBackground = m_bFirstInstance ? ui::Rgb(240, 240, 255) : ui::Rgb(255, 240, 240);
  g_clrListBackgroundAtStart = g_clrListBackground.load();

  if (m_commandLine.chMode != 0) {
    const char* fr = "";
    const char* en = "";
    switch (m_commandLine.chMode) {
      case 'C':
        fr = "Le lancement de Rimbo en mode Chrono n'est plus supporté !\nDésolé...";
        en = "Rimbo in Timing mode is no more supported!\nSorry...";
        break;
      case 'N':
        fr = "Le lancement de Rimbo en mode Arrivées n'est plus supporté !\nDésolé...";
        en = "Rimbo in Arrival mode is no more supported!\nSorry...";
        break;
      default:
        fr = "Le lancement de Rimbo en mode Couloir n'est plus supporté !\nDésolé...";
        en = "Rimbo in Exit-Lane mode is no more supported!\nSorry...";
        break;
    }
    const std::string text = g_bLangFR ? fr : en;
    AppMessageBox(text, ui::MB_OK | ui::MB_ICONERROR);
    const std::string logged = ReplaceLineFeeds(text);
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", logged.c_str());
    return false;
  }

  SetLogWindowOutput(&GetLogWindowOutput());
  OpenLogFile();
  LogMessage(LOG_WINDOW, ">>> Starting %s - version %s - thread 0x%08X",
             ">>> Démarrage de %s - version %s - thread 0x%08X", g_strAppTitle.c_str(),
             RIMBO_VERSION_TEXT, ThreadNumber());

  // Without a writable data folder nothing typed in would last: the user must know at once.
  // A full disk lets the folder be but loses the first line of the run, and with it everything
  // the log would keep afterwards.
  const std::string dataFolder = GetCommonAppDataFolder() + "/Taluvek/Rimbo";
  if (!platform::IsWritableFolder(dataFolder)) {
    ReportFailure(g_bLangFR ? "Le dossier de données " + dataFolder +
                                  " ne peut pas être écrit :\nles réglages et le journal ne seront "
                                  "pas enregistrés."
                            : "The data folder " + dataFolder +
                                  " cannot be written:\nsettings and the log will not be saved.");
  } else if (const std::string failure = GetRunLogWriteFailure(); !failure.empty()) {
    const std::string runLog = GetLogFileName();
    ReportFailure(g_bLangFR ? "Le journal de cette session\n" + runLog +
                                  "\nne peut pas être écrit : " + failure +
                                  "\nRien de ce qui se passe pendant la session n'y sera gardé."
                            : "The run log\n" + runLog + "\ncannot be written: " + failure +
                                  "\nNothing that happens in this run will be kept in it.");
  }
  // Later failures, and the log working again, show on the status line.
  SetLogWriteStateHandler(&TellLogWriteState);

  LoadRecentFiles();
  ReadFirstSettings();

  // Housekeeping of the logs.
  MakeDirectoryTree(GetLogFilesFolder());
  DeleteOldDetectionImportLogs(21);
  ArchiveOldLogFolders(7);
  PurgeOldLogArchives(14);

  // Shell file types: competition files and registration packages open with this program.
  RegisterShellFileTypes(platform::GetExecutablePath());
  RegisterSpiFileType();
  if (m_commandLine.bRegister) return false;

  // The lists read from "Data" (the nations first) come with the program: a fresh computer gets
  // them before anything reads them, a file already there stays the user's.
  static_cast<void>(InstallDefaultDataFiles(GetDataFolder()));

  if (m_commandLine.bScript) {
    if (m_commandLine.strScript.empty()) {
      ReportFailure(g_bLangFR ? "--quib : aucun fichier de script" : "--quib: no script file");
      return false;
    }
    const int64_t errorsBefore = QuibErrorCount();
    (void)QuibExecute("clikeon;");
    const bool failed =
        QuibExecute("include (" + QuibStringLiteral(m_commandLine.strScript) + ") ; ") != 0;
    // A script's `exit` ends the run through the same shut-down: the log keeps its last lines.
    if (const std::optional<int> code = QuibExitCode()) m_nExitCode = *code;
    // Any statement that failed, however deep, fails the run, even one that ended with exit(0):
    // a loop or a subroutine that dropped a statement has not done all the script asked.
    if (m_nExitCode == 0 && (failed || QuibErrorCount() != errorsBefore)) m_nExitCode = 1;
    return false;
  }

  // The timing programs reconnect at once, before any box of the start-up waits for a click
  // (a competition file that opens with a question, a chip table that cannot be read): after a
  // crash in the middle of a race the detections must not wait for someone at the screen.
  // Until a competition is open, the commands that need one are answered as such.
  ReadSecondSettings();
  StartDetectionLink();

  LoadReferenceTexts();
  LoadListImages();

  StartUpdateCheckThread();

  if (!g_bIgnoreChipTable) {
    if (LoadDefaultChipTable())
      LogMessage(LOG_WINDOW, "Translation table loaded: %d entries",
                 "Table de correspondance chargée : %d entrées", GetChipTableSize());
    else
      LogMessage(LOG_WINDOW | LOG_ERROR, "Error loading translation table",
                 "Erreur de chargement de la table de correspondance");
  }

  OnFileNew();
  // From here on there is a competition to keep: an end signal writes its recovery copy at
  // once, whatever the window is doing.
  ui::SetEndSignalHook([this](int signal) { OnEndSignal(signal); });
  if (m_pMainFrame) m_pMainFrame->Maximize(GetSettingBool("MainPosition", "Zoomed", false) != 0);

  // The welcome window comes once the main window is up, above it: a desktop without a window
  // manager keeps windows in the order they came, whatever "above every window" asks.
  m_pSplash.reset();
  m_pSplash = std::make_unique<CDlgAccueil>();
  if (!m_pSplash->Create()) m_pSplash.reset();
  // The window hides itself when its time is up; a key or a click closes it sooner.
  m_dwSplashTick = platform::TickCount();

  OpenCommandLineFile();
  OfferRecoveryCopy();

  LoadFirstNames();
  LoadBroadcastSettings();

  if (m_bFirstInstance) {
    InstallKeyboardHook();
  } else {
    CloseSplash();
    if (m_commandLine.strFile.empty()) OnFileNew();
    // After the new competition, which takes the start-up colour.
    g_clrListBackground = ui::Rgb(255, 245, 245);
    const std::string text =
        FormatResString(33336, "Une autre session de %s est déjà active.", g_strAppTitle.c_str());
    AppMessageBox(text, ui::MB_OK | ui::MB_ICONINFORMATION);
  }

  g_bColorPrinting = ReadBool("BColorPrinting", true);
  g_bUnderlinedPrinting = ReadBool("BUnderlinedPrinting", true);
  g_bHighlightedPrinting = ReadBool("BHighlightedPrinting", false);

  const std::string customFolder = GetCustomFolder();
  const std::string licenseTypes = customFolder + "/LicenseTypes.dat";
  if (!customFolder.empty() && platform::FileExists(licenseTypes)) {
    LoadLicenseTypes(licenseTypes);
    LogMessage(LOG_WINDOW, "Loading LicenseType file %s",
               "Chargement du fichier des types de licences %s", licenseTypes.c_str());
  } else {
    SetDefaultLicenseTypes();
  }

  // The transfer workers run before the background threads that queue their jobs: a job is
  // refused while they do not run.
  InstallFtpTransfers();
  StartFtpTransferThread();
  if (m_bFirstInstance) {
    // A kill during a save of the server list leaves its temporary file: only the first
    // instance saves it while the other could, so only it removes what is left.
    if (platform::RemoveLeftoverReplacements(GetFtpServersFile()) > 0)
      LogMessage(LOG_WINDOW | LOG_WARNING, "Temporary files of an interrupted save removed: %s",
                 "Fichiers temporaires d'un enregistrement interrompu supprimés : %s",
                 GetFtpServersFile().c_str());
    StartExportThread();
    StartImportDetThread();
    StartImportRegThread();
  }
  InitDesktopAlerts();
  LoadAlertSettings();
  return true;
}

void CRimboApp::StartDetectionLink() {
  StartDetectionProcessingThread();
  if (!m_bFirstInstance) return;
  const int32_t resultPort = GetSettingInt("ResultServer", "Port", 7931);
  SettingMayStayUnsaved(WriteSettingInt("ResultServer", "Port", resultPort));
  // The result server tells the user itself when it cannot listen.
  (void)StartResultServer(resultPort);
  const int32_t detectPort = GetSettingInt("DetectServer", "Port", 8283);
  SettingMayStayUnsaved(WriteSettingInt("DetectServer", "Port", detectPort));
  if (!StartDetectionServer(detectPort))
    ReportFailure(g_bLangFR ? "Le serveur de détections ne peut pas écouter le port " +
                                  std::to_string(detectPort) +
                                  " : aucune détection n'arrivera par connexion directe."
                            : "The detection server cannot listen on port " +
                                  std::to_string(detectPort) +
                                  ": no detection will arrive by direct connection.");
}

void CRimboApp::ReportFailure(const std::string& text) {
  LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", ReplaceLineFeeds(text).c_str());
  if (m_commandLine.bScript || m_commandLine.bRegister) {
    WriteConsoleError(ReplaceLineFeeds(text));
    m_nExitCode = 1;
  } else {
    AppMessageBox(text, ui::MB_OK | ui::MB_ICONERROR);
  }
}

void CRimboApp::MigrateSettingsFile() {
  const bool registryHasSettings = GetSettingInt("Settings", "CATEGORY_CHANGE_DATE", 8559) != 8559;
  const bool alreadyMigrated = !GetSettingString("Settings", "IniFileMigrationDate", "").empty();
  const std::string folder = GetCommonAppDataFolder() + "/Taluvek/Rimbo";
  MakeDirectoryTree(folder);
  const std::string path = folder + "/Rimbo.ini";
  // A save stopped by a crash leaves its temporary file beside the settings: nothing else would
  // ever remove it.
  platform::RemoveIniLeftovers(path);
  const bool fileHasSettings =
      ReadIniFileInt("Settings", "CATEGORY_CHANGE_DATE", 8559, path) != 8559;
  if (registryHasSettings && !alreadyMigrated && !fileHasSettings) {
    SettingMayStayUnsaved(WriteSettingString("Settings", "IniFileMigrationDate",
                                             GetCurrentDateText() + "-" + GetCurrentTimeText()));
    MigrateRegistryToIni(path);
    for (const char* section :
         {"ListCtrl-20190606", "ListCtrl-20191021", "ListCtrl-434", "ListCtrl-442"})
      SettingMayStayUnsaved(DeleteIniFileSection(section, path));
  }
  m_strIniPath = path;

  for (const char* section : {"ListCtrl-20240207", "ListCtrl-20210620", "ListCtrl-20190606",
                              "ListCtrl-20191021", "ListCtrl-434", "ListCtrl-442"})
    SettingMayStayUnsaved(DeleteIniFileSection(section, path));
  for (const char* key :
       {"BImportUpdateIdentifiedRunners", "BExportDetailsUseLapTime", "BDDSendPodiumLikeStayers",
        "DDReturnedSplitTime", "BDDReturnTimePodium", "BDDReturnTimeFromStart", "BDDRoundTimes",
        "BDDReturnDetectedRunner", "BDDReturnGlobalPassDist"})
    SettingMayStayUnsaved(DeleteIniFileKey("Settings", key, path));
  SettingMayStayUnsaved(DeleteIniFileKey("View", "ShowHandicap", path));
  SettingMayStayUnsaved(DeleteIniFileKey("View", "ShowMarker", path));
  SettingMayStayUnsaved(DeleteIniFileKey("Settings", "BUseLastSeenOnStartDetectors", path));
  const std::pair<const char*, const char*> renames[] = {
      {"BDDRecomputeInactive", "DirectRecomputeInactive"},
      {"ImportBg.BFtpImport", "ImportBgDet.BFtpImport"},
      {"BImportBgSoundActive", "ImportBgDet.BSoundActive"},
      {"BImpBgActiveOnComputer", "ImportBgDet.BActiveOnComputer"}};
  for (const auto& [oldKey, newKey] : renames)
    SettingMayStayUnsaved(RenameIniFileKey("Settings", oldKey, "Settings", newKey, path));
}

void CRimboApp::ReadFirstSettings() {
  int32_t threshold = GetSettingInt("Settings", "DeltaTimeRoundingThreshold", 3);
  threshold = std::clamp(threshold, 0, 10);
  SettingMayStayUnsaved(WriteSettingInt("Settings", "DeltaTimeRoundingThreshold", threshold));
  g_nDeltaTimeRoundingThreshold = threshold;

  const double minAvg = ParseDecimal(GetSettingString("Settings", "MinAvgKmH", "3.00"));
  g_dMinAvgKmH = (minAvg < 0.0 || minAvg > 40.0) ? 3.0 : minAvg;

  g_strClassicDetector = GetSettingString("Settings", "DOZ_CLASSIC_DETECTOR", "31");
  SettingMayStayUnsaved(
      WriteSettingString("Settings", "DOZ_CLASSIC_DETECTOR", g_strClassicDetector));

  g_bIgnoreChipTable = ReadBoolWrittenBack("BIgnoreChipTable", true);
  g_bGenerateRunnerIds = ReadBoolWrittenBack("BGenerateRunnerIds", false);
  g_bUseLastDetectionSeenOnStartDetectors =
      ReadBoolWrittenBack("BUseLastDetectionSeenOnStartDetectors", true);
  g_bBroadcastRunnerPhoneAndMail = ReadBoolWrittenBack("BBroadcastRunnerPhoneAndMail", false);
  g_bExpBgActiveOnComputer = ReadBoolWrittenBack("BExpBgActiveOnComputer", true);
  g_bImportBgDetActiveOnComputer = ReadBoolWrittenBack("ImportBgDet.BActiveOnComputer", false);
  g_bImportBgRegActiveOnComputer = ReadBoolWrittenBack("ImportBgReg.BActiveOnComputer", false);
  // The sound cues of the background tasks, as their settings dialogs left them.
  g_bExportBgSoundActive = ReadBool("BExportBgSoundActive", true);
  g_bImportBgDetSoundActive = ReadBool("ImportBgDet.BSoundActive", true);
  g_bImportBgRegSoundActive = ReadBool("ImportBgReg.BSoundActive", true);
  SetDetectorSubstitution({GetSettingString("DetectorsTranslation", "From.1", ""),
                           GetSettingString("DetectorsTranslation", "To.1", "")});

  // The single sponsor banner of older versions moves once to the top or bottom banner.
  const std::string sponsorFile = GetSettingString("Settings", "SponsorFile", "<none>");
  const int32_t sponsorAlign = GetSettingInt("Settings", "SponsorAlign", -1);
  const int32_t sponsorHeight = GetSettingInt("Settings", "SponsorMmHeight", 12);
  const int32_t sponsorUp = GetSettingInt("Settings", "SponsorUp", 0);
  if (sponsorFile != "<none>") {
    const std::string where = sponsorUp != 0 ? "Top" : "Bottom";
    SettingMayStayUnsaved(WriteSettingInt("Settings", "Sponsor" + where + "Align", sponsorAlign));
    SettingMayStayUnsaved(WriteSettingString("Settings", "Sponsor" + where + "File", sponsorFile));
    SettingMayStayUnsaved(
        WriteSettingInt("Settings", "Sponsor" + where + "MmHeight", sponsorHeight));
    SettingMayStayUnsaved(WriteSettingString("Settings", "SponsorFile", "<none>"));
  }

  g_nPrivateMode = GetSettingInt("Settings", "IPrivate", 0);
  SettingMayStayUnsaved(WriteSettingInt("Settings", "IPrivate", g_nPrivateMode));
}

void CRimboApp::LoadReferenceTexts() {
  const std::string customFolder = GetCustomFolder();
  const std::string customOverrides = customFolder + "/RimboLoc.dat";
  const std::string programOverrides = GetProgramFolder() + "/RimboLoc.dat";
  if (!customFolder.empty() && platform::FileExists(customOverrides))
    LoadStringOverrides(customOverrides);
  else if (platform::FileExists(programOverrides))
    LoadStringOverrides(programOverrides);

  g_nCategoryAbbrevWidth = ReadCategoryAbbreviationWidth(LoadResString(5000, "4"));

  g_strBibPrefix = LoadResString(33380, "n°");
  g_strMarkAbandon = LoadResString(33382, "A");
  g_strCodeAbandon = LoadResString(33385, "ABD");
  g_strMarkDisqualified = LoadResString(33383, "D");
  g_strCodeDisqualified = LoadResString(33386, "DSQ");
  g_strMarkQualified = LoadResString(33384, "Q");
  g_strCodeQualified = LoadResString(33387, "QLF");
  g_strMarkNonStarter = LoadResString(33388, "N");
  g_strCodeNonStarter = LoadResString(33389, "DNS");

  std::string nationsName = LoadResString(33302, "Nations.txt");
  if (nationsName.empty()) nationsName = "Nations.txt";
  LoadNationsFile(GetDataFolder() + "/Data/" + nationsName, true);
  if (!GetDefaultNation().empty()) g_strDefaultNation = GetDefaultNation();
  g_strNationLongLabel = LoadResString(33420, "Nationalité");
  if (!GetNationsLongLabel().empty()) g_strNationLongLabel = GetNationsLongLabel();
  g_strNationShortLabel = LoadResString(33037, "Nat");
  if (!GetNationsShortLabel().empty()) g_strNationShortLabel = GetNationsShortLabel();
  ClearNationList();
}

void CRimboApp::ReadSecondSettings() {
  g_bQualifIndLicensed = ReadBool("BQualifIndLicensed", false);
  g_bUseTwoNames = ReadBool("BUseTwoNames", false);
  g_bUseMilliIO = ReadBool("BUseMilliIO", false);
  g_bHaveUrTimeDetectors = ReadBool("BHaveUrTimeDetectors", false);
  g_bUpdateImportedIdentifiedRunners = ReadBool("BUpdateImportedIdentifiedRunners", false);
  g_bExportSplitTimeAsSecondsOnly = ReadBool("BExportSplitTimeAsSecondsOnly", false);
  g_bExportAsZelFile = ReadBool("BExportAsZelFile", false);
  g_strZelCopyPath = GetSettingString("Settings", "ExportAsZelFileLocation", "");
  g_strDobExportFormat =
      GetSettingString("Settings", "FormatExportDoB", g_bLangFR ? "AAAAMMJJ" : "YYYYMMDD");
  g_bHaveDetectorPoints = ReadBool("BHaveDetectorPoints", false);
  g_bIsSecondsRoundingLower = ReadBool("BIsSecondsRoundingLower", false);
  g_bAutoCreateRunners = ReadBool("BAutoCreateRunners", true);
  g_bRefuseDetectionsForDNS = ReadBool("BRefuseDetectionsForDNS", false);
  g_bRefuseDetectionsForArrived = ReadBool("BRefuseDetectionsForArrived", false);
  g_bDetectionsCannotChangeRunnerRace = ReadBool("BDetectionsCannotChangeRunnerRace", false);
  g_bRefuseDetectionsForNonStartedRaces = ReadBool("BRefuseDetectionsForNonStartedRaces", false);
  g_bAchiveFileBeforeSavings = ReadBool("BAchiveFileBeforeSavings", false);
}

void CRimboApp::OpenCommandLineFile() {
  const std::string& path = m_commandLine.strFile;
  if (path.empty() || !m_pDoc) return;
  std::string extension = path.size() >= 3 ? path.substr(path.size() - 3) : path;
  MakeUpper(extension);
  if (IsZipFile(path) || IsGzipFile(path) || extension == "SPI") {
    // The splash stays open, hidden, until its time is up or a key is pressed.
    if (m_pSplash) m_pSplash->ShowWindow(false);
    if (!InitCompetitionFromSpiFile(*m_pDoc, path)) return;
    AppMessageBox(g_bLangFR ? "Compétition initialisée avec succès !"
                            : "Competition initialized successfully!",
                  ui::MB_OK | ui::MB_ICONINFORMATION);
    ShowSpiInitialisedCompetition(*m_pDoc);
    m_pDoc->OnCompetParam();
    const int answer = AppMessageBox(
        g_bLangFR ? "Voulez-vous importer les inscriptions de coureurs ?\n\t(menu Fichier > "
                    "Importer > ...)"
                  : "Do you want to import runner registrations now?\n\t(menu File > Import > "
                    "...)",
        ui::MB_OK | ui::MB_ICONQUESTION);
    if (answer == ui::IDOK) m_pDoc->OnSpiDownload();
    return;
  }
  CloseSplash();
  OpenCompetitionFile(path);
}

int CRimboApp::ExitInstance() {
  StopDetectionLink();
  // The copy is the end's from now on; an end signal's copy under way is finished first.
  m_bEnding.store(true);
  ui::SetEndSignalHook({});
  // The background export and imports stop before the copy: what they change comes first.
  StopBackgroundThreads();
  // Nothing arrives any more: what was received since the last save, and not given up by the
  // user, goes to the recovery copy.
  (void)WriteRecoveryCopy();
  m_strSignalCopy.clear();
  // The results published last still go out, for a few seconds at most; what does not is logged
  // by its file's name.
  StopFtpTransferThread();
  RemoveFtpTransfers();
  FreeChipTable();
  if (AreFirstNamesLoaded()) SaveFirstNames();
  FreeFirstNames();
  SaveAndFreeLicenseeIndex();
  ClearLicenseTypes();
  if (!m_strIniPath.empty())
    SettingMayStayUnsaved(WriteSettingString("Location", "Location", GetProgramFolder()));
  FreeStringOverrides();
  DeleteTempFiles();
  DestroyPrintColumnsPanel();
  ui::KillTimers(this);
  CloseSplash();
  // Balloons still up go with their windows, before the window system does.
  CBalloonHelp::CloseAllBalloons();
  if (m_pMainFrame) m_pMainFrame->Destroy();
  m_pMainFrame.reset();
  m_pDoc.reset();
  LogMessage(LOG_WINDOW, ">>> Exiting thread 0x%08X", ">>> Arrêt thread 0x%08X", ThreadNumber());
  DestroyLogWindow();
  SetLogWindowOutput(nullptr);
  SetLogWriteStateHandler({});
  (void)QuibTerm();
  ui::SetInputHook({});
  CloseLogFile();
  RemoveKeyboardHook();
  g_bScriptOnConsole = false;
  // The settings file belongs to this run; what comes after it reads the built-in store.
  m_strIniPath.clear();
  // The process ends now: the instance mutex goes with it.
  m_instanceMutex.reset();
  return m_nExitCode;
}

bool CRimboApp::PreTranslateMessage(uint32_t message) {
  switch (message) {
    case ui::WM_KEYDOWN:
    case ui::WM_SYSKEYDOWN:
    case ui::WM_LBUTTONDOWN:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      CloseSplash();
      break;
    default:
      break;
  }
  return false;
}

bool CRimboApp::CheckFirstInstance() {
  if (!m_instanceMutex) m_instanceMutex = std::make_unique<platform::ComputerLock>("Taluvek.mtx");
  return m_instanceMutex->TryLock();
}

void CRimboApp::CloseSplash() {
  if (!m_pSplash) return;
  m_pSplash->DestroyWindow();
  m_pSplash.reset();
}

void CRimboApp::SetPrintOrientation(int32_t orientation) {
  if (orientation == 1 || orientation == 2) m_nPrintOrientation = orientation;
  // The printer's next jobs take the orientation chosen.
  SetDefaultPrinterLandscape(m_nPrintOrientation == 2);
}

int32_t CRimboApp::IsPreComputePages() const {
  return GetSettingBool("Settings", "PreComputePages", false);
}

std::string CRimboApp::GetIndividualString() const { return ::GetIndividualString(); }

std::string CRimboApp::GetProfileString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) const {
  return ReadProfileString(section, key, defaultValue);
}

int32_t CRimboApp::GetProfileInt(std::string_view section, std::string_view key,
                                 int32_t defaultValue) const {
  return ReadProfileInt(section, key, defaultValue);
}

bool CRimboApp::WriteProfileString(std::string_view section, std::string_view key,
                                   std::string_view value) const {
  return StoreProfileString(section, key, value);
}

bool CRimboApp::WriteProfileInt(std::string_view section, std::string_view key,
                                int32_t value) const {
  return StoreProfileInt(section, key, value);
}

bool CRimboApp::DeleteProfileValue(std::string_view section, std::string_view key) const {
  return RemoveProfileValue(section, key);
}

bool CRimboApp::DeleteProfileSection(std::string_view section) const {
  return RemoveProfileSection(section);
}
