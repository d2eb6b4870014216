#include "mainwindow/main_view.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "model/course.h"
#include "model/item.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "model/team.h"
#include "operations/keypad_capture.h"
#include "printing/user_defined_print.h"
#include "services/doc_lock_rules.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "printing/print_preview.h"
#include "printing/race_club_lists.h"
#include "printing/ranking_lists.h"
#include "printing/registrations_list.h"
#include "printing/team_ranking_lists.h"
#include "printing/runner_detections_print.h"
#include "printing/split_detail_lists.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/frame.h"
#include "ui/services.h"

CRimboView* g_pMainView = nullptr;

namespace {

constexpr const char* kViewSection = "View";
constexpr int kBalloonIcon = 297;
constexpr uint32_t kBalloonTimeoutMs = 1500;

const char* MainViewLang(const char* english, const char* french) {
  return g_bLangFR ? french : english;
}

// Whether the list of a view type shows objects of that item kind (a marker made from the menu
// is a club of the club list).
bool ListShowsKind(int32_t viewType, int32_t kind) {
  switch (viewType) {
    case kViewRunners:
      return kind == CItem::kRunner;
    case kViewRaces:
      return kind == CItem::kRace;
    default:
      return kind == CItem::kTeam || kind == CItem::kMarker;
  }
}

// Every character of the 8-bit set upper-cased as MakeUpperAnsi does it.
const std::array<unsigned char, 256>& UpperCaseTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::string all(256, '\0');
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>(i);
    MakeUpperAnsi(all);
    std::array<unsigned char, 256> result{};
    for (size_t i = 0; i < all.size(); ++i) result[i] = static_cast<unsigned char>(all[i]);
    return result;
  }();
  return table;
}

// The frame's own text of its first pane while nothing is going on.
std::string IdleStatusText() { return g_bLangFR ? "Prêt" : "Ready"; }

// The status pane on the user-interface thread; nothing without a main window.
void ShowStatusOnFrame(const std::string& text) {
  if (g_pMainFrame == nullptr) return;
  try {
    std::string shown = text.empty() ? IdleStatusText() : text.substr(0, CRimboView::kMaxStatusText);
    g_pMainFrame->SetStatusText(0, shown);
  } catch (const std::exception& e) {
    // The status line is never worth stopping what called it.
    LogMessage(LOG_ERROR, "Status line: %s", "Ligne d'état : %s", e.what());
  }
}

}  // namespace

// --- Status line ---------------------------------------------------------------------------

void SetStatusText(const std::string& text) {
  if (ui::IsUiThread()) {
    ShowStatusOnFrame(text);
    return;
  }
  // A worker never touches the window, nor asks whether it exists: a copy of the text waits in
  // the main window's queue, which the window's 200 ms timer empties.
  QueueStatusText(text.empty() ? std::string("Okay") : text.substr(0, CRimboView::kMaxStatusText));
}

void ResetStatusText() { SetStatusText(std::string()); }

void SetStatusTextFromId(int id) { SetStatusText(LoadResString(id, "")); }

// --- Life ----------------------------------------------------------------------------------

CPrintFrame& CRimboView::GetPrintFrame() {
  m_printFrame.SetDocument(g_pCurrentDoc);
  return m_printFrame;
}

