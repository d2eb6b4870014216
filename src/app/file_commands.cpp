// The competition file commands of the application: New, Open, Save, Save As, the recent
// files, the close path and the recovery copy written when the program ends without a person
// to answer.

#include <algorithm>
#include <chrono>
#include <optional>

#include "app/file_commands.h"
#include "app/background_threads.h"
#include "app/program_commands.h"
#include "app/program_dialogs.h"
#include "app/rimbo_app.h"
#include "controls/app_message_box.h"
#include "dialogs/dlg_team.h"
#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "platform/files.h"
#include "platform/legacy_store.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

constexpr const char* kRecentFilesKey = "Software\\Taluvek\\Rimbo\\Recent File List";
constexpr const char* kZelFilter = "Rimbo (*.zel)|*.zel|Tous les fichiers (*.*)|*.*||";

std::string FileCommandsLang(const char* en, const char* fr) { return g_bLangFR ? fr : en; }

bool SamePath(const std::string& a, const std::string& b) { return a == b; }

}  // namespace

std::string MakeRecoveryPath(const std::string& documentPath, const std::string& folder) {
  std::string stem = documentPath.empty() ? FileCommandsLang("Untitled", "Sans titre")
                                          : GetFileNamePart(documentPath);
  if (stem.empty()) stem = documentPath;
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  stem += ".recovered";
  // An earlier copy not opened yet is never overwritten.
  return platform::FirstFreeFileName(folder, stem, ".zel");
}

std::string MakeRecentFileMenuText(int32_t index, const std::string& path) {
  std::string shown = path;
  // Long paths keep their start and their file name.
  constexpr size_t kMaxShown = 60;
  if (shown.size() > kMaxShown) {
    const std::string name = GetFileNamePart(path);
    const size_t head = name.size() + 4 < kMaxShown ? kMaxShown - name.size() - 4 : 3;
    shown = path.substr(0, head) + ".../" + name;
  }
  // "&" would mark a mnemonic.
  std::string escaped;
  for (char c : shown) {
    if (c == '&') escaped += '&';
    escaped += c;
  }
  return "&" + std::to_string(index + 1) + " " + escaped;
}

void CRimboApp::LoadRecentFiles() {
  m_recentFiles.clear();
  const platform::LegacyStore store(GetLegacyStorePath());
  for (int32_t i = 1; i <= kRecentFileCount; ++i) {
    const std::optional<platform::LegacyValue> value =
        store.Read(kRecentFilesKey, "File" + std::to_string(i));
    if (!value || value->type != platform::LegacyValue::String || value->text.empty()) continue;
    if (std::find(m_recentFiles.begin(), m_recentFiles.end(), value->text) == m_recentFiles.end())
      m_recentFiles.push_back(value->text);
  }
}

void CRimboApp::SaveRecentFiles() const {
  platform::LegacyStore store(GetLegacyStorePath());
  bool written = true;
  for (int32_t i = 0; i < kRecentFileCount; ++i) {
    const std::string name = "File" + std::to_string(i + 1);
    if (i < static_cast<int32_t>(m_recentFiles.size()))
      written = store.WriteString(kRecentFilesKey, name, m_recentFiles[i]) && written;
    else if (store.Read(kRecentFilesKey, name))
      written = store.DeleteValue(kRecentFilesKey, name) && written;
  }
  if (!written)
    LogMessage(LOG_WINDOW | LOG_ERROR, "The recent file list could not be saved",
               "La liste des fichiers récents n'a pas pu être enregistrée");
}

void CRimboApp::AddRecentFile(const std::string& path) {
  // The file already first, as the user wrote it, leaves the list as it is: neither the store
  // nor the menu bar needs making again.
  if (!m_recentFiles.empty() && m_recentFiles.front() == path) return;
  m_recentFiles.erase(std::remove_if(m_recentFiles.begin(), m_recentFiles.end(),
                                     [&](const std::string& p) { return SamePath(p, path); }),
                      m_recentFiles.end());
  m_recentFiles.insert(m_recentFiles.begin(), path);
  if (m_recentFiles.size() > static_cast<size_t>(kRecentFileCount))
    m_recentFiles.resize(kRecentFileCount);
  RecentFilesChanged();
}

void CRimboApp::RecentFilesChanged() {
  SaveRecentFiles();
  if (m_pMainFrame) m_pMainFrame->RebuildMenuBar();
}

void CRimboApp::OnFileNew() {
  if (!m_pDoc) {
    m_pDoc = std::make_unique<CRimboDoc>();
    InstallProgramDialogs(*m_pDoc);
  } else if (!m_pDoc->SaveModified()) {
    return;
  }
  m_pDoc->OnNewDocument();
  if (!m_pMainFrame) {
    static CAppFrameHost host;
    m_pMainFrame = std::make_unique<CMainFrame>(&host);
    m_pMainFrame->SetCommandTable(BuildProgramCommands(), GetProgramMenuOrder());
    if (!m_pMainFrame->Create()) {
      m_pMainFrame.reset();
      return;
    }
  }
  m_pMainFrame->UpdateTitle();
}

