/*
 * Runs the template designer's main window, its tabbed template windows, its commands and its
 * start and end. CLumadrexApp holds the templates, the recent list, a clipboard shared by the tabs
 * and one command table, from which the menus, shortcuts, tool bar, enabled states and command
 * dispatch are all drawn. A command reaches CMainFrame::OnCommand, which finds its row and runs
 * the handler; most handlers look up the editor of the active tab at that moment. The language has
 * to be chosen before the table is built, and the table before the bars are made from it. Closing,
 * by tab or for the whole program, passes through SaveModified, so a refusal there stops it.
 */
#include "designer/lumadrex_frame.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>
#include <utility>

#include "designer/about_dlg.h"
#include "designer/editor_view_settings.h"
#include "designer/lumadrex_texts.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/program_requests.h"
#include "platform/single_instance.h"
#include "services/default_data_files.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "printer/printer_routines.h"
#include "reports/template_format.h"
#include "services/logging.h"
#include "services/masked_bitmap.h"
#include "services/paths.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

// Sets the number of recent-file command ids, of File1 to File5 keys in the settings file and the
// length to which the list is cut. Raising it needs as many free ids after ID_FILE_MRU_FILE1.
constexpr size_t kRecentFiles = 5;
constexpr int32_t kToolBarBitmap = 128;
constexpr uint32_t kIndicatorTimer = 1;
// The lock keys are polled, so an indicator can lag behind its key by about a quarter of a second.
constexpr uint32_t kIndicatorPeriodMs = 250;
constexpr const char* kRecentSection = "Recent File List";
constexpr const char* kProgramName = "Lumadrex";
// GetFieldsFilePath spells the same name out again, so a change here has to be made there too.
constexpr const char* kFieldsFileName = "TarnFields.txt";
constexpr const char* kTemplateFilter = "Lumadrex (*.tarn)|*.tarn||";
constexpr const char* kImageFilter = "Image Files (*.bmp, *.jpg, *.png)|*.bmp;*.jpg;*.png||";

// The string numbers of the menus' titles and items in the designer's table.
enum MenuText : int32_t {
  // The values count on from two fixed starts: IDS_MENU_ALIGN is 10106 and IDS_ITEM_EXIT is 10118.
  // They must match the string table, so an entry put in the middle shifts every later one of its
  // run; add new ones at the end of a run.
  IDS_MENU_FILE = 10100,
  IDS_MENU_EDIT,
  IDS_MENU_OBJECTS,
  IDS_MENU_LAYOUT,
  IDS_MENU_VIEW,
  IDS_MENU_HELP,
  IDS_MENU_ALIGN,
  IDS_ITEM_NEW = 10110,
  IDS_ITEM_OPEN,
  IDS_ITEM_CLOSE,
  IDS_ITEM_SAVE,
  IDS_ITEM_SAVE_AS,
  IDS_ITEM_PRINT,
  IDS_ITEM_PRINT_PREVIEW,
  IDS_ITEM_PRINT_SETUP,
  IDS_ITEM_EXIT,
  IDS_ITEM_UNDO,
  IDS_ITEM_CUT,
  IDS_ITEM_COPY,
  IDS_ITEM_PASTE,
  IDS_ITEM_SELECT_BACKGROUND,
  IDS_ITEM_REMOVE_BACKGROUND,
  IDS_ITEM_INSERT_TEXT,
  IDS_ITEM_INSERT_RECTANGLE,
  IDS_ITEM_INSERT_ELLIPSE,
  IDS_ITEM_INSERT_LINE,
  IDS_ITEM_INSERT_QRCODE,
  IDS_ITEM_OBJECT_PROPERTIES,
  IDS_ITEM_ALIGN_LEFT,
  IDS_ITEM_ALIGN_RIGHT,
  IDS_ITEM_ALIGN_TOP,
  IDS_ITEM_ALIGN_BOTTOM,
  IDS_ITEM_SNAP_TO_GRID,
  IDS_ITEM_GROUP,
  IDS_ITEM_UNGROUP,
  IDS_ITEM_GRID,
  IDS_ITEM_MARGINS,
  IDS_ITEM_SETTINGS,
  IDS_ITEM_HELP,
  IDS_ITEM_ABOUT,
  IDS_ITEM_TOOLBAR,
  IDS_ITEM_STATUS_BAR,
};

// The menu bar's titles in their order, in the designer's language.
std::vector<std::string> MenuTitles() {
  // IDS_MENU_ALIGN is not among them because it names a submenu of the layout menu. BuildCommands
  // loads the same ids for the rows' menu field, so titles and rows have to be read in the same
  // language to agree.
  std::vector<std::string> titles;
  for (int32_t id : {IDS_MENU_FILE, IDS_MENU_EDIT, IDS_MENU_OBJECTS, IDS_MENU_LAYOUT, IDS_MENU_VIEW,
                     IDS_MENU_HELP})
    titles.push_back(LoadResourceText(id, ""));
  return titles;
}

// Commands whose items stay in the menus while no template is open.
bool InMenuWithoutTemplate(int32_t id) {
  // The recent files form a half-open range of ids: with five of them, ID_FILE_MRU_FILE1 + 4 is
  // the last that passes. A new command that works without a template must be added here, or its
  // item vanishes when the last tab closes.
  return id == ID_FILE_NEW || id == ID_FILE_OPEN || id == ID_FILE_PRINT_SETUP ||
         id == ID_APP_EXIT || id == ID_HELP_FINDER || id == ID_APP_ABOUT || id == ID_VIEW_TOOLBAR ||
         id == ID_VIEW_STATUS_BAR ||
         (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + static_cast<int32_t>(kRecentFiles));
}

// Index 0 with "/a/b.tarn" gives "&1 /a/b.tarn"; the ampersand makes the digit the item's access
// key.
std::string RecentMenuText(size_t index, const std::string& path) {
  return "&" + std::to_string(index + 1) + " " + path;
}

}  // namespace

namespace {

// A path below the data folder; empty when that folder is unknown.
std::string InDataFolder(const char* tail) {
  const std::string data = GetDataFolder();
  // Without this test an unknown folder would turn "/Data" into a path at the root of the file
  // system. Callers test for the empty result instead.
  return data.empty() ? std::string() : data + tail;
}

}  // namespace

std::string GetDataSubfolder() { return InDataFolder("/Data"); }
std::string GetSettingsFilePath() { return InDataFolder("/Lumadrex.ini"); }
std::string GetFieldsFilePath() { return InDataFolder("/Data/TarnFields.txt"); }
std::string GetMainSettingsFilePath() { return InDataFolder("/Rimbo.ini"); }

// ---------------------------------------------------------------------------------------------

CChildFrame::~CChildFrame() = default;

