/*
 * Gives the program-wide settings, texts and window pointers their storage and the values they
 * hold until other code writes them. Each atomic is loaded and stored on its own, so a thread that
 * reads two of them may see one old and one new. The two names of the detector substitution must
 * match, so that pair stays private here behind a mutex and is reached through its getter and
 * setter.
 */
#include "services/globals.h"

#include <mutex>
#include <utility>

// The built-in resources are French: the flag is set until start-up reads the language.
std::atomic<bool> g_bLangFR{true};

std::atomic<bool> g_bUseMilliIO{false};
std::atomic<bool> g_bIsSecondsRoundingLower{false};
// At 3.0 km/h, 100 m takes 120 seconds.
std::atomic<double> g_dMinAvgKmH{3.0};
std::atomic<int32_t> g_nDeltaTimeRoundingThreshold{3};

// RGB(240, 240, 255): the first instance's lists.
std::atomic<uint32_t> g_clrListBackground{0x00FFF0F0};

std::string g_strClassicDetector{"31"};

// Starts equal to g_clrListBackground: blue 0xFF is the high byte of 0x00BBGGRR, green and red are
// 0xF0.
std::atomic<uint32_t> g_clrListBackgroundAtStart{0x00FFF0F0};
// Equals no running thread's id until it is assigned.
std::thread::id g_nMainThreadId;

std::atomic<bool> g_bIgnoreChipTable{true};
std::atomic<bool> g_bGenerateRunnerIds{false};
std::atomic<bool> g_bUseLastDetectionSeenOnStartDetectors{true};
std::atomic<bool> g_bBroadcastRunnerPhoneAndMail{false};
std::atomic<bool> g_bExpBgActiveOnComputer{true};
std::atomic<bool> g_bImportBgDetActiveOnComputer{false};
std::atomic<bool> g_bImportBgRegActiveOnComputer{false};
std::atomic<int32_t> g_nPrivateMode{0};
std::atomic<int32_t> g_nCategoryAbbrevWidth{4};
std::atomic<bool> g_bQualifIndLicensed{false};
std::atomic<bool> g_bUseTwoNames{false};
std::atomic<bool> g_bHaveUrTimeDetectors{false};
std::atomic<bool> g_bUpdateImportedIdentifiedRunners{false};
std::atomic<bool> g_bExportSplitTimeAsSecondsOnly{false};
std::atomic<bool> g_bExportAsZelFile{false};
std::atomic<bool> g_bHaveDetectorPoints{false};
std::atomic<bool> g_bAutoCreateRunners{true};
std::atomic<bool> g_bRefuseDetectionsForDNS{false};
std::atomic<bool> g_bRefuseDetectionsForArrived{false};
std::atomic<bool> g_bDetectionsCannotChangeRunnerRace{false};
std::atomic<bool> g_bRefuseDetectionsForNonStartedRaces{false};
std::atomic<bool> g_bAchiveFileBeforeSavings{false};
std::atomic<bool> g_bColorPrinting{true};
std::atomic<bool> g_bUnderlinedPrinting{true};
std::atomic<bool> g_bHighlightedPrinting{false};
std::atomic<bool> g_bDebugMode{false};
std::atomic<bool> g_bToolTipsOn{true};

// Plain strings have no guard of their own: a write while another thread reads is a data race.
std::string g_strAppTitle{"Rimbo"};
std::string g_strModeText{"RIMBO"};
std::string g_strDobExportFormat{"AAAAMMJJ"};
std::string g_strZelCopyPath;
std::string g_strBibPrefix{"n°"};
std::string g_strMarkAbandon{"A"};
std::string g_strMarkDisqualified{"D"};
std::string g_strMarkQualified{"Q"};
std::string g_strCodeAbandon{"ABD"};
std::string g_strCodeDisqualified{"DSQ"};
std::string g_strCodeQualified{"QLF"};
std::string g_strMarkNonStarter{"N"};
std::string g_strCodeNonStarter{"DNS"};
std::string g_strDefaultNation{"FRA"};
std::string g_strNationLongLabel{"Nationalité"};
std::string g_strNationShortLabel{"Nat"};
std::string g_strFirstNamesPath;

ui::Window* g_pMainWnd = nullptr;
CJoystickPoller* g_pJoystickPoller = nullptr;

// Only shows that a decode runs; g_jpegLock in the JPEG loader does the excluding.
std::atomic<bool> g_bJpegBusy{false};

namespace {
std::mutex g_detectorSubstitutionMutex;
// Both names start empty, so Apply returns every detector unchanged.
DetectorSubstitution g_detectorSubstitution;
}  // namespace

// The copy is made before the lock is released, so callers can use Apply without holding it.
DetectorSubstitution GetDetectorSubstitution() {
  std::lock_guard lock(g_detectorSubstitutionMutex);
  return g_detectorSubstitution;
}

// Both names change under one lock: no reader gets the old `from` with the new `to`.
void SetDetectorSubstitution(DetectorSubstitution pair) {
  std::lock_guard lock(g_detectorSubstitutionMutex);
  g_detectorSubstitution = std::move(pair);
}