CRimboView::CRimboView(ui::Frame& frame) : m_frame(frame), m_timers(*this) {
  g_pMainView = this;
  InstallRaceAndClubLists(m_printFrame);
  InstallRegistrationsList(m_printFrame);
  InstallRankingLists(m_printFrame);
  InstallTeamRankingLists(m_printFrame);
  InstallSplitDetailLists(m_printFrame);
  InstallRunnerDetectionsPrint(m_printFrame);
  // Closing the main window leaves the print preview first.
  SetPreviewCloser([] { return ClosePrintPreview(); });
  // The competition's own prints, chosen in the print menu.
  InstallUserDefinedPrint(m_printFrame);
  // A view type from the user's file is one of the three lists, else the runner list.
  const int32_t viewType = GetSettingInt(kViewSection, "ViewType", kViewRunners);
  m_nViewType = viewType >= kViewRunners && viewType <= kViewClubs ? viewType : kViewRunners;
  m_bShowHandicap = GetSettingBool(kViewSection, "ShowHandicap", true) != 0;
  m_bShowMarker = GetSettingBool(kViewSection, "ShowMarker", true) != 0;

  ui::ListControl& list = frame.GetClientList();
  list.SetMultipleSelection(true);
  m_list.Attach(list);
  // A header clicked again on the same data turns the order round without sorting it again.
  m_list.SetDataVersionSource([this] { return GetDataVersion(); });
  // The rows are the competition's objects, which the detection thread changes: a sort reads
  // them under the competition lock, a piece at a time, the waiting detections let in between
  // unless an outer hold holds the lock anyway.
  m_list.SetRowReadHold(
      [](const std::function<void()>& read) {
        CDocLocker lock("SortList");
        read();
      },
      [] {
        if (!HoldsDocLock()) LetDocLockWaitersIn();
      });
  list.onSelectionChanged = [this] { OnListSelectionChanged(); };
  list.onDoubleClick = [this](int32_t) { OnListDoubleClick(); };
  list.onContextMenu = [this](int32_t, platform::Point at) { TrackListMenu(at); };
  m_timers.Start();
  // Detection threads reach the windows under the competition lock only.
  CDocLocker lock("CRimboView");
  if (g_pCurrentDoc != nullptr) g_pCurrentDoc->SetWindows(this);
}

CRimboView::~CRimboView() {
  // The preview prints through this view's frame.
  static_cast<void>(ClosePrintPreview());
  {
    // No detection thread is inside the view once the document forgot it under the lock.
    CDocLocker lock("~CRimboView");
    if (g_pCurrentDoc != nullptr && g_pCurrentDoc->GetWindows() == this)
      g_pCurrentDoc->SetWindows(nullptr);
  }
  ui::KillTimers(this);
  SaveColumnsState();
  SettingMayStayUnsaved(WriteSettingInt(kViewSection, "ViewType", m_nViewType));
  SettingMayStayUnsaved(WriteSettingBool(kViewSection, "ShowHandicap", m_bShowHandicap));
  SettingMayStayUnsaved(WriteSettingBool(kViewSection, "ShowMarker", m_bShowMarker));
  if (ui::ListControl* list = m_list.GetListControl()) {
    list->onSelectionChanged = nullptr;
    list->onDoubleClick = nullptr;
    list->onContextMenu = nullptr;
  }
  // The keypad capture records into the competition this view shows: it goes with the view.
  if (IsKeypadCaptureInstalled()) RemoveKeypadCapture();
  if (g_pMainView == this) g_pMainView = nullptr;
}

void CRimboView::OnInitialUpdate() {
  Refresh(false);
  // Every instance of the program takes keypad times, the second one included; a capture
  // already installed stays as it is.
  if (!IsKeypadCaptureInstalled()) InstallKeypadCapture();
}

void CRimboView::PostInitialUpdate() {
  ui::PostDocumentCall([] {
    if (g_pMainView != nullptr) g_pMainView->OnInitialUpdate();
  });
}

CRimboDoc* CRimboView::GetDocument() const { return g_pCurrentDoc; }

CItem* CRimboView::RowItem(int32_t row) const {
  // Every row of the view is one of the document's objects.
  return static_cast<CItem*>(m_list.GetRowData(row));
}

// --- Commands ------------------------------------------------------------------------------

bool CRimboView::OnCommand(int32_t id) {
  switch (id) {
    case ID_VIEW_RUNNERS:
    case ID_VIEW_RACES:
    case ID_VIEW_CLUBS: {
      ui::WaitCursor wait;
      RefillList(id - ID_VIEW_RUNNERS);
      return true;
    }
    case ID_VIEW_REFRESH:
      if (CRimboDoc* doc = GetDocument()) {
        CDocLocker lock("OnViewRefresh");
        static_cast<void>(doc->DozRecompute());
      }
      Refresh(false);
      return true;
    case ID_SELECT_ALL_ITEMS:
      SelectAllRows();
      return true;
    case ID_NEXT_RUNNER_IN_ERROR:
      OnNextDozRunnerInError();
      return true;
    case ID_PREVIOUS_RUNNER_IN_ERROR:
      OnPreviousDozRunnerInError();
      return true;
    case ID_VIEW_LIST_TOP:
      OnViewListTop();
      return true;
    case ID_VIEW_LIST_BOTTOM:
      OnViewListBottom();
      return true;
    case ID_SELECT_CATEGORY_PODIUMS:
      OnSelectCategoryPodiums();
      return true;
    default:
      return false;
  }
}