std::string CChildFrame::GetDocumentName() const {
  if (!m_doc.GetPathName().empty()) return GetFileNamePart(m_doc.GetPathName());
  // The number shows only from the second untitled template on: m_untitled 1 gives "Untitled", 3
  // gives "Untitled3".
  return DesignerText("Untitled", "Sans titre") +
         (m_untitled > 1 ? std::to_string(m_untitled) : std::string());
}

// To be called once the tab's window exists, as OnFileNew and OpenDocumentFile do after Create,
// because the view is laid out from the client size. The view gets the document's container before
// it gets its size.
void CChildFrame::InitialUpdate() {
  m_view.OnInitialUpdate(*this, GetClientSize(), m_doc.GetContainer());
  m_view.OnSize(GetClientSize());
  // The page has the keyboard, as a click on it gives it: "+", "-" and the arrows reach it.
  m_view.GetCanvasWindow().SetFocus();
}

// When this returns true, CloseChild has already destroyed this object, so nothing of it may be
// used after the call.
bool CChildFrame::OnCloseRequest() { return m_app.CloseChild(*this); }

// The frame's title names the template in front, so it has to follow each change of tab; the focus
// goes to the page so that its keys work without a click.
void CChildFrame::OnActivate() {
  m_app.GetMainFrame().UpdateTitle();
  m_view.GetCanvasWindow().SetFocus();
}

void CChildFrame::OnSize(platform::Size client) { m_view.OnSize(client); }

// ---------------------------------------------------------------------------------------------

void CMainFrame::RebuildMenus() {
  // The menu bar is built anew from the command table each time, not patched. Whoever changes what
  // the items depend on, such as the recent list or whether a template is open, has to call this.
  const bool withTemplate = GetActiveDocument() != nullptr;
  CommandTable shown;
  for (const CommandRow& row : m_app.GetCommands()) {
    // Rows with an empty menu, such as Redo on Ctrl+Y, remain commands but get no menu item.
    if (row.menu.empty()) continue;
    if (!withTemplate && !InMenuWithoutTemplate(row.id)) continue;
    shown.push_back(row);
  }
  SetMenuBar(BuildCommandMenuBar(shown, MenuTitles()));
}

void CMainFrame::UpdateIndicators() {
  // The lock indicators show their name while the lock is on, as the keyboard's lights do.
  SetStatusText(1, ui::IsKeyDown(ui::KEY_CAPITAL) ? "CAP" : "");
  // Panes 1 to 3 are those InitInstance sets up with SetStatusPanes; the numbers in both places
  // have to agree.
  SetStatusText(2, ui::IsKeyDown(ui::KEY_NUMLOCK) ? "NUM" : "");
  SetStatusText(3, ui::IsKeyDown(ui::KEY_SCROLL) ? "SCRL" : "");
}

void CMainFrame::OnTimer(uint32_t id) {
  if (id == kIndicatorTimer) UpdateIndicators();
}

// The files are opened one after the other, and one that fails does not keep the rest from
// opening. The drop counts as handled either way.
bool CMainFrame::OnDropFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) static_cast<void>(m_app.OpenDocumentFile(path));
  return true;
}

void CMainFrame::UpdateTitle() {
  const CChildFrame* child = m_app.GetActiveChild();
  // With a template in front the title reads like "Lumadrex - Untitled"; with none it is the
  // program's name alone.
  SetTitle(child ? std::string(kProgramName) + " - " + child->GetDocumentName() : kProgramName);
}

// Returns false only for a command that has no row or no handler, which leaves it to others.
bool CMainFrame::OnCommand(int32_t id) {
  const CommandRow* row = FindCommandRow(m_app.GetCommands(), id);
  if (!row || !row->handler) return false;
  // The condition is asked again at the moment of the call, since the state may have changed since
  // the last OnUpdateCommands. A disabled command counts as handled and does nothing.
  if (row->enabled && !row->enabled()) return true;
  row->handler();
  return true;
}

void CMainFrame::OnUpdateCommands() {
  for (const CommandRow& row : m_app.GetCommands()) {
    // A row without a condition is always enabled. Only rows with a check function are given a
    // check state, so plain commands are left alone.
    EnableCommand(row.id, !row.enabled || row.enabled());
    if (row.checked) CheckCommand(row.id, row.checked());
  }
}

// CloseAll destroys the frame itself when it succeeds; false means that a question was cancelled
// and the window stays.
bool CMainFrame::OnCloseRequest() { return m_app.CloseAll(); }

void CMainFrame::OnActiveDocumentChanged() {
  // The choice of menu items depends on whether a template is open, so opening the first or
  // closing the last one needs new menus.
  RebuildMenus();
  UpdateTitle();
}

// ---------------------------------------------------------------------------------------------

CLumadrexApp::CLumadrexApp() : m_frame(*this) {
  // The language flag follows the designer's texts, not the main program's default.
  g_bLangFR = IsFrenchResources();
  // This fills the table in the language known so far. The start with a command line builds it
  // again once the user's language is chosen.
  BuildCommands();
}

CLumadrexApp::~CLumadrexApp() {
  // No request is served once the templates start to go.
  m_instance.reset();
  *m_alive = false;
  // The tabs go before the frame that holds them.
  m_children.clear();
  m_frame.Destroy();
}

