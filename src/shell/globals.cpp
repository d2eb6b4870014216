#include "shell/globals.h"

// The built-in resources are French: the flag is set until start-up reads the language.
std::atomic<bool> g_bLangFR{true};

std::atomic<bool> g_bUseMilliIO{false};
std::atomic<bool> g_bIsSecondsRoundingLower{false};
std::atomic<double> g_dMinAvgKmH{3.0};
std::atomic<int32_t> g_nDeltaTimeRoundingThreshold{3};

// RGB(240, 240, 255): the first instance's lists.
std::atomic<uint32_t> g_clrListBackground{0x00FFF0F0};

std::string g_strClassicDetector{"31"};

CJoystickPoller* g_pJoystickPoller = nullptr;

std::atomic<bool> g_bJpegBusy{false};

std::atomic<bool> g_bUseLastDetectionSeenOnStartDetectors{true};
std::atomic<bool> g_bHaveDetectorPoints{false};

std::string g_strBibPrefix = "n°";

std::string g_strMarkQualified = "Q";
std::string g_strMarkDisqualified = "D";
std::string g_strMarkAbandon = "A";
std::string g_strCodeQualified = "QLF";
std::string g_strCodeDisqualified = "DSQ";
std::string g_strCodeAbandon = "ABD";
std::string g_strCodeNonStarter = "DNS";

std::string g_strDefaultNation = "FRA";
