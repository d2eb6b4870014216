/*
 * Shows the program's frames and document windows as wxWidgets windows. Each peer reads the state
 * of its Frame or DocumentWindow and builds widgets from it; what the user does comes back as
 * event handlers that call the model's User methods through Guarded. Later changes arrive at
 * FrameChanged, which rebuilds or touches up the part concerned. Menus, accelerators and tool-bar
 * items share one table of command ids, so a command has the same toolkit id in all of them. A
 * frame's peer has to exist before a document window's peer can be made, because the document's
 * page goes into the notebook of that frame.
 */
#include <wx/artprov.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/document_window.h"
#include "ui/frame.h"
#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_list.h"
#include "ui/wx/wx_surface.h"

namespace ui::wx {

namespace {

// A status bar whose texts are painted with the window's next paint, as a native status line
// does. The toolkit's own bar paints the whole window at once at every text, so that a text set
// before a long piece of work is seen: with a list of 60,000 rows that cost some 10 ms a text,
// and a single key press may set three or four. A text still shows at once when none was shown
// that way for a while, so a long piece of work keeps showing what it is doing.
class WxStatusBar : public wxStatusBar {
 public:
  explicit WxStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY) {}

 protected:
  void DoUpdateStatusText(int field) override {
    using Clock = std::chrono::steady_clock;
    constexpr auto kShowAtOnceEvery = std::chrono::milliseconds(250);
    const Clock::time_point now = Clock::now();
    // Only a text painted at once moves the time on. With texts at 0, 100, 200 and 260 ms, the
    // first and last are painted at once and the two between just mark their field for repainting,
    // so a steady stream still shows about four times a second.
    if (now - m_lastShownAtOnce >= kShowAtOnceEvery) {
      m_lastShownAtOnce = now;
      wxStatusBar::DoUpdateStatusText(field);
      return;
    }
    wxRect rect;
    if (GetFieldRect(field, rect)) RefreshRect(rect);
  }

 private:
  std::chrono::steady_clock::time_point m_lastShownAtOnce{};
};

// The program's command ids go up to 0xFFFF; the toolkit takes menu ids below 0x7FFF only.
class CommandIds {
 public:
  // Gives a command its toolkit id at first use and the same id ever after. Entries are never
  // removed, so an id held by an older menu or button still means the same command after a
  // rebuild.
  int ToWx(int32_t command) {
    auto it = m_toWx.find(command);
    if (it != m_toWx.end()) return it->second;
    // Indexes start at 1: the first command gets index 1 and sits at m_commands[0], which is why
    // ToCommand subtracts one and takes index 0 as none of ours.
    const int id = MenuIdOfIndex(m_commands.size() + 1);
    m_commands.push_back(command);
    m_toWx.emplace(command, id);
    return id;
  }
  /// -1 when the toolkit id is none of ours.
  int32_t ToCommand(int wxId) const {
    const size_t index = MenuIndexOfId(wxId);
    return index >= 1 && index <= m_commands.size() ? m_commands[index - 1] : -1;
  }
  // Unlike ToWx this adds nothing: a command that no menu, accelerator or tool has used yet gives
  // wxID_NONE.
  int Find(int32_t command) const {
    auto it = m_toWx.find(command);
    return it == m_toWx.end() ? wxID_NONE : it->second;
  }