// Fills m_commands from the start. The handlers and conditions capture this object and look things
// up when called, so the rows stay valid while tabs come and go, but not beyond the life of the
// app.
void CLumadrexApp::BuildCommands() {
  using ui::ACC_ALT;
  using ui::ACC_CTRL;
  using ui::ACC_SHIFT;
  // The editor is looked up on each call and not kept, because the one in front changes and may be
  // destroyed. The helpers below copy this small function into themselves, so no reference to a
  // local variable outlives BuildCommands.
  auto editor = [this] { return ActiveEditor(); };
  auto withTemplate = [editor] { return editor() != nullptr; };
  auto selected = [editor] {
    CReportEditor* e = editor();
    // Zero without a template makes every condition built on the count fail, so these rows need no
    // separate test for an open template.
    return e ? e->CountSelected() : 0;
  };
  // A command of the canvas in front.
  auto onCanvas = [editor](auto call) {
    // Wraps an action on the editor into a handler without arguments that does nothing when no
    // template is open.
    return [editor, call] {
      if (CReportEditor* e = editor()) call(*e);
    };
  };
  auto insert = [onCanvas](int32_t kind) {
    // CreateNew runs inside the handler, so each use of the command starts with a new object and
    // not with one shared since the table was built.
    return onCanvas([kind](CReportEditor& e) { e.StartInsert(CDrawEntity::CreateNew(kind)); });
  };
  // Builds a row with one text for both languages. Texts from the string table are already in the
  // chosen language; for the rows given plain English words, those words serve in both.
  auto row = [](int32_t id, std::string menu, std::string text, uint32_t modifiers, int32_t key,
                std::function<void()> handler, std::function<bool()> enabled = {}) {
    CommandRow r;
    r.id = id;
    r.menu = std::move(menu);
    // The copy has to come before the move below, which leaves text without its contents.
    r.textFR = text;
    r.textEN = std::move(text);
    r.modifiers = modifiers;
    r.key = key;
    r.handler = std::move(handler);
    r.enabled = std::move(enabled);
    return r;
  };
  // A menu item: its text is the string `textId` of the table, its status text the one under
  // the command's number.
  auto item = [row](int32_t id, const std::string& menu, int32_t textId, uint32_t modifiers,
                    int32_t key, std::function<void()> handler,
                    std::function<bool()> enabled = {}) {
    CommandRow r = row(id, menu, LoadResourceText(textId, ""), modifiers, key, std::move(handler),
                       std::move(enabled));
    r.status = GetCommandStatusText(id);
    return r;
  };
  const std::string file = LoadResourceText(IDS_MENU_FILE, "");
  const std::string edit = LoadResourceText(IDS_MENU_EDIT, "");
  const std::string objects = LoadResourceText(IDS_MENU_OBJECTS, "");
  const std::string layout = LoadResourceText(IDS_MENU_LAYOUT, "");
  // The " > " leads to a submenu: the four align items go under the layout title, in a menu of
  // their own.
  const std::string align = layout + " > " + LoadResourceText(IDS_MENU_ALIGN, "");
  const std::string view = LoadResourceText(IDS_MENU_VIEW, "");
  const std::string help = LoadResourceText(IDS_MENU_HELP, "");
  CommandTable& t = m_commands;
  // The rows read their texts in the language chosen at the time.
  t.clear();
  // File.
  t.push_back(item(ID_FILE_NEW, file, IDS_ITEM_NEW, ACC_CTRL, 'N', [this] { OnFileNew(); }));
  t.push_back(item(ID_FILE_OPEN, file, IDS_ITEM_OPEN, ACC_CTRL, 'O', [this] { OnFileOpen(); }));
  t.push_back(item(
      ID_FILE_CLOSE, file, IDS_ITEM_CLOSE, 0, 0, [this] { OnFileClose(); }, withTemplate));
  t.push_back(item(
      ID_FILE_SAVE, file, IDS_ITEM_SAVE, ACC_CTRL, 'S', [this] { static_cast<void>(OnFileSave()); },
      withTemplate));
  t.push_back(item(
      ID_FILE_SAVE_AS, file, IDS_ITEM_SAVE_AS, 0, 0, [this] { static_cast<void>(OnFileSaveAs()); },
      withTemplate));
  // Printing: the program's printer, a PDF in the Prints folder named after the template.
  CommandRow print = item(
      ID_FILE_PRINT, file, IDS_ITEM_PRINT, ACC_CTRL, 'P',
      [this] {
        if (CChildFrame* child = GetActiveChild())
          static_cast<void>(PrintTemplate(child->GetView(), child->GetDocumentName()));
      },
      withTemplate);
  print.separatorBefore = true;
  t.push_back(std::move(print));
  t.push_back(item(
      ID_FILE_PRINT_PREVIEW, file, IDS_ITEM_PRINT_PREVIEW, 0, 0,
      [this] {
        if (CChildFrame* child = GetActiveChild())
          static_cast<void>(PreviewTemplate(child->GetView(), child->GetDocumentName()));
      },
      withTemplate));
  t.push_back(item(ID_FILE_PRINT_SETUP, file, IDS_ITEM_PRINT_SETUP, 0, 0,
                   [this] { RunTemplatePrintSetup(&m_frame); }));
  // All five rows exist from the start, however short the list is, because the table is not
  // rebuilt when a file is added. Each captures its own index by value.
  for (size_t i = 0; i < kRecentFiles; ++i) {
    const int32_t id = ID_FILE_MRU_FILE1 + static_cast<int32_t>(i);
    CommandRow recent = row(id, file, "", 0, 0, [this, i] { OpenRecentFile(i); });
    recent.status = GetCommandStatusText(id);
    // A function and not a fixed string, since the list changes while the row stays. AddRecentFile
    // therefore only needs to rebuild the menus.
    recent.text = [this, i] {
      return i < m_recent.size() ? RecentMenuText(i, m_recent[i]) : std::string();
    };
    // Only the first of the five gets a separator, which sets the whole group off from the print
    // commands.
    recent.separatorBefore = i == 0;
    t.push_back(std::move(recent));
  }
  CommandRow exit = item(ID_APP_EXIT, file, IDS_ITEM_EXIT, 0, 0, [this] { OnAppExit(); });
  exit.separatorBefore = true;
  t.push_back(std::move(exit));
  // Edit.
  CommandRow undo = item(ID_EDIT_UNDO, edit, IDS_ITEM_UNDO, ACC_CTRL, 'Z',
                         onCanvas([](CReportEditor& e) { e.Undo(); }), [editor] {
                           // Undo needs a template, a container in its editor and a step to take
                           // back. The tests go in that order because each pointer is used by the
                           // next one.
                           CReportEditor* e = editor();
                           return e && e->GetContainer() && e->GetContainer()->CanUndo();
                         });
  // The older editing keys work beside the Ctrl letters: Alt+Backspace here, then Shift+Delete for
  // Cut, Ctrl+Insert for Copy and Shift+Insert for Paste.
  undo.secondModifiers = ACC_ALT;
  undo.secondKey = 0x08;  // Backspace
  t.push_back(std::move(undo));
  CommandRow cut =
      item(ID_EDIT_CUT, edit, IDS_ITEM_CUT, ACC_CTRL, 'X',
           onCanvas([](CReportEditor& e) { e.Cut(); }), [selected] { return selected() > 0; });
  cut.separatorBefore = true;
  cut.secondModifiers = ACC_SHIFT;
  cut.secondKey = ui::KEY_DELETE;
  t.push_back(std::move(cut));
  CommandRow copy =
      item(ID_EDIT_COPY, edit, IDS_ITEM_COPY, ACC_CTRL, 'C',
           onCanvas([](CReportEditor& e) { e.Copy(); }), [selected] { return selected() > 0; });
  copy.secondModifiers = ACC_CTRL;
  copy.secondKey = ui::KEY_INSERT;
  t.push_back(std::move(copy));
  CommandRow paste = item(ID_EDIT_PASTE, edit, IDS_ITEM_PASTE, ACC_CTRL, 'V',
                          onCanvas([](CReportEditor& e) { e.Paste(); }), [this, withTemplate] {
                            // m_clipboard belongs to the app and every tab is given its address,
                            // so objects copied in one template can be pasted into another. The
                            // system's clipboard plays no part in this condition.
                            return withTemplate() && m_clipboard.GetCount() > 0;
                          });
  paste.secondModifiers = ACC_SHIFT;
  paste.secondKey = ui::KEY_INSERT;
  t.push_back(std::move(paste));
  t.push_back(row(ID_EDIT_REDO, "", "Redo", ACC_CTRL, 'Y', onCanvas([](CReportEditor& e) { e.Redo(); }),
                  withTemplate));
  t.push_back(row(ID_EDIT_SELECT_ALL, "", "Select All", ACC_CTRL, 'A',
                  onCanvas([](CReportEditor& e) { e.SelectAll(); }), withTemplate));
  // Plain Delete and plain Insert differ from the second keys of Cut, Copy and Paste by their
  // modifiers alone. A new shortcut has to be checked against both the first and the second keys
  // of all rows.
  t.push_back(row(ID_DELETE, "", "Delete", 0, ui::KEY_DELETE,
                  onCanvas([](CReportEditor& e) { e.DeleteSelection(); }), withTemplate));
  t.push_back(row(ID_DUPLICATE, "", "Duplicate", 0, ui::KEY_INSERT,
                  onCanvas([](CReportEditor& e) { e.DuplicateSelection(); }), withTemplate));
  t.push_back(row(ID_EDIT_GROUP, "", "Group", 0, 0,
                  onCanvas([](CReportEditor& e) { e.GroupSelection(); }), withTemplate));
  t.push_back(row(ID_EDIT_UNGROUP, "", "Ungroup", 0, 0,
                  onCanvas([](CReportEditor& e) { e.UngroupSelection(); }), withTemplate));
  t.push_back(row(ID_EDIT_PASTE_AT_POINT, "", "Paste to position", 0, 0,
                  onCanvas([](CReportEditor& e) { e.PasteAtPoint(e.GetPastePoint()); }),
                  [this, withTemplate] { return withTemplate() && m_clipboard.GetCount() > 0; }));
  // Objects.
  t.push_back(item(
      ID_SELECT_BACKGROUND, objects, IDS_ITEM_SELECT_BACKGROUND, 0, 0,
      [this, editor] {
        CReportEditor* e = editor();
        if (!e || !e->GetContainer()) return;
        ui::FileDialogOptions options;
        options.title = DesignerText("Select background image", "Sélectionnez l'image de fond");
        options.filter =
            DesignerText(kImageFilter, "Fichiers images (*.bmp, *.jpg, *.png)|*.bmp;*.jpg;*.png||");
        options.folder = m_lastFolder;
        const std::optional<std::string> path = ui::PromptForFile(options, &m_frame);
        // A cancelled dialog leaves the template, its modified mark and the remembered folder as
        // they were.
        if (!path) return;
        m_lastFolder = GetFolderPart(*path);
        e->GetContainer()->SetBackground(*path);
        // The container is changed directly, not through an editor command, so the modified mark
        // and the repaint are asked for here.
        e->SetModified(true);
        if (CChildFrame* child = GetActiveChild()) child->GetView().GetCanvasWindow().Refresh();
      },
      withTemplate));
  t.push_back(item(
      ID_REMOVE_BACKGROUND, objects, IDS_ITEM_REMOVE_BACKGROUND, 0, 0,
      [this, editor] {
        CReportEditor* e = editor();
        if (!e || !e->GetContainer()) return;
        e->GetContainer()->RemoveBackground();
        e->SetModified(true);
        if (CChildFrame* child = GetActiveChild()) child->GetView().GetCanvasWindow().Refresh();
      },
      [editor] {
        // The item is enabled only while a background is set, which its nonempty path tells.
        CReportEditor* e = editor();
        return e && e->GetContainer() && !e->GetContainer()->GetBackgroundPath().empty();
      }));
  CommandRow text = item(ID_INSERT_TEXT, objects, IDS_ITEM_INSERT_TEXT, ACC_CTRL, 'T',
                         insert(REPORT_KIND_FIELD), withTemplate);
  text.separatorBefore = true;
  t.push_back(std::move(text));
  t.push_back(item(ID_INSERT_RECTANGLE, objects, IDS_ITEM_INSERT_RECTANGLE, ACC_CTRL, 'R',
                   insert(REPORT_KIND_BOX), withTemplate));
  t.push_back(item(ID_INSERT_ELLIPSE, objects, IDS_ITEM_INSERT_ELLIPSE, ACC_CTRL, 'E',
                   insert(REPORT_KIND_ELLIPSE), withTemplate));
  t.push_back(item(ID_INSERT_LINE, objects, IDS_ITEM_INSERT_LINE, ACC_CTRL, 'L',
                   insert(REPORT_KIND_LINE), withTemplate));
  t.push_back(item(ID_INSERT_QRCODE, objects, IDS_ITEM_INSERT_QRCODE, ACC_CTRL, 'Q',
                   insert(REPORT_KIND_QRCODE), withTemplate));
  t.push_back(row(ID_INSERT_IMAGE, "", "Insert image", ACC_CTRL, 'I',
                  insert(REPORT_KIND_PICTURE), withTemplate));
  t.push_back(row(ID_INSERT_LABEL, "", "Insert text label", 0, 0, insert(REPORT_KIND_LABEL),
                  withTemplate));
  t.push_back(row(ID_ADD_GRID, "", "Add grid", 0, 0, insert(REPORT_KIND_GRID), withTemplate));
  CommandRow properties = item(ID_OBJECT_PROPERTIES, objects, IDS_ITEM_OBJECT_PROPERTIES, 0, 0,
                               onCanvas([](CReportEditor& e) { e.ShowSelectionProperties(); }),
                               [selected] { return selected() == 1; });
  properties.separatorBefore = true;
  t.push_back(std::move(properties));
  // Layout.
  auto several = [selected] { return selected() > 1; };
  t.push_back(item(ID_ALIGN_LEFT, align, IDS_ITEM_ALIGN_LEFT, 0, 0,
                   onCanvas([](CReportEditor& e) { e.AlignLeft(); }), several));
  t.push_back(item(ID_ALIGN_RIGHT, align, IDS_ITEM_ALIGN_RIGHT, 0, 0,
                   onCanvas([](CReportEditor& e) { e.AlignRight(); }), several));
  t.push_back(item(ID_ALIGN_TOP, align, IDS_ITEM_ALIGN_TOP, 0, 0,
                   onCanvas([](CReportEditor& e) { e.AlignTop(); }), several));
  t.push_back(item(ID_ALIGN_BOTTOM, align, IDS_ITEM_ALIGN_BOTTOM, 0, 0,
                   onCanvas([](CReportEditor& e) { e.AlignBottom(); }), several));
  t.push_back(row(ID_SAME_SIZE, "", "Same size", 0, 0,
                  onCanvas([](CReportEditor& e) { e.MakeSameSize(); }), several));
  CommandRow snap = item(ID_SNAP_TO_GRID, layout, IDS_ITEM_SNAP_TO_GRID, 0, 0,
                         onCanvas([](CReportEditor& e) { e.SetSnap(!e.GetSnap()); }), withTemplate);
  // OnUpdateCommands asks for the check mark even while no template is open, so the editor is
  // tested before its setting is read. The grid and margins rows below do the same.
  snap.checked = [editor] { return editor() && editor()->GetSnap(); };
  snap.separatorBefore = true;
  t.push_back(std::move(snap));
  CommandRow group = item(ID_GROUP, layout, IDS_ITEM_GROUP, 0, 0,
                          onCanvas([](CReportEditor& e) { e.GroupSelection(); }), several);
  group.separatorBefore = true;
  t.push_back(std::move(group));
  t.push_back(item(ID_UNGROUP, layout, IDS_ITEM_UNGROUP, 0, 0,
                   onCanvas([](CReportEditor& e) { e.UngroupSelection(); }), several));
  // Moves the zoom by one step of the editor in the direction of the sign: at a zoom of 100 with a
  // step of 10, 1 asks for 110 and -1 for 90.
  auto zoomBy = [onCanvas](double sign) {
    return onCanvas([sign](CReportEditor& e) { e.SetZoom(e.GetZoom() + sign * e.GetZoomStep()); });
  };
  t.push_back(row(ID_ZOOM_IN, "", "Zoom in", 0, 0, zoomBy(1), withTemplate));
  t.push_back(row(ID_ZOOM_OUT, "", "Zoom out", 0, 0, zoomBy(-1), withTemplate));
  // The plus and minus keys have command ids of their own, apart from those of the tool bar's zoom
  // buttons, but run the same action.
  t.push_back(row(ID_ZOOM_IN_KEY, "", "Zoom in", 0, ui::KEY_PLUS_SIGN, zoomBy(1), withTemplate));
  t.push_back(row(ID_ZOOM_OUT_KEY, "", "Zoom out", 0, ui::KEY_MINUS_SIGN, zoomBy(-1), withTemplate));
  t.push_back(row(ID_ZOOM_TO_FIT, "", "Zoom to fit", 0, 0,
                  onCanvas([](CReportEditor& e) { e.ZoomToFit(); }), withTemplate));
  CommandRow settings = item(
      ID_SETTINGS, layout, IDS_ITEM_SETTINGS, 0, 0,
      [this] {
        if (CChildFrame* child = GetActiveChild()) child->GetView().OnSettings();
      },
      withTemplate);
  settings.separatorBefore = true;
  t.push_back(std::move(settings));
  // View: the frame's bars, then the canvas's grid and margins.
  CommandRow toolBar = item(ID_VIEW_TOOLBAR, view, IDS_ITEM_TOOLBAR, 0, 0,
                            [this] { m_frame.ShowToolBar(!m_frame.IsToolBarShown()); });
  toolBar.checked = [this] { return m_frame.IsToolBarShown(); };
  t.push_back(std::move(toolBar));
  CommandRow statusBar = item(ID_VIEW_STATUS_BAR, view, IDS_ITEM_STATUS_BAR, 0, 0,
                              [this] { m_frame.ShowStatusBar(!m_frame.IsStatusBarShown()); });
  statusBar.checked = [this] { return m_frame.IsStatusBarShown(); };
  t.push_back(std::move(statusBar));
  CommandRow grid =
      item(ID_GRID, view, IDS_ITEM_GRID, ACC_CTRL, 'G',
           onCanvas([](CReportEditor& e) { e.SetGridShown(!e.GetGridShown()); }), withTemplate);
  grid.checked = [editor] { return editor() && editor()->GetGridShown(); };
  grid.separatorBefore = true;
  t.push_back(std::move(grid));
  CommandRow margins = item(
      ID_MARGINS, view, IDS_ITEM_MARGINS, ACC_CTRL, 'M',
      onCanvas([](CReportEditor& e) { e.SetMarginsShown(!e.GetMarginsShown()); }), withTemplate);
  margins.checked = [editor] { return editor() && editor()->GetMarginsShown(); };
  t.push_back(std::move(margins));
  // Help.
  t.push_back(item(ID_HELP_FINDER, help, IDS_ITEM_HELP, 0, 0, [this] { OnHelp(); }));
  t.push_back(item(ID_APP_ABOUT, help, IDS_ITEM_ABOUT, 0, 0, [this] { OnAppAbout(); }));
}

