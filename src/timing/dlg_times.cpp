/*
 * Runs the console where finish times are captured first and matched with bibs afterwards. A press
 * or the keypad adds times to the pushed list; a bib then goes to the next waiting time, while
 * reserved times stay aside until released. CTimesConsoleModel works on the document's lists under
 * the "OnChrono" lock, and its lines are copied into m_cache, from which the list is painted
 * without a lock. Questions are asked with the lock released, so what they concern is looked up
 * again afterwards. The lists must be set before RunConsole, which also registers the window in
 * g_pOpenTimesWindow.
 */
#include "timing/dlg_times.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "dialogs/dlg_get_label.h"
#include "detections/result_server.h"
#include "document/document_host.h"
#include "model/coul_item.h"
#include "model/detection_status.h"
#include "model/doz_result_item.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/start_reference.h"
#include "operations/document_dialogs.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/sounds.h"
#include "timing/dlg_manual_times.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace {

// What outlives the window until the program ends: its place, the last bib given, whether
// bibs were given since the main lists were refreshed, and the tips.
struct ConsoleRunState {
  CRunPosition position;
  int32_t lastBib = 0;
  // Set by AfterBibGiven. While it is set, saving and closing refresh the main lists;
  // OnRefreshRanking and a new opening clear it.
  bool timesAssigned = false;
  std::array<std::string, 5> tips;
  // The tip to show next, not the one on screen. It outlives the window, so a reopened console
  // goes on with the following tip.
  size_t tipIndex = 0;
  bool tipsLoaded = false;
};

ConsoleRunState& TimesRunState() {
  static ConsoleRunState state;
  return state;
}

constexpr int kCurrentTimeString = 33009;  // "<heure courante>"
constexpr int kArrivalCaptionString = 33166;
constexpr int kRaceTimeCaptionString = 33167;
constexpr int kNoStartedRaceBalloon = 33165;
// First of five consecutive ids, 33168 to 33172. OnNextTip adds the index of the tip, so the
// resource strings must stay in the same order as kTipDefaults.
constexpr int kFirstTipString = 33168;

constexpr std::array<const char*, 5> kTipDefaults = {
    "Une saisie rapide des temps est possible par Ctrl+N où N est un chiffre sur le pavé "
    "numérique.",
    "Vous pouvez réserver des temps en saisissant ? comme numéro de dossard.",
    "Un double clic sur un temps réservé\nle rend à nouveau disponible.",
    "Les dossards de contrôle permettent d'associer un numéro à un temps pour un contrôle "
    "ultérieur.",
    "Les chronos invalides pour une course\ndonnée sont repérés par le temps ??:??:??.??",
};

