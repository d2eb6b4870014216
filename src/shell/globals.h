#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class CJoystickPoller;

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

/// The main frame's joystick poller; null when there is none. Used on the user-interface thread.
extern CJoystickPoller* g_pJoystickPoller;

/// Set while a JPEG picture is being decoded: one decode at a time in the whole process.
extern std::atomic<bool> g_bJpegBusy;

/// Setting "BUseLastDetectionSeenOnStartDetectors": on a start detector the most recent
/// detection of a runner wins.
extern std::atomic<bool> g_bUseLastDetectionSeenOnStartDetectors;

/// Text printed before bib numbers (string 33380); set at start-up.
extern std::string g_strBibPrefix;

/// Marks of the runner list and codes of the printed lists and templates for a qualified,
/// disqualified, stopped (abandoned) or non-starting runner (strings 33382 to 33389); set at
/// start-up on the user-interface thread.
extern std::string g_strMarkQualified;
extern std::string g_strMarkDisqualified;
extern std::string g_strMarkAbandon;
extern std::string g_strCodeQualified;
extern std::string g_strCodeDisqualified;
extern std::string g_strCodeAbandon;
extern std::string g_strCodeNonStarter;

/// Nation code a new competition takes (the nations file's "#default"); set at start-up.
extern std::string g_strDefaultNation;

/// Setting "BHaveDetectorPoints": the general order ranks by detection points before laps and
/// times.
extern std::atomic<bool> g_bHaveDetectorPoints;
