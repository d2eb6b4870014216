#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class CJoystickPoller;
namespace ui {
class Window;
}

// Program-wide settings globals. Start-up reads them from the settings file on the
// user-interface thread; worker threads read them at any time, hence atomics.

/// Every bilingual message and log line takes its French form.
extern std::atomic<bool> g_bLangFR;

/// Setting "BUseMilliIO": times are read and printed with thousandths instead of hundredths.
extern std::atomic<bool> g_bUseMilliIO;
/// Setting "BIsSecondsRoundingLower": whole-second texts truncate instead of rounding up.
extern std::atomic<bool> g_bIsSecondsRoundingLower;
/// Setting "MinAvgKmH": below this speed in km/h an average shows as a pace per 100 m.
extern std::atomic<double> g_dMinAvgKmH;
/// Setting "DeltaTimeRoundingThreshold" (0 to 10): threshold in seconds of the short gap texts.
extern std::atomic<int32_t> g_nDeltaTimeRoundingThreshold;
/// Background colour of the program's lists (0x00BBGGRR); a second instance paints another one.
extern std::atomic<uint32_t> g_clrListBackground;
/// Setting "DOZ_CLASSIC_DETECTOR": the name of the detector of classic (non-electronic) timing.
/// Written at start-up and by the advanced settings, on the user-interface thread only.
extern std::string g_strClassicDetector;

/// Colour of the lists chosen at start-up (first or second instance).
extern std::atomic<uint32_t> g_clrListBackgroundAtStart;
/// The user-interface thread: the one that ran start-up.
extern std::thread::id g_nMainThreadId;

// Settings read at start-up (section "Settings" unless told otherwise).
extern std::atomic<bool> g_bIgnoreChipTable;  ///< "BIgnoreChipTable": 0 loads the chip table
extern std::atomic<bool> g_bGenerateRunnerIds;
extern std::atomic<bool> g_bUseLastDetectionSeenOnStartDetectors;
extern std::atomic<bool> g_bBroadcastRunnerPhoneAndMail;
extern std::atomic<bool> g_bExpBgActiveOnComputer;        ///< background export here
extern std::atomic<bool> g_bImportBgDetActiveOnComputer;  ///< background detection import here
extern std::atomic<bool> g_bImportBgRegActiveOnComputer;  ///< background registration import
/// "IPrivate": the private-mode access code or anything else.
extern std::atomic<int32_t> g_nPrivateMode;
/// Width of category abbreviations (resource string 5000), 9 at most.
extern std::atomic<int32_t> g_nCategoryAbbrevWidth;
extern std::atomic<bool> g_bQualifIndLicensed;
extern std::atomic<bool> g_bUseTwoNames;
extern std::atomic<bool> g_bHaveUrTimeDetectors;
extern std::atomic<bool> g_bUpdateImportedIdentifiedRunners;
extern std::atomic<bool> g_bExportSplitTimeAsSecondsOnly;
/// The background export also saves a copy of the competition file (the export thread writes it).
extern std::atomic<bool> g_bExportAsZelFile;
extern std::atomic<bool> g_bHaveDetectorPoints;
extern std::atomic<bool> g_bAutoCreateRunners;
extern std::atomic<bool> g_bRefuseDetectionsForDNS;
extern std::atomic<bool> g_bRefuseDetectionsForArrived;
extern std::atomic<bool> g_bDetectionsCannotChangeRunnerRace;
extern std::atomic<bool> g_bRefuseDetectionsForNonStartedRaces;
extern std::atomic<bool> g_bAchiveFileBeforeSavings;
extern std::atomic<bool> g_bColorPrinting;
extern std::atomic<bool> g_bUnderlinedPrinting;
extern std::atomic<bool> g_bHighlightedPrinting;
/// Debug mode (Debug Options): the detection-processing thread logs its timings. Not stored.
extern std::atomic<bool> g_bDebugMode;
/// The main toolbar shows its tooltips. Not stored.
extern std::atomic<bool> g_bToolTipsOn;

// Program-wide texts: built-in start values, replaced once during start-up on the
// user-interface thread before any worker starts; later written only by the settings dialogs
// on that thread.
extern std::string g_strAppTitle;          ///< caption of the program's boxes
extern std::string g_strModeText;          ///< reply of the detection link's mode query
extern std::string g_strDobExportFormat;   ///< "FormatExportDoB"
extern std::string g_strZelCopyPath;       ///< "ExportAsZelFileLocation"
extern std::string g_strBibPrefix;         ///< string 33380
extern std::string g_strMarkAbandon;       ///< string 33382
extern std::string g_strMarkDisqualified;  ///< string 33383
extern std::string g_strMarkQualified;     ///< string 33384
extern std::string g_strCodeAbandon;       ///< string 33385
extern std::string g_strCodeDisqualified;  ///< string 33386
extern std::string g_strCodeQualified;     ///< string 33387
extern std::string g_strMarkNonStarter;    ///< string 33388 (kept, read by nothing)
extern std::string g_strCodeNonStarter;    ///< string 33389
extern std::string g_strDefaultNation;     ///< nations file "#default"
extern std::string g_strNationLongLabel;   ///< string 33420, then "#longLabel"
extern std::string g_strNationShortLabel;  ///< string 33037, then "#shortLabel"
/// Data folder + "/Data/fstnames.txt", set by InitStartupTables.
extern std::string g_strFirstNamesPath;

/// The program's main window while it exists (message boxes are owned by it); null otherwise.
/// Used on the user-interface thread.
extern ui::Window* g_pMainWnd;

/// The main frame's joystick poller; null when there is none. Used on the user-interface thread.
extern CJoystickPoller* g_pJoystickPoller;

/// Set while a JPEG picture is being decoded: one decode at a time in the whole process.
extern std::atomic<bool> g_bJpegBusy;

/// The one detector substitution ([DetectorsTranslation] "From.1", "To.1"): detections carrying
/// `from` are taken as carrying `to`. Written on the user-interface thread, read by the
/// detection threads, hence a guarded pair read as a copy.
struct DetectorSubstitution {
  std::string from;
  std::string to;
  /// `detector` as the substitution turns it: `to` when it is `from` and both are set.
  std::string Apply(std::string detector) const {
    if (!from.empty() && !to.empty() && detector == from) return to;
    return detector;
  }
};
DetectorSubstitution GetDetectorSubstitution();
void SetDetectorSubstitution(DetectorSubstitution pair);
