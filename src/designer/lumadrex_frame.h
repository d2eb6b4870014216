#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/command_table.h"
#include "designer/draw_entity_container.h"
#include "designer/lumadrex_doc.h"
#include "designer/lumadrex_start.h"
#include "designer/lumadrex_view.h"
#include "ui/document_window.h"
#include "ui/frame.h"

class CLumadrexApp;
namespace platform {
class SingleInstance;
}

// Commands of the designer.
inline constexpr int32_t ID_FILE_NEW = 57600;
inline constexpr int32_t ID_FILE_OPEN = 57601;
inline constexpr int32_t ID_FILE_CLOSE = 57602;
inline constexpr int32_t ID_FILE_SAVE = 57603;
inline constexpr int32_t ID_FILE_SAVE_AS = 57604;
inline constexpr int32_t ID_FILE_PRINT_SETUP = 57606;
inline constexpr int32_t ID_FILE_PRINT = 57607;
inline constexpr int32_t ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int32_t ID_FILE_MRU_FILE1 = 57616;
inline constexpr int32_t ID_APP_EXIT = 57665;
inline constexpr int32_t ID_APP_ABOUT = 57664;
inline constexpr int32_t ID_HELP_FINDER = 57670;
inline constexpr int32_t ID_EDIT_UNDO = 57643;
inline constexpr int32_t ID_EDIT_REDO = 57644;
inline constexpr int32_t ID_EDIT_SELECT_ALL = 57642;
inline constexpr int32_t ID_SETTINGS = 32771;
inline constexpr int32_t ID_SNAP_TO_GRID = 32772;
inline constexpr int32_t ID_GRID = 32774;
inline constexpr int32_t ID_MARGINS = 32775;
inline constexpr int32_t ID_INSERT_LABEL = 32776;
inline constexpr int32_t ID_INSERT_ELLIPSE = 32778;
inline constexpr int32_t ID_INSERT_LINE = 32780;
inline constexpr int32_t ID_INSERT_RECTANGLE = 32781;
inline constexpr int32_t ID_INSERT_TEXT = 32783;
inline constexpr int32_t ID_ZOOM_IN_KEY = 32784;
inline constexpr int32_t ID_ZOOM_OUT_KEY = 32785;
inline constexpr int32_t ID_ALIGN_LEFT = 32786;
inline constexpr int32_t ID_ALIGN_RIGHT = 32787;
inline constexpr int32_t ID_ALIGN_TOP = 32789;
inline constexpr int32_t ID_ALIGN_BOTTOM = 32790;
inline constexpr int32_t ID_SAME_SIZE = 32791;
inline constexpr int32_t ID_ZOOM_TO_FIT = 32792;
inline constexpr int32_t ID_OBJECT_PROPERTIES = 32793;
inline constexpr int32_t ID_ADD_GRID = 32794;
inline constexpr int32_t ID_INSERT_IMAGE = 32795;
inline constexpr int32_t ID_DELETE = 32796;
inline constexpr int32_t ID_DUPLICATE = 32797;
inline constexpr int32_t ID_GROUP = 32798;
inline constexpr int32_t ID_UNGROUP = 32799;
inline constexpr int32_t ID_ZOOM_OUT = 32803;
inline constexpr int32_t ID_ZOOM_IN = 32804;
inline constexpr int32_t ID_SELECT_BACKGROUND = 32806;
inline constexpr int32_t ID_REMOVE_BACKGROUND = 32807;
inline constexpr int32_t ID_INSERT_QRCODE = 32808;
inline constexpr int32_t ID_VIEW_TOOLBAR = 59392;
inline constexpr int32_t ID_VIEW_STATUS_BAR = 59393;

/// The window of one template: a tab of the main frame with the template's view.
class CChildFrame : public ui::DocumentWindow {
 public:
  CChildFrame(CLumadrexApp& app, CDrawClipboardHandler* clipboard) : m_app(app), m_doc(clipboard) {}
  ~CChildFrame() override;

  CLumadrexDoc& GetDocument() { return m_doc; }
  CLumadrexView& GetView() { return m_view; }
  /// The name shown in the tab and the title: the file's name, or "Untitled".
  std::string GetDocumentName() const;
  /// Makes the view's windows once the tab is there.
  void InitialUpdate();

 protected:
  bool OnCloseRequest() override;
  void OnActivate() override;
  void OnSize(platform::Size client) override;

 private:
  CLumadrexApp& m_app;
  CLumadrexDoc m_doc;
  CLumadrexView m_view;
  int32_t m_untitled = 0;
  friend class CLumadrexApp;
};

/// The designer's main window: menus, keys and tool bar from its command rows, a tab per
/// template.
class CMainFrame : public ui::Frame {
 public:
  explicit CMainFrame(CLumadrexApp& app) : m_app(app) {}

  /// Menu bar for the state: without a template only the file and view commands.
  void RebuildMenus();
  /// Title "Lumadrex", with " - <name>" while a template is in front.
  void UpdateTitle();
  /// The CAP, NUM and SCRL panes of the status bar, as the locks are now.
  void UpdateIndicators();