 private:
  std::vector<int32_t> m_commands;
  std::map<int32_t, int> m_toWx;
};

// The key after the tab of an item's text, in the key names the toolkit reads ("Entrée" is
// "Enter" to it); the toolkit shows the key in its own words.
wxString MenuLabel(const std::string& text) {
  const size_t tab = text.find('\t');
  if (tab == std::string::npos) return ToWx(text);
  std::string key = text.substr(tab + 1);
  static const std::pair<const char*, const char*> kNames[] = {
      {"Entrée", "Enter"}, {"Suppr", "Del"}, {"Inser", "Ins"}, {"Echap", "Esc"}, {"Espace", "Space"}};
  // A name is replaced only where it ends the key. In "Ctrl+Suppr" the name is found at 5, and 5 +
  // 5 is the whole length of 10, so the key becomes "Ctrl+Del"; "Insert" contains "Inser" but goes
  // on after it and stays as it is.
  for (const auto& [local, toolkit] : kNames) {
    const std::string name = local;
    const size_t at = key.find(name);
    if (at != std::string::npos && at + name.size() == key.size()) key.replace(at, name.size(), toolkit);
  }
  return ToWx(text.substr(0, tab + 1) + key);
}

// Calls itself for nested menus. A submenu belongs to the menu it is appended to; the outermost
// one belongs to the caller until it is put in a menu bar.
wxMenu* BuildMenu(const std::vector<MenuItem>& items, CommandIds& ids) {
  auto* menu = new wxMenu;
  for (const MenuItem& item : items) {
    if (item.separator) {
      menu->AppendSeparator();
    } else if (item.IsSubMenu()) {
      wxMenuItem* sub = menu->AppendSubMenu(BuildMenu(item.subMenu, ids), ToWx(item.text));
      sub->Enable(item.enabled);
    } else {
      // An item that is checked but not marked checkable is still made a check item, since the
      // toolkit lets only checkable items be ticked.
      wxMenuItem* entry =
          menu->Append(ids.ToWx(item.id), MenuLabel(item.text), ToWx(item.status),
                       item.checked || item.checkable ? wxITEM_CHECK : wxITEM_NORMAL);
      if (item.checked) entry->Check(true);
      entry->Enable(item.enabled);
    }
  }
  return menu;
}

int AcceleratorFlags(uint32_t modifiers) {
  int flags = wxACCEL_NORMAL;
  if (modifiers & ACC_CTRL) flags |= wxACCEL_CTRL;
  if (modifiers & ACC_SHIFT) flags |= wxACCEL_SHIFT;
  if (modifiers & ACC_ALT) flags |= wxACCEL_ALT;
  return flags;
}

int KeyCodeOf(int32_t key) {
  // The twelve function keys keep their distance from F1: KEY_F1 + 4 gives WXK_F1 + 4, which is
  // F5. Keys the switch doesn't name, such as letters and digits, pass through with their own
  // code.
  if (key >= KEY_F1 && key < KEY_F1 + 12) return WXK_F1 + (key - KEY_F1);
  switch (key) {
    case KEY_DELETE:
      return WXK_DELETE;
    case KEY_INSERT:
      return WXK_INSERT;
    case KEY_RETURN:
      return WXK_RETURN;
    case KEY_ESCAPE:
      return WXK_ESCAPE;
    case KEY_PLUS_SIGN:
      return '+';
    case KEY_MINUS_SIGN:
      return '-';
    default:
      return key;
  }
}

// The toolkit's picture of a tool-bar button, by the program's name for it.
wxArtID ArtOfIcon(const std::string& icon) {
  static const std::map<std::string, wxArtID> arts = {
      {"new", wxART_NEW},           {"open", wxART_FILE_OPEN},   {"save", wxART_FILE_SAVE},
      {"print", wxART_PRINT},       {"list", wxART_LIST_VIEW},   {"report", wxART_REPORT_VIEW},
      {"folder", wxART_FOLDER},     {"clock", wxART_TIP},        {"add", wxART_PLUS},
      {"start", wxART_GO_FORWARD},  {"top", wxART_GOTO_FIRST},   {"bottom", wxART_GOTO_LAST},
      {"find", wxART_FIND},         {"help", wxART_HELP_BOOK}};
  const auto it = arts.find(icon);
  // An unknown or empty name gets the plain file picture, so a button is always added with some
  // art; on a bar that shows texts only, the picture isn't seen.
  return it == arts.end() ? wxART_NORMAL_FILE : it->second;
}

class WxFrameWindow;

// The peer refers to its frame without owning it, and still asks it questions in the destructor,
// so the frame must be usable until the peer is gone. The widgets are held by plain pointers
// because the toolkit deletes child windows with their parents.
class WxFramePeerImpl : public FramePeer, public WxPeer {
 public:
  explicit WxFramePeerImpl(Frame& frame);
  ~WxFramePeerImpl() override;

  void FrameChanged(FrameChange what, int32_t index) override;
  platform::Rect GetWindowRect() const override;
  void MoveWindow(const platform::Rect& rect) override;
  void Maximize(bool maximize) override;
  void EnableWindow(bool enable) override;
  void Show(bool show) override;
  wxWindow* GetWxWindow() const override;
  /// The page of a new document window, in front.
  wxPanel* AddDocumentPage(DocumentWindow& document);

