#include "operations/settings_commands.h"

#include <string>
#include <utility>
#include <vector>

#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/competition_options.h"
#include "model/runner.h"
#include "operations/background_export.h"
#include "operations/watched_folders.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "ui/services.h"

namespace {

ISettingsDialogs* g_pSettingsDialogs = nullptr;

ISettingsDialogs& GetSettingsDialogs() {
  static ISettingsDialogs none;
  return g_pSettingsDialogs != nullptr ? *g_pSettingsDialogs : none;
}

// The computer switch of a task, with its settings key.
std::atomic<bool>& ComputerSwitch(BackgroundTask task, const char*& key) {
  switch (task) {
    case BackgroundTask::Export:
      key = "BExpBgActiveOnComputer";
      return g_bExpBgActiveOnComputer;
    case BackgroundTask::ImportDetections:
      key = "ImportBgDet.BActiveOnComputer";
      return g_bImportBgDetActiveOnComputer;
    case BackgroundTask::ImportRegistrations:
      break;
  }
  key = "ImportBgReg.BActiveOnComputer";
  return g_bImportBgRegActiveOnComputer;
}

}  // namespace

void SetSettingsDialogs(ISettingsDialogs* dialogs) { g_pSettingsDialogs = dialogs; }

namespace {

// The document's values of a background task, bound to the copy a dialog or a thread works on.
struct BackgroundFields {
  int32_t* active;
  int32_t* period;
  std::string* path;
  int32_t* content;  // the export only
};

BackgroundFields FieldsOf(CRimboDoc& doc, BackgroundTask task) {
  switch (task) {
    case BackgroundTask::Export:
      return {&doc.m_bBgExportActive, &doc.m_nBgExportPeriod, &doc.m_strBgExportPath,
              &doc.m_nBgExportContent};
    case BackgroundTask::ImportDetections:
      return {&doc.m_bBgImportDetActive, &doc.m_nBgImportDetPeriod, &doc.m_strBgImportDetFolder,
              nullptr};
    case BackgroundTask::ImportRegistrations:
      break;
  }
  return {&doc.m_bBgImportRegActive, &doc.m_nBgImportRegPeriod, &doc.m_strBgImportRegFolder,
          nullptr};
}

// Calls `transfer(document value, copy)` for every value the competition dialog edits.
template <typename Transfer>
void BindCompetitionSettings(CRimboDoc& d, CompetitionSettings& s, Transfer transfer) {
  transfer(d.m_strCompetitionName, s.competitionName);
  transfer(d.m_strNation, s.defaultNation);
  transfer(d.m_strTown, s.town);
  transfer(d.m_strPostalCode, s.postalCode);
  transfer(d.m_strCompetitionDate, s.competitionDate);
  transfer(d.m_bCategoriesBySex, s.categoriesBySex);
  transfer(d.m_bFirstNameRequired, s.firstNameRequired);
  transfer(d.m_dwBackgroundColour, s.backgroundColour);
  transfer(d.m_categories, s.categories);
}

// The same for the ranking dialog's values kept in the competition.
template <typename Transfer>
void BindRankingSettings(CRimboDoc& d, RankingSettings& s, Transfer transfer) {
  transfer(d.m_wTeamRunnerCount, s.teamRunnerCount);
  transfer(d.m_wMenTeamRunnerCount, s.menTeamRunnerCount);
  transfer(d.m_wWomenTeamRunnerCount, s.womenTeamRunnerCount);
  transfer(d.m_wMixedTeamRunnerCount, s.mixedTeamRunnerCount);
  transfer(d.m_nSubstituteCount, s.substituteCount);
  transfer(d.m_bExtraRunnersAsTeams, s.extraRunnersAsTeams);
  transfer(d.m_bSeparateSexes, s.separateSexes);
  transfer(d.m_bPageBreakBetweenCategories, s.pageBreakBetweenCategories);
  transfer(d.m_nTeamGenderMode, s.teamGenderMode);
  transfer(d.m_bOfferMarkerSelection, s.offerMarkerSelection);
  transfer(d.m_bWholeSeconds, s.roundUpToSecond);
  transfer(d.m_bPrintMarker, s.printMarker);
  transfer(d.m_wTeamSortKind, s.teamSortKind);
  transfer(d.m_wTeamTieBreak, s.teamTieBreak);
  transfer(d.m_bPointsFromGeneralRank, s.pointsFromGeneralRank);
  transfer(d.m_wCategoryRankLimit, s.categoryRankLimit);
  transfer(d.m_wTeamRankLimit, s.teamRankLimit);
  transfer(d.m_bPrintOriginInClubName, s.printOriginInClubName);
  transfer(d.m_bPrintLicenceNumber, s.printLicenceNumber);
  transfer(d.m_bPrintAverage, s.printAverage);
  transfer(d.m_bIncludeGaveUp, s.includeGaveUp);
  transfer(d.m_bIncludeDisqualified, s.includeDisqualified);
  transfer(d.m_bIncludeNonStarters, s.includeNonStarters);
  transfer(d.m_bHideNamesRefusingPublication, s.hideNamesRefusingPublication);
}

constexpr auto kToCopy = [](auto& value, auto& copy) { copy = value; };
constexpr auto kFromCopy = [](auto& value, auto& copy) { value = copy; };

}  // namespace