ui::DialogTemplate TimesTemplate() {
  using ui::ControlKind;
  using T = CDlgTimes;
  ui::DialogTemplate t;
  t.id = T::IDD;
  t.caption = "Saisie des Arrivées";
  t.size = {332, 290};
  // The capture and editing buttons in two columns beside the next time and the bib field,
  // the times below them across the window, then the tips, the closing buttons and the clock.
  // The texts that change while the timekeeper works keep their size: the buttons stay where
  // the pointer aims.
  t.controls = {
      {ControlKind::ComboDropList, T::IDC_RACE, "", 0, 0, 0, 2, 1, {7, 7, 200, 80}},
      {ControlKind::PushButton, T::IDC_ONE_TIME, "1 Temps", 0, 0, 2, 1, 1, {210, 7, 265, 21}},
      {ControlKind::PushButton, T::IDC_TWO_TIMES, "2 Temps", 0, 0, 3, 1, 1, {270, 7, 325, 21}},
      {ControlKind::Static, T::IDC_NEXT_CAPTION, "Temps du coureur :", ui::CS_FIXEDSIZE, 1, 0, 1, 1,
       {7, 26, 80, 34}},
      {ControlKind::Static, T::IDC_NEXT_NUMBER, "0000", ui::CS_EXPAND | ui::CS_FIXEDSIZE, 1, 1, 1, 1,
       {85, 26, 120, 34}},
      {ControlKind::PushButton, T::IDC_THREE_TIMES, "3 Temps", 0, 1, 2, 1, 1, {210, 25, 265, 39}},
      {ControlKind::PushButton, T::IDC_FOUR_TIMES, "4 Temps", 0, 1, 3, 1, 1, {270, 25, 325, 39}},
      {ControlKind::Static, T::IDC_NEXT_TIME, "00:00:00.00", ui::CS_FIXEDSIZE, 2, 0, 2, 1, {7, 42, 200, 50}},
      {ControlKind::PushButton, T::IDC_SEVERAL_TIMES, "x Temps", 0, 2, 2, 1, 1,
       {210, 43, 265, 57}},
      {ControlKind::PushButton, T::IDC_DELETE, "&Supprimer", 0, 2, 3, 1, 1, {270, 43, 325, 57}},
      {ControlKind::Static, T::IDC_BIB_CAPTION, "Dossard :", 0, 3, 0, 1, 1, {7, 62, 80, 70}},
      {ControlKind::Edit, T::IDC_BIB, "", 0, 3, 1, 1, 1, {85, 58, 200, 74}},
      {ControlKind::PushButton, T::IDC_DUPLICATE, "&Dupliquer", 0, 3, 2, 1, 1,
       {210, 61, 265, 75}},
      {ControlKind::PushButton, T::IDC_MANUAL, "&Enregistr. Manuel...", 0, 3, 3, 1, 1,
       {270, 61, 325, 75}},
      {ControlKind::Static, T::IDC_LAST_BIB_CAPTION, "Dernier dossard saisi :", 0, 4, 0, 1, 1,
       {7, 82, 80, 90}},
      {ControlKind::Static, T::IDC_LAST_BIB, "9999", ui::CS_FIXEDSIZE, 4, 1, 1, 1, {85, 82, 120, 90}},
      {ControlKind::PushButton, T::IDC_PERMUTE, "&Permuter temps...", 0, 4, 2, 1, 1,
       {210, 79, 265, 93}},
      {ControlKind::PushButton, T::IDC_NEW_RUNNER, "Nouveau coureur...", 0, 4, 3, 1, 1,
       {270, 79, 325, 93}},
      // The bib is validated here; the control indicator tells when a control bib is due.
      {ControlKind::DefPushButton, T::IDC_VALIDATE_BIB, "Valider N° dossard", 0, 5, 0, 1, 1,
       {7, 98, 80, 112}},
      {ControlKind::Static, T::IDC_CONTROL_TEXT, "999 dans 99 temps", ui::CS_FIXEDSIZE, 5, 1, 1, 1,
       {85, 101, 200, 109}},
      {ControlKind::Picture, T::IDC_CONTROL_NOW, "", ui::CS_FIXEDSIZE, 5, 2, 1, 1, {210, 97, 226, 113}},
      {ControlKind::Picture, T::IDC_CONTROL_NEXT, "", ui::CS_FIXEDSIZE, 5, 3, 1, 1, {270, 97, 286, 113}},
      {ControlKind::ListControl, T::IDC_TIMES, "", ui::CS_EXPAND, 6, 0, 4, 1, {7, 116, 325, 220}},
      {ControlKind::Picture, T::IDC_TIP_ICON, "", 0, 7, 0, 1, 1, {7, 226, 27, 246}},
      {ControlKind::Static, T::IDC_TIP, "", ui::CS_FIXEDSIZE, 7, 1, 2, 1, {30, 226, 265, 246}},
      {ControlKind::PushButton, T::IDC_CONTROL_BIB, "Dossard de &contrôle...", 0, 7, 3, 1, 1,
       {270, 229, 325, 243}},
      {ControlKind::PushButton, T::IDC_SAVE, "Sau&vegarder", 0, 8, 1, 1, 1, {150, 250, 205, 264}},
      {ControlKind::PushButton, T::IDC_REFRESH_RANKING, "&Imprimer Classement", 0, 8, 2, 1, 1,
       {210, 250, 265, 264}},
      {ControlKind::PushButton, ui::IDCANCEL, "&Quitter", 0, 8, 3, 1, 1, {270, 250, 325, 264}},
      // The race clock: yellow on black across the whole foot of the window.
      {ControlKind::PaintArea, T::IDC_CLOCK, "", 0, 9, 0, 4, 1, {0, 272, 332, 286}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(TimesTemplate);

// Three digits are a minimum, not a limit: 7 gives "007" and 1234 stays "1234".
std::string Format03(int32_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%03d", value);
  return text;
}

// Compares addresses without reading through `time`, so it can be asked about a pointer kept
// across a question, before that pointer is used.
bool ContainsTime(const CPushedTimeList& times, const CPushedTime* time) {
  return std::any_of(times.begin(), times.end(),
                     [time](const auto& item) { return item.get() == time; });
}

}  // namespace

CDlgTimes::CDlgTimes() : ui::Dialog(TimesTemplate()) {
  OnClicked(IDC_ONE_TIME, [this] { OnCapture(1); });
  OnClicked(IDC_TWO_TIMES, [this] { OnCapture(2); });
  OnClicked(IDC_THREE_TIMES, [this] { OnCapture(3); });
  OnClicked(IDC_FOUR_TIMES, [this] { OnCapture(4); });
  OnClicked(IDC_SEVERAL_TIMES, [this] { OnAddSeveralTimes(); });
  OnClicked(IDC_DELETE, [this] { OnDelete(); });
  OnClicked(IDC_DUPLICATE, [this] { OnDuplicate(); });
  OnClicked(IDC_MANUAL, [this] { OnManualEntry(); });
  OnClicked(IDC_SAVE, [this] { OnSave(); });
  OnClicked(IDC_REFRESH_RANKING, [this] { OnRefreshRanking(); });
  OnClicked(IDC_PERMUTE, [this] { OnPermute(); });
  OnClicked(IDC_NEW_RUNNER, [this] { OnNewRunner(); });
  OnClicked(IDC_TIP_ICON, [this] { OnNextTip(); });
  OnClicked(IDC_VALIDATE_BIB, [this] { OnValidateBib(); });
  OnClicked(IDC_CONTROL_BIB, [this] { OnControlBib(); });
  On(IDC_RACE, ui::Notify::SelChanged, [this] { OnRaceChange(); });
}

CDlgTimes::~CDlgTimes() {
  // A failed compare_exchange overwrites its first argument, hence the local copy. The pointer is
  // cleared only if it still names this window, so another registered receiver is left in place.
  ITimeReceiver* self = this;
  g_pOpenTimesWindow.compare_exchange_strong(self, nullptr);
}

void CDlgTimes::ForgetRunState() { TimesRunState() = ConsoleRunState{}; }
void CDlgTimes::SetTimesAssigned(bool assigned) { TimesRunState().timesAssigned = assigned; }
bool CDlgTimes::AreTimesAssigned() { return TimesRunState().timesAssigned; }

int CDlgTimes::RunConsole() {
  // Cleared on every way out, an exception included: a stale pointer would send the next
  // keypad times to a window that is gone.
  struct Standing {
    explicit Standing(CDlgTimes* console) : self(console) { g_pOpenTimesWindow.store(console); }
    ~Standing() {
      ITimeReceiver* expected = self;
      g_pOpenTimesWindow.compare_exchange_strong(expected, nullptr);
    }
    // Kept with the type of the global pointer, as the exchange in the destructor needs an
    // ITimeReceiver* to compare with.
    ITimeReceiver* self;
  } standing(this);
  return DoModal();
}

bool CDlgTimes::OnInitDialog() {
  // The races: "<heure courante>", then each race that takes times here, the last selected.
  AddString(IDC_RACE, LoadResString(kCurrentTimeString, "<heure courante>"));
  // Item data 0 makes GetSelectedRace return null, and the rest of the window takes null as "no
  // race": times are then shown as times of day.
  SetItemData(IDC_RACE, 0, 0);
  SetCurSel(IDC_RACE, 0);
  if (m_pRaces != nullptr) {
    CDocLocker lock("OnChrono");
    for (const auto& race : *m_pRaces) {
      if (!IsConsoleRace(*race)) continue;
      const int32_t at = AddString(IDC_RACE, race->m_strName);
      // The list holds the address of the race itself, so the races must stay where they are while
      // the window is open. Selecting each one as it is added leaves the last one selected.
      SetItemData(IDC_RACE, at, reinterpret_cast<intptr_t>(race.get()));
      SetCurSel(IDC_RACE, at);
    }
  }
  // Must come before OnRaceChange below, whose refresh refills the model from these lists.
  m_model.SetLists(m_pRunners, m_pTimes, m_pReservations);
  ui::ListControl& list = GetList(IDC_TIMES);
  // The column count tells whether the list was already set up, so a second run on the same list
  // adds no second column.
  if (list.GetColumnCount() == 0) {
    list.SetRowSource(this);
    list.SetHeaderVisible(false);
    list.SetFixedRowHeight(kRowHeight);
    ui::LogFont font;
    font.weight = 400;
    font.pitchAndFamily = 2;  // variable pitch
    list.SetFont(font);
    list.InsertColumn(0, {"", 700, ui::ListAlign::Left, 0});
  }
  // A double click acts on the clicked time.
  list.onDoubleClick = [this](int32_t row) {
    ui::ListControl& times = GetList(IDC_TIMES);
    if (row >= 0 && row < times.GetItemCount()) {
      times.ClearSelection();
      times.SelectRow(row);
    }
    OnTimesDblClk();
  };
  OnRaceChange();
  const int32_t lastBib = TimesRunState().lastBib;
  // 0 means that no bib has been given since the program started or the state was forgotten; the
  // field is then blank instead of "000".
  SetItemText(IDC_LAST_BIB, lastBib != 0 ? Format03(lastBib) : std::string());
  UpdateNextTime();

  ui::ControlLook icon;
  icon.clickable = true;
  icon.handCursor = true;
  SetControlLook(IDC_TIP_ICON, icon);
  ui::ControlLook bib;
  bib.bold = true;
  bib.points = 14;
  SetControlLook(IDC_BIB, bib);

  // Starts a new count of given bibs: closing the window without giving one refreshes nothing.
  TimesRunState().timesAssigned = false;
  OnNextTip();
  UpdateClock();
  SetTimer(kTipTimer, 15000);
  // Several ticks fall within one second so that the clock changes soon after the second does;
  // UpdateClock drops the ticks that leave the text unchanged.
  SetTimer(kClockTimer, 300);
  TimesRunState().position.Place(*this);
  FocusBibField();
  return false;
}

void CDlgTimes::OnTimer(uint32_t id) {
  if (id == kTipTimer) OnNextTip();
  if (id == kClockTimer) UpdateClock();
}

// Null has two sources with one meaning for the callers: nothing selected, or the first entry,
// whose item data is 0.
const CCourse* CDlgTimes::GetSelectedRace() const {
  const int32_t selected = GetCurSel(IDC_RACE);
  if (selected < 0) return nullptr;
  return reinterpret_cast<const CCourse*>(GetItemData(IDC_RACE, selected));
}

// Reads the copy made by CacheLines and never the model, so the list can be painted while another
// thread holds the competition. A row outside the copy gives an empty text.
std::string CDlgTimes::GetLineText(int32_t line) const {
  if (line < 0 || line >= static_cast<int32_t>(m_cache.size())) return {};
  return m_cache[static_cast<size_t>(line)].text;
}

std::string CDlgTimes::GetCellText(int32_t row, int32_t /*subItem*/) const {
  return GetLineText(row);
}

bool CDlgTimes::GetCellColors(int32_t row, int32_t /*subItem*/, bool selected, ui::Color& text,
                              ui::Color& back) const {
  if (row < 0 || row >= static_cast<int32_t>(m_cache.size())) return false;
  const CachedLine& line = m_cache[static_cast<size_t>(row)];
  text = selected ? line.text1 : line.text0;
  back = selected ? line.back1 : line.back0;
  return true;
}

// The caller holds "OnChrono", since the model's lines point at times of the document. Both colour
// sets are stored, plain and selected, so a change of selection needs no new copy. The texts
// depend on the selected race, which is why a change of race has to come back through here.
void CDlgTimes::CacheLines() {
  const CCourse* race = GetSelectedRace();
  m_cache.assign(static_cast<size_t>(m_model.GetLineCount()), {});
  for (int32_t i = 0; i < m_model.GetLineCount(); ++i) {
    CachedLine& line = m_cache[static_cast<size_t>(i)];
    line.text = m_model.GetLineText(i, race);
    m_model.GetLineColors(i, false, line.text0, line.back0);
    m_model.GetLineColors(i, true, line.text1, line.back1);
  }
  // The next waiting time is copied as well, as a number and a text, so that UpdateNextTime needs
  // no lock. Number 0 stands for no time waiting.
  const int32_t next = m_model.GetNextPendingLine();
  m_nNextNumber = next >= 0 ? m_model.GetLines()[static_cast<size_t>(next)].number : 0;
  m_nextTimeText =
      next >= 0
          ? CTimesConsoleModel::GetTimeText(m_model.GetLines()[static_cast<size_t>(next)].time->m_time,
                                            race)
          : std::string();
}

// A negative `select` means the last line: with 5 lines, -1 selects row 4. An index past the end
// selects nothing. The lock covers only the refill and the copy; the controls are updated
// afterwards from the copy.
void CDlgTimes::RefreshTimesList(int32_t select) {
  {
    CDocLocker lock("OnChrono");
    m_model.Refill();
    CacheLines();
  }
  ui::ListControl& list = GetList(IDC_TIMES);
  list.SetItemCount(static_cast<int32_t>(m_cache.size()));
  list.ClearSelection();
  const int32_t row = select >= 0 ? select : static_cast<int32_t>(m_cache.size()) - 1;
  if (row >= 0 && row < static_cast<int32_t>(m_cache.size())) {
    list.SelectRow(row);
    list.EnsureVisible(row);
  }
  list.RedrawAll();
  UpdateNextTime();
  UpdateControlIndicator();
}

bool CDlgTimes::IsCrossMode() const { return m_pDoc != nullptr && m_pDoc->m_bLanesCarryBibs != 0; }

// The enabled state is set before FocusBibField, which gives the focus only to an enabled field.
// With no time waiting, three controls are switched according to the mode and the remaining
// captions keep their state; a waiting time enables all seven.
void CDlgTimes::UpdateNextTime() {
  static constexpr std::array<int32_t, 7> kPendingControls = {
      IDC_NEXT_NUMBER, IDC_NEXT_TIME,        IDC_NEXT_CAPTION, IDC_BIB,
      IDC_BIB_CAPTION, IDC_LAST_BIB_CAPTION, IDC_VALIDATE_BIB};
  if (m_nNextNumber <= 0) {
    SetItemText(IDC_NEXT_NUMBER, "");
    SetItemText(IDC_NEXT_TIME, "");
    // With no time waiting a bib has nowhere to go, except in cross mode, where it takes a
    // place behind the race's last finisher: the button follows the bib field.
    EnableItem(IDC_BIB, IsCrossMode());
    EnableItem(IDC_BIB_CAPTION, IsCrossMode());
    EnableItem(IDC_VALIDATE_BIB, IsCrossMode());
  } else {
    SetItemText(IDC_NEXT_NUMBER, Format03(m_nNextNumber));
    SetItemText(IDC_NEXT_TIME, m_nextTimeText);
    for (int32_t id : kPendingControls) EnableItem(id, true);
  }
  FocusBibField();
}

void CDlgTimes::FocusBibField() {
  if (IsItemEnabled(IDC_BIB)) SetFocusItem(IDC_BIB);
}

void CDlgTimes::AfterTimesExport() { FocusBibField(); }

void CDlgTimes::OnCapture(int32_t count) {
  // The clock is read before anything else, so a wait for the lock in AddTimes cannot move the
  // captured instant. One instant serves the whole batch: "3 Temps" passes the same time for its
  // three entries.
  CChrono now;
  now.SetToCurrentTimestamp();
  AddTimes(count, CTimesConsoleModel::CutToHundredths(now));
}

void CDlgTimes::OnAddSeveralTimes() {
  // The instant of the press, before the count is asked.
  CChrono now;
  now.SetToCurrentTimestamp();
  const CChrono time = CTimesConsoleModel::CutToHundredths(now);
  CDlgGetNbTimes prompt;
  if (prompt.DoModal() != ui::IDOK) {
    FocusBibField();
    return;
  }
  AddTimes(prompt.GetCount(), time);
}

// Shared by the buttons and the keypad. The copy is made right after the model has added the
// times, in the same lock, with no refill between; the newest line is then selected and shown. The
// control bibs come last because their question has to wait for its turn.
void CDlgTimes::AddTimes(int32_t count, const CChrono& time) {
  if (count <= 0 || m_pTimes == nullptr) return;
  std::vector<CPushedTime*> added;
  {
    // Reached under "PushTimes" from the keypad as well: the lock is the same recursive one.
    CDocLocker lock("OnChrono");
    added = m_model.AddTimes(count, time);
    CacheLines();
    if (m_pDoc != nullptr) m_pDoc->SetModifiedFlag(true);
  }
  ui::ListControl& list = GetList(IDC_TIMES);
  list.SetItemCount(static_cast<int32_t>(m_cache.size()));
  list.ClearSelection();
  const int32_t last = static_cast<int32_t>(m_cache.size()) - 1;
  if (last >= 0) {
    list.SelectRow(last);
    list.EnsureVisible(last);
  }
  list.RedrawAll();
  UpdateNextTime();
  UpdateControlIndicator();
  AskControlBibs(added);
}

void CDlgTimes::AskControlBibs(const std::vector<CPushedTime*>& added) {
  if (!IsCrossMode() || added.empty() || !GetPushedTimeBibPrompt()) return;
  // The prompt waits for the timekeeper: it runs once the caller (the keypad holds the
  // competition under "PushTimes") has let the competition go, and after an open that lets
  // the window answer with the competition held.
  CRimboDoc* doc = m_pDoc;
  // The call keeps the document and the times but not the window, which may be closed before it
  // runs. The console is found again at the end through g_pOpenTimesWindow; the cast gives null
  // when none is open.
  ui::PostDocumentCall([doc, added] {
    // The competition may have been closed before the call came round.
    if (doc == nullptr || doc != g_pCurrentDoc) return;
    for (CPushedTime* time : added) {
      const PushedTimeBibPrompt& prompt = GetPushedTimeBibPrompt();
      if (!prompt) return;
      const std::optional<int32_t> bib = prompt();
      // A control bib is stored in 16 bits: 70000 would be cut to 4464, so anything above 65535 is
      // passed over. A cancelled or refused answer skips this time only, and the next one is still
      // asked about.
      if (!bib || *bib <= 0 || *bib > 0xFFFF) continue;
      CDocLocker lock("OnChrono");
      // The time may have gone while the question was on screen.
      if (ContainsTime(doc->GetPushedTimes(), time))
        time->m_wControlBib = static_cast<uint16_t>(*bib);
    }
    if (auto* console = dynamic_cast<CDlgTimes*>(g_pOpenTimesWindow.load()))
      console->RefreshTimesList(console->GetList(IDC_TIMES).GetFirstSelectedRow());
  });
}

void CDlgTimes::OnDelete() {
  ui::ListControl& list = GetList(IDC_TIMES);
  const int32_t selected = list.GetFirstSelectedRow();
  if (list.GetItemCount() == 0 || selected < 0) return;
  int32_t select = -1;
  CTimesConsoleModel::DeleteResult result = CTimesConsoleModel::DeleteResult::Nothing;
  {
    CDocLocker lock("OnChrono");
    // The model also hands back the line to select after the deletion; it stays -1 when there is
    // none.
    result = m_model.DeleteLine(selected, select);
    if (result == CTimesConsoleModel::DeleteResult::Deleted && m_pDoc != nullptr)
      m_pDoc->SetModifiedFlag(true);
  }
  if (result == CTimesConsoleModel::DeleteResult::LostReservation)
    static_cast<void>(AppMessageBox("Internal Inconsistency #3994", 0));
  RefreshTimesList(select);
  // RefreshTimesList takes a negative row as "the last one", so the selection it has just made is
  // taken back here.
  if (select < 0) list.ClearSelection();
  if (m_pTimes != nullptr && m_model.GetLineCount() == 0) SetItemText(IDC_BIB, "");
  FocusBibField();
}

void CDlgTimes::OnDuplicate() {
  FocusBibField();
  ui::ListControl& list = GetList(IDC_TIMES);
  const int32_t selected = list.GetFirstSelectedRow();
  if (list.GetItemCount() == 0 || selected < 0) return;
  int32_t copy = -1;
  {
    CDocLocker lock("OnChrono");
    copy = m_model.DuplicateLine(selected);
    if (copy >= 0 && m_pDoc != nullptr) m_pDoc->SetModifiedFlag(true);
  }
  // Goes to the copy when there is one; otherwise the line chosen before stays selected.
  RefreshTimesList(copy >= 0 ? copy : selected);
}

void CDlgTimes::OnManualEntry() {
  size_t started = 0;
  if (m_pRaces != nullptr) {
    CDocLocker lock("OnChrono");
    // Manual entry needs at least one started race. With no race list the count stays 0, and the
    // same balloon is shown.
    started = static_cast<size_t>(std::count_if(
        m_pRaces->begin(), m_pRaces->end(), [](const auto& r) { return r->HasStartTime(); }));
  }
  if (started == 0) {
    ShowControlBalloon(*this, kNoStartedRaceBalloon, IDC_MANUAL);
    FocusBibField();
    return;
  }
  CDlgManualTimes dlg;
  dlg.SetRaces(m_pRaces);
  dlg.SetTimesList(m_pTimes);
  if (dlg.DoModal() == ui::IDOK) {
    if (m_pDoc != nullptr) {
      CDocLocker lock("OnChrono");
      m_pDoc->SetModifiedFlag(true);
    }
    RefreshTimesList();
  }
  FocusBibField();
}

void CDlgTimes::OnPermute() {
  // No bib proposed; the window asks with the competition free and the exchange is made
  // under "OnPermute" to the runners found again. The times list does not change.
  if (m_pDoc != nullptr) static_cast<void>(RunPermutation(*m_pDoc, 0, 0));
  FocusBibField();
}

void CDlgTimes::OnNewRunner() {
  if (m_pDoc != nullptr) static_cast<void>(m_pDoc->NewObject(0));
  // The selected row is passed on so that the refill does not jump to the last line, as it does
  // without an argument.
  RefreshTimesList(GetList(IDC_TIMES).GetFirstSelectedRow());
}

void CDlgTimes::RefreshMainLists() {
  if (m_pDoc == nullptr) return;
  static_cast<void>(m_pDoc->RefreshViewIfShowing(0));
  static_cast<void>(m_pDoc->RefreshViewIfShowing(2));
}

void CDlgTimes::OnSave() {
  ui::WaitCursor wait;
  // The flag is left set, so closing the window refreshes the lists again; only OnRefreshRanking
  // clears it while the window is open.
  if (TimesRunState().timesAssigned) RefreshMainLists();
  // The document stays marked as modified when the save fails.
  if (m_pDoc != nullptr && m_pDoc->SaveQuietly()) m_pDoc->SetModifiedFlag(false);
  FocusBibField();
}

void CDlgTimes::OnRefreshRanking() {
  RefreshMainLists();
  if (m_pDoc != nullptr)
    if (IDocumentWindows* windows = m_pDoc->GetWindows()) windows->RefreshView(false);
  TimesRunState().timesAssigned = false;
  FocusBibField();
}

void CDlgTimes::OnRaceChange() {
  // The cached texts were made for the former race, so they are rebuilt before the caption
  // changes.
  RefreshTimesList();
  SetItemText(IDC_NEXT_CAPTION,
              GetSelectedRace() != nullptr
                  ? LoadResString(kRaceTimeCaptionString, "Temps coureur :")
                  : LoadResString(kArrivalCaptionString, "Heure d'arrivée :"));
  FocusBibField();
}

void CDlgTimes::OnNextTip() {
  ConsoleRunState& state = TimesRunState();
  if (!state.tipsLoaded) {
    for (size_t i = 0; i < state.tips.size(); ++i)
      state.tips[i] = LoadResString(kFirstTipString + static_cast<int>(i), kTipDefaults[i]);
    state.tipsLoaded = true;
  }
  SetItemText(IDC_TIP, state.tips[state.tipIndex]);
  // Advances after showing and wraps round: from 4, (4 + 1) % 5 gives 0. The timer and a click on
  // the icon share this index, so a click moves the whole sequence on.
  state.tipIndex = (state.tipIndex + 1) % state.tips.size();
}

void CDlgTimes::UpdateClock() {
  CChrono now;
  now.SetToCurrentTimestamp();
  std::string text;
  {
    CDocLocker lock("OnChrono");
    // The race is read under the lock, but the painting uses only m_strClock, so OnPaintArea needs
    // none.
    text = CTimesConsoleModel::GetClockLabelText(GetSelectedRace(), now);
  }
  if (text == m_strClock) return;
  m_strClock = text;
  InvalidateArea(IDC_CLOCK);
}

void CDlgTimes::OnPaintArea(int32_t id, ui::Surface& surface) {
  if (id != IDC_CLOCK) return;
  const platform::Rect area = GetControlClientRect(IDC_CLOCK);
  const platform::Rect whole{0, 0, area.Width(), area.Height()};
  surface.FillSolidRect(whole, ui::Rgb(0, 0, 0));
  ui::LogFont font;
  font.face = "Arial";
  font.height = 21;  // 12 points of type: the pixel height of the whole line
  font.weight = 700;
  const ui::LogFont oldFont = surface.SelectFont(font);
  const ui::Color oldText = surface.SetTextColor(ui::Rgb(255, 255, 0));
  const bool oldOpaque = surface.SetBkOpaque(false);
  // Measured after the font is selected, as the extent depends on it. The text is centred by half
  // of what is left: 300 wide with a text of 120 starts at 90. The old font, colour and background
  // mode are put back afterwards for whoever paints next on this surface.
  const platform::Size size = surface.GetTextExtent(m_strClock);
  surface.TextOut({(whole.Width() - size.cx) / 2, (whole.Height() - size.cy) / 2}, m_strClock);
  surface.SetBkOpaque(oldOpaque);
  surface.SetTextColor(oldText);
  surface.SelectFont(oldFont);
}

void CDlgTimes::OnCancel() {
  // The place is read while the window still exists. The main lists are refreshed only if a bib
  // was given since they were last brought up to date by OnRefreshRanking, or since the opening.
  TimesRunState().position.Remember(*this);
  if (TimesRunState().timesAssigned) RefreshMainLists();
  EndDialog(ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// Bibs against times

namespace {

constexpr int32_t kMaxBibText = 19;

std::string BracketedBib(int32_t bib, const std::string& text) {
  char head[32];
  std::snprintf(head, sizeof head, "[%03d]\n", bib);
  return head + text;
}

std::string TimesTrimmed(std::string text) {
  // Only spaces and tabs count as blank. A text of blanks alone is emptied by the first loop, and
  // the result is then empty.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  return text.substr(first);
}

}  // namespace

void CDlgTimes::RefuseBibField() {
  EnableItem(IDC_BIB, true);
  SetFocusItem(IDC_BIB);
  SetEditSel(IDC_BIB, 0, -1);
}

void CDlgTimes::OnValidateBib() {
  SetFocusItem(IDC_BIB);
  if (m_pDoc == nullptr) return;
  const bool cross = IsCrossMode();
  // Outside cross mode a bib needs a waiting time. The bib field is disabled when there is none,
  // so reaching this point without one means that the window and the lists disagree.
  if (!cross) {
    int32_t pending = -1;
    {
      CDocLocker lock("OnChrono");
      m_model.Refill();
      pending = m_model.GetNextPendingLine();
    }
    if (pending < 0) {
      AppMessageBox("Internal Inconsistency #3912", ui::MB_OK);
      return;
    }
  }
  // Cut to 19 characters before trimming, so leading blanks use up part of that length.
  const std::string text = TimesTrimmed(GetItemText(IDC_BIB).substr(0, kMaxBibText));
  if (text == "?") {
    if (cross) {
      ui::MessageBeep(ui::MB_ICONHAND);
      ShowControlBalloonText(
          *this, LoadResString(33174, "Pas de réservation de temps en mode cross !"), IDC_BIB);
      RefuseBibField();
      return;
    }
    int32_t number = 0;
    {
      CDocLocker lock("OnChrono");
      // "?" sets the next waiting time aside instead of giving it a bib. The model answers 0 when
      // it reserved nothing; the document is then not marked and the field keeps its text,
      // selected.
      number = m_model.ReserveNextPending();
      if (number != 0) m_pDoc->SetModifiedFlag(true);
    }
    if (number != 0) {
      SetItemText(IDC_BIB, "");
      RefreshTimesList(GetList(IDC_TIMES).GetFirstSelectedRow());
      return;
    }
    RefuseBibField();
    return;
  }
  const std::optional<int32_t> bib = ParseConsoleBib(text);
  if (!bib) {
    ShowControlBalloonText(*this, LoadResString(32905, "Numéro de dossard invalide !"), IDC_BIB);
  } else if (cross ? AssignBibCrossMode(*bib) : AssignBibToNextTime(*bib)) {
    return;
  }
  RefuseBibField();
}

// Turns a refused check into its message, with the bib in brackets on a first line where the text
// does not already name it. AssignBibToNextTime handles a missing time and the two control-bib
// questions itself before it comes here.
void CDlgTimes::ShowBibRefusal(const BibAssignment& checked) {
  const int32_t bib = checked.bib;
  switch (checked.check) {
    case BibCheck::InvalidBib:
      ShowControlBalloonText(*this, LoadResString(32905, "Numéro de dossard invalide !"), IDC_BIB);
      break;
    case BibCheck::UnknownRunner:
      ShowControlBalloonText(
          *this,
          BracketedBib(bib, LoadResString(32908,
                                          "Ce coureur ne figure pas dans la liste des inscrits !")),
          IDC_BIB);
      break;
    case BibCheck::Classified: {
      std::string text = BracketedBib(bib, LoadResString(32907, "Coureur déjà arrivé !"));
      if (checked.lane != nullptr)
        text += "\n(" +
                FormatResString(33214, "Importation Couloir %d - Série %d",
                                int{checked.lane->m_wLane}, int{checked.lane->m_wSeries}) +
                ")";
      ShowControlBalloonText(*this, text, IDC_BIB);
      break;
    }
    case BibCheck::NoRace:
      ShowControlBalloonText(
          *this, BracketedBib(bib, kRunnerWithoutRaceText), IDC_BIB);
      break;
    case BibCheck::RaceNotStarted:
      ShowControlBalloonText(
          *this,
          BracketedBib(bib, LoadResString(32998,
                                          "La course de ce coureur n'est pas encore partie !\n"
                                          "On ne peut lui affecter un temps !")),
          IDC_BIB);
      break;
    case BibCheck::SeveralDetectors:
      PlayErrorSound();
      AppMessageBox("Error#56300\nDetector Management", ui::MB_OK | ui::MB_ICONWARNING);
      break;
    case BibCheck::StartAfterTime:
      ShowControlBalloonText(
          *this,
          FormatResString(32929,
                          "Le coureur numéro %d (%s) serait arrivé avant le départ de sa course...",
                          bib,
                          checked.runner != nullptr ? checked.runner->m_strLastName.c_str() : ""),
          IDC_BIB);
      break;
    default:
      break;
  }
}

// Gives the bib to the first waiting time. Each pass checks everything again under the lock, then
// either gives the time or leaves the lock to ask or refuse. Without a detector the time is
// written directly; with one it is pushed as a detection, as if that detector had seen the runner.
// Returns true only when the time was given.
bool CDlgTimes::AssignBibToNextTime(int32_t bib) {
  if (m_pDoc == nullptr) return false;
  BibConfirmations confirmed;
  const CPushedTime* asked = nullptr;
  for (;;) {
    BibAssignment checked;
    bool given = false;
    bool refusedRace = false;
    std::string reply;
    std::string resultLine;
    {
      CDocLocker lock("OnChrono");
      checked = CheckConsoleBib(*m_pDoc, m_model, bib, false, confirmed);
      // A question was answered with the competition free: the answer holds only for the
      // time it was asked about.
      if (asked != nullptr && checked.time != asked) {
        checked.check = BibCheck::NoPendingTime;
      } else if (checked.check == BibCheck::Ok && !checked.detector) {
        // Copied first, because the result line is built after the time has been given and should
        // not depend on the entry still being in the list.
        const CChrono time = checked.time->m_time;
        given = GiveConsoleTime(*m_pDoc, checked);
        // Built with the ranks just computed.
        if (given) resultLine = BuildConsoleResultLine(*m_pDoc, *checked.runner, time);
      } else if (checked.check == BibCheck::Ok) {
        CRunner& runner = *checked.runner;
        if (runner.m_pCourse->m_bIgnoreAllDetections != 0) {
          refusedRace = true;
        } else {
          CDozResultItem item;
          item.m_nNumber = bib;
          item.m_nStoredNumber = bib;
          item.m_time =
              TimeOfDayFromMidnightOf(CClockReading(checked.time->m_time), CClockReading::Now())
                  .Get();
          item.m_strDetectorId = *checked.detector;
          // The count before the push is the proof of success: if the runner held 2 passings on
          // this detector, there must be 3 afterwards. A handled detection that added no passing
          // leaves the pushed time in the list, still waiting for a bib.
          const int32_t before = runner.CountDetections(item.m_strDetectorId, false);
          int32_t status = 0;
          const int32_t handled = m_pDoc->PushDetection(item, reply, status);
          // The time is the runner's only once the competition took the detection.
          if (handled == 1 && status != IR_RUNNER_DOES_NOT_ACCEPT &&
              runner.CountDetections(item.m_strDetectorId, false) > before) {
            CPushedTimeList& times = m_pDoc->GetPushedTimes();
            given = std::erase_if(times, [&checked](const auto& t) {
                      return t.get() == checked.time;
                    }) != 0;
          } else if (reply.empty()) {
            // Stands in when the push gave no answer text; the balloon would otherwise show the
            // bib in brackets and nothing else.
            reply = "Détection refusée";
          }
        }
      }
      if (given && checked.detector) {
        // The push told the change of its runner; the pushed time taken off the list moves no
        // passing: what is kept between detections (the race's passings counts) stands.
        m_pDoc->SetModifiedFlagForDetection();
      } else if (given) {
        m_pDoc->SetModifiedFlag(true);
      }
    }
    if (given) {
      // The refresh and the broadcast wait until the lock is released. They belong to the direct
      // path; a pushed detection has already told of its change.
      if (!checked.detector) {
        if (IDocumentWindows* windows = m_pDoc->GetWindows()) windows->RefreshView(false);
        BroadcastToResultMonitors(resultLine);
      }
      AfterBibGiven(bib);
      return true;
    }
    switch (checked.check) {
      case BibCheck::NoPendingTime:
        // Also reached when another time took the first place during a question: the refresh shows
        // what is now waiting, and the bib has to be validated again.
        RefreshTimesList(GetList(IDC_TIMES).GetFirstSelectedRow());
        return false;
      case BibCheck::ControlBibMismatch: {
        ui::MessageBeep(ui::MB_ICONHAND);
        const std::string question = FormatResString(
            32953,
            "Le temps que vous affectez est un temps de contrôle\net il est associé au coureur "
            "%03d !\nEtes vous certain de vouloir saisir le dossard %03d ?",
            int{checked.controlBib}, bib);
        // The second button is the default, so pressing Enter by habit answers no and gives
        // nothing.
        if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) !=
            ui::IDYES)
          return false;
        // The answers add up in `confirmed`, and `asked` ties them to one time. A bib may thus
        // pass a mismatch question, then a later-control question, and be given on the third pass.
        confirmed.controlBib = true;
        asked = checked.time;
        continue;
      }
      case BibCheck::LaterControlBib: {
        ui::MessageBeep(ui::MB_ICONHAND);
        const std::string question = FormatResString(
            33209,
            "Vous essayez d'affecter au premier temps de la liste un numéro\nde dossard (%03d) "
            "trouvé ailleurs en tant que temps de contrôle\nEtes vous certain de vouloir saisir "
            "ce dossard ?",
            bib);
        if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) !=
            ui::IDYES)
          return false;
        confirmed.laterControlBib = true;
        asked = checked.time;
        continue;
      }
      // The check passed but the time was not given, for one of three reasons: the race ignores
      // detections, the push was refused with a reply, or the direct writing failed.
      case BibCheck::Ok:
        if (refusedRace) {
          AppMessageBox(g_bLangFR ? "La course de ce coureur n'accepte plus de temps !\n"
                                    "Modifiez les paramètres de la course pour qu'elle accepte "
                                    "de nouvelles détections."
                                  : "The race of this runner does not accept any time!\n"
                                    "Edit race settings to accept new detections.",
                        ui::MB_OK | ui::MB_ICONWARNING);
        } else if (!reply.empty() || checked.detector) {
          ShowControlBalloonText(*this, BracketedBib(bib, reply), IDC_BIB);
        } else {
          AppMessageBox("Internal Inconsistency #3915", ui::MB_OK);
        }
        return false;
      default:
        ShowBibRefusal(checked);
        return false;
    }
  }
}

