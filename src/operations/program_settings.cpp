/*
 * Lets the user edit the program's options through an installed dialog, applies them to the
 * globals at once and then writes them to the "Settings" section. Both commands follow the same
 * path: copy the globals into a structure, run the dialog on it, stop with nothing changed on
 * cancel, store the values, then save them with SettingsWriter. The enhanced parameters also hold
 * texts and a document value, which are read and stored under the competition lock, and a largest
 * bib that can refuse the whole input.
 */
#include "operations/program_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "controls/app_message_box.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "ui/ui_types.h"

namespace {

// Borrowed, not owned: the installed object must outlive its use here, and null brings back the
// default object.
IProgramSettingsDialogs* g_pDialogs = nullptr;

IProgramSettingsDialogs& ProgramSettingsDialogs() {
  // The interface can be instantiated by itself, so callers get a valid reference even when
  // nothing is installed.
  static IProgramSettingsDialogs none;
  return g_pDialogs != nullptr ? *g_pDialogs : none;
}

constexpr const char* kProgramSettingsSection = "Settings";

// "3.5", "3,5", ",5": a text that is a number ("." or "," before the decimals).
bool StartsWithNumber(std::string text) {
  TrimBlanks(text);
  const auto digit = [&text](size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  // Only the start is judged: "3.5 km" passes, while "abc", "-3" and a lone "." do not.
  return digit(0) || ((!text.empty() && (text[0] == '.' || text[0] == ',')) && digit(1));
}

// Writes in order, remembering the first key that could not be written.
class SettingsWriter {
 public:
  void Bool(const char* key, bool value) {
    Note(key, WriteSettingBool(kProgramSettingsSection, key, value));
  }
  void Text(const char* key, const std::string& value) {
    Note(key, WriteSettingString(kProgramSettingsSection, key, value));
  }
  void Int(const char* key, int32_t value) {
    Note(key, WriteSettingInt(kProgramSettingsSection, key, value));
  }
  /// Tells the user of the first setting that could not be written; true when all were.
  bool Report() const {
    // Only the first failure is reported, so a settings store that refuses everything brings one
    // message instead of one for each key.
    if (m_failed.empty()) return true;
    ReportSettingNotSaved(kProgramSettingsSection, m_failed);
    return false;
  }

 private:
  // A failure does not stop the writes that follow; only the first key that failed is kept.
  void Note(const char* key, bool written) {
    if (!written && m_failed.empty()) m_failed = key;
  }
  // Empty means that no write has failed, which is why keys must not be empty.
  std::string m_failed;
};

}  // namespace

void SetProgramSettingsDialogs(IProgramSettingsDialogs* dialogs) { g_pDialogs = dialogs; }

// An empty text gives 0, the value for no maximum, whereas nullopt means the text is invalid.
// Callers must keep the two apart.
std::optional<uint16_t> ParseMaxBib(std::string text) {
  TrimBlanks(text);
  if (text.empty()) return 0;
  // Digits only: "12x" is no bib, and a sign or a blank inside is a typing slip.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll sets errno only on failure, so an older ERANGE has to be cleared first.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  // "65535" is accepted and "65536" refused; a number too long even for long long is caught by
  // ERANGE. Negative values need no test, as the loop above refused a sign.
  if (errno == ERANGE || value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// `doc` may be null: the options are still edited, and only the document's largest bib is left
// alone. True means the user's values were applied, even if saving some of them failed.
bool OnEnhancedParameters(CRimboDoc* doc) {
  EnhancedParameters v;
  const int32_t categoryDate = GetSettingInt(kProgramSettingsSection, "CATEGORY_CHANGE_DATE", 901);
  char buffer[32];
  // Padded to four digits: the default 901 is shown as "0901".
  std::snprintf(buffer, sizeof buffer, "%04d", static_cast<int>(categoryDate));
  v.categoryChangeDate = buffer;
  {
    CDocLocker lock("OnEnhancedParameters");
    v.classicDetector = g_strClassicDetector;
    v.dobExportFormat = g_strDobExportFormat;
    v.zelCopyPath = g_strZelCopyPath;
    const uint16_t maxBib = doc != nullptr ? doc->m_wMaxBibNumber : 0;
    // A maximum of 0 is shown as an empty field, which ParseMaxBib turns back into 0.
    if (maxBib != 0) v.maxBibNumber = std::to_string(maxBib);
  }
  v.useTwoNames = g_bUseTwoNames;
  v.useMilliIO = g_bUseMilliIO;
  v.haveUrTimeDetectors = g_bHaveUrTimeDetectors;
  v.updateImportedIdentifiedRunners = g_bUpdateImportedIdentifiedRunners;
  v.exportSplitTimeAsSecondsOnly = g_bExportSplitTimeAsSecondsOnly;
  // The dialog shows the opposite of the stored flag, so it is inverted here and again when it is
  // stored and saved.
  v.useChipTables = !g_bIgnoreChipTable;
  v.generateRunnerIds = g_bGenerateRunnerIds;
  v.exportAsZelFile = g_bExportAsZelFile;
  v.haveDetectorPoints = g_bHaveDetectorPoints;
  v.secondsRoundingLower = g_bIsSecondsRoundingLower;
  v.broadcastRunnerPhoneAndMail = g_bBroadcastRunnerPhoneAndMail;
  std::snprintf(buffer, sizeof buffer, "%.2f", g_dMinAvgKmH.load());
  v.minAvgKmH = buffer;

  // The dialog runs without the competition: detections go on while the user types.
  if (!ProgramSettingsDialogs().EditEnhancedParameters(v)) return false;

  // All or nothing: the largest bib is checked before anything is stored.
  const std::optional<uint16_t> maxBib = ParseMaxBib(v.maxBibNumber);
  // Checked even without a document. The dialog is not opened again, so the other edits are
  // dropped with the bad bib.
  if (!maxBib) {
    AppMessageBox("Numéro de dossard maximum invalide !\nInvalid Max Runner Number !",
                  ui::MB_OK | ui::MB_ICONINFORMATION);
    return false;
  }
  int32_t date = categoryDate;
  // %d reads decimal even with a leading zero, so "0901" gives back 901. A text that does not
  // begin with a number keeps the earlier value.
  if (std::sscanf(v.categoryChangeDate.c_str(), "%d", &date) != 1) date = categoryDate;
  // A speed limit outside 0 to 40 km/h, or no number at all, keeps the previous one, which is
  // written back.
  if (StartsWithNumber(v.minAvgKmH)) {
    const double speed = ParseDecimal(v.minAvgKmH);
    // Both bounds are accepted: 0 and 40 are stored, 40.5 is not.
    if (speed >= 0.0 && speed <= 40.0) g_dMinAvgKmH = speed;
  }
  // Built from the value in force, not from the typed text, so a refused speed is never saved. Two
  // decimals are kept: 3.456 is saved as "3.46".
  std::snprintf(buffer, sizeof buffer, "%.2f", g_dMinAvgKmH.load());
  const std::string speedText = buffer;

  g_bUseTwoNames = v.useTwoNames;
  g_bUseMilliIO = v.useMilliIO;
  g_bHaveUrTimeDetectors = v.haveUrTimeDetectors;
  g_bUpdateImportedIdentifiedRunners = v.updateImportedIdentifiedRunners;
  g_bExportSplitTimeAsSecondsOnly = v.exportSplitTimeAsSecondsOnly;
  g_bIgnoreChipTable = !v.useChipTables;
  g_bGenerateRunnerIds = v.generateRunnerIds;
  g_bExportAsZelFile = v.exportAsZelFile;
  g_bHaveDetectorPoints = v.haveDetectorPoints;
  g_bIsSecondsRoundingLower = v.secondsRoundingLower;
  g_bBroadcastRunnerPhoneAndMail = v.broadcastRunnerPhoneAndMail;
  {
    // The texts are read by the export thread under the competition lock.
    CDocLocker lock("OnEnhancedParameters");
    // Stored together under one lock, so a reader holding it sees either the old texts or the new
    // ones, not a mixture.
    g_strClassicDetector = v.classicDetector;
    g_strDobExportFormat = v.dobExportFormat;
    g_strZelCopyPath = v.zelCopyPath;
    if (doc != nullptr) {
      doc->m_wMaxBibNumber = *maxBib;
      doc->SetModifiedFlag();
    }
  }

  // Saving comes last and outside the lock, so slow writes do not hold up the competition.
  SettingsWriter w;
  w.Int("CATEGORY_CHANGE_DATE", date);
  w.Text("DOZ_CLASSIC_DETECTOR", v.classicDetector);
  w.Bool("BUseTwoNames", v.useTwoNames);
  w.Bool("BUseMilliIO", v.useMilliIO);
  w.Bool("BHaveUrTimeDetectors", v.haveUrTimeDetectors);
  w.Bool("BUpdateImportedIdentifiedRunners", v.updateImportedIdentifiedRunners);
  w.Text("FormatExportDoB", v.dobExportFormat);
  w.Bool("BExportSplitTimeAsSecondsOnly", v.exportSplitTimeAsSecondsOnly);
  w.Bool("BIgnoreChipTable", !v.useChipTables);
  w.Bool("BGenerateRunnerIds", v.generateRunnerIds);
  w.Bool("BExportAsZelFile", v.exportAsZelFile);
  w.Text("ExportAsZelFileLocation", v.zelCopyPath);
  w.Bool("BHaveDetectorPoints", v.haveDetectorPoints);
  w.Bool("BIsSecondsRoundingLower", v.secondsRoundingLower);
  w.Bool("BBroadcastRunnerPhoneAndMail", v.broadcastRunnerPhoneAndMail);
  w.Text("MinAvgKmH", speedText);
  // The result is dropped on purpose: the new values already apply to the running program, and the
  // user has been told of the failed key.
  static_cast<void>(w.Report());
  if (doc != nullptr && doc->GetWindows() != nullptr) doc->GetWindows()->RefreshView(true);
  return true;
}

// These options are plain flags with nothing to validate, so once the dialog is accepted they are
// all stored. No text or document is involved, and no competition lock is taken.
bool OnDetectionOptions() {
  DetectionOptions v;
  v.autoCreateRunners = g_bAutoCreateRunners;
  v.refuseForDNS = g_bRefuseDetectionsForDNS;
  v.refuseForArrived = g_bRefuseDetectionsForArrived;
  v.refuseForNonStartedRaces = g_bRefuseDetectionsForNonStartedRaces;
  v.cannotChangeRunnerRace = g_bDetectionsCannotChangeRunnerRace;
  // The dialog works on the copy `v`, so a cancel leaves the globals and the saved settings as
  // they were.
  if (!ProgramSettingsDialogs().EditDetectionOptions(v)) return false;
  g_bAutoCreateRunners = v.autoCreateRunners;
  g_bRefuseDetectionsForDNS = v.refuseForDNS;
  g_bRefuseDetectionsForArrived = v.refuseForArrived;
  g_bRefuseDetectionsForNonStartedRaces = v.refuseForNonStartedRaces;
  g_bDetectionsCannotChangeRunnerRace = v.cannotChangeRunnerRace;
  SettingsWriter w;
  w.Bool("BAutoCreateRunners", v.autoCreateRunners);
  w.Bool("BRefuseDetectionsForDNS", v.refuseForDNS);
  w.Bool("BRefuseDetectionsForArrived", v.refuseForArrived);
  w.Bool("BRefuseDetectionsForNonStartedRaces", v.refuseForNonStartedRaces);
  w.Bool("BDetectionsCannotChangeRunnerRace", v.cannotChangeRunnerRace);
  static_cast<void>(w.Report());
  return true;
}