 private:
  wxNotebook* Notebook();
  void BuildMenuBar();
  void BuildToolBar();
  void BuildStatusBar();
  void FillChoices(int32_t id);
  void PlaceStatusLabel();
  void ShowBars();
  void OnMenu(wxCommandEvent& e);
  void OnClose(wxCloseEvent& e);
  void OnMenuOpen(wxMenuEvent& e);
  void OnDropFiles(wxDropFilesEvent& e);
  void OnTabClick(wxMouseEvent& e);
  void OnPlacement(wxEvent& e);
  void OnPage(wxBookCtrlEvent& e);

  Frame& m_frame;
  CommandIds m_ids;
  wxFrame* m_window;
  // Gone with the peer: a rebuild asked for later finds it expired.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  // True while a rebuild of the menu bar is queued, so that several changes in a row cost one
  // rebuild.
  bool m_menuBarPending = false;
  WxListView* m_list = nullptr;
  // Null until the first document page is asked for; from then on it stays for the life of the
  // window.
  wxNotebook* m_notebook = nullptr;
  // The drop-downs of the present tool bar by command id. The bar owns them, so the map must be
  // emptied whenever the bar is replaced.
  std::map<int32_t, wxChoice*> m_choices;
  // A child of the status bar, made the first time the frame names a pane that exists.
  wxStaticText* m_label = nullptr;
};

WxFramePeerImpl::WxFramePeerImpl(Frame& frame)
    : m_frame(frame), m_window(new wxFrame(nullptr, wxID_ANY, ToWx(frame.GetTitle()))) {
  // While the list is the only child besides the bars, the toolkit's frame stretches it over the
  // client area by itself; no sizer is needed until there are documents.
  m_list = new WxListView(m_window, wxID_ANY, frame.GetClientList());
  BuildMenuBar();
  BuildToolBar();
  BuildStatusBar();
  platform::Rect r = frame.GetRestoredRect();
  // An empty restored rectangle leaves the window at the toolkit's default place and size.
  if (r.Width() > 0 && r.Height() > 0) m_window->SetSize(r.left, r.top, r.Width(), r.Height());
  wxToolBar* bar = m_window->GetToolBar();
  if (bar && !frame.HasOwnPlacement()) {
    // A window without a place of its own opens wide enough for its whole tool bar (none of
    // its buttons behind the bar's overflow arrow), within the screen's work area; a place the
    // program gave (the user's from the last run) is kept as it is.
    const int display = wxDisplay::GetFromWindow(m_window);
    const wxRect work =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const wxSize size = m_window->GetSize();
    const int border = size.x - m_window->GetClientSize().x;
    // For a bar 1000 wide and a border of 16, wide is 1016. On a work area from 0 to 1919, a
    // window 800 wide at x = 1200 is widened and moved left to 1920 - 1016 = 904, so that its
    // right edge stays on the screen. A window that is already wide enough is left alone.
    const int wide = std::min(bar->GetBestSize().x + border, work.width);
    if (size.x < wide) {
      m_window->SetSize(std::max(work.x, std::min(m_window->GetPosition().x,
                                                   work.GetRight() + 1 - wide)),
                        m_window->GetPosition().y, wide, std::min(size.y, work.height));
    }
  }
  // The handlers are bound last, so events raised while the window is being set up above don't
  // reach a half-built peer or count as a move by the user.
  m_window->Bind(wxEVT_MENU, &WxFramePeerImpl::OnMenu, this);
  m_window->Bind(wxEVT_CLOSE_WINDOW, &WxFramePeerImpl::OnClose, this);
  m_window->Bind(wxEVT_MENU_OPEN, &WxFramePeerImpl::OnMenuOpen, this);
  if (frame.AcceptsDroppedFiles()) {
    m_window->DragAcceptFiles(true);
    m_window->Bind(wxEVT_DROP_FILES, &WxFramePeerImpl::OnDropFiles, this);
  }
  m_window->Bind(wxEVT_MOVE, &WxFramePeerImpl::OnPlacement, this);
  m_window->Bind(wxEVT_SIZE, &WxFramePeerImpl::OnPlacement, this);
}

WxFramePeerImpl::~WxFramePeerImpl() {
  // The toolkit deletes its windows later: nothing of them may reach the frame meanwhile.
  m_list->Detach();
  if (m_notebook) {
    m_notebook->Unbind(wxEVT_NOTEBOOK_PAGE_CHANGED, &WxFramePeerImpl::OnPage, this);
    m_notebook->Unbind(wxEVT_MIDDLE_UP, &WxFramePeerImpl::OnTabClick, this);
  }
  m_window->Unbind(wxEVT_MOVE, &WxFramePeerImpl::OnPlacement, this);
  m_window->Unbind(wxEVT_SIZE, &WxFramePeerImpl::OnPlacement, this);
  m_window->Unbind(wxEVT_MENU, &WxFramePeerImpl::OnMenu, this);
  m_window->Unbind(wxEVT_CLOSE_WINDOW, &WxFramePeerImpl::OnClose, this);
  m_window->Unbind(wxEVT_MENU_OPEN, &WxFramePeerImpl::OnMenuOpen, this);
  if (m_frame.AcceptsDroppedFiles()) {
    m_window->Unbind(wxEVT_DROP_FILES, &WxFramePeerImpl::OnDropFiles, this);
  }
  // Destroy puts off deleting a top-level window until pending events are done; hiding it first
  // takes it off the screen right away.
  m_window->Hide();
  m_window->Destroy();
}

void WxFramePeerImpl::OnMenu(wxCommandEvent& e) {
  // Menu items, tool-bar buttons and accelerators all arrive as this one event. An id outside our
  // table is passed on to the toolkit.
  int32_t command = m_ids.ToCommand(e.GetId());
  if (command == -1) {
    e.Skip();
    return;
  }
  Guarded("command", [&] { m_frame.UserCommand(command); });
}

void WxFramePeerImpl::OnClose(wxCloseEvent& e) {
  // The frame closes itself through the program when it agrees.
  if (e.CanVeto()) e.Veto();
  Guarded("close", [&] { m_frame.UserClose(); });
}

void WxFramePeerImpl::OnMenuOpen(wxMenuEvent& e) {
  e.Skip();
  // The items show whether their commands may run now.
  Guarded("menu", [&] { m_frame.UserMenuOpen(); });
}

void WxFramePeerImpl::OnDropFiles(wxDropFilesEvent& e) {
  std::vector<std::string> paths;
  // The names are copied out first, as the array belongs to the event.
  for (int i = 0; i < e.GetNumberOfFiles(); ++i) paths.push_back(FromWxPath(e.GetFiles()[i]));
  Guarded("drop", [&] { m_frame.UserDropFiles(paths); });
}

void WxFramePeerImpl::OnPlacement(wxEvent& e) {
  // Passing the event on matters for sizes: the toolkit's own handler lays out the client area.
  e.Skip();
  Guarded("placement", [&] {
    // A minimized window has no place worth keeping, and reporting one would overwrite the place
    // to restore.
    if (m_window->IsIconized()) return;
    m_frame.SyncPlacementFromWidget(ToRect(m_window->GetScreenRect()), m_window->IsMaximized());
  });
}

wxWindow* WxFramePeerImpl::GetWxWindow() const { return m_window; }

wxNotebook* WxFramePeerImpl::Notebook() {
  if (m_notebook) return m_notebook;
  // The documents' tabs take the client area from the list.
  m_notebook = new wxNotebook(m_window, wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // Both windows are in the sizer with equal shares, but a sizer gives no room to a hidden window,
  // so the notebook gets the whole area once the list is hidden. The sizer is needed because the
  // frame's automatic stretching works for a single child only.
  sizer->Add(m_list, 1, wxEXPAND);
  sizer->Add(m_notebook, 1, wxEXPAND);
  m_list->Hide();
  m_window->SetSizer(sizer);
  m_window->Layout();
  m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &WxFramePeerImpl::OnPage, this);
  m_notebook->Bind(wxEVT_MIDDLE_UP, &WxFramePeerImpl::OnTabClick, this);
  return m_notebook;
}

// The page of one document window: the program's child windows live on it.
class WxDocumentPage : public wxPanel {
 public:
  WxDocumentPage(wxWindow* parent, DocumentWindow& document)
      : wxPanel(parent, wxID_ANY), m_document(&document) {
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      e.Skip();
      // Size events may still arrive between Detach and the deletion of the page; by then the
      // document may be going away.
      if (!m_document) return;
      const wxSize size = GetClientSize();
      Guarded("document size", [&] { m_document->UserResize({size.x, size.y}); });
    });
  }
  DocumentWindow* Document() const { return m_document; }
  // Cuts the page off from its document. The handlers for tabs and page changes then treat it as a
  // page without one.
  void Detach() { m_document = nullptr; }

 private:
  DocumentWindow* m_document;
};

