#include "document/rimbo_doc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "controls/app_message_box.h"
#include "document/document_host.h"
#include "document/working_copy.h"
#include "document/zel_file.h"
#include "model/coul_item.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "model/team_sort.h"
#include "platform/archive.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "printer/printer_routines.h"
#include "services/doc_locker.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_encoding.h"
#include "services/zip_files.h"
#include "ui/services.h"

CRimboDoc* g_pCurrentDoc = nullptr;
std::atomic<bool> g_bDocumentBusy{false};

namespace {

// Sets the busy flag for the span of a file operation; keypad and joystick wait meanwhile.
class BusyScope {
 public:
  BusyScope() { g_bDocumentBusy = true; }
  ~BusyScope() { g_bDocumentBusy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

std::string RimboDocFormatText(const std::string& format, const std::string& value) {
  std::string out;
  const size_t at = format.find("%s");
  if (at == std::string::npos) return format;
  out = format.substr(0, at) + value + format.substr(at + 2);
  return out;
}

__attribute__((format_arg(1))) __attribute__((format_arg(2))) const char* RimboDocLang(const char* en,
                                                                               const char* fr) {
  return g_bLangFR ? fr : en;
}

// The race list's remarks column (electronic timing, own categories, start).
constexpr int32_t kRaceRemarksColumn = 8;

// The competition an open replaced is freed on a thread of its own: its hundreds of thousands of
// objects would keep the window from answering for a tenth of a second. One such thread at a
// time; the last one is waited for before the next, when a document goes, and at the end.
class CompetitionFreeing {
 public:
  ~CompetitionFreeing() { Wait(); }
  void Free(std::unique_ptr<CCompetitionContents> contents) {
    std::scoped_lock lock(m_mutex);
    if (m_thread.joinable()) m_thread.join();
    m_thread = std::thread([contents = std::move(contents)]() mutable {
      contents.reset();
      // Its room goes back to the system rather than stay resident beside the new one.
      platform::ReleaseFreeMemory();
    });
  }
  void Wait() {
    std::scoped_lock lock(m_mutex);
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::thread m_thread;
};

CompetitionFreeing& TheCompetitionFreeing() {
  static CompetitionFreeing freeing;
  return freeing;
}

std::function<void()>& DocumentEndCallSlot() {
  static std::function<void()> call;
  return call;
}

}  // namespace

std::atomic<uint16_t> g_wDefaultChipBib{0};

// The backup thread of an open, waited for by whichever thread needs the file left alone.
struct CRimboDoc::PendingBackup {
  mutable std::mutex lock;
  std::shared_future<void> done;
};

CRimboDoc::CRimboDoc() : m_pendingBackup(std::make_unique<PendingBackup>()) {
  CDocLocker lock("CRimboDoc::CRimboDoc");
  // A new document's values; emptying it sets some of them otherwise.
  m_bPageBreakBetweenSexes = 1;
  m_bHideNamesRefusingPublication = 1;
  m_wFileVersion = 0xEF74;
  m_nMidnightLimitHour = 24;
  m_lastExportedTime.Clear();
  ResetOriDescs();
  g_bAveragesAsPace = 0;
  g_pCurrentDoc = this;
  // The printer tells each job's outcome on the status line of the competition open.
  SetPrinterStatusLine([](const std::string& text) {
    if (g_pCurrentDoc != nullptr && g_pCurrentDoc->GetWindows() != nullptr)
      g_pCurrentDoc->GetWindows()->SetStatusText(text);
  });
  SetCompetitionOptions(this);
}

CRimboDoc::CRimboDoc(FreeStandingKey /*key*/)
    : m_bPublished(false), m_pendingBackup(std::make_unique<PendingBackup>()) {
  // The same values as a new document, kept in the document itself: the open competition's
  // program-wide values (user fields, averages as pace, chip bib, detection interval) and the
  // current-document pointer stay as they are, so that detections keep reaching the open
  // competition while a second file is read.
  m_bPageBreakBetweenSexes = 1;
  m_bHideNamesRefusingPublication = 1;
  m_wFileVersion = 0xEF74;
  m_nMidnightLimitHour = 24;
  m_lastExportedTime.Clear();
}

CRimboDoc::~CRimboDoc() {
  // The backup of the last open reads the file this document names: it ends first.
  WaitForOpenBackup();
  // A competition this document replaced may still be being freed.
  TheCompetitionFreeing().Wait();
  if (m_bPublished) {
    if (const std::function<void()>& call = DocumentEndCallSlot()) call();
  }
  // A free-standing document was never reachable from another thread.
  if (!m_bPublished) return;
  CDocLocker lock("CRimboDoc::~CRimboDoc");
  // Nothing may reach a document that is gone. Its lists free their objects, runners first
  // (they point to everything else), the nation teams last.
  if (g_pCurrentDoc == this) g_pCurrentDoc = nullptr;
  if (GetCompetitionOptions() == this) SetCompetitionOptions(nullptr);
}

void CRimboDoc::SetCompetitionFile(CompetitionFileReader reader, CompetitionFileWriter writer) {
  m_reader = std::move(reader);
  m_writer = std::move(writer);
}

void CRimboDoc::ShowStatusText(std::string text) {
  m_strStatusText = std::move(text);
  if (m_pWindows) m_pWindows->SetStatusText(m_strStatusText);
}

void CRimboDoc::ResetSettings() {
  // A few values outlive the emptying of the competition; the lists are emptied apart.
  const auto landscape = m_landscapeByPrintType;
  const int32_t ffaQualifiers = m_bFfaQualifiersFile;
  std::string fftriKey = std::move(m_strFftriEventKey);
  std::string notes = std::move(m_strCompetitionNotes);
  std::array<std::string, kPlatformSettingCount - kPlatformSettingsReset> posts;
  for (size_t i = 0; i < posts.size(); ++i)
    posts[i] = std::move(m_platformSettings[kPlatformSettingsReset + i]);
  CCompetitionContents fresh;
  fresh.m_courses = std::move(m_courses);
  fresh.m_teams = std::move(m_teams);
  fresh.m_markers = std::move(m_markers);
  fresh.m_sponsors = std::move(m_sponsors);
  fresh.m_runners = std::move(m_runners);
  fresh.m_pushedTimes = std::move(m_pushedTimes);
  fresh.m_reservedTimes = std::move(m_reservedTimes);
  fresh.m_laneItems = std::move(m_laneItems);
  fresh.m_customPrints = std::move(m_customPrints);
  fresh.m_cumulationEntries = std::move(m_cumulationEntries);
  fresh.m_categories = std::move(m_categories);
  std::swap(static_cast<CCompetitionContents&>(*this), fresh);
  m_landscapeByPrintType = landscape;
  m_bFfaQualifiersFile = ffaQualifiers;
  m_strFftriEventKey = std::move(fftriKey);
  m_strCompetitionNotes = std::move(notes);
  for (size_t i = 0; i < posts.size(); ++i)
    m_platformSettings[kPlatformSettingsReset + i] = std::move(posts[i]);
  m_wFileVersion = kNewFileVersion;
  m_lastExportedTime.Clear();
  m_nMidnightLimitHour = 24;
  ResetDocumentSettings();
  // A free-standing document keeps the value in its own contents, emptied above.
  if (m_bPublished) g_bAveragesAsPace = 0;
}

void CRimboDoc::ResetDocumentSettings() {
  m_nMarkerNameWidth = 9;
  m_nSponsorNameWidth = 8;
  m_nNationTeamNameWidth = 5;
  m_nTeamSwapMode = 0;
  m_strBgImportRegFolder = "C:\\Rimbo-Background-Import-Reg";
}

uint32_t CRimboDoc::NextRaceGeneration() {
  static std::atomic<uint32_t> generations{0};
  return ++generations;
}

void CRimboDoc::SetModifiedFlag(bool modified) {
  if (m_bPublished) ui::CheckCompetitionChangeOutsidePump("SetModifiedFlag");
  // Marked or saved, the competition may have changed: what is kept from it is looked at again.
  MoveChangeStamp();
  m_bModified = modified;
}

void CRimboDoc::SetModifiedFlagForDetection() {
  if (m_bPublished) ui::CheckCompetitionChangeOutsidePump("SetModifiedFlagForDetection");
  m_bModified = true;
}

void CRimboDoc::CheckRunnersLeaveOnWindowThread(const char* what) const {
  if (!m_bPublished || m_runners.empty()) return;
  if (!ui::IsUiThread())
    ui::ReportRuleBreach(std::string("runners taken out off the window's thread: ") + what);
  ui::CheckCompetitionChangeOutsidePump(what);
}

void CRimboDoc::DeleteAllObjects() {
  // Runners first: they point to the races, teams, markers and sponsors. The nation teams
  // stay for the whole run.
  CheckRunnersLeaveOnWindowThread("DeleteAllObjects");
  NoteManyRunnersChanged();
  m_runners.clear();
  m_courses.clear();
  m_nRaceGeneration = NextRaceGeneration();
  m_teams.clear();
  m_reservedTimes.clear();
  m_pushedTimes.clear();
  m_laneItems.clear();
  m_customPrints.clear();
  m_markers.clear();
  m_sponsors.clear();
  m_cumulationEntries.clear();
}

void CRimboDoc::DeleteContents() {
  CDocLocker lock("DeleteContents");
  // Swapped lists go back first, so that the nation teams are where they are kept.
  UndoTeamInversion();
  DeleteAllObjects();
  ResetSettings();
  const platform::LocalTime today = platform::LocalNow();
  m_categories.LoadDefaults(today.year, today.month, today.day);
  m_categories.SetUseBirthYears(true);
  m_lastExportedTime.Clear();
  m_wFileVersion = kNewFileVersion;
  LoadCategories();
  RebuildRaceSelector(nullptr, false);
  if (m_bPublished) ResetOriDescs();
}

void CRimboDoc::LoadCategories() {
  const platform::LocalTime today = platform::LocalNow();
  for (const std::string& folder : {GetCustomFolder(), GetProgramFolder()}) {
    const std::string path = folder + "/Categories.dat";
    if (platform::FileExists(path) &&
        m_categories.LoadFromFile(path, today.year, today.month, today.day)) {
      return;
    }
  }
  m_categories.LoadDefaults(today.year, today.month, today.day);
}

void CRimboDoc::RebuildRaceSelector(const CCourse* selectedRace, bool withRaces) {
  RecomputeHasDetectors();
  if (m_pWindows == nullptr || !m_pWindows->HasRaceSelector()) return;
  std::vector<RaceSelectorItem> items;
  items.push_back({"<" + LoadResString(32808, "toutes les courses") + ">", nullptr});
  int32_t selected = 0;
  if (withRaces) {
    for (const auto& race : m_courses) {
      if (race.get() == selectedRace) selected = static_cast<int32_t>(items.size());
      items.push_back({race->m_strName, race.get()});
    }
  }
  m_pWindows->FillRaceSelector(items, selected);
}

void CRimboDoc::RecomputeHasDetectors() {
  // Only races still in the list count; a race that keeps detectors keeps the flag.
  if (m_courses.empty()) return;
  m_bHasDetections = 0;
  for (const auto& race : m_courses)
    if (race->HasDetectors()) m_bHasDetections = 1;
}

bool CRimboDoc::OnNewDocument() {
  // Told without the competition lock: nothing waits on a box.
  if (g_bDocumentBusy) {
    AppMessageBox("Error #87070\nRimbo is busy...\nCan't create new document", ui::MB_OK);
    return false;
  }
  CDocLocker lock("OnNewDocument");
  DeleteContents();
  m_strPathName.clear();
  m_bModified = false;
  m_markers.clear();
  m_sponsors.clear();
  m_dwBackgroundColour = g_clrListBackgroundAtStart;
  g_clrListBackground = m_dwBackgroundColour;
  if (m_pWindows && m_pWindows->HasMainView()) m_pWindows->RefreshView(false);
  m_lastExportedTime.Clear();
  return true;
}

namespace {

// A save writes the new file beside the old one, and on a disk that keeps no second names a
// copy of the old one as its backup: the run log, which lies on the same disk, leaves that
// room free for the next save.
void TellRunLogTheRoomOfASave(const std::string& path) {
  const std::optional<platform::DirEntry> status = platform::GetFileStatus(path);
  SetRunLogSpaceForSaves(status ? 2 * status->size : 0);
}

}  // namespace

bool CRimboDoc::OnOpenDocument(const std::string& path) {
  if (path.empty()) return false;
  if (!platform::FileExists(path) || platform::IsFolder(path)) {
    const std::string message =
        RimboDocFormatText(LoadResString(33132, "Error opening file\n  %s"), path);
    LogMessage(LOG_WINDOW | LOG_ERROR, "Error opening file. Cannot access file: %s",
               "Erreur ouverture fichier. Fichier inaccessible :  %s", path.c_str());
    AppMessageBox(message, ui::MB_ICONEXCLAMATION);
    return false;
  }
  LogMessage(LOG_WINDOW, "Opening file %s", "Ouverture fichier %s", path.c_str());
  if (g_bDocumentBusy) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Rimbo is busy and can't open file",
               "Rimbo est occupé et ne peut ouvrir le fichier");
    AppMessageBox("Error #87070\nRimbo is busy...\nCan't open file", ui::MB_OK);
    return false;
  }
  // The backup of the file opened before is written whole before another open starts.
  WaitForOpenBackup();
  // The competition lock covers the reading and what it recomputes; what the user is told waits
  // until the lock is released, so that detections never wait on a box.
  std::vector<std::string> warnings;
  // What the file has to say (a relay file relinked, an old kind of race): told after the lock.
  ZelReadNotes notes;
  std::string error;
  bool ok = false;
  // The competition that was open: the view shows it until it is filled again.
  std::unique_ptr<CCompetitionContents> replaced;
  // Between its steps the window goes on answering (paints, posted calls), the user's input
  // and the calls that change the competition waiting for the end, the backup included.
  std::optional<ui::ProgressPumpScope> answering(std::in_place);
  {
    CDocLocker lock("OnOpenDocument");
    BusyScope busy;
    ShowStatusText(LoadResString(33139, "Chargement en cours..."));
    if (!m_reader) {
      // The file is read into a competition of its own first: a file refused half-way leaves
      // the open competition as it was. The file never holds swapped lists.
      const int32_t swapMode = m_nTeamSwapMode;
      UndoTeamInversion();
      ok = ReadCompetitionFile(*this, path, error, &notes, &replaced);
      ui::PumpMessagesButInput();
      if (ok) {
        ResetDocumentSettings();
      } else if (swapMode == 1) {
        InvertTeamsAndMarkers();
      } else if (swapMode == 2) {
        InvertTeamsAndNations();
      }
    } else if (std::optional<std::string> bytes = platform::ReadWholeFile(path)) {
      DeleteContents();
      try {
        platform::Archive ar(std::move(*bytes));
        ok = m_reader(*this, ar);
      } catch (const std::exception& e) {
        LogMessage(LOG_WINDOW | LOG_ERROR, "%s: %s", "%s : %s", path.c_str(), e.what());
        ok = false;
      }
      if (!ok) {
        // What was read so far is no competition: the document is emptied, nameless.
        m_strPathName.clear();
        m_bModified = false;
      }
    }
    if (!ok) {
      LogMessage(LOG_WINDOW | LOG_ERROR, "Could not open file %s", "Erreur ouverture du fichier %s",
                 path.c_str());
      ShowStatusText({});
    } else {
      m_strPathName = path;
      m_bModified = false;
      if (m_dwBackgroundColour == 0) m_dwBackgroundColour = g_clrListBackgroundAtStart;
      g_clrListBackground = m_dwBackgroundColour;

      // The selector: "all races", then every race; the only race is selected at once.
      RecomputeHasDetectors();
      if (m_pWindows && m_pWindows->HasRaceSelector()) {
        RebuildRaceSelector(m_courses.size() == 1 ? m_courses.front().get() : nullptr, true);
      }
      if (m_bFfaQualifiersFile)
        warnings.push_back(
            LoadResString(33142, "Attention !\nCe fichier est un fichier de qualifiés FFA !"));
      // The personal record flags are set again at its end. The window answers between its
      // runners and races: a large competition takes a good part of a second.
      const auto answer = [] { ui::PumpMessagesButInput(); };
      answer();
      DozRecompute(answer);
      answer();
      if (m_pWindows && m_pWindows->HasMainView()) {
        // Ranked first, the window answering before the list is filled again.
        RecomputeRunnerRanks();
        answer();
        m_pWindows->RefreshView(true);
        if (m_pWindows->GetViewType() == CItem::kRunner && !m_runners.empty())
          m_pWindows->SelectItems({m_runners.front().get()});
      } else {
        RecomputeRunnerRanks();
      }
      if (GetCumulationCount() != 0) {
        warnings.push_back(
            RimboDocLang("Caution!\nThis file contains cumulative data, and cannot be used for "
                 "timing....",
                 "Attention !\nCe fichier contient des données de cumul de courses, et ne "
                 "peut être utilisé pour du chronométrage..."));
        LogMessage(LOG_WINDOW | LOG_WARNING,
                   "This file contains cumulative data, and cannot be used for timing.",
                   "Ce fichier contient des données de cumul de courses, et ne peut être utilisé "
                   "pour du chronométrage.");
        // The races of a cumulation take no detections.
        for (const auto& race : m_courses) race->m_wDetectorCount = 0;
      }
      LogCompetitionSummary();
    }
  }
  if (replaced) {
    TheCompetitionFreeing().Free(std::move(replaced));
  } else {
    // Emptied for a reader of its own: the room goes back to the system.
    platform::ReleaseFreeMemory();
  }
  if (ok) StartOpenBackup(path);
  if (ok && m_bPublished) TellRunLogTheRoomOfASave(path);
  answering.reset();
  if (!ok) {
    if (!error.empty()) AppMessageBox(error, ui::MB_ICONERROR);
    return false;
  }
  TellCompetitionNotes(*this, notes);
  for (const std::string& warning : warnings) AppMessageBox(warning, ui::MB_ICONEXCLAMATION);
  if (m_pWindows)
    m_pWindows->SetPrintSplitTimesMenuText(
        GetCumulationCount() != 0 ? LoadResString(32959, "Détail des temps cumulés")
                                  : LoadResString(32927, "Détail des temps intermédiaires"));
  if (m_strCompetitionName.empty()) {
    AppMessageBox(RimboDocLang("Caution!\nCompetition name is empty!\nPlease fill in competition "
                       "information...",
                       "Attention !\nLes informations de la compétition ne sont pas renseignées "
                       "!\nMerci de les fournir..."),
                  ui::MB_ICONEXCLAMATION);
    if (m_pWindows) m_pWindows->PostCommand(32789);
  }
  if (m_pWindows) m_pWindows->BroadcastCompetitionInfo();
  return true;
}

void CRimboDoc::LogCompetitionSummary() const {
  LogMessage(LOG_WINDOW, "> %d runner(s), %d team(s), %d races(s)",
             "> %d coureur(s), %d club(s), %d courses(s)", static_cast<int>(m_runners.size()),
             static_cast<int>(m_teams.size()), static_cast<int>(m_courses.size()));
  std::string remarks;
  for (const auto& race : m_courses) {
    if (!race->GetCellText(kRaceRemarksColumn, remarks)) remarks.clear();
    LogMessage(LOG_WINDOW, "> %s : detectors: [%s], remarks: %s",
               "> %s : détecteurs: [%s], remarques: %s", race->m_strName.c_str(),
               race->GetDetectorTimesText().c_str(), remarks.c_str());
    if (GetCumulationCount() != 0)
      LogMessage(LOG_WINDOW, "> Cumulative Race!", "> Course de cumul d'étapes !");
  }
}

std::string CRimboDoc::GetBackupPath(const std::string& path) {
  // Only the name's own extension is replaced: a dot in a folder name is no extension.
  const size_t slash = path.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (nameStart >= path.size()) return {};
  const size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > nameStart;
  std::string backup = (hasExtension ? path.substr(0, dot) : path) + ".bak";
  // A ".bak" file opened as a competition is never overwritten by its own backup.
  std::string lowerPath = path;
  std::string lowerBackup = backup;
  for (std::string* s : {&lowerPath, &lowerBackup})
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowerPath == lowerBackup) return {};
  return backup;
}