BackgroundSettings GetBackgroundSettings(CRimboDoc& doc, BackgroundTask task) {
  CDocLocker lock("BackgroundSettings");
  BackgroundSettings s;
  const char* key = nullptr;
  s.activeOnComputer = ComputerSwitch(task, key).load();
  const BackgroundFields f = FieldsOf(doc, task);
  s.active = *f.active;
  s.period = *f.period;
  s.path = *f.path;
  if (f.content != nullptr) s.content = *f.content;
  return s;
}

void SetBackgroundSettings(CRimboDoc& doc, BackgroundTask task, const BackgroundSettings& s) {
  const char* key = nullptr;
  std::atomic<bool>& computer = ComputerSwitch(task, key);
  {
    CDocLocker lock("BackgroundSettings");
    const BackgroundFields f = FieldsOf(doc, task);
    *f.active = s.active;
    *f.period = s.period;
    *f.path = s.path;
    if (f.content != nullptr) *f.content = s.content;
    computer = s.activeOnComputer;
    // The settings are the competition's: saved with it, and asked for at close when not.
    doc.SetModifiedFlag(true);
  }
  // Confirmed here: this computer may write to that path from now on, beside the paths of the
  // other competitions already enabled. A settings file that refuses it is told once.
  bool saved = WriteSettingBool("Settings", key, s.activeOnComputer);
  if (task == BackgroundTask::Export && !s.path.empty())
    saved = EnableBackgroundExportPath(s.path) && saved;
  // The same for a watched folder: its files are moved away only once it was confirmed here.
  if (task == BackgroundTask::ImportDetections && !s.path.empty())
    saved = EnableWatchedFolder(WatchedFolderKind::Detections, s.path) && saved;
  if (task == BackgroundTask::ImportRegistrations && !s.path.empty())
    saved = EnableWatchedFolder(WatchedFolderKind::Runners, s.path) && saved;
  if (!saved) ReportSettingNotSaved("Settings", key);
}

void ToggleBackgroundExportActive(CRimboDoc& doc) {
  CDocLocker lock("BackgroundSettings");
  if (doc.m_strBgExportPath.empty()) return;
  doc.m_bBgExportActive = doc.m_bBgExportActive != 0 ? 0 : 1;
  doc.SetModifiedFlag(true);
}

bool IsBackgroundExportActive(CRimboDoc& doc) {
  CDocLocker lock("BackgroundSettings");
  return doc.m_bBgExportActive != 0;
}

bool HasBackgroundExportPath(CRimboDoc& doc) {
  CDocLocker lock("BackgroundSettings");
  return !doc.m_strBgExportPath.empty();
}