// A middle click on a tab closes its document window, as its owner agrees.
void WxFramePeerImpl::OnTabClick(wxMouseEvent& e) {
  e.Skip();
  if (!m_notebook) return;
  // Gives the tab under the pointer, or wxNOT_FOUND for a click beside the tabs. Until a document
  // is found, the click stays skipped and goes on to the toolkit.
  const int index = m_notebook->HitTest(e.GetPosition());
  if (index == wxNOT_FOUND) return;
  auto* page = dynamic_cast<WxDocumentPage*>(m_notebook->GetPage(static_cast<size_t>(index)));
  if (!page || !page->Document()) return;
  DocumentWindow* document = page->Document();
  e.Skip(false);
  // After the click's own handling: the window may be gone once it returns.
  std::weak_ptr<bool> alive = m_alive;
  m_window->CallAfter([this, alive, document] {
    if (alive.expired()) return;
    // The document may have closed between the click and this call, so its pointer is only
    // compared with the open ones and not used until it is found among them.
    for (DocumentWindow* open : m_frame.GetDocuments()) {
      if (open == document) {
        Guarded("tab close", [&] { document->UserClose(); });
        return;
      }
    }
  });
}

void WxFramePeerImpl::OnPage(wxBookCtrlEvent& e) {
  e.Skip();
  const int index = e.GetSelection();
  // The selection is -1 when no page is in front, and the index is checked against the pages there
  // are now before it is used.
  if (index < 0 || static_cast<size_t>(index) >= m_notebook->GetPageCount()) return;
  auto* page = dynamic_cast<WxDocumentPage*>(m_notebook->GetPage(static_cast<size_t>(index)));
  if (!page || !page->Document()) return;
  DocumentWindow* document = page->Document();
  Guarded("document", [&] { document->UserActivate(); });
}