void CRimboDoc::StartOpenBackup(const std::string& path) {
  // The backup touches the file on disk only, never the competition: a disk slow to sync the
  // file holds back neither the open, nor the detections, nor the window.
  std::shared_future<void> done = std::async(std::launch::async, [this, path] {
    // Temporary files of saves that a crash stopped are of no use once the file opened whole.
    RemoveLeftoverSaves(path);
    std::string error;
    if (WriteBackupCopy(path, error)) return;
    LogMessage(LOG_WINDOW | LOG_ERROR, "No backup copy of %s was written",
               "Aucune copie de sauvegarde de %s n'a été écrite", path.c_str());
    ui::PostDocumentCall([error] { AppMessageBox(error, ui::MB_ICONEXCLAMATION); });
  }).share();
  const std::scoped_lock lock(m_pendingBackup->lock);
  m_pendingBackup->done = std::move(done);
}

void CRimboDoc::WaitForOpenBackup() const {
  std::shared_future<void> done;
  {
    const std::scoped_lock lock(m_pendingBackup->lock);
    done = m_pendingBackup->done;
  }
  if (done.valid()) done.wait();
}

void CRimboDoc::RemoveLeftoverSaves(const std::string& path) {
  platform::RemoveLeftoverReplacements(path);
  // A kill during the copy to the ".bak" leaves a temporary file as large as the competition.
  const std::string backup = GetBackupPath(path);
  if (!backup.empty()) platform::RemoveLeftoverReplacements(backup);
}