void CRimboView::UpdateCommandUI() {
  m_frame.CheckCommand(ID_VIEW_RUNNERS, m_nViewType == kViewRunners);
  m_frame.CheckCommand(ID_VIEW_RACES, m_nViewType == kViewRaces);
  m_frame.CheckCommand(ID_VIEW_CLUBS, m_nViewType == kViewClubs);
  UpdateNavigationCommandsForSelection();
}

// --- Rows ----------------------------------------------------------------------------------

int32_t CRimboView::InsertObjectRow(CItem& item) {
  if (m_nViewType == kViewRunners && item.GetItemKind() == CItem::kRunner) {
    const CCourse* filter = GetSelectedRace();
    if (filter != nullptr && static_cast<CRunner&>(item).m_pCourse != filter) return -1;
  }
  // A new object may take the address of one deleted earlier: what was known of the rows goes.
  BumpDataVersion();
  // The new row goes where the sort puts it: the 60,000 others need no sort for it.
  const int32_t index = m_list.InsertRowSorted(&item);
  if (index < 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Err #287434 Listbox insertion\n(%d elements)",
                  static_cast<int>(m_list.GetRowCount()));
    static_cast<void>(AppMessageBox(text, ui::MB_OK));
    return -1;
  }
  SelectOnly(index);
  return index;
}

void CRimboView::RemoveObjectRow(CItem& item) {
  BumpDataVersion();
  const int32_t row = m_list.FindRow(&item);
  if (row < 0) {
    SelectRow(m_list.GetRowCount() - 1, true);
    return;
  }
  m_list.DeleteRow(row);
  const int32_t count = m_list.GetRowCount();
  if (row < count) {
    SelectRow(row, true);
  } else if (count > 0) {
    SelectRow(count - 1, true);
  }
}

void CRimboView::RemoveObjectRows(const std::vector<CItem*>& items) {
  if (items.empty()) return;
  BumpDataVersion();
  ui::WaitCursor wait;
  const std::unordered_set<const CAppListItemData*> gone(items.begin(), items.end());
  int32_t smallest = -1;
  {
    std::unique_ptr<ui::ListPaintLock> paint;
    if (ui::ListControl* list = m_list.GetListControl())
      paint = std::make_unique<ui::ListPaintLock>(*list);
    smallest = m_list.DeleteRows(gone, [](int32_t percent) {
      char text[64];
      std::snprintf(text, sizeof text,
                    g_bLangFR ? "Suppression de la liste : %d%%" : "Removing list elements: %d%%",
                    percent);
      ::SetStatusText(text);
    });
  }
  if (smallest < 0) return;  // none of them had a row
  const int32_t count = m_list.GetRowCount();
  if (smallest < count) {
    SelectRow(smallest, true);
  } else if (count > 0) {
    SelectRow(count - 1, true);
  }
}

CItem* CRimboView::GetSelectedObject() const {
  if (GetSelectedCount() != 1) return nullptr;
  return RowItem(m_list.GetFirstSelectedRow());
}

void CRimboView::GetSelectedObjects(std::vector<CItem*>& items) const {
  const ui::ListControl* list = m_list.GetListControl();
  if (list == nullptr) return;
  for (int32_t row : list->GetSelectedRows()) {
    if (CItem* item = RowItem(row)) items.push_back(item);
  }
}

void CRimboView::SelectObjects(const std::vector<CItem*>& items) {
  ui::ListControl* list = m_list.GetListControl();
  if (list == nullptr) return;
  const std::unordered_set<const CAppListItemData*> wanted(items.begin(), items.end());
  std::set<int32_t> rows;
  for (int32_t row = 0; row < m_list.GetRowCount(); ++row) {
    if (wanted.count(m_list.GetRowData(row)) != 0) rows.insert(rows.end(), row);
  }
  m_list.SetSelection(rows, list->GetFocusedRow());
}

int32_t CRimboView::GetSelectedCount() const {
  const ui::ListControl* list = m_list.GetListControl();
  return list != nullptr ? list->GetSelectedCount() : 0;
}