// Ties a document window to its page in the notebook. Neither pointer is owned in the C++ sense,
// so the peer has to be destroyed while the notebook and the page still exist.
class WxDocumentPeer : public DocumentWindowPeer, public WxPeer {
 public:
  WxDocumentPeer(wxNotebook* book, WxDocumentPage* page) : m_book(book), m_page(page) {}
  ~WxDocumentPeer() override {
    // Detached before the deletion, because removing a page can raise size and page events that
    // would otherwise reach a document being torn down.
    m_page->Detach();
    const int index = m_book->FindPage(m_page);
    if (index != wxNOT_FOUND) m_book->DeletePage(static_cast<size_t>(index));
  }
  WxDocumentPeer(const WxDocumentPeer&) = delete;
  WxDocumentPeer& operator=(const WxDocumentPeer&) = delete;
  wxWindow* GetWxWindow() const override { return m_page; }
  void SetTitle(const std::string& title) override {
    // The index is looked up at every use since it shifts as tabs close: with three pages, closing
    // the first turns index 2 into 1.
    const int index = m_book->FindPage(m_page);
    if (index != wxNOT_FOUND) m_book->SetPageText(static_cast<size_t>(index), ToWx(title));
  }
  void Activate() override {
    const int index = m_book->FindPage(m_page);
    // ChangeSelection, unlike SetSelection, sends no page-changed event, so an activation by the
    // program doesn't come back through OnPage as one by the user.
    if (index != wxNOT_FOUND) m_book->ChangeSelection(static_cast<size_t>(index));
  }
  platform::Size GetClientSize() const override {
    const wxSize size = m_page->GetClientSize();
    return {size.x, size.y};
  }

 private:
  wxNotebook* m_book;
  WxDocumentPage* m_page;
};

wxPanel* WxFramePeerImpl::AddDocumentPage(DocumentWindow& document) {
  wxNotebook* book = Notebook();
  auto* page = new WxDocumentPage(book, document);
  // Added quietly: the program makes it the active one itself.
  book->InsertPage(book->GetPageCount(), page, ToWx(document.GetTitle()), false);
  book->ChangeSelection(book->GetPageCount() - 1);
  // Lays the window out now, so the page has its real size when the caller goes on to ask for it.
  m_window->Layout();
  return page;
}

