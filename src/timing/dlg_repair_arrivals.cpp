/*
 * Shows a race's times and its bibs as two parallel lists, where row n of one belongs to row n of
 * the other, and lets the user edit both. The edits go through m_lists, which returns a refusal or
 * the row to select; AfterTimeEdit and AfterBibEdit then refresh the window. ApplyRepair is called
 * on OK, or when the user agrees to it before changing race, and in both cases the duplicate check
 * must pass first. The m_bSyncing flag mutes the selection handlers while the code itself changes
 * the lists.
 */
#include "timing/dlg_repair_arrivals.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/run_position.h"
#include "dialogs/dlg_offset_chronos.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

// What outlives the window until the program ends: its place and the "Synchroniser" state.
struct RepairRunState {
  CRunPosition position;
  // Read by SyncSelection on each selection change and shown by the check box when the window
  // opens again.
  bool synchronize = true;
};

// A single state for all windows of this class, created at the first call.
RepairRunState& RunState() {
  static RepairRunState state;
  return state;
}

ui::DialogTemplate RepairTemplate() {
  using ui::ControlKind;
  using T = CDlgRepairArrivals;
  ui::DialogTemplate t;
  t.id = T::IDD;
  t.caption = "Réorganisation totale des arrivées";
  t.size = {372, 262};
  // The times on the left, the bibs on the right, the buttons of each between them.
  t.controls = {
      {ControlKind::Static, -1, "Course :", 0, 0, 0, 1, 1, {7, 9, 60, 17}},
      {ControlKind::ComboDropList, T::IDC_RACE, "", ui::CS_SORT, 0, 1, 3, 1, {64, 7, 365, 90}},
      {ControlKind::Static, -1, "Temps saisis", 0, 1, 0, 1, 1, {7, 26, 120, 34}},
      {ControlKind::Static, -1, "Dossards saisis", 0, 1, 3, 1, 1, {252, 26, 365, 34}},
      {ControlKind::ListControl, T::IDC_TIMES, "", ui::CS_EXPAND, 2, 0, 1, 9, {7, 36, 120, 226}},
      {ControlKind::Edit, T::IDC_TIME, "", 0, 2, 1, 1, 1, {126, 36, 184, 48}},
      {ControlKind::Edit, T::IDC_BIB, "", 0, 2, 2, 1, 1, {190, 36, 246, 48}},
      {ControlKind::ListControl, T::IDC_BIBS, "", ui::CS_EXPAND, 2, 3, 1, 9, {252, 36, 365, 226}},
      {ControlKind::PushButton, T::IDC_INSERT_TIME, "Insérer >>", 0, 3, 1, 1, 1,
       {126, 54, 184, 68}},
      {ControlKind::PushButton, T::IDC_INSERT_BEFORE, "<< Insérer avant", 0, 3, 2, 1, 1,
       {190, 54, 246, 68}},
      {ControlKind::PushButton, T::IDC_REPLACE_TIME, "Remplacer >>", 0, 4, 1, 1, 1,
       {126, 72, 184, 86}},
      {ControlKind::PushButton, T::IDC_INSERT_AFTER, "<< Insérer après", 0, 4, 2, 1, 1,
       {190, 72, 246, 86}},
      {ControlKind::PushButton, T::IDC_DELETE_TIME, "Supprimer >>", 0, 5, 1, 1, 1,
       {126, 90, 184, 104}},
      {ControlKind::PushButton, T::IDC_BIB_UP, "<<  Remonter", 0, 5, 2, 1, 1,
       {190, 90, 246, 104}},
      {ControlKind::PushButton, T::IDC_DUPLICATE_TIME, "Dupliquer >>", 0, 6, 1, 1, 1,
       {126, 108, 184, 122}},
      {ControlKind::PushButton, T::IDC_BIB_DOWN, "<< Descendre", 0, 6, 2, 1, 1,
       {190, 108, 246, 122}},
      {ControlKind::PushButton, T::IDC_SHIFT_TIMES, "Décaler >>", 0, 7, 1, 1, 1,
       {126, 126, 184, 140}},
      {ControlKind::PushButton, T::IDC_DELETE_BIB, "<< Supprimer", 0, 7, 2, 1, 1,
       {190, 126, 246, 140}},
      {ControlKind::PushButton, T::IDC_COHERENCE, "Cohérence", 0, 8, 1, 1, 1,
       {126, 150, 184, 164}},
      {ControlKind::CheckBox, T::IDC_SYNCHRONIZE, "Synchroniser", 0, 8, 2, 1, 1,
       {190, 150, 246, 160}},
      {ControlKind::Static, -1, "les sélections", 0, 9, 2, 1, 1, {200, 162, 246, 170}},
      {ControlKind::Static, T::IDC_TIME_COUNT, "0 Temps", 0, 11, 0, 1, 1, {7, 232, 120, 240}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 11, 1, 1, 1, {126, 240, 184, 254}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 11, 2, 1, 1, {190, 240, 246, 254}},
      {ControlKind::Static, T::IDC_BIB_COUNT, "0 Dossards", 0, 11, 3, 1, 1,
       {252, 232, 365, 240}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(RepairTemplate);

// The plural starts at 2, so zero takes the singular: 0 gives "0 Dossard" and 2 gives "2 Dossards"
// with the fallback words.
std::string CountText(int32_t count, int pluralId, const char* plural, int singularId,
                      const char* singular) {
  const std::string word =
      count > 1 ? LoadResString(pluralId, plural) : LoadResString(singularId, singular);
  return std::to_string(count) + " " + word;
}

}  // namespace

// --- Rows ---------------------------------------------------------------------------------------

std::string CDlgRepairArrivals::Rows::GetCellText(int32_t row, int32_t /*subItem*/) const {
  // The text is fetched from the owner's lists at each call and no copy is kept here, so a change
  // shows once RefreshLists has set the counts and redrawn.
  const CRepairLists& lists = m_owner.m_lists;
  return m_bTimes ? lists.GetTimeLineText(row) : lists.GetBibLineText(row, m_owner.m_strNumberSign);
}

bool CDlgRepairArrivals::Rows::GetCellColors(int32_t row, int32_t /*subItem*/, bool selected,
                                             ui::Color& text, ui::Color& back) const {
  const CRepairLists& lists = m_owner.m_lists;
  // Navy is the background of a selected row without a mark; unselected, such a row is black on
  // white.
  ui::Color mark = kNavy;
  bool plain = true;
  if (m_bTimes) {
    // Being unpaired is tested first, so a time that is both unpaired and a tie copy shows red,
    // not grey.
    if (lists.IsTimeUnpaired(row)) {
      mark = kRed;
      plain = false;
    } else if (lists.IsTimeTieCopy(row)) {
      mark = kGrey;
      plain = false;
    }
  } else if (lists.IsBibUnpaired(row)) {
    mark = kRed;
    plain = false;
  }
  constexpr ui::Color kWhite = ui::Rgb(255, 255, 255);
  constexpr ui::Color kBlack = ui::Rgb(0, 0, 0);
  // A marked row keeps its colour when selected, but swaps it: red on white becomes white on red.
  text = selected ? kWhite : (plain ? kBlack : mark);
  back = selected ? mark : kWhite;
  return true;
}

// --- Window -------------------------------------------------------------------------------------

CDlgRepairArrivals::CDlgRepairArrivals(CRimboDoc& doc)
    : ui::Dialog(RepairTemplate()), m_doc(doc) {
  // The containers are handed over by address and the document is used until the window closes, so
  // the document has to outlive the window.
  m_lists.SetLists(&doc.GetRunnerList(), &doc.GetPushedTimes(), &doc.GetReservedTimes());
  OnClicked(IDC_INSERT_TIME, [this] { OnInsertTime(); });
  OnClicked(IDC_REPLACE_TIME, [this] { OnReplaceTime(); });
  OnClicked(IDC_DELETE_TIME, [this] { OnDeleteTime(); });
  OnClicked(IDC_DUPLICATE_TIME, [this] { OnDuplicateTime(); });
  OnClicked(IDC_SHIFT_TIMES, [this] { OnShiftTimes(); });
  OnClicked(IDC_INSERT_BEFORE, [this] { OnInsertBefore(); });
  OnClicked(IDC_INSERT_AFTER, [this] { OnInsertAfter(); });
  OnClicked(IDC_BIB_UP, [this] { OnBibUp(); });
  OnClicked(IDC_BIB_DOWN, [this] { OnBibDown(); });
  OnClicked(IDC_DELETE_BIB, [this] { OnDeleteBib(); });
  OnClicked(IDC_COHERENCE, [this] { OnCoherence(); });
  OnClicked(IDC_SYNCHRONIZE, [this] { OnSynchronize(); });
  On(IDC_RACE, ui::Notify::SelChanged, [this] { OnSelChangeRace(); });
  // Typing a time makes its insert button the default one, so Enter inserts it. The bib field does
  // the same with "insert after", and the last field typed in decides.
  On(IDC_TIME, ui::Notify::TextChanged, [this] {
    UpdateControls();
    SetDefaultButton(IDC_INSERT_TIME);
  });
  On(IDC_BIB, ui::Notify::TextChanged, [this] {
    UpdateControls();
    SetDefaultButton(IDC_INSERT_AFTER);
  });
}

CDlgRepairArrivals::~CDlgRepairArrivals() = default;

// Puts the window's place and the check box state back to their starting values together.
void CDlgRepairArrivals::ForgetRunState() { RunState() = RepairRunState{}; }

// Read from the document at each call, so the handlers follow its current setting.
bool CDlgRepairArrivals::IsCrossMode() const { return m_doc.m_bLanesCarryBibs != 0; }

void CDlgRepairArrivals::SetUpList(int32_t id, Rows& rows) {
  ui::ListControl& list = GetList(id);
  // The column doubles as the sign that the list is already set up, so a second call adds no
  // second column.
  if (list.GetColumnCount() == 0) {
    list.SetRowSource(&rows);
    list.SetHeaderVisible(false);
    list.SetFixedRowHeight(kRowHeight);
    ui::LogFont font;
    font.weight = 400;
    font.pitchAndFamily = 2;  // variable pitch
    list.SetFont(font);
    list.InsertColumn(0, {"", 400, ui::ListAlign::Left, 0});
  }
}

bool CDlgRepairArrivals::OnInitDialog() {
  // The remembered place is applied first; Close stores it again.
  RunState().position.Place(*this);
  m_strNumberSign = LoadResString(33380, "n°");
  SetUpList(IDC_TIMES, m_timeRows);
  SetUpList(IDC_BIBS, m_bibRows);
  // Attached once both lists have their row source, so a handler finds two usable lists.
  GetList(IDC_TIMES).onSelectionChanged = [this] { OnSelChangeTimes(); };
  GetList(IDC_BIBS).onSelectionChanged = [this] { OnSelChangeBibs(); };
  ui::WaitCursor wait;
  CCourse* first = nullptr;
  for (const auto& race : m_doc.GetRaceList()) {
    if (!CRepairLists::IsRepairable(*race)) continue;
    // The combo sorts its entries, so the race must be attached at the index AddString returns and
    // not at a running count. The entry holds a bare pointer: the race has to stay alive while the
    // window is open.
    const int32_t at = AddString(IDC_RACE, race->m_strName);
    SetItemData(IDC_RACE, at, reinterpret_cast<intptr_t>(race.get()));
    if (first == nullptr) first = race.get();
  }
  // The first race in the document's order, which may differ from the first in the sorted combo.
  // It stays null when no race can be repaired, and then the empty combo has nothing to select.
  SelectComboRace(first);
  // These two buttons exist for the user in cross mode alone; their handlers test the mode again.
  ShowItem(IDC_REPLACE_TIME, IsCrossMode());
  ShowItem(IDC_DUPLICATE_TIME, IsCrossMode());
  m_lists.SetCrossMode(IsCrossMode());
  m_lists.LoadLists(first);
  RefreshLists();
  CheckButton(IDC_SYNCHRONIZE, RunState().synchronize ? 1 : 0);
  // The duplicate check is left to a timer, so its message box does not come up from inside the
  // initialisation.
  SetTimer(kCheckTimer, 300);
  // Bibs are what the timekeeper types most.
  SetFocusItem(IDC_BIB);
  return false;
}

void CDlgRepairArrivals::OnTimer(uint32_t id) {
  // Stopped before the work, which makes each timer fire once. Otherwise it could fire again while
  // the message box of the duplicate check is open.
  KillTimer(id);
  if (id == kCheckTimer) {
    static_cast<void>(CheckDuplicateBibs());
  } else if (id == kDeleteAllTimer) {
    AfterBibEdit(m_lists.DeleteAllBibs());
  }
}

CCourse* CDlgRepairArrivals::GetComboRace() const {
  const int32_t selected = GetCurSel(IDC_RACE);
  // Null means that no race is selected, which is also the case with an empty combo.
  if (selected < 0) return nullptr;
  return reinterpret_cast<CCourse*>(GetItemData(IDC_RACE, selected));
}

// Compares addresses, since two races may bear the same name. A race that is not listed leaves the
// selection as it is.
void CDlgRepairArrivals::SelectComboRace(const CCourse* race) {
  for (int32_t i = 0; i < GetCount(IDC_RACE); ++i) {
    if (reinterpret_cast<const CCourse*>(GetItemData(IDC_RACE, i)) == race) {
      SetCurSel(IDC_RACE, i);
      return;
    }
  }
}

void CDlgRepairArrivals::UpdateControls() {
  SetItemText(IDC_TIME_COUNT,
              CountText(m_lists.GetTimeCount(), 32968, "Temps", 32967, "Temps"));
  SetItemText(IDC_BIB_COUNT,
              CountText(m_lists.GetBibCount(), 32970, "Dossards", 32969, "Dossard"));
  const bool timeTyped = !GetItemText(IDC_TIME).empty();
  EnableItem(IDC_INSERT_TIME, timeTyped);
  EnableItem(IDC_REPLACE_TIME, timeTyped);
  const int32_t bib = GetList(IDC_BIBS).GetFirstSelectedRow();
  const int32_t bibs = m_lists.GetBibCount();
  // An empty list has no row to select, so inserting is allowed at once and a missing bib is left
  // for InsertBib to refuse. Otherwise both a typed bib and a selected row are needed.
  const bool canInsertBib = bibs == 0 || (!GetItemText(IDC_BIB).empty() && bib >= 0);
  EnableItem(IDC_INSERT_BEFORE, canInsertBib);
  EnableItem(IDC_INSERT_AFTER, canInsertBib);
  EnableItem(IDC_DELETE_TIME, GetList(IDC_TIMES).GetFirstSelectedRow() >= 0);
  EnableItem(IDC_DELETE_BIB, bib >= 0);
  // The first row cannot go up nor the last one down: of 5 bibs, row 0 has only "down" and row 4
  // only "up".
  EnableItem(IDC_BIB_UP, bib > 0);
  EnableItem(IDC_BIB_DOWN, bib >= 0 && bib < bibs - 1);
}

void CDlgRepairArrivals::RefreshLists() {
  // Changing the counts may alter a selection, and the handlers must not react while one list is
  // updated and the other is not. They are muted, so UpdateControls is called by hand at the end.
  m_bSyncing = true;
  ui::ListControl& times = GetList(IDC_TIMES);
  ui::ListControl& bibs = GetList(IDC_BIBS);
  times.SetItemCount(m_lists.GetTimeCount());
  bibs.SetItemCount(m_lists.GetBibCount());
  times.RedrawAll();
  bibs.RedrawAll();
  m_bSyncing = false;
  UpdateControls();
}

void CDlgRepairArrivals::ShowRefusal(const CRepairLists::Result& result) {
  const char* text = "";
  switch (result.refusal) {
    case CRepairLists::kTimeRequired: text = "Temps obligatoire !"; break;
    case CRepairLists::kInvalidTime:
      text = "Temps invalide\nLe format est hh:mm:ss.ct ou hh.mm.ss.ct";
      break;
    case CRepairLists::kBibRequired:
      text = "Numéro de dossard obligatoire pour cette opération !";
      break;
    case CRepairLists::kInvalidBib: text = "Numéro de dossard invalide !"; break;
    case CRepairLists::kOtherRace:
      text = "Le coureur spécifié n'est pas engagé dans cette course !";
      break;
    case CRepairLists::kNoRunner: text = "Aucun coureur ne porte ce dossard !"; break;
    default: break;
  }
  // The refusal code is also the id of its string resource; the French text chosen above is the
  // fallback.
  static_cast<void>(
      AppMessageBox(LoadResString(result.refusal, text), ui::MB_OK | ui::MB_ICONWARNING));
}

// Common end of the time edits. A negative top scrolls just enough to show the selected row;
// otherwise the list returns to the scroll position saved before the edit.
void CDlgRepairArrivals::AfterTimeEdit(const CRepairLists::Result& result, int32_t top) {
  RefreshLists();
  ui::ListControl& times = GetList(IDC_TIMES);
  m_bSyncing = true;
  // Cleared in silence, so the other list does not follow an empty selection for a moment before
  // the new row is chosen.
  times.ClearSelection();
  m_bSyncing = false;
  if (result.select >= 0) {
    times.SelectRow(result.select);  // runs the selection handler
    if (top >= 0) times.SetTopRow(top);
    else times.EnsureVisible(result.select);
  } else {
    // With no row to select no handler would run, so it is called directly to update the buttons
    // and the other list.
    OnSelChangeTimes();
  }
}

// The same sequence for the bibs, without a saved scroll position.
void CDlgRepairArrivals::AfterBibEdit(const CRepairLists::Result& result) {
  RefreshLists();
  ui::ListControl& bibs = GetList(IDC_BIBS);
  m_bSyncing = true;
  bibs.ClearSelection();
  m_bSyncing = false;
  if (result.select >= 0) {
    bibs.SelectRow(result.select);
    bibs.EnsureVisible(result.select);
  } else {
    OnSelChangeBibs();
  }
}

void CDlgRepairArrivals::OnInsertTime() {
  const CRepairLists::Result result = m_lists.InsertTime(GetItemText(IDC_TIME));
  // A refused time stays in the field for the user to correct; the field is emptied after a
  // success.
  if (!result.Done()) {
    ShowRefusal(result);
    return;
  }
  SetItemText(IDC_TIME, "");
  AfterTimeEdit(result);
}

void CDlgRepairArrivals::OnReplaceTime() {
  if (!IsCrossMode()) return;
  const int32_t selected = GetList(IDC_TIMES).GetFirstSelectedRow();
  if (selected < 0) return;
  // Taken before the edit, because the refresh may scroll the list.
  const int32_t top = GetList(IDC_TIMES).GetTopRow();
  const CRepairLists::Result result = m_lists.ReplaceTime(selected, GetItemText(IDC_TIME));
  if (!result.Done()) {
    ShowRefusal(result);
    return;
  }
  SetItemText(IDC_TIME, "");
  AfterTimeEdit(result, top);
}

void CDlgRepairArrivals::OnDeleteTime() {
  const int32_t selected = GetList(IDC_TIMES).GetFirstSelectedRow();
  if (selected < 0) return;
  AfterTimeEdit(m_lists.DeleteTime(selected));
}

void CDlgRepairArrivals::OnDuplicateTime() {
  if (!IsCrossMode()) return;
  const int32_t selected = GetList(IDC_TIMES).GetFirstSelectedRow();
  if (selected < 0) return;
  const int32_t top = GetList(IDC_TIMES).GetTopRow();
  // Duplicating uses the selected row and not the typed text, which is dropped.
  SetItemText(IDC_TIME, "");
  AfterTimeEdit(m_lists.DuplicateTime(selected), top);
}

void CDlgRepairArrivals::OnShiftTimes() {
  if (m_lists.GetTimeCount() == 0) return;
  // Without a selection the row is -1, and max turns it into the first row.
  const int32_t selected = std::max(0, GetList(IDC_TIMES).GetFirstSelectedRow());
  const int32_t top = GetList(IDC_TIMES).GetTopRow();
  // The dialog works on this local vector, so leaving it without OK changes nothing in m_lists.
  // The vector must not be resized while the dialog holds its address.
  std::vector<CChrono> times = m_lists.GetTimes();
  CDlgOffsetChronos dlg;
  // The dialog counts from 1: selected row 4 is proposed as the range 5 to 5, and the user may
  // widen it.
  dlg.m_nFirstIndex = selected + 1;
  dlg.m_nLastIndex = selected + 1;
  dlg.SetTimes(times.data(), static_cast<int32_t>(times.size()));
  if (dlg.DoModal() != ui::IDOK) return;
  AfterTimeEdit(m_lists.ApplyShift(times, dlg.m_nFirstIndex, dlg.m_nLastIndex, selected), top);
}

// Shared by the two insert buttons, which differ in the index alone; a refused bib stays in the
// field.
void CDlgRepairArrivals::InsertBibAt(int32_t index) {
  const CRepairLists::Result result = m_lists.InsertBib(index, GetItemText(IDC_BIB));
  if (!result.Done()) {
    ShowRefusal(result);
    return;
  }
  SetItemText(IDC_BIB, "");
  AfterBibEdit(result);
}

void CDlgRepairArrivals::OnInsertBefore() {
  const int32_t selected = GetList(IDC_BIBS).GetFirstSelectedRow();
  // With row 3 selected, "before" inserts at 3 and "after" at 4. In an empty list both insert at
  // 0, and in a filled one without a selection neither does anything.
  if (m_lists.GetBibCount() == 0) InsertBibAt(0);
  else if (selected >= 0) InsertBibAt(selected);
}

void CDlgRepairArrivals::OnInsertAfter() {
  const int32_t selected = GetList(IDC_BIBS).GetFirstSelectedRow();
  if (m_lists.GetBibCount() == 0) InsertBibAt(0);
  else if (selected >= 0) InsertBibAt(selected + 1);
}

void CDlgRepairArrivals::OnBibUp() {
  const int32_t selected = GetList(IDC_BIBS).GetFirstSelectedRow();
  if (selected <= 0) return;
  AfterBibEdit(m_lists.MoveBib(selected, -1));
}

void CDlgRepairArrivals::OnBibDown() {
  const int32_t selected = GetList(IDC_BIBS).GetFirstSelectedRow();
  // Repeats the limit set on the button, so MoveBib is not asked to move the last row further
  // down.
  if (selected < 0 || selected >= m_lists.GetBibCount() - 1) return;
  AfterBibEdit(m_lists.MoveBib(selected, 1));
}

void CDlgRepairArrivals::OnDeleteBib() {
  // Ctrl and Shift as the click's own event carried them.
  if (IsClickCtrlDown() && IsClickShiftDown()) {
    const char* question = g_bLangFR ? "Voulez-vous supprimer tous les dossards de cette liste ?"
                                     : "Do you want to remove all bib numbers from this list?";
    // The deletion itself waits for OnTimer, so it runs after this click has been dealt with.
    if (AppMessageBox(question, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDCANCEL)
      SetTimer(kDeleteAllTimer, 500);
    return;
  }
  const int32_t selected = GetList(IDC_BIBS).GetFirstSelectedRow();
  if (selected < 0) return;
  AfterBibEdit(m_lists.DeleteBib(selected));
}

// True when no bib occurs twice. Otherwise it names the pair found and selects its first row; the
// callers that would store the lists stop there. Further duplicates show up at the next check.
bool CDlgRepairArrivals::CheckDuplicateBibs() {
  ui::WaitCursor wait;
  int32_t bib = 0;
  int32_t first = 0;
  int32_t second = 0;
  if (!m_lists.FindDuplicateBib(bib, first, second)) return true;
  const std::string text = FormatResString(
      33004, "Le dossard n°%d apparait deux fois\ndans votre liste. (rangs %d et %d)\n", bib,
      first, second);
  static_cast<void>(AppMessageBox(text, ui::MB_OK | ui::MB_ICONWARNING));
  ui::ListControl& bibs = GetList(IDC_BIBS);
  // The ranks in the message count from 1 and the rows from 0: a bib at ranks 3 and 8 selects row
  // 2.
  bibs.SelectRow(first - 1);
  bibs.EnsureVisible(first - 1);
  return false;
}

void CDlgRepairArrivals::OnCoherence() {
  // The check reports a duplicate by itself, so a message is needed here just for the good result.
  if (CheckDuplicateBibs())
    static_cast<void>(AppMessageBox(LoadResString(32982, "Aucun dossard en double..."), ui::MB_OK));
}

void CDlgRepairArrivals::OnSynchronize() {
  // Kept outside the window, so the choice is found again at the next opening. It takes effect at
  // the next selection change.
  RunState().synchronize = GetCheck(IDC_SYNCHRONIZE) != 0;
}

void CDlgRepairArrivals::OnSelChangeTimes() {
  // Changes made by the code itself end here; without this test the two lists would keep answering
  // each other.
  if (m_bSyncing) return;
  UpdateControls();
  SyncSelection(true);
}

void CDlgRepairArrivals::OnSelChangeBibs() {
  if (m_bSyncing) return;
  UpdateControls();
  SyncSelection(false);
}

// Selects the same row in the other list and scrolls it to the same top row. With 12 times and 10
// bibs, selecting time row 11 leaves no bib selected.
void CDlgRepairArrivals::SyncSelection(bool fromTimes) {
  if (!RunState().synchronize) return;
  ui::ListControl& from = GetList(fromTimes ? IDC_TIMES : IDC_BIBS);
  ui::ListControl& to = GetList(fromTimes ? IDC_BIBS : IDC_TIMES);
  const int32_t row = from.GetFirstSelectedRow();
  m_bSyncing = true;
  to.ClearSelection();
  if (row >= 0 && row < to.GetItemCount()) to.SelectRow(row);
  if (from.GetTopRow() < to.GetItemCount()) to.SetTopRow(from.GetTopRow());
  m_bSyncing = false;
  // The other list's handler was muted, so the buttons that depend on its selection are updated
  // here.
  UpdateControls();
}

void CDlgRepairArrivals::OnSelChangeRace() {
  CCourse* chosen = GetComboRace();
  CCourse* current = m_lists.GetRace();
  // Choosing the race already shown must not reload it, as that would replace the edits made so
  // far.
  if (chosen == current) return;
  if (m_lists.IsModified()) {
    const std::string text = FormatResString(
        33007,
        "Vous avez modifié les données de la course\n%s\nSouhaitez-vous les reporter dans "
        "votre\nbase de données ?",
        current != nullptr ? current->m_strName.c_str() : "");
    const int answer = AppMessageBox(text, ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
    if (answer == ui::IDCANCEL) {
      // The combo has already moved to the new race, so it is set back to the one whose lists are
      // still shown.
      SelectComboRace(current);
      return;
    }
    if (answer == ui::IDYES) {
      // A duplicate cancels the change of race, so the user can correct the list. After a "no" the
      // code goes on to LoadLists without ApplyRepair.
      if (!CheckDuplicateBibs()) {
        SelectComboRace(current);
        return;
      }
      // Has to come before LoadLists, which replaces the lists that are being applied.
      m_lists.ApplyRepair();
      RefreshMainView();
    }
  }
  m_lists.LoadLists(chosen);
  // Row numbers selected in the old race mean nothing in the new one. They are cleared without
  // running the handlers, and RefreshLists then updates the buttons.
  m_bSyncing = true;
  GetList(IDC_TIMES).ClearSelection();
  GetList(IDC_BIBS).ClearSelection();
  m_bSyncing = false;
  RefreshLists();
}

// Takes times pushed while the window is open: the same time is added count times, then shown like
// an edit made by hand.
void CDlgRepairArrivals::AddTimes(int32_t count, const CChrono& time) {
  const CRepairLists::Result result = m_lists.AddPushedTimes(count, time);
  AfterTimeEdit(result);
}

void CDlgRepairArrivals::RefreshMainView() {
  // The document may have no windows to refresh, but it is marked as modified in either case.
  if (IDocumentWindows* windows = m_doc.GetWindows()) windows->RefreshView(false);
  m_doc.SetModifiedFlag(true);
}

// Common end of OK and "Annuler". The lists are emptied, so a repair has to be applied before; the
// position is read while the window still exists.
void CDlgRepairArrivals::Close(int32_t code) {
  m_lists.Clear();
  RunState().position.Remember(*this);
  EndDialog(code);
}

void CDlgRepairArrivals::OnOK() {
  // A duplicate keeps the window open, even when nothing was modified. Without changes, the
  // document is neither touched nor marked as modified.
  if (!CheckDuplicateBibs()) return;
  if (m_lists.IsModified()) {
    ui::WaitCursor wait;
    m_lists.ApplyRepair();
    RefreshMainView();
  }
  Close(ui::IDOK);
}

// Leaves without a question, and edits not yet applied are dropped.
void CDlgRepairArrivals::OnCancel() { Close(ui::IDCANCEL); }

// Registers how the window is made, so code that knows just the interface can open it. Whoever
// calls the factory owns the window, and the registration must come before the first request.
void InstallArrivalsRepairWindow() {
  SetArrivalsRepairWindowFactory([](CRimboDoc& doc) -> std::unique_ptr<IArrivalsRepairWindow> {
    return std::make_unique<CDlgRepairArrivals>(doc);
  });
}