void CRimboView::DeleteAllRows() {
  BumpDataVersion();
  m_list.DeleteAllRows();
}

void CRimboView::SelectRow(int32_t row, bool select) {
  ui::ListControl* list = m_list.GetListControl();
  if (list == nullptr) return;
  if (row == -1) {
    if (select) {
      list->SelectAll();
      if (m_list.GetRowCount() > 0 && list->GetFocusedRow() < 0) list->SetFocusedRow(0);
    } else {
      list->ClearSelection();
    }
    return;
  }
  if (row < 0 || row >= m_list.GetRowCount()) return;
  list->SelectRow(row, select);
  if (select) list->SetFocusedRow(row);
}

void CRimboView::SelectAllRows() { SelectRow(-1, true); }

void CRimboView::SelectOnly(int32_t row) {
  ui::ListControl* list = m_list.GetListControl();
  if (list == nullptr || row < 0 || row >= m_list.GetRowCount()) return;
  list->ClearSelection();
  list->SelectRow(row, true);
  list->SetFocusedRow(row);
  list->EnsureVisible(row);
}

// --- Filling -------------------------------------------------------------------------------

void CRimboView::Refresh(bool noRecompute) {
  ui::WaitCursor wait;
  BumpDataVersion();
  m_list.DeleteAllRows();
  if (!noRecompute) {
    if (CRimboDoc* doc = GetDocument()) {
      CDocLocker lock("Refresh");
      doc->RecomputeRunnerRanks();
    }
  }
  RefillList(m_nViewType);
}

void CRimboView::RefillList(int32_t viewType) {
  if (viewType < kViewRunners || viewType > kViewClubs) return;
  CDocLocker lock("RefillList");
  CRimboDoc* doc = GetDocument();
  // What stays selected: a runner's club when the club list replaces the runner list, nothing
  // otherwise, and nothing at all once another competition file is open.
  static std::string s_lastPath;
  CItem* select = GetSelectedObject();
  const std::string path = doc != nullptr ? doc->GetPathName() : std::string();
  if (path != s_lastPath) {
    select = nullptr;
    s_lastPath = path;
  } else if (doc == nullptr || doc->GetRunnerList().empty()) {
    select = nullptr;
  } else if (select != nullptr && select->GetItemKind() == CItem::kRunner &&
             viewType == kViewClubs) {
    select = static_cast<CRunner*>(select)->m_pTeam;
  } else {
    select = nullptr;
  }
  RenameObjectMenu(viewType);
  m_list.DeleteAllRows();
  BuildColumns(viewType);
  m_nViewType = viewType;
  FillList(select);
  UpdateCommandUI();
}

void CRimboView::RenameObjectMenu(int32_t viewType) {
  // The third menu of the menu bar works on the objects of the list shown and is named after
  // them; a menu bar whose third menu is another one keeps it as it is.
  static constexpr int kNames[] = {33080, 33081, 33082};
  static constexpr const char* kDefaults[] = {"Coureur", "Course", "Club"};
  ui::Menu menu = m_frame.GetMenuBar();
  if (menu.Items().size() < 3) return;
  std::string current = menu.Items()[2].text;
  std::erase(current, '&');
  bool objectMenu = false;
  for (size_t i = 0; i < std::size(kNames); ++i)
    objectMenu = objectMenu || current == LoadResString(kNames[i], kDefaults[i]);
  const std::string name = LoadResString(kNames[viewType], kDefaults[viewType]);
  if (!objectMenu || current == name) return;
  // The main window keeps it: its menu bar is built again when the recent files change.
  if (auto* main = dynamic_cast<CMainFrame*>(&m_frame)) {
    main->SetObjectMenuTitle(name);
    return;
  }
  menu.Items()[2].text = name;
  m_frame.SetMenuBar(std::move(menu));
}