void CRimboDoc::OnCompetParam() {
  CompetitionSettings s;
  {
    CDocLocker lock("OnCompetParam");
    BindCompetitionSettings(*this, s, kToCopy);
  }
  // The dialog is shown without the lock: detections go on while the user types. A colour it
  // showed in the lists is the document's again after Cancel.
  if (!GetSettingsDialogs().EditCompetitionSettings(*this, s)) {
    bool shown = false;
    {
      CDocLocker lock("OnCompetParam");
      shown = g_clrListBackground.exchange(m_dwBackgroundColour) != m_dwBackgroundColour;
    }
    if (shown && m_pWindows) m_pWindows->RefreshView(false);
    return;
  }
  {
    CDocLocker lock("OnCompetParam");
    BindCompetitionSettings(*this, s, kFromCopy);
    g_clrListBackground = m_dwBackgroundColour;
    ui::WaitCursor wait;
    DozRecompute();
    RecomputeRunnerRanks();
    SetModifiedFlag();
  }
  if (m_pWindows) m_pWindows->RefreshView(false);
}

bool ApplyRunnerInfoDefinitions(CRimboDoc& doc, const std::array<COriDesc, 25>& descs) {
  CDocLocker lock("OnOtherRunnerInfo");
  bool changed = false;
  // The fields added take their default in every runner, those cleared are emptied.
  std::vector<std::pair<int, std::string>> filled;
  for (size_t j = 0; j < descs.size(); ++j) {
    const COriDesc& before = doc.m_userFieldDescs[j];
    const COriDesc& after = descs[j];
    changed = changed || before.m_strLabel != after.m_strLabel ||
              before.m_strDefault != after.m_strDefault ||
              before.m_strAllowed != after.m_strAllowed;
    const bool added = before.m_strLabel.empty() && !after.m_strLabel.empty();
    const bool cleared = !before.m_strLabel.empty() && after.m_strLabel.empty();
    if (added || cleared)
      filled.emplace_back(static_cast<int>(j), added ? after.m_strDefault : std::string());
  }
  if (!filled.empty()) {
    doc.ChangeEveryRunner([&filled](CRunner& runner) {
      for (const auto& [field, value] : filled) runner.SetUserField(field, value);
    });
  }
  doc.m_userFieldDescs = descs;
  if (changed) doc.SetModifiedFlag(true);
  return changed;
}

void CRimboDoc::OnRankingsParam() {
  RankingSettings s;
  {
    CDocLocker lock("OnRankingsParam");
    BindRankingSettings(*this, s, kToCopy);
    s.extraRunnersAsSubstitutes = m_bExtraRunnersAsTeams != 0 ? 0 : 1;
    s.averageAsPace = g_bAveragesAsPace;
    s.colorPrinting = g_bColorPrinting;
    s.underlinedPrinting = g_bUnderlinedPrinting;
    s.highlightedPrinting = g_bHighlightedPrinting;
  }
  if (!GetSettingsDialogs().EditRankingSettings(*this, s)) return;
  {
    CDocLocker lock("OnRankingsParam");
    // The pair of buttons is taken from its first button.
    BindRankingSettings(*this, s, kFromCopy);
    g_bAveragesAsPace = s.averageAsPace;
    g_bColorPrinting = s.colorPrinting;
    g_bUnderlinedPrinting = s.underlinedPrinting;
    g_bHighlightedPrinting = s.highlightedPrinting;
    SetModifiedFlag();
  }
  // The printing choices are kept for the next runs: a settings file that refuses them is told.
  if (!WriteSettingBool("Settings", "BColorPrinting", s.colorPrinting) ||
      !WriteSettingBool("Settings", "BUnderlinedPrinting", s.underlinedPrinting) ||
      !WriteSettingBool("Settings", "BHighlightedPrinting", s.highlightedPrinting))
    ReportSettingNotSaved("Settings", "BColorPrinting");
  if (m_pWindows) m_pWindows->RefreshView(false);
}

void CRimboDoc::EditBackgroundSettings(BackgroundTask task) {
  BackgroundSettings s = GetBackgroundSettings(*this, task);
  if (!GetSettingsDialogs().EditBackgroundSettings(task, *this, s)) return;
  // Taken at the next cycle of the thread concerned; saved with the competition next time.
  SetBackgroundSettings(*this, task, s);
}

void CRimboDoc::OnBackgroundExportSettings() { EditBackgroundSettings(BackgroundTask::Export); }
void CRimboDoc::OnBackgroundImportDetSettings() {
  EditBackgroundSettings(BackgroundTask::ImportDetections);
}
void CRimboDoc::OnBackgroundImportRegSettings() {
  EditBackgroundSettings(BackgroundTask::ImportRegistrations);
}