// Cuts one button out of the strip of pictures, with the strip's light grey taken as its
// transparent colour. Gives an empty picture for a negative index, a strip that does not load or
// one too small. The strip is loaded again on each call, which is fine for building the bar once
// but not for drawing.
ui::Picture GetToolBarPicture(int32_t index) {
  MaskedBitmap strip;
  if (index < 0 ||
      !MaskedBitmapLoadResourceMasked(strip, kToolBarBitmap, ui::Rgb(192, 192, 192))) {
    return {};
  }
  const ui::Picture& all = strip.GetPicture();
  // The right edge of the button is tested, so with a strip of exactly three pictures index 2
  // passes and index 3 does not.
  if ((index + 1) * kToolBarButtonWidth > all.width || all.height < kToolBarButtonHeight) return {};
  ui::Picture one;
  one.width = kToolBarButtonWidth;
  one.height = kToolBarButtonHeight;
  // The pixels are appended row by row from the top, so y has to stay the outer loop.
  for (int32_t y = 0; y < one.height; ++y) {
    for (int32_t x = 0; x < one.width; ++x) {
      // Index 2 starts two button widths from the left edge of the strip.
      one.argb.push_back(all.At(index * kToolBarButtonWidth + x, y));
    }
  }
  return one;
}

// A command's string holds its status text, a line break and then its tool tip: "Opens a
// template\nOpen" gives "Opens a template" here. Without a line break the find yields npos and the
// whole string is returned.
std::string GetCommandStatusText(int32_t id) {
  const std::string text = LoadResourceText(id, "");
  return text.substr(0, text.find('\n'));
}