void CRimboView::BuildColumns(int32_t viewType) {
  SaveColumnsState();
  // One character unit: the list font's average character width, plus one pixel.
  int32_t unit = 1;
  if (const ui::ListControl* list = m_list.GetListControl()) {
    static constexpr std::string_view kSample =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const int32_t width = list->GetTextExtent(kSample).cx;
    if (width > 0) unit = (width + static_cast<int32_t>(kSample.size()) / 2) /
                              static_cast<int32_t>(kSample.size()) + 1;
  }
  std::vector<CAppListColumnDesc> columns;
  switch (viewType) {
    case kViewClubs:
      columns = BuildClubColumns(unit);
      break;
    case kViewRaces:
      columns = BuildRaceColumns(unit);
      break;
    default: {
      static const std::array<COriDesc, 25> kNoFields{};
      const CRimboDoc* doc = GetDocument();
      columns = BuildRunnerColumns(unit, doc != nullptr ? doc->m_userFieldDescs : kNoFields);
      break;
    }
  }
  m_list.RemoveAllColumns();
  const std::string name = GetMainListName(viewType);
  m_list.SetListName(name);
  for (size_t i = 0; i < columns.size(); ++i)
    m_list.AddColumn(static_cast<int32_t>(i), columns[i], columns[i].shownByDefault);
  m_list.AdjustColumnWidths();

  // The saved layout comes from the user's file: a damaged order is refused whole by the list,
  // widths are kept within each column's limits, a sort naming no shown column sorts nothing.
  const std::vector<int32_t> state = GetSettingIntList(kLayoutSection, name + "ColumnsState");
  if (!state.empty()) static_cast<void>(m_list.SetColumnOrder(state));
  const std::vector<int32_t> widths = GetSettingIntList(kLayoutSection, name + "ColumnsWidth");
  if (!widths.empty()) m_list.SetColumnWidths(widths);
  const int32_t sort = GetSettingInt(kLayoutSection, name + "SortColumn", 1);
  if (sort >= 1 && sort <= kRunnerColumnCount) {
    m_list.SortByColumn(sort - 1, true);
  } else if (sort <= 0 && sort >= -kRunnerColumnCount) {
    m_list.SortByColumn(-sort - 1, false);
  }
}

void CRimboView::SaveColumnsState() {
  const std::string name = m_list.GetListName();
  if (name.empty()) return;
  std::vector<int32_t> order;
  m_list.GetColumnOrder(order);
  if (!order.empty())
    SettingMayStayUnsaved(WriteSettingIntList(kLayoutSection, name + "ColumnsState", order));
  std::vector<int32_t> widths;
  m_list.GetColumnWidths(widths);
  if (!widths.empty())
    SettingMayStayUnsaved(WriteSettingIntList(kLayoutSection, name + "ColumnsWidth", widths));
  bool ascending = true;
  const int32_t column = std::max(m_list.GetSortColumn(ascending), 0);
  SettingMayStayUnsaved(WriteSettingInt(kLayoutSection, name + "SortColumn",
                                        ascending ? column + 1 : -(column + 1)));
}

void CRimboView::FillList(CItem* select) {
  BumpRowsVersion();
  const CCourse* filter = m_nViewType == kViewRunners ? GetSelectedRace() : nullptr;
  m_list.DeleteAllRows();
  CRimboDoc* doc = GetDocument();
  if (doc != nullptr) {
    const std::vector<CItem*> items = doc->GetObjectList(m_nViewType);
    SetStatusTextFromId(32988);
    std::unique_ptr<ui::ListPaintLock> paint;
    if (ui::ListControl* list = m_list.GetListControl())
      paint = std::make_unique<ui::ListPaintLock>(*list);
    std::vector<CAppListItemData*> rows;
    rows.reserve(items.size());
    for (CItem* item : items) {
      if (filter != nullptr && static_cast<const CRunner*>(item)->m_pCourse != filter) continue;
      rows.push_back(item);
    }
    m_list.AppendRows(rows);
    ::SetStatusText(MainViewLang("Sort list...", "Tri de la liste...."));
    m_list.ReSort();
  }
  const int32_t row = select != nullptr ? m_list.FindRow(select) : -1;
  if (row >= 0) {
    SelectOnly(row);
  } else {
    SelectRow(0, true);
  }
  ResetStatusText();
}

void CRimboView::ReSort() {
  m_list.ReSort();
  BumpDataVersion();
}

void CRimboView::RepaintList() {
  BumpDataVersion();
  if (ui::ListControl* list = m_list.GetListControl()) list->RedrawAll();
}

void CRimboView::ShowFirstSelected() {
  const int32_t first = m_list.GetFirstSelectedRow();
  if (ui::ListControl* list = m_list.GetListControl(); list != nullptr && first >= 0)
    list->EnsureVisible(first);
}

