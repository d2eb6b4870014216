#include "designer/lumadrex_frame.h"

#include <algorithm>
#include <utility>

#include "designer/editor_view_settings.h"
#include "designer/lumadrex_texts.h"
#include "platform/ini_file.h"
#include "printer/printer_routines.h"
#include "reports/template_format.h"
#include "services/paths.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

constexpr size_t kRecentFiles = 5;
constexpr const char* kRecentSection = "Recent File List";
constexpr const char* kProgramName = "Lumadrex";
constexpr const char* kTemplateFilter = "Lumadrex (*.tarn)|*.tarn||";
constexpr const char* kImageFilter = "Image Files (*.bmp, *.jpg, *.png)|*.bmp;*.jpg;*.png||";

// Commands whose items stay in the menus while no template is open.
bool InMenuWithoutTemplate(int32_t id) {
  return id == ID_FILE_NEW || id == ID_FILE_OPEN || id == ID_FILE_PRINT_SETUP || id == ID_APP_EXIT ||
         (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + static_cast<int32_t>(kRecentFiles));
}

std::string RecentMenuText(size_t index, const std::string& path) {
  return "&" + std::to_string(index + 1) + " " + path;
}

}  // namespace

namespace {

// A path below the data folder; empty when that folder is unknown.
std::string InDataFolder(const char* tail) {
  const std::string data = GetDataFolder();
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
  return DesignerText("Untitled", "Sans titre") +
         (m_untitled > 1 ? std::to_string(m_untitled) : std::string());
}

void CChildFrame::InitialUpdate() {
  m_view.OnInitialUpdate(*this, GetClientSize(), m_doc.GetContainer());
  m_view.OnSize(GetClientSize());
}

bool CChildFrame::OnCloseRequest() { return m_app.CloseChild(*this); }

void CChildFrame::OnActivate() { m_app.GetMainFrame().UpdateTitle(); }

void CChildFrame::OnSize(platform::Size client) { m_view.OnSize(client); }

// ---------------------------------------------------------------------------------------------

void CMainFrame::RebuildMenus() {
  const bool withTemplate = GetActiveDocument() != nullptr;
  CommandTable shown;
  for (const CommandRow& row : m_app.GetCommands()) {
    if (row.menu.empty()) continue;
    if (!withTemplate && !InMenuWithoutTemplate(row.id)) continue;
    shown.push_back(row);
  }
  SetMenuBar(BuildCommandMenuBar(
      shown, {"&File", "&Edit", "&Objects", "&Layout", "&View", "&?"}));
}

void CMainFrame::UpdateTitle() {
  const CChildFrame* child = m_app.GetActiveChild();
  SetTitle(child ? std::string(kProgramName) + " - " + child->GetDocumentName() : kProgramName);
}

bool CMainFrame::OnCommand(int32_t id) {
  const CommandRow* row = FindCommandRow(m_app.GetCommands(), id);
  if (!row || !row->handler) return false;
  if (row->enabled && !row->enabled()) return true;
  row->handler();
  return true;
}

void CMainFrame::OnUpdateCommands() {
  for (const CommandRow& row : m_app.GetCommands()) {
    EnableCommand(row.id, !row.enabled || row.enabled());
    if (row.checked) CheckCommand(row.id, row.checked());
  }
}

bool CMainFrame::OnCloseRequest() { return m_app.CloseAll(); }

void CMainFrame::OnActiveDocumentChanged() {
  RebuildMenus();
  UpdateTitle();
}

// ---------------------------------------------------------------------------------------------

CLumadrexApp::CLumadrexApp() : m_frame(*this) { BuildCommands(); }

CLumadrexApp::~CLumadrexApp() {
  // The tabs go before the frame that holds them.
  m_children.clear();
  m_frame.Destroy();
}

void CLumadrexApp::BuildCommands() {
  using ui::ACC_ALT;
  using ui::ACC_CTRL;
  using ui::ACC_SHIFT;
  auto editor = [this] { return ActiveEditor(); };
  auto withTemplate = [editor] { return editor() != nullptr; };
  auto selected = [editor] {
    CReportEditor* e = editor();
    return e ? e->CountSelected() : 0;
  };
  // A command of the canvas in front.
  auto onCanvas = [editor](auto call) {
    return [editor, call] {
      if (CReportEditor* e = editor()) call(*e);
    };
  };
  auto insert = [onCanvas](int32_t kind) {
    return onCanvas([kind](CReportEditor& e) { e.StartInsert(CDrawEntity::CreateNew(kind)); });
  };
  auto row = [](int32_t id, std::string menu, std::string text, uint32_t modifiers, int32_t key,
                std::function<void()> handler, std::function<bool()> enabled = {}) {
    CommandRow r;
    r.id = id;
    r.menu = std::move(menu);
    r.textFR = text;
    r.textEN = std::move(text);
    r.modifiers = modifiers;
    r.key = key;
    r.handler = std::move(handler);
    r.enabled = std::move(enabled);
    return r;
  };
  CommandTable& t = m_commands;
  // File.
  t.push_back(row(ID_FILE_NEW, "&File", "&New", ACC_CTRL, 'N', [this] { OnFileNew(); }));
  t.push_back(row(ID_FILE_OPEN, "&File", "&Open...", ACC_CTRL, 'O', [this] { OnFileOpen(); }));
  t.push_back(row(ID_FILE_CLOSE, "&File", "&Close", 0, 0, [this] { OnFileClose(); }, withTemplate));
  t.push_back(row(ID_FILE_SAVE, "&File", "&Save", ACC_CTRL, 'S',
                  [this] { static_cast<void>(OnFileSave()); }, withTemplate));
  t.push_back(row(ID_FILE_SAVE_AS, "&File", "Save &As...", 0, 0,
                  [this] { static_cast<void>(OnFileSaveAs()); }, withTemplate));
  // Printing: the program's printer, a PDF in the Prints folder named after the template.
  CommandRow print = row(ID_FILE_PRINT, "&File", "&Print...", ACC_CTRL, 'P',
                         [this] {
                           if (CChildFrame* child = GetActiveChild())
                             static_cast<void>(PrintTemplate(child->GetView(), child->GetDocumentName()));
                         },
                         withTemplate);
  print.separatorBefore = true;
  t.push_back(std::move(print));
  t.push_back(row(ID_FILE_PRINT_PREVIEW, "&File", "Print Pre&view", 0, 0,
                  [this] {
                    if (CChildFrame* child = GetActiveChild())
                      static_cast<void>(PreviewTemplate(child->GetView(), child->GetDocumentName()));
                  },
                  withTemplate));
  t.push_back(row(ID_FILE_PRINT_SETUP, "&File", "P&rint Setup...", 0, 0,
                  [this] { RunTemplatePrintSetup(&m_frame); }));
  for (size_t i = 0; i < kRecentFiles; ++i) {
    CommandRow recent = row(ID_FILE_MRU_FILE1 + static_cast<int32_t>(i), "&File", "", 0, 0,
                            [this, i] { OpenRecentFile(i); });
    recent.text = [this, i] {
      return i < m_recent.size() ? RecentMenuText(i, m_recent[i]) : std::string();
    };
    recent.separatorBefore = i == 0;
    t.push_back(std::move(recent));
  }
  CommandRow exit = row(ID_APP_EXIT, "&File", "E&xit", 0, 0, [this] { OnAppExit(); });
  exit.separatorBefore = true;
  t.push_back(std::move(exit));
  // Edit.
  CommandRow undo = row(ID_EDIT_UNDO, "&Edit", "&Undo", ACC_CTRL, 'Z',
                        onCanvas([](CReportEditor& e) { e.Undo(); }), [editor] {
                          CReportEditor* e = editor();
                          return e && e->GetContainer() && e->GetContainer()->CanUndo();
                        });
  undo.secondModifiers = ACC_ALT;
  undo.secondKey = 0x08;  // Backspace
  t.push_back(std::move(undo));
  CommandRow cut = row(ID_EDIT_CUT, "&Edit", "Cu&t", ACC_CTRL, 'X',
                       onCanvas([](CReportEditor& e) { e.Cut(); }), [selected] { return selected() > 0; });
  cut.separatorBefore = true;
  cut.secondModifiers = ACC_SHIFT;
  cut.secondKey = ui::KEY_DELETE;
  t.push_back(std::move(cut));
  CommandRow copy = row(ID_EDIT_COPY, "&Edit", "&Copy", ACC_CTRL, 'C',
                        onCanvas([](CReportEditor& e) { e.Copy(); }), [selected] { return selected() > 0; });
  copy.secondModifiers = ACC_CTRL;
  copy.secondKey = ui::KEY_INSERT;
  t.push_back(std::move(copy));
  CommandRow paste = row(ID_EDIT_PASTE, "&Edit", "&Paste", ACC_CTRL, 'V',
                         onCanvas([](CReportEditor& e) { e.Paste(); }),
                         [this, withTemplate] { return withTemplate() && m_clipboard.GetCount() > 0; });
  paste.secondModifiers = ACC_SHIFT;
  paste.secondKey = ui::KEY_INSERT;
  t.push_back(std::move(paste));
  t.push_back(row(ID_EDIT_REDO, "", "Redo", ACC_CTRL, 'Y', onCanvas([](CReportEditor& e) { e.Redo(); }),
                  withTemplate));
  t.push_back(row(ID_EDIT_SELECT_ALL, "", "Select All", ACC_CTRL, 'A',
                  onCanvas([](CReportEditor& e) { e.SelectAll(); }), withTemplate));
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
  t.push_back(row(ID_SELECT_BACKGROUND, "&Objects", "Select &Background Image...", 0, 0,
                  [this, editor] {
                    CReportEditor* e = editor();
                    if (!e || !e->GetContainer()) return;
                    ui::FileDialogOptions options;
                    options.filter = kImageFilter;
                    options.folder = m_lastFolder;
                    const std::optional<std::string> path =
                        ui::PromptForFile(options, &m_frame);
                    if (!path) return;
                    m_lastFolder = GetFolderPart(*path);
                    e->GetContainer()->SetBackground(*path);
                    e->SetModified(true);
                    if (CChildFrame* child = GetActiveChild()) child->GetView().GetCanvasWindow().Refresh();
                  },
                  withTemplate));
  t.push_back(row(ID_REMOVE_BACKGROUND, "&Objects", "&Remove Background Image", 0, 0,
                  [this, editor] {
                    CReportEditor* e = editor();
                    if (!e || !e->GetContainer()) return;
                    e->GetContainer()->RemoveBackground();
                    e->SetModified(true);
                    if (CChildFrame* child = GetActiveChild()) child->GetView().GetCanvasWindow().Refresh();
                  },
                  [editor] {
                    CReportEditor* e = editor();
                    return e && e->GetContainer() && !e->GetContainer()->GetBackgroundPath().empty();
                  }));
  CommandRow text = row(ID_INSERT_TEXT, "&Objects", "Insert &Text", ACC_CTRL, 'T',
                        insert(REPORT_KIND_FIELD), withTemplate);
  text.separatorBefore = true;
  t.push_back(std::move(text));
  t.push_back(row(ID_INSERT_RECTANGLE, "&Objects", "Insert &Rectangle", ACC_CTRL, 'R',
                  insert(REPORT_KIND_BOX), withTemplate));
  t.push_back(row(ID_INSERT_ELLIPSE, "&Objects", "Insert &Ellipse", ACC_CTRL, 'E',
                  insert(REPORT_KIND_ELLIPSE), withTemplate));
  t.push_back(row(ID_INSERT_LINE, "&Objects", "Insert &Line", ACC_CTRL, 'L',
                  insert(REPORT_KIND_LINE), withTemplate));
  t.push_back(row(ID_INSERT_QRCODE, "&Objects", "Insert &QRCode", ACC_CTRL, 'Q',
                  insert(REPORT_KIND_QRCODE), withTemplate));
  t.push_back(row(ID_INSERT_IMAGE, "", "Insert image", ACC_CTRL, 'I',
                  insert(REPORT_KIND_PICTURE), withTemplate));
  t.push_back(row(ID_INSERT_LABEL, "", "Insert text label", 0, 0, insert(REPORT_KIND_LABEL),
                  withTemplate));
  t.push_back(row(ID_ADD_GRID, "", "Add grid", 0, 0, insert(REPORT_KIND_GRID), withTemplate));
  CommandRow properties = row(ID_OBJECT_PROPERTIES, "&Objects", "Object &properties...", 0, 0,
                              onCanvas([](CReportEditor& e) { e.ShowSelectionProperties(); }),
                              [selected] { return selected() == 1; });
  properties.separatorBefore = true;
  t.push_back(std::move(properties));
  // Layout.
  auto several = [selected] { return selected() > 1; };
  t.push_back(row(ID_ALIGN_LEFT, "&Layout > &Align", "&Left",
                  0, 0, onCanvas([](CReportEditor& e) { e.AlignLeft(); }), several));
  t.push_back(row(ID_ALIGN_RIGHT, "&Layout > &Align", "&Right", 0, 0,
                  onCanvas([](CReportEditor& e) { e.AlignRight(); }), several));
  t.push_back(row(ID_ALIGN_TOP, "&Layout > &Align", "&Top", 0, 0,
                  onCanvas([](CReportEditor& e) { e.AlignTop(); }), several));
  t.push_back(row(ID_ALIGN_BOTTOM, "&Layout > &Align", "&Bottom", 0, 0,
                  onCanvas([](CReportEditor& e) { e.AlignBottom(); }), several));
  t.push_back(row(ID_SAME_SIZE, "", "Same size", 0, 0,
                  onCanvas([](CReportEditor& e) { e.MakeSameSize(); }), several));
  CommandRow snap = row(ID_SNAP_TO_GRID, "&Layout", "&Snap to grid", 0, 0,
                        onCanvas([](CReportEditor& e) { e.SetSnap(!e.GetSnap()); }), withTemplate);
  snap.checked = [editor] { return editor() && editor()->GetSnap(); };
  snap.separatorBefore = true;
  t.push_back(std::move(snap));
  CommandRow group = row(ID_GROUP, "&Layout", "&Group", 0, 0,
                         onCanvas([](CReportEditor& e) { e.GroupSelection(); }), several);
  group.separatorBefore = true;
  t.push_back(std::move(group));
  t.push_back(row(ID_UNGROUP, "&Layout", "&Ungroup", 0, 0,
                  onCanvas([](CReportEditor& e) { e.UngroupSelection(); }), several));
  auto zoomBy = [onCanvas](double sign) {
    return onCanvas([sign](CReportEditor& e) { e.SetZoom(e.GetZoom() + sign * e.GetZoomStep()); });
  };
  t.push_back(row(ID_ZOOM_IN, "", "Zoom in", 0, 0, zoomBy(1), withTemplate));
  t.push_back(row(ID_ZOOM_OUT, "", "Zoom out", 0, 0, zoomBy(-1), withTemplate));
  t.push_back(row(ID_ZOOM_IN_KEY, "", "Zoom in", 0, '+', zoomBy(1), withTemplate));
  t.push_back(row(ID_ZOOM_OUT_KEY, "", "Zoom out", 0, '-', zoomBy(-1), withTemplate));
  t.push_back(row(ID_ZOOM_TO_FIT, "", "Zoom to fit", 0, 0,
                  onCanvas([](CReportEditor& e) { e.ZoomToFit(); }), withTemplate));
  // View.
  CommandRow grid = row(ID_GRID, "&View", "&Grid", ACC_CTRL, 'G',
                        onCanvas([](CReportEditor& e) { e.SetGridShown(!e.GetGridShown()); }),
                        withTemplate);
  grid.checked = [editor] { return editor() && editor()->GetGridShown(); };
  t.push_back(std::move(grid));
  CommandRow margins = row(ID_MARGINS, "&View", "&Margins", ACC_CTRL, 'M',
                           onCanvas([](CReportEditor& e) { e.SetMarginsShown(!e.GetMarginsShown()); }),
                           withTemplate);
  margins.checked = [editor] { return editor() && editor()->GetMarginsShown(); };
  t.push_back(std::move(margins));
  CommandRow settings = row(ID_SETTINGS, "&View", "&Settings...", 0, 0,
                            [this] {
                              if (CChildFrame* child = GetActiveChild()) child->GetView().OnSettings();
                            },
                            withTemplate);
  settings.separatorBefore = true;
  t.push_back(std::move(settings));
}

std::vector<ui::ToolItem> CLumadrexApp::BuildToolBar() const {
  // The buttons in their groups; each tip is its command's item text.
  static constexpr int32_t kTools[] = {
      ID_FILE_NEW,      ID_FILE_OPEN,     ID_FILE_SAVE,       0,
      ID_EDIT_CUT,      ID_EDIT_COPY,     ID_EDIT_PASTE,      0,
      ID_INSERT_TEXT,   ID_INSERT_RECTANGLE, ID_INSERT_ELLIPSE, ID_INSERT_LINE,
      ID_INSERT_IMAGE,  ID_INSERT_QRCODE, 0,
      ID_GROUP,         ID_UNGROUP,       0,
      ID_ALIGN_LEFT,    ID_ALIGN_RIGHT,   ID_ALIGN_TOP,       ID_ALIGN_BOTTOM, ID_SAME_SIZE, 0,
      ID_ZOOM_IN,       ID_ZOOM_OUT,      0,
      ID_SNAP_TO_GRID,  ID_GRID,          ID_MARGINS};
  std::vector<ui::ToolItem> tools;
  for (int32_t id : kTools) {
    ui::ToolItem tool;
    if (id == 0) {
      tool.kind = ui::ToolKind::Separator;
      tools.push_back(tool);
      continue;
    }
    const CommandRow* row = FindCommandRow(m_commands, id);
    tool.id = id;
    tool.tip = row ? StripMnemonic(row->textEN) : std::string();
    tool.kind = row && row->checked ? ui::ToolKind::Check : ui::ToolKind::Button;
    tool.icon = id == ID_FILE_NEW ? "new" : id == ID_FILE_OPEN ? "open" : id == ID_FILE_SAVE ? "save"
              : id == ID_ZOOM_IN ? "add" : "tool";
    tools.push_back(tool);
  }
  return tools;
}

bool CLumadrexApp::InitInstance(const std::string& fileToOpen) {
  if (const std::string data = GetDataSubfolder(); !data.empty()) {
    static_cast<void>(MakeDirectoryTree(data));
  }
  // The printer's messages in the designer's own words.
  SetPrinterTextLoader([](int id, std::string_view defaultText) {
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
  LoadRecentFiles();
  m_frame.SetStatusPanes({{0, -1, ""}, {1, 40, "CAP"}, {2, 40, "NUM"}, {3, 40, "SCRL"}});
  m_frame.SetAccelerators(BuildCommandAccelerators(m_commands));
  m_frame.SetToolBar(BuildToolBar());
  m_frame.RebuildMenus();
  m_frame.UpdateTitle();
  m_frame.Maximize(true);
  if (!m_frame.Create()) return false;
  if (!fileToOpen.empty()) static_cast<void>(OpenDocumentFile(fileToOpen));
  return true;
}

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

CChildFrame* CLumadrexApp::OnFileNew() {
  auto child = std::make_unique<CChildFrame>(*this, &m_clipboard);
  child->m_untitled = m_nextUntitled++;
  static_cast<void>(child->GetDocument().OnNewDocument());
  CChildFrame* shown = child.get();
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
  m_lastFolder = GetFolderPart(*path);
  static_cast<void>(OpenDocumentFile(*path));
}

CChildFrame* CLumadrexApp::OpenDocumentFile(const std::string& path) {
  // A template open already comes to the front.
  for (const auto& child : m_children) {
    if (child->GetDocument().GetPathName() == path) {
      child->Activate();
      return child.get();
    }
  }
  auto child = std::make_unique<CChildFrame>(*this, &m_clipboard);
  if (!child->GetDocument().OnOpenDocument(path)) return nullptr;
  CChildFrame* shown = child.get();
  m_children.push_back(std::move(child));
  if (!shown->Create(m_frame, shown->GetDocumentName())) {
    m_children.pop_back();
    return nullptr;
  }
  shown->InitialUpdate();
  AddRecentFile(path);
  m_frame.UpdateTitle();
  return shown;
}

bool CLumadrexApp::DoSave(CChildFrame& child, bool askName) {
  std::string path = child.GetDocument().GetPathName();
  if (askName || path.empty()) {
    ui::FileDialogOptions options;
    options.save = true;
    options.filter = kTemplateFilter;
    options.defaultExt = "tarn";
    options.folder = path.empty() ? m_lastFolder : GetFolderPart(path);
    options.fileName = path.empty() ? child.GetDocumentName() : GetFileNamePart(path);
    const std::optional<std::string> chosen = ui::PromptForFile(options, &m_frame);
    if (!chosen) return false;
    path = *chosen;
    m_lastFolder = GetFolderPart(path);
  }
  if (!child.GetDocument().OnSaveDocument(path)) return false;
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

bool CLumadrexApp::SaveModified(CChildFrame& child) {
  if (!child.GetDocument().IsModified()) return true;
  child.Activate();
  const std::string question =
      DesignerText("Save changes to ", "Enregistrer les modifications de ") +
      child.GetDocumentName() + "?";
  switch (ui::MessageBox(question, kProgramName, ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION,
                         &m_frame)) {
    case ui::IDYES:
      return DoSave(child, false);
    case ui::IDNO:
      return true;
    default:
      return false;
  }
}

void CLumadrexApp::RemoveChild(CChildFrame& child) {
  auto it = std::find_if(m_children.begin(), m_children.end(),
                         [&](const auto& held) { return held.get() == &child; });
  if (it == m_children.end()) return;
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
      static_cast<void>(platform::DeleteIniValue(ini, kRecentSection, key));
    }
  }
}

void CLumadrexApp::AddRecentFile(const std::string& path) {
  std::erase(m_recent, path);
  m_recent.insert(m_recent.begin(), path);
  if (m_recent.size() > kRecentFiles) m_recent.resize(kRecentFiles);
  SaveRecentFiles();
  m_frame.RebuildMenus();
}

void CLumadrexApp::OpenRecentFile(size_t index) {
  if (index >= m_recent.size()) return;
  const std::string path = m_recent[index];
  if (!OpenDocumentFile(path)) {
    // A file that can no longer be read leaves the list.
    std::erase(m_recent, path);
    SaveRecentFiles();
    m_frame.RebuildMenus();
  }
}