// The part after the first line break. A string without one has no tool tip, and BuildToolBar then
// falls back on the item's text.
std::string GetCommandToolTip(int32_t id) {
  const std::string text = LoadResourceText(id, "");
  const size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(end + 1);
}

std::vector<ui::ToolItem> CLumadrexApp::BuildToolBar() const {
  // The buttons in their groups, each with its picture of the strip; 0 a gap. A button whose
  // command the designer does not offer yet is left out, its picture kept for it.
  static constexpr int32_t kTools[] = {
      ID_FILE_NEW,      ID_FILE_OPEN,     ID_FILE_SAVE,       0,
      ID_EDIT_CUT,      ID_EDIT_COPY,     ID_EDIT_PASTE,      0,
      ID_FILE_PRINT,    0,
      ID_INSERT_TEXT,   ID_INSERT_RECTANGLE, ID_INSERT_ELLIPSE, ID_INSERT_LINE,
      ID_INSERT_IMAGE,  ID_INSERT_QRCODE, 0,
      ID_GROUP,         ID_UNGROUP,       0,
      ID_ALIGN_LEFT,    ID_ALIGN_RIGHT,   ID_ALIGN_TOP,       ID_ALIGN_BOTTOM, ID_SAME_SIZE, 0,
      ID_ZOOM_IN,       ID_ZOOM_OUT,      0,
      ID_SNAP_TO_GRID,  ID_GRID,          ID_MARGINS,         0,
      ID_SETTINGS};
  std::vector<ui::ToolItem> tools;
  int32_t picture = 0;
  for (int32_t id : kTools) {
    ui::ToolItem tool;
    if (id == 0) {
      // A gap is added only after a button, so a group whose commands are all absent leaves
      // neither a gap at the start nor two in a row.
      if (!tools.empty() && tools.back().kind != ui::ToolKind::Separator) {
        tool.kind = ui::ToolKind::Separator;
        tools.push_back(tool);
      }
      continue;
    }
    // The picture is counted before the row is looked up. Otherwise a command without a row would
    // shift the pictures of all buttons after it. Gaps take no number: New, Open and Save have 0
    // to 2 and Cut, after the gap, has 3.
    const int32_t index = picture++;
    const CommandRow* row = FindCommandRow(m_commands, id);
    if (!row) continue;
    tool.id = id;
    tool.tip = GetCommandToolTip(id);
    if (tool.tip.empty()) tool.tip = StripMnemonic(row->textEN);
    tool.status = GetCommandStatusText(id);
    // This asks whether the row has a check function at all, not whether it is checked now; the
    // current state comes from OnUpdateCommands.
    tool.kind = row->checked ? ui::ToolKind::Check : ui::ToolKind::Button;
    tool.picture = GetToolBarPicture(index);
    tools.push_back(tool);
  }
  // The loop cannot tell that a gap is the last entry, so one left at the end is taken off here.
  if (!tools.empty() && tools.back().kind == ui::ToolKind::Separator) tools.pop_back();
  return tools;
}