bool CRimboDoc::WriteBackupCopy(const std::string& path, std::string& error) const {
  const std::string backup = GetBackupPath(path);
  if (backup.empty()) return true;
  // The file is only ever replaced, never written in place: a second name of it is a backup
  // as whole as a copy, made without writing its bytes again. Where the disk keeps no second
  // names (a memory stick's), a copy, which replaces the previous backup only once it is
  // whole: a full disk keeps the old one.
  if (platform::ReplaceWithLink(path, backup) || CopyFileContents(path, backup)) return true;
  error = "Error #2132\n" + LoadResString(33140, "Création d'une copie de sauvegarde...") + "\n" +
          backup;
  LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot write the backup copy %s",
             "Impossible d'écrire la copie de sauvegarde %s", backup.c_str());
  return false;
}

std::string CRimboDoc::MakeFailedSaveMessage(const std::string& path, const std::string& reason) {
  std::string text = RimboDocFormatText(
      RimboDocLang("Cannot save the file\n%s", "Impossible d'enregistrer le fichier\n%s"), path);
  text += "\n\n" + LoadResString(32916, "Erreur d'écriture fichier\nLe disque est-il plein ou "
                                         "protégé en écriture ?");
  if (!reason.empty()) text += "\n\n" + reason;
  return text;
}

