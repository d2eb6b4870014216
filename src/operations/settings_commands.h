#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/category_table.h"
#include "model/ori_desc.h"

class CRimboDoc;

/// "Spécial > Paramétrage export en tâche de fond..." (Ctrl+F3) and "Export en tâche de fond
/// actif"; "Spécial > Paramétrage import en tâche de fond > Import de détections..." and
/// "Import d'inscriptions...".
inline constexpr int32_t ID_BACKGROUND_EXPORT_SETTINGS = 32006;
inline constexpr int32_t ID_BACKGROUND_EXPORT_ACTIVE = 32311;
inline constexpr int32_t ID_BACKGROUND_IMPORT_DET_SETTINGS = 33891;
inline constexpr int32_t ID_BACKGROUND_IMPORT_REG_SETTINGS = 33892;

/// "Compétition > Paramétrage des classements...".
constexpr int32_t ID_RANKINGS_PARAM = 32007;

// The settings commands of the competition: the competition, the rankings and the three
// background tasks. Each dialog works on copies; the document takes them back under the
// competition lock only once the dialog is closed with OK.

/// "Compétition > Paramétrage de la compétition...".
inline constexpr int32_t ID_COMPETITION_PARAMETERS = 32789;

/// What the competition dialog edits.
struct CompetitionSettings {
  std::string competitionName;
  std::string defaultNation;
  std::string town;
  std::string postalCode;
  std::string competitionDate;
  int32_t categoriesBySex = 0;
  int32_t firstNameRequired = 0;
  uint32_t backgroundColour = 0;
  /// The competition's categories: the editor's table goes back to the document on OK only.
  CCategoryTable categories;
};

/// What the ranking dialog edits.
struct RankingSettings {
  uint16_t teamRunnerCount = 0;
  uint16_t menTeamRunnerCount = 0;
  uint16_t womenTeamRunnerCount = 0;
  uint16_t mixedTeamRunnerCount = 0;
  int32_t substituteCount = 0;
  /// The pair of buttons: further teams, or substitutes (the negation of the first).
  int32_t extraRunnersAsTeams = 0;
  int32_t extraRunnersAsSubstitutes = 0;
  int32_t separateSexes = 0;
  int32_t pageBreakBetweenCategories = 0;
  int32_t teamGenderMode = 0;
  int32_t offerMarkerSelection = 0;
  int32_t roundUpToSecond = 0;
  int32_t printMarker = 0;
  uint16_t teamSortKind = 0;
  uint16_t teamTieBreak = 0;
  int32_t pointsFromGeneralRank = 0;
  int32_t averageAsPace = 0;
  uint16_t categoryRankLimit = 0;
  uint16_t teamRankLimit = 0;
  bool colorPrinting = false;
  bool underlinedPrinting = false;
  bool highlightedPrinting = false;
  int32_t printOriginInClubName = 0;
  int32_t printLicenceNumber = 0;
  int32_t printAverage = 0;
  int32_t includeGaveUp = 0;
  int32_t includeDisqualified = 0;
  int32_t includeNonStarters = 0;
  int32_t hideNamesRefusingPublication = 0;
};

/// The three background tasks.
enum class BackgroundTask { Export, ImportDetections, ImportRegistrations };

/// What a background dialog edits, and what the background threads read: one whole value.
struct BackgroundSettings {
  /// The competition's switch.
  int32_t active = 0;
  /// This computer's switch (settings of section "Settings").
  bool activeOnComputer = false;
  /// Seconds between two runs.
  int32_t period = 0;
  /// The export file, or the folder watched.
  std::string path;
  /// The export's content bits (the export only).
  int32_t content = 0;
};

/// The settings dialogs. The dialog layer installs them; without them every dialog counts as
/// cancelled.
class ISettingsDialogs {
 public:
  virtual ~ISettingsDialogs() = default;
  /// The competition dialog (template 121). It edits the copies only; while it is open it may
  /// show a chosen colour in the lists (`g_clrListBackground`), which the command puts back on
  /// Cancel. True on OK.
  virtual bool EditCompetitionSettings(CRimboDoc& /*doc*/, CompetitionSettings& /*settings*/) {
    return false;
  }
  /// The ranking dialog (template 110). True on OK.
  virtual bool EditRankingSettings(CRimboDoc& /*doc*/, RankingSettings& /*settings*/) {
    return false;
  }
  /// A background dialog; the export dialog also gets the document. True on OK.
  virtual bool EditBackgroundSettings(BackgroundTask /*task*/, CRimboDoc& /*doc*/,
                                      BackgroundSettings& /*settings*/) {
    return false;
  }
};

/// Installs the settings dialogs (not owned; null: none).
void SetSettingsDialogs(ISettingsDialogs* dialogs);

/// The 25 runner-information definitions replaced by `descs`, under the competition lock. A
/// field that gets a label fills every runner's field with its default value; a field whose
/// label is cleared empties every runner's field. False when nothing changed.
bool ApplyRunnerInfoDefinitions(CRimboDoc& doc, const std::array<COriDesc, 25>& descs);

/// The settings of a background task as one whole value: taken under the competition lock, so
/// that a background thread never sees a path half-written by the command or by a file being
/// opened.
BackgroundSettings GetBackgroundSettings(CRimboDoc& doc, BackgroundTask task);
/// "Spécial > Export en tâche de fond actif": switches the competition's background export on
/// or off without the dialog; nothing while the export path is empty. The competition is then
/// modified.
void ToggleBackgroundExportActive(CRimboDoc& doc);
/// The check mark and the enabling of that command.
bool IsBackgroundExportActive(CRimboDoc& doc);
bool HasBackgroundExportPath(CRimboDoc& doc);
/// Replaces them under the competition lock; the computer switch too, which is stored in the
/// settings under its key.
void SetBackgroundSettings(CRimboDoc& doc, BackgroundTask task, const BackgroundSettings& settings);