// Sets up the frame from the finished command table and then creates its window. Returns false
// only when the window cannot be created; a file that fails to open leaves the designer running
// without it.
bool CLumadrexApp::InitInstance(const std::string& fileToOpen) {
  if (const std::string data = GetDataSubfolder(); !data.empty()) {
    static_cast<void>(MakeDirectoryTree(data));
  }
  // The variables of the "Insert variable" menu on a fresh computer; the user's own list, once
  // there, is never replaced.
  static_cast<void>(InstallDefaultDataFile(GetDataFolder(), kFieldsFileName));
  // The printer's messages in the designer's own words.
  SetPrinterTextLoader([](int id, std::string_view defaultText) {
    // Three messages get their words here, and all other numbers go to the string table with the
    // caller's text as the default. The loader captures nothing, so it does not depend on the life
    // of this object.
    switch (id) {
      case 4000: return DesignerText("Cannot get printer device context.",
                                     "Impossible d'obtenir le contexte de l'imprimante.");
      case 4001: return DesignerText("Cannot get printer device defaults.",
                                     "Impossible d'obtenir les réglages de l'imprimante.");
      case 32916: return DesignerText("File write error\nIs the disk full or write-protected?",
                                      "Erreur d'écriture fichier\nLe disque est-il plein ou protégé en écriture ?");
      default: return LoadResourceText(id, defaultText);
    }
  });
  // The list has to be read before RebuildMenus, because the texts of the recent items come from
  // it.
  LoadRecentFiles();
  m_frame.SetStatusPanes({{0, -1, ""}, {1, 40, ""}, {2, 40, ""}, {3, 40, ""}});
  m_frame.DragAcceptFiles(true);
  m_frame.SetAccelerators(BuildCommandAccelerators(m_commands));
  m_frame.SetToolBar(BuildToolBar());
  m_frame.RebuildMenus();
  m_frame.UpdateTitle();
  m_frame.Maximize(true);
  if (!m_frame.Create()) return false;
  // The indicators are set once straight away, as the timer would first do so after a whole
  // period.
  m_frame.UpdateIndicators();
  m_frame.SetTimer(kIndicatorTimer, kIndicatorPeriodMs);
  if (!fileToOpen.empty()) static_cast<void>(OpenDocumentFile(fileToOpen));
  return true;
}

// False tells the caller not to go on: the request was handed to a running copy, which
// m_handedOver marks, the start was only for registering, or something failed. True means that the
// window is up and any requested template is open.
bool CLumadrexApp::InitInstance(const CLumadrexCommandLine& line) {
  // One copy per user: a later start hands its request to the first and ends once taken. A
  // first copy that does not answer (hung, ending) does not keep this one from starting.
  auto instance = std::make_unique<platform::SingleInstance>(kProgramName);
  std::error_code error;
  // Three cases follow. With the lock this copy becomes the one that serves others. Without it, it
  // ends if the first copy takes the request. If that copy does not, this one goes on with
  // m_instance empty, and so neither cleans up temporary files nor serves requests.
  if (instance->TryLock(error)) {
    m_instance = std::move(instance);
  } else if (!line.bRegister &&
             platform::SingleInstance::SendRequest(kProgramName, MakeLumadrexRequest(line)) ==
                 platform::InstanceAnswer::Taken) {
    m_handedOver = true;
    return false;
  }
  // The language comes before the windows: their menus are built in it.
  SelectDesignerLanguage(IsFrenchUserLanguage());
  g_bLangFR = IsFrenchResources();
  // Replaces the table made by the constructor before the language was chosen. This has to happen
  // before the call that makes the shortcuts, tool bar and menus from it.
  BuildCommands();
  if (line.bRegister || line.bPing) {
    // A failed write is passed over: the next start writes the files again.
    static_cast<void>(RegisterLumadrexFileTypes(platform::GetExecutablePath()));
    if (line.bPing)
      static_cast<void>(ui::MessageBox("Lumadrex has been pinged", kProgramName, ui::MB_OK));
    // A start for registering ends before any window is made, whereas a ping goes on to the normal
    // start after its message.
    if (line.bRegister) return false;
  }
  // The file is held back and opened further down, after the leftover files are cleared, so an
  // empty name is passed here.
  if (!InitInstance(std::string())) return false;
  // The only copy of the program: no save of its own is under way, and a kill may have left
  // temporary files of earlier saves.
  if (m_instance) RemoveLeftoverTemporaries(line.strFile);
  // A ping has already registered the file types above.
  if (!line.bPing) static_cast<void>(RegisterLumadrexFileTypes(platform::GetExecutablePath()));
  if (line.bNewFile) {
    if (!OnFileNew()) return false;
  } else if (!line.strFile.empty()) {
    // Here, unlike in the other InitInstance, a requested file that cannot be opened ends the
    // start.
    if (!OpenDocumentFile(line.strFile)) return false;
  }
  if (m_instance) {
    // The posted work may run after the app has gone. It holds only a weak pointer to the flag,
    // which the destructor sets to false, and touches this object only when the flag still exists
    // and is true.
    std::weak_ptr<bool> alive = m_alive;
    m_instance->Serve([this, alive](const std::string& request) {
      // Served on the window thread; the answer waits for it, no longer than the sender does.
      auto done = std::make_shared<std::promise<bool>>();
      std::future<bool> taken = done->get_future();
      ui::PostToUiThread([this, alive, done, request] {
        const auto live = alive.lock();
        done->set_value(live && *live && HandleInstanceRequest(request));
      });
      // get is reached only when the result is ready, so it cannot block beyond the wait. A
      // timeout is answered with false.
      return taken.wait_for(platform::kInstanceAnswerWait) == std::future_status::ready &&
             taken.get();
    });
  }
  return true;
}