// Cross mode needs no waiting time and asks no question, so a single pass under one lock both
// checks and writes. Empty confirmations are passed for the same reason.
bool CDlgTimes::AssignBibCrossMode(int32_t bib) {
  if (m_pDoc == nullptr) return false;
  BibAssignment checked;
  bool given = false;
  {
    CDocLocker lock("OnChrono");
    checked = CheckConsoleBib(*m_pDoc, m_model, bib, true, {});
    if (checked.check == BibCheck::Ok) given = GiveConsoleTimeCrossMode(*m_pDoc, checked);
    if (given) m_pDoc->SetModifiedFlag(true);
  }
  if (given) {
    AfterBibGiven(bib);
    return true;
  }
  if (checked.check == BibCheck::Ok)
    AppMessageBox("Internal Inconsistency #3915", ui::MB_OK);
  else
    ShowBibRefusal(checked);
  return false;
}

void CDlgTimes::AfterBibGiven(int32_t bib) {
  SetItemText(IDC_BIB, "");
  TimesRunState().lastBib = bib;
  TimesRunState().timesAssigned = true;
  SetItemText(IDC_LAST_BIB, bib != 0 ? Format03(bib) : std::string());
  // Selects the first line, since the list has just lost the time that was given.
  RefreshTimesList(0);
}