void CRimboApp::OnFileOpen() {
  if (!m_pDoc || !m_pDoc->SaveModified()) return;
  ui::FileDialogOptions options;
  options.title = FileCommandsLang("Open", "Ouvrir");
  options.filter = kZelFilter;
  options.defaultExt = "zel";
  options.folder = GetSettingString("Settings", "OpenFolder", "");
  if (!m_pDoc->GetPathName().empty()) options.folder = GetFolderPart(m_pDoc->GetPathName());
  const std::optional<std::string> path = ui::PromptForFile(options, m_pMainFrame.get());
  if (!path) return;
  SettingMayStayUnsaved(WriteSettingString("Settings", "OpenFolder", GetFolderPart(*path)));
  OpenCompetitionFile(*path);
}

bool CRimboApp::OpenCompetitionFile(const std::string& path) {
  if (!m_pDoc) return false;
  CloseSplash();
  const bool opened = m_pDoc->OnOpenDocument(path);
  if (opened) AddRecentFile(path);
  if (m_pMainFrame) m_pMainFrame->UpdateTitle();
  return opened;
}

bool CRimboApp::OnFileSave() {
  if (!m_pDoc) return false;
  if (m_pDoc->GetPathName().empty()) return OnFileSaveAs();
  const bool saved = m_pDoc->SaveDocument(m_pDoc->GetPathName(), true);
  if (m_pMainFrame) m_pMainFrame->UpdateTitle();
  return saved;
}

bool CRimboApp::OnFileSaveAs() {
  if (!m_pDoc) return false;
  ui::FileDialogOptions options;
  options.save = true;
  options.title = FileCommandsLang("Save As", "Enregistrer sous");
  options.filter = kZelFilter;
  options.defaultExt = "zel";
  const std::string& current = m_pDoc->GetPathName();
  if (!current.empty()) {
    options.folder = GetFolderPart(current);
    options.fileName = GetFileNamePart(current);
  } else {
    options.folder = GetSettingString("Settings", "OpenFolder", "");
    options.fileName = m_pDoc->MakeProposedFileName("zel");
  }
  const std::optional<std::string> path = ui::PromptForFile(options, m_pMainFrame.get());
  if (!path) return false;
  const bool saved = m_pDoc->SaveDocument(*path, true);
  if (saved) AddRecentFile(*path);
  if (m_pMainFrame) m_pMainFrame->UpdateTitle();
  return saved;
}

void CRimboApp::OnOpenRecentFile(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(m_recentFiles.size()) || !m_pDoc) return;
  const std::string path = m_recentFiles[index];
  if (!platform::FileExists(path) || platform::IsFolder(path)) {
    m_recentFiles.erase(m_recentFiles.begin() + index);
    RecentFilesChanged();
    LogMessage(LOG_WINDOW | LOG_WARNING, "Recent file %s no longer exists",
               "Le fichier récent %s n'existe plus", path.c_str());
    AppMessageBox(FormatString(LangText("The file\n%s\nno longer exists: it leaves the list of "
                                        "recent files.",
                                        "Le fichier\n%s\nn'existe plus : il est retiré de la "
                                        "liste des fichiers récents."),
                               path.c_str()),
                  ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return;
  }
  if (!m_pDoc->SaveModified()) return;
  OpenCompetitionFile(path);
}

bool CRimboApp::CanCloseMainWindow() {
  if (!m_pDoc) return true;
  // The session or a signal ends the program: nobody answers, the competition is kept in its
  // recovery copy once the detection link has stopped.
  if (ui::IsClosingForQuestions()) return true;
  if (!m_pDoc->CanCloseFrame()) return false;
  // The close is confirmed: the background workers stop now, before the competition closes. An
  // export or a watched folder's import between the answer and the end would otherwise change
  // the competition just saved, and leave a recovery copy and a question at the next start.
  StopBackgroundThreads();
  // Saved, or given up by the user: only what comes after the answer (a detection still
  // arriving) makes a recovery copy at the end.
  m_pDoc->SetModifiedFlag(false);
  return true;
}

std::string CRimboApp::WriteRecoveryCopy() {
  CDocLocker lock("RecoveryCopy");
  return WriteRecoveryCopyLocked(false);
}