// Needs the recent list to be loaded, since that list tells which templates may have leftovers.
// The file from the command line is added because it may not be in the list yet.
void CLumadrexApp::RemoveLeftoverTemporaries(const std::string& fileToOpen) const {
  int removed = platform::RemoveIniLeftovers(GetSettingsFilePath());
  std::vector<std::string> templates = m_recent;
  if (!fileToOpen.empty()) templates.push_back(fileToOpen);
  for (const std::string& path : templates) removed += platform::RemoveLeftoverReplacements(path);
  if (removed > 0)
    LogMessage(LOG_WARNING, "%d temporary files of interrupted saves removed",
               "%d fichiers temporaires d'enregistrements interrompus supprimés", removed);
}

// The result is the answer for the copy that sent the request: false for a closed frame, an
// unknown request or a template that could not be made or opened. Must run on the window thread,
// where Serve's callback posts it.
bool CLumadrexApp::HandleInstanceRequest(const std::string& request) {
  if (!m_frame.IsOpen()) return false;
  if (request == platform::kPopFrontRequest) return ui::BringToFront(m_frame);
  if (request == kNewTemplateRequest) {
    // Only the plain request to come to the front depends on this result. Here the new template
    // decides the answer, even if the window could not be raised.
    static_cast<void>(ui::BringToFront(m_frame));
    return OnFileNew() != nullptr;
  }
  if (const std::optional<std::string> path = platform::GetOpenFileRequestPath(request)) {
    static_cast<void>(ui::BringToFront(m_frame));
    return OpenDocumentFile(*path) != nullptr;
  }
  return false;
}

void CLumadrexApp::OnAppAbout() {
  CAboutDlg about;
  static_cast<void>(about.DoModal(&m_frame));
}

void CLumadrexApp::OnHelp() {
  static_cast<void>(ui::MessageBox(
      LoadResourceText(10010, "Online documentation is available in a dedicated chapter\nof "
                              "Rimbo User's Guide"),
      kProgramName, ui::MB_OK | ui::MB_ICONINFORMATION, &m_frame));
  const std::string manual = GetProgramFolder() + "/Rimbo.pdf";
  // The message is shown in any case; the manual opens after it only when the file is in the
  // program's folder.
  if (platform::FileExists(manual)) static_cast<void>(ShellOpen(manual));
}

// The frame knows its active tab only as a general document window. Looking it up among m_children
// gives the right type without a cast, and nullptr when no tab is active or it has left the list.
CChildFrame* CLumadrexApp::GetActiveChild() const {
  ui::DocumentWindow* active = m_frame.GetActiveDocument();
  for (const auto& child : m_children) {
    if (child.get() == active) return child.get();
  }
  return nullptr;
}

CReportEditor* CLumadrexApp::ActiveEditor() const {
  CChildFrame* child = GetActiveChild();
  return child ? &child->GetView().GetEditor() : nullptr;
}

// Returns the new tab, or nullptr when its window cannot be created. The untitled number is used
// up either way, so numbers are not given twice in one run.
CChildFrame* CLumadrexApp::OnFileNew() {
  auto child = std::make_unique<CChildFrame>(*this, &m_clipboard);
  child->m_untitled = m_nextUntitled++;
  static_cast<void>(child->GetDocument().OnNewDocument());
  CChildFrame* shown = child.get();
  // The list owns the tab before its window is made, so a lookup by GetActiveChild during Create
  // can find it. If Create fails, the entry, still the last one, is taken out and destroyed.
  m_children.push_back(std::move(child));
  if (!shown->Create(m_frame, shown->GetDocumentName())) {
    m_children.pop_back();
    return nullptr;
  }
  shown->InitialUpdate();
  m_frame.UpdateTitle();
  return shown;
}

void CLumadrexApp::OnFileOpen() {
  ui::FileDialogOptions options;
  options.filter = kTemplateFilter;
  options.defaultExt = "tarn";
  options.folder = m_lastFolder;
  const std::optional<std::string> path = ui::PromptForFile(options, &m_frame);
  if (!path) return;
  // The folder is remembered even if the file then fails to open, so the next dialog starts where
  // the user was.
  m_lastFolder = GetFolderPart(*path);
  static_cast<void>(OpenDocumentFile(*path));
}

CChildFrame* CLumadrexApp::OpenDocumentFile(const std::string& path) {
  // A template open already comes to the front.
  for (const auto& child : m_children) {
    // The paths are compared as text, so both have to be spelled alike to count as the same file.
    if (child->GetDocument().GetPathName() == path) {
      child->Activate();
      return child.get();
    }
  }
  auto child = std::make_unique<CChildFrame>(*this, &m_clipboard);
  // The file is read before the tab joins the list or gets a window, so a file that cannot be read
  // leaves nothing to undo.
  if (!child->GetDocument().OnOpenDocument(path)) return nullptr;
  CChildFrame* shown = child.get();
  m_children.push_back(std::move(child));
  if (!shown->Create(m_frame, shown->GetDocumentName())) {
    m_children.pop_back();
    return nullptr;
  }
  shown->InitialUpdate();
  // Only a template that opened and has its window enters the recent list.
  AddRecentFile(path);
  m_frame.UpdateTitle();
  return shown;
}

// Returns true only when the file has been written. A cancelled dialog and a failed write both
// give false, which SaveModified passes on so that the tab stays open.
bool CLumadrexApp::DoSave(CChildFrame& child, bool askName) {
  std::string path = child.GetDocument().GetPathName();
  if (askName || path.empty()) {
    ui::FileDialogOptions options;
    options.save = true;
    options.filter = kTemplateFilter;
    options.defaultExt = "tarn";
    // A template with a file starts the dialog at that file; an untitled one starts in the last
    // folder with its shown name as the suggestion.
    options.folder = path.empty() ? m_lastFolder : GetFolderPart(path);
    options.fileName = path.empty() ? child.GetDocumentName() : GetFileNamePart(path);
    const std::optional<std::string> chosen = ui::PromptForFile(options, &m_frame);
    if (!chosen) return false;
    path = *chosen;
    m_lastFolder = GetFolderPart(path);
  }
  if (!child.GetDocument().OnSaveDocument(path)) return false;
  // The name is asked for again after the save, because it comes from the document's path, which a
  // save under a new name changes.
  child.SetTitle(child.GetDocumentName());
  AddRecentFile(path);
  m_frame.UpdateTitle();
  return true;
}