// The open competition is held for a short copy only; the file is made and written from the
// copy on a thread of its own while the window answers. The path is the document's after a
// save, and the competition stays modified if it changed after the copy.
bool CRimboDoc::SaveDocument(const std::string& path, bool refresh) {
  // The save replaces the file and its ".bak": the backup of the open ends first.
  WaitForOpenBackup();
  bool ok = false;
  // Told once the competition is free again: the file on disk is as it was, and the
  // competition stays modified.
  std::string failure;
  if (!m_bPublished) {
    // A working copy: saved as it is.
    CDocLocker lock("SaveDocument");
    ok = SaveDocumentLocked(path, refresh, failure);
  } else {
    // The bytes are made and written from a copy taken in one short hold, the lock left to the
    // detections and the window answering meanwhile; the file is the one a save holding the
    // competition all along writes at the moment of the copy. The modified flag is cleared
    // before the copy: a change after that sets it again, whether the copy holds the change or
    // not, and the competition stays modified; a save that fails sets it back.
    // The copy too is taken, and freed, on the save's thread: the window answers throughout.
    const bool wasModified = m_bModified.exchange(false);
    uint16_t version = 0;
    try {
      ui::RunWhileWindowAnswers([&] {
        const std::unique_ptr<CRimboDoc> copy = TakeFileCopy("SaveDocument");
        const CWorkingCopyScope scope(*copy);
        ok = copy->SaveDocumentLocked(path, false, failure);
        version = copy->m_wFileVersion;
      });
    } catch (...) {
      if (wasModified) m_bModified = true;
      throw;
    }
    const CDocLocker lock("SaveDocument");
    if (ok) {
      m_strPathName = path;
      m_wFileVersion = version;
    } else if (wasModified) {
      m_bModified = true;
    }
  }
  if (ok && m_bPublished) TellRunLogTheRoomOfASave(path);
  if (!ok) AppMessageBox(failure, ui::MB_ICONEXCLAMATION);
  return ok;
}