 protected:
  void OnTimer(uint32_t id) override;
  bool OnDropFiles(const std::vector<std::string>& paths) override;
  bool OnCommand(int32_t id) override;
  void OnUpdateCommands() override;
  bool OnCloseRequest() override;
  void OnActiveDocumentChanged() override;

 private:
  CLumadrexApp& m_app;
};

/// The designer: its frame, the templates open in it, the one clipboard they share, the
/// recent files.
class CLumadrexApp {
 public:
  CLumadrexApp();
  ~CLumadrexApp();
  CLumadrexApp(const CLumadrexApp&) = delete;
  CLumadrexApp& operator=(const CLumadrexApp&) = delete;

  /// Makes the folders and the main frame; opens `fileToOpen` when it is not empty. False when
  /// the frame cannot be made.
  bool InitInstance(const std::string& fileToOpen = {});
  /// The start of the program with its command line: hands the request to the copy already
  /// running (false, WasHandedOver), registers the file type, chooses the language, shows the
  /// ping box, opens the new or named template and serves the requests of later starts. False
  /// also when the frame cannot be made or the template named cannot be opened.
  bool InitInstance(const CLumadrexCommandLine& line);
  /// True when a copy already running took this start's request: the start ends with success.
  bool WasHandedOver() const { return m_handedOver; }
  /// A request of a later start, on the window thread: "popfront", "new" or "open"; true when
  /// taken (the window in front, the template open in its tab).
  bool HandleInstanceRequest(const std::string& request);
  /// Runs until the frame closes (with a window system); the exit code.
  int Run();

  CMainFrame& GetMainFrame() { return m_frame; }
  const CommandTable& GetCommands() const { return m_commands; }
  CDrawClipboardHandler& GetClipboard() { return m_clipboard; }
  /// The template in front; null when none is open.
  CChildFrame* GetActiveChild() const;
  const std::vector<std::unique_ptr<CChildFrame>>& GetChildren() const { return m_children; }
  const std::vector<std::string>& GetRecentFiles() const { return m_recent; }

  // File commands.
  CChildFrame* OnFileNew();
  void OnFileOpen();
  /// Opens a template in a new tab; null, and the user told, when it cannot be read.
  CChildFrame* OpenDocumentFile(const std::string& path);
  bool OnFileSave();
  bool OnFileSaveAs();
  void OnFileClose();
  void OnAppExit();
  void OnAppAbout();
  /// The help text in a box, then "Rimbo.pdf" of the program folder when it is there.
  void OnHelp();
  /// Asks to save a modified template: false when the user cancels or the save failed.
  bool SaveModified(CChildFrame& child);
  /// Keeps a template nobody can be asked about (the program is ending) in a recovery copy
  /// "<name>.recovered.tarn"; its path, empty when no folder took it.
  std::string WriteRecoveryCopy(CChildFrame& child);
  /// Closes a template's tab after asking; false when it stays.
  bool CloseChild(CChildFrame& child);
  /// Closes every template after asking, then the frame; false when one stays.
  bool CloseAll();

 private:
  friend class CMainFrame;
  friend class CChildFrame;
  void BuildCommands();
  std::vector<ui::ToolItem> BuildToolBar() const;
  bool DoSave(CChildFrame& child, bool askName);
  void AddRecentFile(const std::string& path);
  void SaveRecentFiles() const;
  void LoadRecentFiles();
  void OpenRecentFile(size_t index);
  /// Removes the temporary files that a kill left beside the settings file, the recent
  /// templates and `fileToOpen`.
  void RemoveLeftoverTemporaries(const std::string& fileToOpen) const;
  /// The canvas of the template in front; null when none.
  CReportEditor* ActiveEditor() const;
  void RemoveChild(CChildFrame& child);

  CDrawClipboardHandler m_clipboard;
  CMainFrame m_frame;
  CommandTable m_commands;
  std::vector<std::unique_ptr<CChildFrame>> m_children;
  std::vector<std::string> m_recent;
  std::string m_lastFolder;
  int32_t m_nextUntitled = 1;
  bool m_handedOver = false;
  // Cleared when the application goes: a request's call posted to the window thread then does
  // nothing.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::unique_ptr<platform::SingleInstance> m_instance;  // last: its thread goes first
};

/// The tool bar's buttons: 16 x 15 pixels each, side by side in the strip of bitmap 128, in the
/// order of the bar (light grey is transparent).
inline constexpr int32_t kToolBarButtonWidth = 16;
inline constexpr int32_t kToolBarButtonHeight = 15;
/// Picture `index` of the strip; empty when the strip has none.
ui::Picture GetToolBarPicture(int32_t index);
/// The status text and the tool tip of a command: its string, before and after the line feed.
std::string GetCommandStatusText(int32_t id);
std::string GetCommandToolTip(int32_t id);

/// The designer's data folder + "/Data", its settings file, its variable-fields file and the
/// main program's settings file.
std::string GetDataSubfolder();
std::string GetSettingsFilePath();
std::string GetFieldsFilePath();
std::string GetMainSettingsFilePath();