void CDlgTimes::OnControlBib() {
  ui::ListControl& list = GetList(IDC_TIMES);
  const int32_t line = list.GetFirstSelectedRow();
  if (list.GetItemCount() == 0 || line < 0 || line >= m_model.GetLineCount()) return;
  // Taken by value: the refill after the prompt rebuilds the lines, and a reference into them
  // would not survive it.
  const TimesConsoleLine chosen = m_model.GetLines()[static_cast<size_t>(line)];
  if (chosen.number <= 0) return;
  CDlgGetBibNumber prompt;
  {
    CDocLocker lock("OnChrono");
    // The address is looked for in the list before the time is read, because the entry may have
    // been removed since the lines were last filled.
    prompt.m_nBib = ContainsTime(*m_pTimes, chosen.time) ? chosen.time->m_wControlBib : 0;
  }
  if (prompt.DoModal() != ui::IDOK) {
    FocusBibField();
    return;
  }
  CTimesConsoleModel::ControlBibResult result = CTimesConsoleModel::ControlBibResult::NoLine;
  {
    CDocLocker lock("OnChrono");
    // The line may have moved while the prompt was open: the time is found again.
    m_model.Refill();
    const auto& lines = m_model.GetLines();
    // Found again by address and not by row, so a time added or removed meanwhile cannot send the
    // bib to a neighbour. If it has gone, the result stays NoLine and the list is refreshed
    // without a message.
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [&chosen](const auto& l) { return l.time == chosen.time; });
    if (at != lines.end())
      result = m_model.SetControlBib(static_cast<int32_t>(at - lines.begin()), prompt.m_nBib);
    if (result == CTimesConsoleModel::ControlBibResult::Set && m_pDoc != nullptr)
      m_pDoc->SetModifiedFlag(true);
  }
  if (result == CTimesConsoleModel::ControlBibResult::AlreadyInList)
    ShowControlBalloonText(*this, LoadResString(33288, "Dossard déjà présent dans cette liste"),
                           IDC_CONTROL_BIB);
  else if (result == CTimesConsoleModel::ControlBibResult::OutOfRange)
    ShowControlBalloonText(*this, LoadResString(32905, "Numéro de dossard invalide !"),
                           IDC_CONTROL_BIB);
  RefreshTimesList(line);
}