bool CRimboDoc::SaveCopy(const std::string& path, std::string& failure) {
  CDocLocker lock("SaveDocument");
  return SaveDocumentLocked(path, false, failure, true);
}

std::optional<CDocLocker> CRimboDoc::LockIfPublished(std::string operation) const {
  if (!m_bPublished) return std::nullopt;
  return std::optional<CDocLocker>(std::in_place, std::move(operation));
}

bool CRimboDoc::SaveCopyOutsideLock(const std::string& path, const std::string& operation,
                                    std::string& failure) {
  // Making the bytes of a large competition takes a few hundred milliseconds: they are made
  // from a copy taken in a short hold, and the detections that arrive meanwhile wait for the
  // copy only.
  const std::unique_ptr<CRimboDoc> copy = TakeFileCopy(operation);
  const CWorkingCopyScope scope(*copy);
  return copy->SaveDocumentLocked(path, false, failure, true);
}

bool CRimboDoc::SaveDocumentLocked(const std::string& path, bool refresh, std::string& failure,
                                   bool copy) {
  // A competition file made read-only is one the user keeps as it is: the rename would go
  // through all the same, so the save refuses it.
  if (const std::optional<platform::DirEntry> status = platform::GetFileStatus(path);
      status && status->readOnly) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "The competition file %s is read-only",
               "Le fichier de compétition %s est en lecture seule", path.c_str());
    failure = MakeFailedSaveMessage(path, RimboDocLang("The file is read-only.",
                                               "Le fichier est en lecture seule."));
    return false;
  }
  bool ok = false;
  struct KeptSection {
    CCourse* race;
    CIntermDesc section;
  };
  std::vector<KeptSection> kept;
  // The races go back to their sections once the file's bytes are made.
  bool putBack = false;
  const auto putSectionsBack = [&] {
    if (putBack) return;
    putBack = true;
    // A working copy saved for its file is thrown away after: nobody reads its results.
    if (!m_bPublished) kept.clear();
    for (const KeptSection& k : kept) {
      k.race->m_timedSection = k.section;
      k.race->RecomputeRunnerResults(m_runners);
    }
    if (!kept.empty()) {
      RecomputeRunnerRanks();
      if (refresh && m_pWindows && m_pWindows->HasMainView()) m_pWindows->RefreshView(false);
    }
  };
  {
    BusyScope busy;
    // The file never holds swapped lists (a working copy's were put back before the copy).
    if (m_bPublished) UndoTeamInversion();
    // The file holds full-race results, whatever section the races are timed on now.
    // A race timed on the whole race already holds those results: every detection recomputes
    // its runner. Only the others are switched and recomputed, then switched back.
    for (const auto& race : m_courses) {
      if (!race->HasDetectors()) continue;
      // The file keeps the section the race is timed on.
      race->m_savedTimedSection = race->m_timedSection;
      if (race->m_timedSection == CIntermDesc()) continue;
      kept.push_back({race.get(), race->m_timedSection});
      race->ResetTimedSection();
      race->RecomputeRunnerResults(m_runners);
    }
    if (!copy && g_bAchiveFileBeforeSavings && platform::FileExists(path) && path.size() > 4) {
      const std::string archive = path.substr(0, path.size() - 4) + "-" + GetCurrentDateText() +
                                  "-" + GetCurrentTimeText() + ".zip";
      // The archive reports its own failures and never stops the save.
      static_cast<void>(zpZipFile(path, archive));
    }
    // Temporary files that a crash left beside the file would pile up save after save.
    RemoveLeftoverSaves(path);
    std::string bytes;
    std::string error;
    std::string backupError;
    // The old file goes to its ".bak" once the new one is whole, just before the new one
    // replaces it; a backup that cannot be written stops the save, so that the previous
    // backup and the previous file both stay.
    const auto backupThenReplace = [this, &path, &backupError, copy](const std::string& temp) {
      // A copy (the recovery copy, the background export's) holds the service's post fields,
      // often a token, and the runners' personal data: its owner's alone, wherever it lies.
      if (copy && ::chmod(temp.c_str(), S_IRUSR | S_IWUSR) != 0) return false;
      if (!copy && platform::FileExists(path) && !WriteBackupCopy(path, backupError)) return false;
      return !m_beforeReplace || m_beforeReplace(temp);
    };
    try {
      if (m_writer) {
        platform::Archive ar;
        ok = m_writer(*this, ar);
        bytes = ar.TakeBytes();
        if (ok) {
          std::error_code replaceError;
          ok = platform::ReplaceFileAtomically(path, bytes, &replaceError, backupThenReplace);
          if (!ok) error = replaceError.message();
        }
      } else {
        // Streamed to a temporary file that replaces the old one only when whole.
        ok = WriteCompetitionFile(*this, path, error, backupThenReplace, putSectionsBack);
      }
    } catch (const std::exception& e) {
      LogMessage(LOG_WINDOW | LOG_ERROR, "%s: %s", "%s : %s", path.c_str(), e.what());
      error = e.what();
      ok = false;
    }
    if (ok) {
      if (!copy) {
        m_strPathName = path;
        m_bModified = false;
      }
    } else {
      LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot save the competition file %s",
                 "Impossible d'enregistrer le fichier de compétition %s", path.c_str());
      failure = !backupError.empty() ? MakeFailedSaveMessage(path, backupError)
                                     : MakeFailedSaveMessage(path, error);
    }
  }
  putSectionsBack();
  return ok;
}

