#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "services/settings.h"
#include "ui/ui_types.h"

class CDlgAccueil;
class CMainFrame;
class CRimboDoc;
namespace platform {
class ComputerLock;
}

// Presses on a window's frame that close the splash window too, with the key and button
// presses of ui/ui_types.h.
constexpr uint32_t WM_NCLBUTTONDOWN = 0xA1;
constexpr uint32_t WM_NCRBUTTONDOWN = 0xA4;
constexpr uint32_t WM_NCMBUTTONDOWN = 0xA7;

/// The application object of rimbo32: starts the program, shuts it down, and decides where
/// every setting goes (the legacy store until start-up sets the settings file's path, that
/// file afterwards).
class CRimboApp {
 public:
  CRimboApp();
  virtual ~CRimboApp();
  CRimboApp(const CRimboApp&) = delete;
  CRimboApp& operator=(const CRimboApp&) = delete;

  /// Starts the program with its arguments (without the program path); false ends it at once
  /// (obsolete mode, register-only, script run), ExitInstance still to be called.
  bool InitInstance(const std::vector<std::string>& args);
  /// Shuts the program down after its main loop; the exit code (1 when a script run from the
  /// command line failed, or a start-up failure was told on standard error).
  int ExitInstance();
  /// A key or button press (ui::WM_KEYDOWN, ...): closes the splash window. The window system
  /// hands every press to it once start-up installed it.
  bool PreTranslateMessage(uint32_t message);
  /// Takes the lock "Taluvek.mtx" of the whole computer for the life of the process; true for
  /// the first instance on this computer, whichever user started it.
  virtual bool CheckFirstInstance();
  /// Closes the splash window when it is open.
  virtual void CloseSplash();
  /// A command of the application's menus; true when handled.
  bool OnCommand(int32_t id);
  /// The new-file command: an empty document in the main window (created on first use), once a
  /// modified competition was saved or given up.
  void OnFileNew();
  /// The open command: the save question, the file chooser, then OpenCompetitionFile.
  void OnFileOpen();
  /// Opens a competition file into the document: on success it heads the recent files and the
  /// title follows; a file that cannot be read leaves the open competition as it was.
  bool OpenCompetitionFile(const std::string& path);
  /// Saves to the competition's file (an untitled one: OnFileSaveAs); true when saved.
  bool OnFileSave();
  /// Asks for a file name, then saves there; true when saved.
  bool OnFileSaveAs();
  /// A recent file (index from 0): a file that is gone leaves the list, with a message.
  void OnOpenRecentFile(int32_t index);
  /// The close path of the main window: the session's end never waits for a person (the
  /// recovery copy follows in ExitInstance); otherwise the clients and save questions. True
  /// when the window may close.
  bool CanCloseMainWindow();
  /// Writes the modified competition to its recovery copy ("<name>.recovered.zel" beside its
  /// file, else in the data folder), logs it and remembers it for the next start; the path,
  /// empty when nothing was written. A copy written on an end signal is brought up to date in
  /// its place, or taken away when the competition was saved since.
  std::string WriteRecoveryCopy();
  /// An end signal (SIGTERM, SIGINT, SIGHUP), on the signal's own thread while the window may be
  /// busy: the recovery copy is written at once, before the windows are asked to close, so that
  /// a SIGKILL that follows loses nothing received. Waits a few seconds at most for the
  /// competition; when its holder keeps it longer, says so on standard error and leaves the copy
  /// to the end of the program.
  void OnEndSignal(int signal);
  /// Start-up: offers to open the recovery copy that the last run left.
  void OfferRecoveryCopy();
  /// The recent files, most recent first.
  const std::vector<std::string>& GetRecentFiles() const { return m_recentFiles; }
  /// Reads the recent files from the legacy store (section "Recent File List").
  void LoadRecentFiles();

  bool IsFirstInstance() const { return m_bFirstInstance; }
  const CRimboCommandLine& GetCommandLine() const { return m_commandLine; }
  CRimboDoc* GetDocument() const { return m_pDoc.get(); }
  CMainFrame* GetMainFrame() const { return m_pMainFrame.get(); }

  /// Path of "Rimbo.ini" (the settings service's g_strSettingsPath); empty until start-up sets
  /// it, never changed afterwards. Worker threads start only after it is set.
  std::string& m_strIniPath = g_strSettingsPath;
  /// The splash window while it is open.
  std::unique_ptr<CDlgAccueil> m_pSplash;
  /// Tick count when the splash window was created.
  uint32_t m_dwSplashTick = 0;

  std::string GetProfileString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const;
  int32_t GetProfileInt(std::string_view section, std::string_view key, int32_t defaultValue) const;
  /// Writers and deleters: true when the value is stored (or gone).
  bool WriteProfileString(std::string_view section, std::string_view key,
                          std::string_view value) const;
  bool WriteProfileInt(std::string_view section, std::string_view key, int32_t value) const;
  bool DeleteProfileValue(std::string_view section, std::string_view key) const;
  bool DeleteProfileSection(std::string_view section) const;

  /// 1 portrait, 2 landscape (any other value: nothing) for the coming prints.
  void SetPrintOrientation(int32_t orientation);
  int32_t GetPrintOrientation() const { return m_nPrintOrientation; }
  /// Setting "PreComputePages".
  int32_t IsPreComputePages() const;
  /// Label of runners without club or licence (setting "IndividualString").
  std::string GetIndividualString() const;

 private:
  /// Tells the user of a failure: a message box, or standard error and a failed exit status
  /// when the program runs from the command line without its window; always logged.
  void ReportFailure(const std::string& text);
  void MigrateSettingsFile();
  void ReadFirstSettings();
  void ReadSecondSettings();
  void LoadReferenceTexts();
  void OpenCommandLineFile();
  void StartDetectionLink();

  /// WriteRecoveryCopy under the competition lock; `onSignal` for an end signal's copy.
  std::string WriteRecoveryCopyLocked(bool onSignal);

  void AddRecentFile(const std::string& path);
  void SaveRecentFiles() const;
  void RecentFilesChanged();

  CRimboCommandLine m_commandLine;
  std::vector<std::string> m_recentFiles;
  std::unique_ptr<platform::ComputerLock> m_instanceMutex;
  // The document's dialogs outlive the document that points to them.
  std::unique_ptr<CRimboDoc> m_pDoc;
  std::unique_ptr<CMainFrame> m_pMainFrame;
  bool m_bFirstInstance = true;
  int32_t m_nPrintOrientation = 1;
  int m_nExitCode = 0;
  // The recovery copy an end signal wrote in this run; under the competition lock.
  std::string m_strSignalCopy;
  // Set once the end of the program writes the copy itself: an end signal no longer waits.
  std::atomic<bool> m_bEnding{false};
};

/// The one application object of the process.
extern CRimboApp theApp;