void CRimboApp::OnEndSignal(int signal) {
  // Long enough for a detection or a save of a large competition to end; short enough that a
  // service manager's SIGKILL has not come yet.
  constexpr auto kPatience = std::chrono::seconds(3);
  constexpr auto kSlice = std::chrono::milliseconds(100);
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!m_bEnding.load()) {
    CDocLocker lock("RecoveryCopy", kSlice);
    if (lock.OwnsLock()) {
      (void)WriteRecoveryCopyLocked(true);
      return;
    }
    if (std::chrono::steady_clock::now() < until) continue;
    // Nobody may be at the screen, nor the log written: the service's own log shows this. The
    // competition's name is not read: its holder may be changing it.
    const std::optional<DocLockHolder> holder = GetDocLockHolder();
    const std::string operation = holder ? holder->operation : std::string("?");
    WriteConsoleError(FormatString(
        LangText("signal %d: the competition is held by \"%s\"; its recovery copy waits for the "
                 "end of the program",
                 "signal %d : la compétition est tenue par \"%s\" ; sa copie de récupération "
                 "attend la fin du programme"),
        signal, operation.c_str()));
    return;
  }
}

std::string CRimboApp::WriteRecoveryCopyLocked(bool onSignal) {
  if (!m_pDoc) return {};
  if (!m_pDoc->IsModified()) {
    // Saved since an end signal's copy: the file is newer, and the next start must not offer
    // the older copy instead.
    if (!m_strSignalCopy.empty()) {
      if (platform::RemoveFile(m_strSignalCopy) &&
          GetSettingString("Recovery", "File", "") == m_strSignalCopy)
        SettingMayStayUnsaved(DeleteSetting("Recovery", "File"));
      m_strSignalCopy.clear();
    }
    return {};
  }
  std::string failure;
  std::string path;
  bool written = false;
  if (!m_strSignalCopy.empty()) {
    // The copy of an earlier signal gets what came since, in its place: one copy per run.
    path = m_strSignalCopy;
    written = m_pDoc->SaveCopy(path, failure);
  }
  const std::string current = m_pDoc->GetPathName();
  if (!written && !current.empty()) {
    path = MakeRecoveryPath(current, GetFolderPart(current));
    written = m_pDoc->SaveCopy(path, failure);
  }
  if (!written) {
    // Untitled, or its folder cannot take the copy: the data folder can.
    const std::string folder = GetDataFolder();
    MakeDirectoryTree(folder);
    path = MakeRecoveryPath(current, folder);
    written = m_pDoc->SaveCopy(path, failure);
  }
  if (!written) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "The recovery copy could not be written: %s",
               "La copie de récupération n'a pas pu être écrite : %s", failure.c_str());
    // The log may sit on the same full disk: the console names what is lost.
    const std::string name =
        (current.empty() ? FileCommandsLang("Untitled", "Sans titre") : current) +
        (m_pDoc->m_strCompetitionName.empty() ? "" : " \"" + m_pDoc->m_strCompetitionName + "\"");
    std::string reason;
    for (size_t start = 0; start < failure.size();) {
      const size_t end = std::min(failure.find('\n', start), failure.size());
      if (end > start) reason += (reason.empty() ? "" : " - ") + failure.substr(start, end - start);
      start = end + 1;
    }
    WriteConsoleError(FormatString(
        LangText("The competition %s is not saved and its recovery copy cannot be written: its "
                 "changes since the last save are lost (%s)",
                 "La compétition %s n'est pas enregistrée et sa copie de récupération ne peut pas "
                 "être écrite : ses modifications depuis le dernier enregistrement sont perdues "
                 "(%s)"),
        name.c_str(), reason.c_str()));
    return {};
  }
  if (onSignal) {
    m_strSignalCopy = path;
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "Modified competition saved as recovery copy %s when asked to end",
               "Compétition modifiée enregistrée en copie de récupération %s à la demande d'arrêt",
               path.c_str());
  } else {
    LogMessage(LOG_WINDOW | LOG_WARNING, "Modified competition saved at exit as recovery copy %s",
               "Compétition modifiée enregistrée à la fermeture en copie de récupération %s",
               path.c_str());
  }
  if (!WriteSettingString("Recovery", "File", path)) ReportSettingNotSaved("Recovery", "File");
  return path;
}

void CRimboApp::OfferRecoveryCopy() {
  const std::string path = GetSettingString("Recovery", "File", "");
  if (path.empty()) return;
  // Offered once: a copy the user leaves stays where it is, beside its file.
  SettingMayStayUnsaved(DeleteSetting("Recovery", "File"));
  if (!platform::FileExists(path)) return;
  LogMessage(LOG_WINDOW | LOG_WARNING, "Recovery copy of the last run offered: %s",
             "Copie de récupération de la dernière session proposée : %s", path.c_str());
  const std::string text = FormatString(
      LangText("The last run ended without saving the competition.\nIts recovery copy is:\n%s"
               "\n\nDo you want to open it?",
               "La dernière session s'est terminée sans enregistrer la compétition.\nSa copie de "
               "récupération est :\n%s\n\nVoulez-vous l'ouvrir ?"),
      path.c_str());
  CloseSplash();
  if (AppMessageBox(text, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) return;
  if (m_pDoc && m_pDoc->SaveModified()) OpenCompetitionFile(path);
}