void WxFramePeerImpl::BuildMenuBar() {
  const Menu& menu = m_frame.GetMenuBar();
  auto* bar = new wxMenuBar;
  for (const MenuItem& title : menu.Items()) {
    // Only entries with a submenu get a place, as a menu bar can hold nothing but menus.
    if (title.IsSubMenu()) bar->Append(BuildMenu(title.subMenu, m_ids), ToWx(title.text));
  }
  wxMenuBar* old = m_window->GetMenuBar();
  // The new bar goes in before the old one is deleted, so the window never points to a deleted
  // bar. At the first build there is no old bar, and deleting null does nothing.
  m_window->SetMenuBar(bar);
  delete old;
  std::vector<wxAcceleratorEntry> entries;
  for (const Accelerator& a : m_frame.GetAccelerators()) {
    // A command that has a key but no menu item gets its toolkit id here, so its key still arrives
    // at OnMenu.
    entries.emplace_back(AcceleratorFlags(a.modifiers), KeyCodeOf(a.key), m_ids.ToWx(a.command));
  }
  m_window->SetAcceleratorTable(
      wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

void WxFramePeerImpl::BuildToolBar() {
  if (wxToolBar* old = m_window->GetToolBar()) {
    // The window must let go of the old bar before it is destroyed, or it would keep laying out a
    // bar that is gone. When the frame has no tools left, the window simply stays without a bar.
    m_window->SetToolBar(nullptr);
    old->Destroy();
  }
  m_choices.clear();
  const std::vector<ToolItem>& tools = m_frame.GetToolBar();
  if (tools.empty()) return;
  // Pictures when every button has one, else the buttons' texts.
  const bool pictures = std::all_of(tools.begin(), tools.end(), [](const ToolItem& t) {
    return t.kind == ToolKind::Separator || t.kind == ToolKind::DropDown || !t.icon.empty() ||
           !t.picture.IsEmpty();
  });
  wxToolBar* bar = m_window->CreateToolBar(
      pictures ? (wxTB_HORIZONTAL | wxTB_FLAT) : (wxTB_HORIZONTAL | wxTB_TEXT | wxTB_NOICONS));
  for (const ToolItem& t : tools) {
    if (t.kind == ToolKind::Separator) {
      bar->AddSeparator();
      continue;
    }
    if (t.kind == ToolKind::DropDown) {
      auto* choice = new wxChoice(bar, m_ids.ToWx(t.id), wxDefaultPosition,
                                  wxSize(t.width > 0 ? t.width : -1, -1));
      choice->SetToolTip(ToWx(t.tip));
      // Copied for the handler, which lives as long as the drop-down, while t refers to an entry
      // of the frame's list.
      const int32_t command = t.id;
      choice->Bind(wxEVT_CHOICE, [this, command](wxCommandEvent& e) {
        Guarded("choice", [&] { m_frame.UserSelectTool(command, e.GetSelection()); });
      });
      choice->Enable(t.enabled);
      // Entered in the map before FillChoices runs, since that looks the drop-down up by its id.
      m_choices[t.id] = choice;
      bar->AddControl(choice);
      FillChoices(t.id);
      continue;
    }
    // The program's own picture keeps its size: the bar's buttons fit the first one.
    if (!t.picture.IsEmpty() && bar->GetToolsCount() == 0)
      bar->SetToolBitmapSize(wxSize(t.picture.width, t.picture.height));
    // The program's own picture comes before the toolkit's art for the icon name.
    const wxBitmap bitmap = t.picture.IsEmpty()
                                ? wxArtProvider::GetBitmap(ArtOfIcon(t.icon), wxART_TOOLBAR)
                                : BitmapOf(t.picture);
    bar->AddTool(m_ids.ToWx(t.id), ToWx(t.tip), bitmap, wxNullBitmap,
                 t.kind == ToolKind::Check ? wxITEM_CHECK : wxITEM_NORMAL, ToWx(t.tip),
                 ToWx(t.status));
  }
  bar->Realize();
  // States are set in a second pass, once Realize has put the buttons in place; drop-downs were
  // enabled when they were made.
  for (const ToolItem& t : tools) {
    if (t.kind == ToolKind::Separator || t.kind == ToolKind::DropDown) continue;
    bar->EnableTool(m_ids.ToWx(t.id), t.enabled);
    if (t.kind == ToolKind::Check) bar->ToggleTool(m_ids.ToWx(t.id), t.checked);
  }
  ShowBars();
}

void WxFramePeerImpl::FillChoices(int32_t id) {
  auto it = m_choices.find(id);
  // The frame may report new choices for an id that has no drop-down on the present bar; there is
  // nothing to fill then.
  if (it == m_choices.end()) return;
  wxChoice* choice = it->second;
  choice->Clear();
  for (const std::string& text : m_frame.GetToolChoices(id)) choice->Append(ToWx(text));
  // Clear also drops the selection, so it is set again from the frame. Setting it from code sends
  // no choice event, so UserSelectTool isn't called for it.
  choice->SetSelection(m_frame.GetToolSelection(id));
}

void WxFramePeerImpl::PlaceStatusLabel() {
  const StatusLabel& look = m_frame.GetStatusLabel();
  wxStatusBar* bar = m_window->GetStatusBar();
  // Without a status bar, or with a pane number outside its fields, an existing label is hidden
  // rather than deleted and can come back later.
  if (!bar || look.pane < 0 || look.pane >= bar->GetFieldsCount()) {
    if (m_label) m_label->Hide();
    return;
  }
  if (!m_label) {
    // Made once, together with the size handler below, which calls this method again so that the
    // label follows its pane. The no-autoresize style keeps SetLabel from shrinking the label to
    // its text.
    m_label = new wxStaticText(bar, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      e.Skip();
      Guarded("status label", [&] { PlaceStatusLabel(); });
    });
  }
  wxRect field;
  // One pixel is left free on each side for the pane's edge: a field of 100 by 20 gives a label of
  // 98 by 18.
  if (bar->GetFieldRect(look.pane, field)) m_label->SetSize(field.Deflate(1));
  m_label->SetLabel(ToWx(look.text));
  m_label->SetBackgroundColour(wxColour(RedOf(look.background), GreenOf(look.background),
                                        BlueOf(look.background)));
  m_label->SetForegroundColour(wxColour(RedOf(look.foreground), GreenOf(look.foreground),
                                        BlueOf(look.foreground)));
  // Taken afresh from the bar each time, so a label that was bold becomes plain again when the
  // frame says so.
  wxFont font = bar->GetFont();
  if (look.bold) font.MakeBold();
  m_label->SetFont(font);
  m_label->Show(look.visible);
  m_label->Refresh();
}

void WxFramePeerImpl::BuildStatusBar() {
  const std::vector<StatusPane>& panes = m_frame.GetStatusPanes();
  if (panes.empty()) return;
  wxStatusBar* bar = m_window->GetStatusBar();
  // An existing bar is kept and given new fields, because the label and its size handler live on
  // it.
  if (!bar) {
    bar = new WxStatusBar(m_window);
    m_window->SetStatusBar(bar);
  }
  bar->SetFieldsCount(static_cast<int>(panes.size()));
  std::vector<int> widths;
  for (const StatusPane& p : panes) widths.push_back(p.width);
  // Widths below zero are shares of the room left over: 100, -1 and -2 on a bar with 400 to divide
  // give 100, 100 and 200.
  bar->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
  for (size_t i = 0; i < panes.size(); ++i)
    bar->SetStatusText(ToWx(panes[i].text), static_cast<int>(i));
  PlaceStatusLabel();
  ShowBars();
}

// The bars shown or hidden as the frame says; the client area is laid out again over the room
// a bar leaves or takes.
void WxFramePeerImpl::ShowBars() {
  bool changed = false;
  // Compared first, so that a call which changes nothing costs no new layout. A bar that was just
  // made starts out shown and may have to be hidden here.
  if (wxToolBar* bar = m_window->GetToolBar(); bar && bar->IsShown() != m_frame.IsToolBarShown()) {
    bar->Show(m_frame.IsToolBarShown());
    changed = true;
  }
  if (wxStatusBar* bar = m_window->GetStatusBar();
      bar && bar->IsShown() != m_frame.IsStatusBarShown()) {
    bar->Show(m_frame.IsStatusBarShown());
    changed = true;
  }
  if (changed) m_window->SendSizeEvent();
}

// What index means depends on the change: a pane for StatusText, a command id for ToolChoices and
// Commands; the other kinds don't use it.
void WxFramePeerImpl::FrameChanged(FrameChange what, int32_t index) {
  switch (what) {
    case FrameChange::Title:
      m_window->SetTitle(ToWx(m_frame.GetTitle()));
      break;
    case FrameChange::MenuBar: {
      // A command run from a menu may change the menu bar (the recent files): the bar is rebuilt
      // once that menu's event is over, never under it.
      if (m_menuBarPending) break;
      m_menuBarPending = true;
      std::weak_ptr<bool> alive = m_alive;
      m_window->CallAfter([this, alive] {
        if (alive.expired()) return;
        // Cleared before the build, so a change reported during it queues another rebuild instead
        // of being lost.
        m_menuBarPending = false;
        BuildMenuBar();
      });
      break;
    }
    case FrameChange::ToolBar:
      BuildToolBar();
      break;
    case FrameChange::StatusPanes:
      BuildStatusBar();
      break;
    case FrameChange::StatusText:
      if (wxStatusBar* bar = m_window->GetStatusBar()) {
        if (index >= 0 && index < bar->GetFieldsCount()) {
          bar->SetStatusText(ToWx(m_frame.GetStatusText(index)), index);
        }
      }
      break;
    case FrameChange::ToolChoices:
      FillChoices(index);
      break;
    case FrameChange::StatusLabel:
      PlaceStatusLabel();
      break;
    case FrameChange::BarsShown:
      ShowBars();
      break;
    case FrameChange::Commands: {
      // Find rather than ToWx: a command that no widget shows needs no update and shouldn't take
      // up an id.
      int id = m_ids.Find(index);
      if (id == wxID_NONE) break;
      if (wxMenuBar* bar = m_window->GetMenuBar()) {
        if (wxMenuItem* item = bar->FindItem(id)) {
          item->Enable(m_frame.IsCommandEnabled(index));
          // The toolkit lets only check items be ticked, so a plain item is just enabled or
          // disabled.
          if (item->IsCheckable()) item->Check(m_frame.IsCommandChecked(index));
        }
      }
      if (auto choice = m_choices.find(index); choice != m_choices.end()) {
        choice->second->Enable(m_frame.IsCommandEnabled(index));
        // A drop-down has no pressed state, so the button update below doesn't apply to it.
        break;
      }
      if (wxToolBar* bar = m_window->GetToolBar()) {
        if (bar->FindById(id)) {
          bar->EnableTool(id, m_frame.IsCommandEnabled(index));
          bar->ToggleTool(id, m_frame.IsCommandChecked(index));
        }
      }
      break;
    }
  }
}

platform::Rect WxFramePeerImpl::GetWindowRect() const { return ToRect(m_window->GetScreenRect()); }

// The move and size events this causes go through OnPlacement, so the frame also hears of places
// set by the program.
void WxFramePeerImpl::MoveWindow(const platform::Rect& rect) {
  m_window->SetSize(rect.left, rect.top, rect.Width(), rect.Height());
}

void WxFramePeerImpl::Maximize(bool maximize) { m_window->Maximize(maximize); }

void WxFramePeerImpl::EnableWindow(bool enable) { m_window->Enable(enable); }

void WxFramePeerImpl::Show(bool show) { m_window->Show(show); }

}  // namespace

// The caller owns the peer, and through it the life of the window, which stays hidden until Show
// is called.
std::unique_ptr<FramePeer> MakeFramePeer(Frame& frame) {
  return std::make_unique<WxFramePeerImpl>(frame);
}

std::unique_ptr<DocumentWindowPeer> MakeDocumentWindowPeer(DocumentWindow& document,
                                                           Frame& frame) {
  // Gives null when the frame has no peer yet or one of another kind, so callers must be ready for
  // a document window without a peer.
  auto* framePeer = dynamic_cast<WxFramePeerImpl*>(frame.GetPeer());
  if (!framePeer) return nullptr;
  // The casts hold because AddDocumentPage makes a WxDocumentPage whose parent is the frame's
  // notebook.
  auto* page = static_cast<WxDocumentPage*>(framePeer->AddDocumentPage(document));
  return std::make_unique<WxDocumentPeer>(static_cast<wxNotebook*>(page->GetParent()), page);
}

}  // namespace ui::wx