void CRimboView::FocusList() {
  // The list of the main window is its only child: it has the focus whenever the window has.
  BumpDataVersion();
}

void CRimboView::OnCbCourseChange() {
  CDocLocker lock("OnCbCourseChange");
  CRimboDoc* doc = GetDocument();
  if (doc != nullptr && doc->GetCourseList().size() > 1) {
    ui::WaitCursor wait;
    // Only the rows change with the race chosen: the columns, their order, widths and sort stay
    // as they are, and nothing is written to the settings until the view changes or closes.
    FillList(nullptr);
    UpdateCommandUI();
  }
}

// --- Rows from other threads ---------------------------------------------------------------

void CRimboView::AddItemRow(CItem& item) {
  if (!ui::IsUiThread()) {
    PostUpdateItem(&item);
    return;
  }
  // A runner created while the races or the clubs are shown gets its row at the next fill.
  if (!ListShowsKind(m_nViewType, item.GetItemKind())) return;
  static_cast<void>(InsertObjectRow(item));
}

void CRimboView::PostUpdateItem(CItem* item) {
  if (item == nullptr || item->GetItemKind() != CItem::kRunner) return;
  // The call carries the runner's address and bib, never a pointer it would use: by the time
  // it runs the runner may be gone, and it is looked up again under the competition lock.
  const CItem* key = item;
  const int32_t bib = static_cast<const CRunner*>(item)->m_nBib;
  // A row update waits while a progress window pumps in the middle of an operation.
  ui::PostDocumentCall([key, bib] {
    if (g_pMainView != nullptr) g_pMainView->OnUpdateItem(key, bib);
  });
}

void CRimboView::OnUpdateItem(const CItem* item, int32_t bib) {
  if (item == nullptr || m_nViewType != kViewRunners) return;
  CDocLocker lock("UpdateItem");
  CRimboDoc* doc = GetDocument();
  if (doc == nullptr) return;
  // Found through the bib index: only a bib that several runners carry (an input error) or no
  // bib has the list read. The address is compared, never followed, until the runner is found.
  CRunner* runner = FindRunnerForBib(doc->GetRunnerList(), bib);
  if (runner != item && (runner != nullptr || bib <= 0)) {
    runner = nullptr;
    for (const auto& candidate : doc->GetRunnerList()) {
      if (candidate.get() == item) {
        runner = candidate.get();
        break;
      }
    }
  }
  // Deleted meanwhile (or its place taken by another runner): nothing to show.
  if (runner == nullptr || runner->m_nBib != bib) return;
  const CCourse* filter = GetSelectedRace();
  if (filter != nullptr && runner->m_pCourse != filter) return;
  if (m_list.HasRow(runner)) return;  // one row per runner
  BumpDataVersion();
  m_list.AppendRow(runner);
}

void CRimboView::PostFindRunner(std::string text, bool forward) {
  ui::PostToUiThread([text = std::move(text), forward] {
    if (g_pMainView != nullptr) g_pMainView->OnFindRunner(text, forward);
  });
}

void CRimboView::OnFindRunner(const std::string& text, bool forward) {
  const int32_t count = m_list.GetRowCount();
  if (m_nViewType != kViewRunners || count == 0 || text.empty()) return;
  const int32_t d = forward ? 1 : -1;
  int32_t start = m_list.GetFirstSelectedRow();
  if (start < 0) start = forward ? 0 : count - 1;

  // Digits first: a bib, never a name. A number out of range names no runner.
  const bool byBib = std::isdigit(static_cast<unsigned char>(text[0])) != 0;
  int32_t bib = -1;
  if (byBib) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno == 0 && value > 0 && value <= INT32_MAX) bib = static_cast<int32_t>(value);
  }
  std::string prefix = text;
  MakeUpperAnsi(prefix);
  const std::array<unsigned char, 256>& upper = UpperCaseTable();
  const auto matches = [&](int32_t row) {
    const CItem* item = RowItem(row);
    if (item == nullptr || item->GetItemKind() != CItem::kRunner) return false;
    const CRunner& runner = static_cast<const CRunner&>(*item);
    if (byBib) return bib > 0 && runner.m_nBib == bib;
    // The last name's beginning, upper-cased as it is compared: no copy per row.
    const std::string& name = runner.m_strLastName;
    if (name.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (upper[static_cast<unsigned char>(name[i])] != static_cast<unsigned char>(prefix[i]))
        return false;
    }
    return true;
  };
  for (int32_t row = start + d; row >= 0 && row < count; row += d) {
    if (matches(row)) {
      SelectOnly(row);
      return;
    }
  }
  for (int32_t row = forward ? 0 : count - 1; forward ? row <= start : row >= start; row += d) {
    if (matches(row)) {
      SelectOnly(row);
      ShowListBalloon("", kBalloonIcon, forward ? 33410 : 33411,
                      forward ? "Fin de liste atteinte.\nRecherche recommencée depuis le début "
                                "de la liste."
                              : "Fin de liste atteinte.\nRecherche recommencée depuis la fin de "
                                "la liste.",
                      kBalloonTimeoutMs);
      return;
    }
  }
  ShowListBalloon("", kBalloonIcon, 33412, "Aucun coureur n'a été trouvé.", kBalloonTimeoutMs);
}