bool CRimboDoc::SaveQuietly() {
  std::string path = m_strPathName;
  if (path.empty()) {
    ui::FileDialogOptions options;
    options.save = true;
    options.defaultExt = "zel";
    options.filter = "Rimbo (*.zel)|*.zel||";
    options.fileName = MakeProposedFileName("zel");
    std::optional<std::string> chosen = ui::PromptForFile(options);
    if (!chosen) return false;
    path = *chosen;
  }
  return SaveDocument(path, true);
}

bool CRimboDoc::CanCloseFrame() {
  if (m_pWindows && m_pWindows->CountConnectedClients() > 0) {
    m_pWindows->ShowServerInfo();
    std::string text = LoadResString(
        33337,
        "Attention !\nCette session de %s agit en tant que serveur, et des clients y sont "
        "connectés.\nQuitter %s va fermer leur connexion.\n\nVoulez-vous vraiment quitter ?");
    text = RimboDocFormatText(RimboDocFormatText(text, g_strAppTitle), g_strAppTitle);
    if (AppMessageBox(text, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO) return false;
  }
  return SaveModified();
}

bool CRimboDoc::SaveModified() {
  if (!m_bModified) return true;
  const std::string name = m_strPathName.empty() ? RimboDocLang("Untitled", "Sans titre")
                                                 : GetFileNamePart(m_strPathName);
  switch (AppMessageBox(RimboDocFormatText(RimboDocLang("Save changes to %s?", "Enregistrer les modifications de %s ?"),
                                   name),
                        ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION)) {
    case ui::IDYES:
      return SaveQuietly();
    case ui::IDNO:
      return true;
    default:
      return false;
  }
}

int32_t CRimboDoc::RefreshViewIfShowing(int32_t kind) {
  if (m_pWindows == nullptr || !m_pWindows->HasMainView()) return -1;
  const int32_t shown = m_pWindows->GetViewType();
  if (shown != kind) return shown;
  m_pWindows->RefreshView(false);
  return kind;
}

void CRimboDoc::PrintGeneralRanking() {
  if (m_pWindows) m_pWindows->PostCommand(32779);
}

namespace {

CRimboDoc::RunnerSheetPrinter& RunnerSheetPrinterSlot() {
  static CRimboDoc::RunnerSheetPrinter printer;
  return printer;
}

}  // namespace

void CRimboDoc::SetDocumentEndCall(std::function<void()> call) {
  DocumentEndCallSlot() = std::move(call);
}

void CRimboDoc::SetRunnerSheetPrinter(RunnerSheetPrinter printer) {
  RunnerSheetPrinterSlot() = std::move(printer);
}

void CRimboDoc::PrintRunnersWithModel(const std::vector<CRunner*>& runners,
                                      const std::string& modelPath) {
  if (const RunnerSheetPrinter& printer = RunnerSheetPrinterSlot()) printer(*this, runners, modelPath);
}

void CRimboDoc::CopyRunnerList(const CRunnerList& source, CRunnerList& destination) {
  for (const auto& runner : source) {
    auto copy = std::make_unique<CRunner>(false);
    copy->CopyFrom(*runner, false);
    destination.push_back(std::move(copy));
  }
}

void CRimboDoc::CopyRaceRunners(const CRunnerList& source, const CCourse* race,
                                CRunnerList& destination) {
  for (const auto& runner : source) {
    if (race != nullptr && runner->m_pCourse != race) continue;
    auto copy = std::make_unique<CRunner>(true);
    copy->CopyFrom(*runner, true);
    copy->m_pCopiedFrom = runner.get();
    destination.push_back(std::move(copy));
  }
}

void CRimboDoc::CopyRaceList(const CCourseList& source, CCourseList& destination) {
  for (const auto& race : source) {
    auto copy = std::make_unique<CCourse>();
    copy->CopyFrom(*race);
    destination.push_back(std::move(copy));
  }
}

void CRimboDoc::DeleteItemList(CRunnerList& list) { list.clear(); }

void CRimboDoc::DeleteRaceList(CCourseList& list) { list.clear(); }

std::string CRimboDoc::TrimBoth(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

bool CRimboDoc::IsClassicTimingOnly() const {
  for (const auto& course : m_courses) {
    if (course->m_wDetectorCount == 0) continue;
    const CDozDetector& detector = course->GetDetector(0);
    if (course->m_wDetectorCount != 1 || detector.m_strId != g_strClassicDetector ||
        detector.m_nMaxPassings != 1) {
      return false;
    }
  }
  return true;
}

void CRimboDoc::UpdatePersonalRecordFlags() {
  for (const auto& runner : m_runners) static_cast<void>(runner->UpdatePersonalRecordFlag());
}

void CRimboDoc::RefreshAfterTeamSwap() {
  if (m_pWindows == nullptr) return;
  const auto refresh = [this] {
    if (!m_pWindows->HasMainView()) return;
    // Every list reads the runners' clubs: the view recomputes and is filled again.
    m_pWindows->RefreshView(false);
  };
  if (ui::IsUiThread()) {
    refresh();
    return;
  }
  // A worker (the background export) changed the lists under the lock; the view is the user
  // interface's, and the document may be gone by the time the call runs. An open under way
  // lets the window answer with the competition held: the refill waits for its end.
  ui::PostDocumentCall([this, refresh] {
    if (g_pCurrentDoc == this) refresh();
  });
}

void CRimboDoc::InvertTeamsAndMarkers() {
  {
    CDocLocker lock("InvertTeamsAndMarkers");
    // While the nation teams are swapped in, the nation teams trade places with the markers
    // and the swap stays the nation one: only the commands undo it first.
    if (m_nTeamSwapMode == 0)
      m_nTeamSwapMode = 1;
    else if (m_nTeamSwapMode == 1)
      m_nTeamSwapMode = 0;
    for (const auto& runner : m_runners) std::swap(runner->m_pTeam, runner->m_pMarker);
    NoteManyRunnersChanged();
    // Each list takes the other's elements in their order: nothing is copied or deleted.
    std::swap(m_teams, m_markers);
  }
  RefreshAfterTeamSwap();
}

void CRimboDoc::InvertTeamsAndNations() {
  {
    CDocLocker lock("InvertTeamsAndNations");
    NoteManyRunnersChanged();
    if (m_nTeamSwapMode == 0) {
      // The club is kept aside, and the runner joins the team of its nation code (the
      // competition's nation when it has none), made on first use.
      for (const auto& runner : m_runners) {
        runner->m_pNationTeam = runner->m_pTeam;
        runner->m_pTeam = AddNationTeam(m_nationTeams, runner->m_strNation);
      }
      std::swap(m_teams, m_nationTeams);
      m_nTeamSwapMode = 2;
    } else if (m_nTeamSwapMode == 2) {
      for (const auto& runner : m_runners) {
        runner->m_pTeam = runner->m_pNationTeam;
        runner->m_pNationTeam = nullptr;
      }
      std::swap(m_teams, m_nationTeams);
      // The nation teams live only while they are swapped in: no runner points to them now.
      m_nationTeams.clear();
      m_nTeamSwapMode = 0;
    }
  }
  RefreshAfterTeamSwap();
}

void CRimboDoc::UndoTeamInversion() {
  CDocLocker lock("UndoTeamInversion");
  if (m_nTeamSwapMode == 1)
    InvertTeamsAndMarkers();
  else if (m_nTeamSwapMode == 2)
    InvertTeamsAndNations();
}

void CRimboDoc::OnInvertTeamsMarkers() {
  CDocLocker lock("OnInvertTeamsMarkers");
  // Reached by its key alone: the command needs a race as its menu item would.
  if (m_courses.empty()) return;
  // Never both swaps at once: the nation swap is undone first.
  if (m_nTeamSwapMode == 2) InvertTeamsAndNations();
  InvertTeamsAndMarkers();
}

void CRimboDoc::OnInvertTeamsNations() {
  CDocLocker lock("OnInvertTeamsNations");
  if (m_courses.empty()) return;
  if (m_nTeamSwapMode == 1) InvertTeamsAndMarkers();
  InvertTeamsAndNations();
}

std::unique_ptr<CRimboDoc> CRimboDoc::LoadDocument(const std::string& path) {
  std::unique_ptr<CRimboDoc> doc;
  ZelReadNotes notes;
  std::string message;
  uint32_t style = ui::MB_OK;
  {
    // The lock keeps the read whole against detections and commands; the second document
    // itself is never published, so what they do goes to the open competition.
    CDocLocker lock("LoadDocument");
    if (!platform::FileExists(path) || platform::IsFolder(path)) {
      LogMessage(LOG_WINDOW | LOG_ERROR, "Error opening file. Cannot access file: %s",
                 "Erreur ouverture fichier. Fichier inaccessible :  %s", path.c_str());
      message = RimboDocFormatText(LoadResString(33132, "Error opening file\n  %s"), path);
      style = ui::MB_ICONEXCLAMATION;
    } else {
      doc = std::make_unique<CRimboDoc>(FreeStandingKey());
      std::string error;
      bool ok = false;
      {
        ui::WaitCursor wait;
        ok = ReadCompetitionFile(*doc, path, error, &notes);
      }
      if (ok) {
        doc->SetPathName(path);
      } else {
        LogMessage(LOG_WINDOW | LOG_ERROR, "Could not read file %s: %s",
                   "Erreur de lecture du fichier %s : %s", path.c_str(), error.c_str());
        message = "Error #050886\nError reading file...";
        doc.reset();
      }
    }
  }
  // Told once the lock is released: detections go on while a box is on screen.
  if (!doc) {
    AppMessageBox(message, style);
    return nullptr;
  }
  TellCompetitionNotes(*doc, notes);
  return doc;
}

CCourse* CRimboDoc::GetSelectedRace() const {
  if (m_courses.empty()) return nullptr;
  if (m_courses.size() == 1) return m_courses.front().get();
  if (m_pWindows == nullptr || !m_pWindows->HasRaceSelector()) return nullptr;
  // The selector may still show a race that is gone: only a race of the list counts.
  CCourse* const race = m_pWindows->GetSelectedRace();
  for (const auto& course : m_courses)
    if (course.get() == race) return race;
  return nullptr;
}

bool CRimboDoc::ChooseRace(CCourse* proposed, CCourse*& chosen) {
  chosen = nullptr;
  if (m_courses.size() < 2) {
    if (!m_courses.empty()) chosen = m_courses.front().get();
    return true;
  }
  std::vector<CCourse*> races;
  bool known = false;
  for (const auto& race : m_courses) {
    races.push_back(race.get());
    if (race.get() == proposed) known = true;
  }
  CCourse* const preselected = known && proposed != nullptr ? proposed : GetSelectedRace();
  if (m_pDialogs == nullptr) return false;
  RaceChoice choice;
  choice.chosen = preselected;
  if (!m_pDialogs->SelectRace(*this, races, choice)) return false;
  chosen = choice.chosen;
  return true;
}
