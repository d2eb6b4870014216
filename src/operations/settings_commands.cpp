#include "operations/settings_commands.h"

#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/competition_options.h"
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

BackgroundSettings GetBackgroundSettings(CRimboDoc& doc, BackgroundTask task) {
  CDocLocker lock("BackgroundSettings");
  BackgroundSettings s;
  const char* key = nullptr;
  s.activeOnComputer = ComputerSwitch(task, key).load();
  switch (task) {
    case BackgroundTask::Export:
      s.active = doc.m_bBgExportActive;
      s.period = doc.m_nBgExportPeriod;
      s.path = doc.m_strBgExportPath;
      s.content = doc.m_nBgExportContent;
      break;
    case BackgroundTask::ImportDetections:
      s.active = doc.m_bBgImportDetActive;
      s.period = doc.m_nBgImportDetPeriod;
      s.path = doc.m_strBgImportDetFolder;
      break;
    case BackgroundTask::ImportRegistrations:
      s.active = doc.m_bBgImportRegActive;
      s.period = doc.m_nBgImportRegPeriod;
      s.path = doc.m_strBgImportRegFolder;
      break;
  }
  return s;
}

void SetBackgroundSettings(CRimboDoc& doc, BackgroundTask task, const BackgroundSettings& s) {
  const char* key = nullptr;
  std::atomic<bool>& computer = ComputerSwitch(task, key);
  {
    CDocLocker lock("BackgroundSettings");
    switch (task) {
      case BackgroundTask::Export:
        doc.m_bBgExportActive = s.active;
        doc.m_nBgExportPeriod = s.period;
        doc.m_strBgExportPath = s.path;
        doc.m_nBgExportContent = s.content;
        break;
      case BackgroundTask::ImportDetections:
        doc.m_bBgImportDetActive = s.active;
        doc.m_nBgImportDetPeriod = s.period;
        doc.m_strBgImportDetFolder = s.path;
        break;
      case BackgroundTask::ImportRegistrations:
        doc.m_bBgImportRegActive = s.active;
        doc.m_nBgImportRegPeriod = s.period;
        doc.m_strBgImportRegFolder = s.path;
        break;
    }
    computer = s.activeOnComputer;
  }
  static_cast<void>(WriteSettingBool("Settings", key, s.activeOnComputer));
}

void CRimboDoc::OnCompetParam() {
  if (g_pSettingsDialogs == nullptr) {
    // A dialog layer without the settings dialogs: its object dialogs edit the document.
    if (m_pDialogs) m_pDialogs->EditCompetitionSettings(*this);
    return;
  }
  CompetitionSettings s;
  {
    CDocLocker lock("OnCompetParam");
    s.competitionName = m_strCompetitionName;
    s.defaultNation = m_strNation;
    s.town = m_strTown;
    s.postalCode = m_strPostalCode;
    s.competitionDate = m_strCompetitionDate;
    s.categoriesBySex = m_bCategoriesBySex;
    s.firstNameRequired = m_bFirstNameRequired;
    s.backgroundColour = m_dwBackgroundColour;
  }
  const uint32_t colour = m_dwBackgroundColour;
  // The dialog is shown without the lock: detections go on while the user types.
  if (!GetSettingsDialogs().EditCompetitionSettings(*this, s)) {
    CDocLocker lock("OnCompetParam");
    m_dwBackgroundColour = colour;
    return;
  }
  {
    CDocLocker lock("OnCompetParam");
    m_strCompetitionName = s.competitionName;
    m_strNation = s.defaultNation;
    m_strTown = s.town;
    m_strPostalCode = s.postalCode;
    m_strCompetitionDate = s.competitionDate;
    m_bCategoriesBySex = s.categoriesBySex;
    m_bFirstNameRequired = s.firstNameRequired;
    m_dwBackgroundColour = s.backgroundColour;
    g_clrListBackground = m_dwBackgroundColour;
    ui::WaitCursor wait;
    DozRecompute();
    RecomputeRunnerRanks();
    SetModifiedFlag();
  }
  if (m_pWindows) m_pWindows->RefreshView(false);
}