void CRimboView::ShowListBalloon(const std::string& title, int iconId, int stringId,
                                 const std::string& defaultText, uint32_t timeoutMs) {
  std::string text = stringId != 0 ? LoadResString(stringId, defaultText) : defaultText;
  if (text.empty()) text = defaultText;
  const uint32_t options = CBalloonHelp::BHO_CLOSE_MOUSE_MOVE | CBalloonHelp::BHO_SMALL_ICON;
  const ui::ListControl* list = m_list.GetListControl();
  const int32_t row = m_list.GetFirstSelectedRow();
  if (list != nullptr && row >= 0) {
    // A third of the way along the row, on its top edge; the frame turns it into the screen's.
    const platform::Rect cell = list->GetCellRect(row, 0);
    const int32_t width = std::min(list->GetTotalWidth(), list->GetClientWidth());
    CBalloonHelp::LaunchBalloon(title, text, {cell.left + width / 3, cell.top}, iconId, options,
                                &m_frame, "", timeoutMs);
  } else {
    CBalloonHelp::LaunchBalloon(title, text, ui::GetMessagePoint(), iconId, options, nullptr, "",
                                timeoutMs);
  }
}

// --- The list's notifications --------------------------------------------------------------

void CRimboView::OnListSelectionChanged() {
  UpdateNavigationCommandsForSelection();
  if (m_nViewType != kViewRunners) return;
  const CItem* item = RowItem(m_list.GetFirstSelectedRow());
  if (item == nullptr || item->GetItemKind() != CItem::kRunner) return;
  std::string reason;  // "OK" for a valid result
  {
    // The detection thread adds the runner's passings meanwhile.
    CDocLocker lock("SelectionCheck");
    const CRimboDoc* doc = GetDocument();
    if (doc == nullptr || !doc->HasDetections()) return;
    static_cast<void>(static_cast<const CRunner*>(item)->CheckDetections(reason));
  }
  ::SetStatusText(reason);
}

void CRimboView::OnListDoubleClick() {
  std::vector<CItem*> selected;
  GetSelectedObjects(selected);
  if (!selected.empty()) {
    if (CRimboDoc* doc = GetDocument()) doc->EditObject(*selected.front());
  }
  const int32_t first = m_list.GetFirstSelectedRow();
  if (ui::ListControl* list = m_list.GetListControl(); list != nullptr && first >= 0)
    list->EnsureVisible(first);
  SelectObjects(selected);
}

// --- What the document asks of the list ----------------------------------------------------

int32_t CRimboView::GetSelectedItems(std::vector<CItem*>& items) {
  const size_t before = items.size();
  GetSelectedObjects(items);
  return items.size() > before ? items[before]->GetItemKind() : 0;
}

void CRimboView::GetRowItems(std::vector<CItem*>& items) {
  items.reserve(items.size() + static_cast<size_t>(m_list.GetRowCount()));
  for (int32_t row = 0; row < m_list.GetRowCount(); ++row) {
    if (CItem* item = RowItem(row)) items.push_back(item);
  }
}

int32_t CRimboView::GetSortColumn() const {
  bool ascending = true;
  return m_list.GetSortColumn(ascending);
}

