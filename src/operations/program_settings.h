#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CRimboDoc;

// The program-wide settings commands of the main window: the advanced settings and the
// handling of incoming detections. Each fills its dialog from the values in memory, runs it
// without holding the competition, and on OK stores every value in memory and in section
// "Settings". Both commands are always enabled.

constexpr int32_t ID_ENHANCED_PARAMETERS = 32309;  ///< hidden, Ctrl+Shift+H
constexpr int32_t ID_DETECTION_OPTIONS = 33938;    ///< "Options des détections..."

/// What the advanced settings dialog edits, as its fields show it.
struct EnhancedParameters {
  std::string categoryChangeDate;  ///< MMDD, four digits
  std::string classicDetector;
  bool useTwoNames = false;
  bool useMilliIO = false;
  bool haveUrTimeDetectors = false;
  bool updateImportedIdentifiedRunners = false;
  std::string dobExportFormat;
  bool exportSplitTimeAsSecondsOnly = false;
  bool useChipTables = false;  ///< "Utiliser les tables de correspondance": not "BIgnoreChipTable"
  bool generateRunnerIds = false;
  bool exportAsZelFile = false;
  std::string zelCopyPath;
  bool haveDetectorPoints = false;
  bool secondsRoundingLower = false;
  bool broadcastRunnerPhoneAndMail = false;
  std::string minAvgKmH;     ///< "%.2f"
  std::string maxBibNumber;  ///< the competition's largest bib; empty for none
};

/// What the detection options dialog edits.
struct DetectionOptions {
  bool autoCreateRunners = false;
  bool refuseForDNS = false;
  bool refuseForArrived = false;
  bool refuseForNonStartedRaces = false;
  bool cannotChangeRunnerRace = false;
};

/// The two dialogs; the dialog layer installs them. Without them each counts as cancelled.
class IProgramSettingsDialogs {
 public:
  virtual ~IProgramSettingsDialogs() = default;
  /// The advanced settings dialog (template 269). True on OK.
  virtual bool EditEnhancedParameters(EnhancedParameters& /*values*/) { return false; }
  /// The detection options dialog (template 30733). True on OK.
  virtual bool EditDetectionOptions(DetectionOptions& /*values*/) { return false; }
};

/// Installs the dialogs (not owned; null: none).
void SetProgramSettingsDialogs(IProgramSettingsDialogs* dialogs);

/// The largest bib as typed: empty is 0; anything but digits, or a number beyond 65535 (the
/// competition keeps it in 16 bits), is refused (nullopt).
std::optional<uint16_t> ParseMaxBib(std::string text);

/// The advanced settings command. `doc` is the open competition (null: none): its largest bib
/// is shown and set. A largest bib that is not a number from 0 to 65535 is refused with a
/// message and nothing is stored; otherwise every value is stored, a setting that could not be
/// written is told. True when the values were stored (the caller repaints).
bool OnEnhancedParameters(CRimboDoc* doc);
/// The detection options command. True when the values were stored.
bool OnDetectionOptions();