void CDlgTimes::OnTimesDblClk() {
  ui::ListControl& list = GetList(IDC_TIMES);
  const int32_t line = list.GetFirstSelectedRow();
  if (list.GetItemCount() == 0 || line < 0 || line >= m_model.GetLineCount()) return;
  const int32_t number = m_model.GetLines()[static_cast<size_t>(line)].number;
  // A positive number marks a waiting time, whose double click opens the control-bib prompt. Other
  // lines are reserved times, which are offered for release.
  if (number > 0) {
    OnControlBib();
    return;
  }
  if (AppMessageBox(LoadResString(33173, "Ce temps était réservé\nVoulez-vous qu'il redevienne "
                                         "disponible ?"),
                    ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
    return;
  CTimesConsoleModel::ReleaseResult result = CTimesConsoleModel::ReleaseResult::Nothing;
  {
    CDocLocker lock("OnChrono");
    // The answer came with the competition free: the line is read again.
    m_model.Refill();
    result = m_model.ReleaseReservation(line);
    if (result == CTimesConsoleModel::ReleaseResult::Released && m_pDoc != nullptr)
      m_pDoc->SetModifiedFlag(true);
  }
  if (result == CTimesConsoleModel::ReleaseResult::NoReservation)
    AppMessageBox("Internal Inconsistency #1938", ui::MB_OK);
  RefreshTimesList(line);
}

void CDlgTimes::UpdateControlIndicator() {
  CTimesConsoleModel::ControlDue due;
  {
    CDocLocker lock("OnChrono");
    due = m_model.GetControlDue();
  }
  std::string text;
  bool now = false;
  bool next = false;
  // Cross mode comes first because it hides any control that is due. Otherwise the count of times
  // still to come before the control bib decides: 0 lights the first picture, 1 the second, and
  // bib 42 with 5 gives "042 dans 5 temps" with both hidden.
  if (IsCrossMode()) {
    text = LoadResString(33217, "Mode Cross");
  } else if (due.bib == 0) {
    text = LoadResString(33218, "Aucun Contrôle");
  } else if (due.count == 0) {
    text = FormatResString(33219, "%03d Maintenant !!!", int{due.bib});
    now = true;
  } else if (due.count == 1) {
    text = FormatResString(33220, "%03d Suivant !!!", int{due.bib});
    next = true;
  } else {
    text = FormatResString(33221, "%03d dans %d temps", int{due.bib}, due.count);
  }
  SetItemText(IDC_CONTROL_TEXT, text);
  ShowItem(IDC_CONTROL_NOW, now);
  ShowItem(IDC_CONTROL_NEXT, next);
}

void RunTimesConsole(CRimboDoc& doc) {
  CDlgTimes dlg;
  dlg.SetRaceList(&doc.GetRaceList());
  dlg.SetRunnerList(&doc.GetRunnerList());
  dlg.SetChronoList(&doc.GetPushedTimes());
  dlg.SetReservedChronoList(&doc.GetReservedTimes());
  dlg.SetDoc(&doc);
  // The result is not needed: times and bibs were written to the document as they came, and the
  // window ends with IDCANCEL.
  static_cast<void>(dlg.RunConsole());
}