void CRimboDoc::OnRankingsParam() {
  RankingSettings s;
  {
    CDocLocker lock("OnRankingsParam");
    s.teamRunnerCount = m_wTeamRunnerCount;
    s.menTeamRunnerCount = m_wMenTeamRunnerCount;
    s.womenTeamRunnerCount = m_wWomenTeamRunnerCount;
    s.mixedTeamRunnerCount = m_wMixedTeamRunnerCount;
    s.substituteCount = m_nSubstituteCount;
    s.extraRunnersAsTeams = m_bExtraRunnersAsTeams;
    s.extraRunnersAsSubstitutes = m_bExtraRunnersAsTeams != 0 ? 0 : 1;
    s.separateSexes = m_bSeparateSexes;
    s.pageBreakBetweenCategories = m_bPageBreakBetweenCategories;
    s.teamGenderMode = m_nTeamGenderMode;
    s.offerMarkerSelection = m_bOfferMarkerSelection;
    s.roundUpToSecond = m_bWholeSeconds;
    s.printMarker = m_bPrintMarker;
    s.teamSortKind = m_wTeamSortKind;
    s.teamTieBreak = m_wTeamTieBreak;
    s.pointsFromGeneralRank = m_bPointsFromGeneralRank;
    s.averageAsPace = g_bAveragesAsPace;
    s.categoryRankLimit = m_wCategoryRankLimit;
    s.teamRankLimit = m_wTeamRankLimit;
    s.colorPrinting = g_bColorPrinting;
    s.underlinedPrinting = g_bUnderlinedPrinting;
    s.highlightedPrinting = g_bHighlightedPrinting;
    s.printOriginInClubName = m_bPrintOriginInClubName;
    s.printLicenceNumber = m_bPrintLicenceNumber;
    s.printAverage = m_bPrintAverage;
    s.includeGaveUp = m_bIncludeGaveUp;
    s.includeDisqualified = m_bIncludeDisqualified;
    s.includeNonStarters = m_bIncludeNonStarters;
    s.hideNamesRefusingPublication = m_bHideNamesRefusingPublication;
  }
  if (!GetSettingsDialogs().EditRankingSettings(*this, s)) return;
  {
    CDocLocker lock("OnRankingsParam");
    m_wTeamRunnerCount = s.teamRunnerCount;
    m_wMenTeamRunnerCount = s.menTeamRunnerCount;
    m_wWomenTeamRunnerCount = s.womenTeamRunnerCount;
    m_wMixedTeamRunnerCount = s.mixedTeamRunnerCount;
    m_nSubstituteCount = s.substituteCount;
    m_bExtraRunnersAsTeams = s.extraRunnersAsTeams;
    m_bSeparateSexes = s.separateSexes;
    m_bPageBreakBetweenCategories = s.pageBreakBetweenCategories;
    m_nTeamGenderMode = s.teamGenderMode;
    m_bOfferMarkerSelection = s.offerMarkerSelection;
    m_bWholeSeconds = s.roundUpToSecond;
    m_bPrintMarker = s.printMarker;
    m_wTeamSortKind = s.teamSortKind;
    m_wTeamTieBreak = s.teamTieBreak;
    m_bPointsFromGeneralRank = s.pointsFromGeneralRank;
    g_bAveragesAsPace = s.averageAsPace;
    m_wCategoryRankLimit = s.categoryRankLimit;
    m_wTeamRankLimit = s.teamRankLimit;
    g_bColorPrinting = s.colorPrinting;
    g_bUnderlinedPrinting = s.underlinedPrinting;
    g_bHighlightedPrinting = s.highlightedPrinting;
    m_bPrintOriginInClubName = s.printOriginInClubName;
    m_bPrintLicenceNumber = s.printLicenceNumber;
    m_bPrintAverage = s.printAverage;
    m_bIncludeGaveUp = s.includeGaveUp;
    m_bIncludeDisqualified = s.includeDisqualified;
    m_bIncludeNonStarters = s.includeNonStarters;
    m_bHideNamesRefusingPublication = s.hideNamesRefusingPublication;
    SetModifiedFlag();
  }
  static_cast<void>(WriteSettingBool("Settings", "BColorPrinting", s.colorPrinting));
  static_cast<void>(WriteSettingBool("Settings", "BUnderlinedPrinting", s.underlinedPrinting));
  static_cast<void>(WriteSettingBool("Settings", "BHighlightedPrinting", s.highlightedPrinting));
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