bool CRimboView::IsSortAscending() const {
  bool ascending = true;
  m_list.GetSortColumn(ascending);
  return ascending;
}

void CRimboView::MarkItemChanged(CItem& item) {
  {
    std::scoped_lock lock(m_markMutex);
    m_marked.insert(&item);
    m_errorChanged.insert(&item);
  }
  // The runner alone changed: the rows and the other runners' answers stay.
  ++m_nDataVersion;
}

void CRimboView::OnRowRepaintTimer() { m_timers.OnRacePass(); }

void CRimboView::RepaintMarkedRows() {
  if (m_nViewType != kViewRunners) return;
  std::unordered_set<const CItem*> marked;
  {
    std::scoped_lock lock(m_markMutex);
    marked.swap(m_marked);
  }
  const ui::ListControl* list = m_list.GetListControl();
  if (marked.empty() || list == nullptr) return;
  // Only rows on screen are painted; the others are painted afresh when scrolled to. Addresses
  // are compared, never followed: a runner deleted since its mark has no row any more.
  const int32_t top = list->GetTopRow();
  const int32_t last = std::min(m_list.GetRowCount() - 1, top + list->GetCountPerPage() + 1);
  for (int32_t row = std::max(top, 0); row <= last; ++row) {
    if (marked.count(RowItem(row)) != 0) m_list.RedrawRow(row, true);
  }
}

void CRimboView::RestartRecomputeTimer(int32_t delayMs) {
  m_timers.RestartRecomputeTimer(delayMs);
}

void CRimboView::RedrawVisibleRows() { m_list.RedrawVisibleRows(true); }

void CRimboView::InvalidateView() {
  if (ui::ListControl* list = m_list.GetListControl()) list->RedrawAll();
}

void CRimboView::ShowStatusText(const std::string& text) { ::SetStatusText(text); }

void CRimboView::UpdateStatusPanes() {
  if (g_pMainFrame != nullptr && &m_frame == g_pMainFrame) g_pMainFrame->UpdateStatusPanes();
}

// --- The main window's parts --------------------------------------------------------------
// The race filter box, the status-text queue and the status panes belong to the main window.

bool CRimboView::HasRaceSelector() const { return MainFrame() != nullptr; }

void CRimboView::FillRaceSelector(const std::vector<RaceSelectorItem>& items, int32_t selected) {
  CMainFrame* frame = MainFrame();
  if (frame == nullptr) return;
  frame->FillRaceSelector(items, selected);
  m_pRaceFilter = frame->GetSelectedRace();
}

void CRimboView::AddRaceToSelector(const RaceSelectorItem& item) {
  if (CMainFrame* frame = MainFrame()) frame->AddRaceToSelector(item);
}

CMainFrame* CRimboView::MainFrame() const {
  return g_pMainFrame != nullptr && &m_frame == g_pMainFrame ? g_pMainFrame : nullptr;
}

CCourse* CRimboView::GetSelectedRace() const {
  // A race deleted since it was chosen limits nothing: all races.
  const CRimboDoc* doc = GetDocument();
  if (m_pRaceFilter == nullptr || doc == nullptr) return nullptr;
  for (const auto& race : doc->GetCourseList()) {
    if (race.get() == m_pRaceFilter) return m_pRaceFilter;
  }
  return nullptr;
}

void CRimboView::SetStatusText(const std::string& text) { ::SetStatusText(text); }

void CRimboView::SetPrintSplitTimesMenuText(const std::string& /*text*/) {
  if (CMainFrame* frame = MainFrame()) frame->RefreshMadeMenuTexts();
}

void CRimboView::ShowServerInfo() {
  if (g_pMainFrame != nullptr) g_pMainFrame->ShowServerInfo();
}

void CRimboView::PostCommand(int32_t command) {
  // A command may change the competition: it waits for a progress window to go.
  ui::PostDocumentCall([command] {
    if (g_pMainFrame != nullptr) static_cast<void>(g_pMainFrame->UserCommand(command));
  });
}

int32_t CRimboView::CountConnectedClients() const {
  return GetDetectionClientCount() + GetResultMonitorCount();
}

void CRimboView::BroadcastCompetitionInfo() {
  BroadcastProgramInfo();
  if (CRimboDoc* doc = GetDocument()) BroadcastRaceClocks(doc->GetCourseList());
}