bool CLumadrexApp::OnFileSave() {
  CChildFrame* child = GetActiveChild();
  return child && DoSave(*child, false);
}

bool CLumadrexApp::OnFileSaveAs() {
  CChildFrame* child = GetActiveChild();
  return child && DoSave(*child, true);
}

void CLumadrexApp::OnFileClose() {
  if (CChildFrame* child = GetActiveChild()) static_cast<void>(CloseChild(*child));
}

// Returns the path of the copy, or an empty string when no folder took it. For "/t/label.tarn" the
// stem becomes "label.recovered" and the copy goes beside the template with the ending ".tarn".
std::string CLumadrexApp::WriteRecoveryCopy(CChildFrame& child) {
  CLumadrexDoc& doc = child.GetDocument();
  const std::string current = doc.GetPathName();
  std::string stem = current.empty() ? child.GetDocumentName() : GetFileNamePart(current);
  // Only the last ending goes, so "a.b.tarn" gives "a.b". A dot in first place is kept, or a name
  // such as ".tarn" would leave an empty stem.
  if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  stem += ".recovered";
  const std::string text = doc.WriteTemplateText();
  // Beside the template; untitled, or its folder refusing the copy, in the data folder. An
  // earlier copy not looked at yet is never overwritten.
  std::vector<std::string> folders;
  if (!current.empty()) folders.push_back(GetFolderPart(current));
  if (const std::string data = GetDataFolder(); !data.empty()) folders.push_back(data);
  std::error_code error;
  // The folders are tried in order and the first that takes the file ends the search. The error
  // logged at the end is that of the last attempt.
  for (const std::string& folder : folders) {
    const std::string path = platform::FirstFreeFileName(folder, stem, ".tarn");
    if (platform::ReplaceFileAtomically(path, text, &error)) {
      LogMessage(LOG_WARNING, "Ending: %s kept in %s", "Fin : %s gardé dans %s",
                 child.GetDocumentName().c_str(), path.c_str());
      return path;
    }
  }
  LogMessage(LOG_ERROR, "Ending: %s could not be kept: %s", "Fin : %s n'a pas pu être gardé : %s",
             child.GetDocumentName().c_str(), error.message().c_str());
  return {};
}

// Returns true when the tab may be closed: it has no changes, they were saved, they were given up,
// or the program is ending without questions. It closes nothing itself.
bool CLumadrexApp::SaveModified(CChildFrame& child) {
  if (!child.GetDocument().IsModified()) return true;
  // The session or a signal ends the program: nobody answers the question, and a Cancel in
  // their place would keep the program from ending. The template goes to a recovery copy;
  // its own file stays as the user last saved it.
  if (ui::IsClosingForQuestions()) {
    static_cast<void>(WriteRecoveryCopy(child));
    return true;
  }
  // The tab comes to the front so that the user sees which template the question is about, above
  // all when CloseAll goes through several.
  child.Activate();
  const std::string question =
      DesignerText("Save changes to ", "Enregistrer les modifications de ") +
      child.GetDocumentName() + "?";
  switch (ui::MessageBox(question, kProgramName, ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION,
                         &m_frame)) {
    case ui::IDYES:
      // Choosing Yes and then cancelling the file dialog of an untitled template gives false, so
      // the close is stopped and the changes remain.
      return DoSave(child, false);
    case ui::IDNO:
      return true;
    // Anything but Yes or No counts as Cancel.
    default:
      return false;
  }
}

void CLumadrexApp::RemoveChild(CChildFrame& child) {
  auto it = std::find_if(m_children.begin(), m_children.end(),
                         [&](const auto& held) { return held.get() == &child; });
  if (it == m_children.end()) return;
  // The tab leaves the list before it is destroyed, so a lookup that its going sets off, such as
  // GetActiveChild for the title, no longer meets it. The reference passed in is dead once this
  // method returns.
  std::unique_ptr<CChildFrame> going = std::move(*it);
  m_children.erase(it);
  // The view's windows go before their tab.
  going.reset();
}

bool CLumadrexApp::CloseChild(CChildFrame& child) {
  if (!SaveModified(child)) return false;
  RemoveChild(child);
  return true;
}

bool CLumadrexApp::CloseAll() {
  // Goes from the last tab to the first; each success takes one out of the list, so the loop ends.
  // On a Cancel the tabs already closed stay closed and the frame remains.
  while (!m_children.empty()) {
    if (!CloseChild(*m_children.back())) return false;
  }
  m_frame.Destroy();
  return true;
}

void CLumadrexApp::OnAppExit() { static_cast<void>(CloseAll()); }

void CLumadrexApp::LoadRecentFiles() {
  m_recent.clear();
  const std::string ini = GetSettingsFilePath();
  if (ini.empty()) return;
  for (size_t i = 0; i < kRecentFiles; ++i) {
    const std::optional<std::string> value =
        platform::ReadIniValue(ini, kRecentSection, "File" + std::to_string(i + 1));
    // Missing and empty keys are skipped and the list closes up: with only File1 and File3 set,
    // the second of them lands at index 1.
    if (value && !value->empty()) m_recent.push_back(*value);
  }
}

void CLumadrexApp::SaveRecentFiles() const {
  const std::string ini = GetSettingsFilePath();
  if (ini.empty()) return;
  for (size_t i = 0; i < kRecentFiles; ++i) {
    const std::string key = "File" + std::to_string(i + 1);
    if (i < m_recent.size()) {
      static_cast<void>(platform::WriteIniValue(ini, kRecentSection, key, m_recent[i]));
    } else {
      // Keys beyond the end of the list are deleted, or a shortened list would bring old names
      // back at the next start. With three files, File1 to File3 are written and File4 and File5
      // removed.
      static_cast<void>(platform::DeleteIniValue(ini, kRecentSection, key));
    }
  }
}

// The path must not refer to an entry of m_recent itself, because the erase below moves or
// destroys the entries while it is still needed.
void CLumadrexApp::AddRecentFile(const std::string& path) {
  // Erasing before inserting moves a known file to the front instead of listing it twice. The list
  // then holds at most six entries before it is cut to five.
  std::erase(m_recent, path);
  m_recent.insert(m_recent.begin(), path);
  if (m_recent.size() > kRecentFiles) m_recent.resize(kRecentFiles);
  SaveRecentFiles();
  m_frame.RebuildMenus();
}

void CLumadrexApp::OpenRecentFile(size_t index) {
  // All five commands exist even when the list is shorter, so the index may lie beyond its end.
  if (index >= m_recent.size()) return;
  // A copy and not a reference: OpenDocumentFile hands it on to AddRecentFile, which rearranges
  // the list, and the erase below needs it as well.
  const std::string path = m_recent[index];
  if (!OpenDocumentFile(path)) {
    // A file that can no longer be read leaves the list.
    std::erase(m_recent, path);
    SaveRecentFiles();
    m_frame.RebuildMenus();
  }
}
