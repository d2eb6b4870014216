/*
 * Lets the user choose which stretch of a race gives its displayed time: a start and a finish
 * detector, each with a pass number. OnInitDialog copies the race's section into m_section, and
 * FillDetectorLists builds both lists from the race's detectors and selects the entries that match
 * it. OnChooseSplit replaces m_section with one of the race's splits and fills the lists again,
 * while OnOK builds a new section from the controls. List entries carry a detector's index as item
 * data, whereas m_nStartMat and m_nFinishMat are positions in the lists. The race is only read;
 * the caller receives the section.
 */
#include "printing/dlg_use_split_time.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "controls/app_message_box.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/tri_classement.h"
#include "printing/print_option_dialogs.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/menu.h"
#include "ui/services.h"

namespace {

using ui::ControlKind;

ui::DialogTemplate UseSplitTimeTemplate() {
  using D = CDlgUseSplitTime;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Sélection du temps à afficher";
  t.size = {262, 150};
  t.controls = {
      {ControlKind::Static,
       -1,
       "Sélectionner le temps à utiliser pour la course",
       0,
       0,
       0,
       5,
       1,
       {7, 7, 255, 17}},
      {ControlKind::Static, D::IDC_RACE_NAME, "", ui::CS_CENTER, 1, 0, 5, 1, {7, 20, 255, 32}},
      {ControlKind::Static, -1, "Détecteur de départ", 0, 2, 0, 1, 1, {7, 44, 87, 54}},
      {ControlKind::ComboDropList, D::IDC_START, "", 0, 2, 1, 1, 1, {89, 42, 179, 54}},
      {ControlKind::Static, -1, "Passage", 0, 2, 2, 1, 1, {185, 44, 215, 54}},
      {ControlKind::Edit, D::IDC_START_PASS, "", ui::CS_NUMBER, 2, 3, 1, 1, {217, 42, 245, 54}},
      {ControlKind::Spin, D::IDC_START_SPIN, "", 0, 2, 4, 1, 1, {245, 42, 255, 54}},
      {ControlKind::Static, -1, "Détecteur d'arrivée", 0, 3, 0, 1, 1, {7, 64, 87, 74}},
      {ControlKind::ComboDropList, D::IDC_FINISH, "", 0, 3, 1, 1, 1, {89, 62, 179, 74}},
      {ControlKind::Static, -1, "Passage", 0, 3, 2, 1, 1, {185, 64, 215, 74}},
      {ControlKind::Edit, D::IDC_FINISH_PASS, "", ui::CS_NUMBER, 3, 3, 1, 1, {217, 62, 245, 74}},
      {ControlKind::Spin, D::IDC_FINISH_SPIN, "", 0, 3, 4, 1, 1, {245, 62, 255, 74}},
      {ControlKind::PushButton,
       D::IDC_CHOOSE_SPLIT,
       "Temps intermédiaire...",
       0,
       4,
       1,
       1,
       1,
       {89, 82, 179, 96}},
      {ControlKind::Static,
       -1,
       "Ce temps sert aux affichages, classements et impressions de cette course ;\nles "
       "exports donnent les temps depuis le départ de la course (le coup de pistolet).",
       0,
       5,
       0,
       5,
       1,
       {7, 104, 255, 122}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 6, 1, 1, 1, {89, 128, 143, 142}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 6, 2, 3, 1, {149, 128, 203, 142}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(UseSplitTimeTemplate);

// The number of a list's selected entry; -1 without a selection.
intptr_t SelectedNumber(const ui::Dialog& dlg, int32_t id) {
  const int32_t sel = dlg.GetCurSel(id);
  return sel < 0 ? -1 : dlg.GetItemData(id, sel);
}

}  // namespace

CDlgUseSplitTime::CDlgUseSplitTime() : ui::Dialog(UseSplitTimeTemplate()) {
  On(IDC_START, ui::Notify::SelChanged, [this] { OnSelChangeStart(); });
  On(IDC_FINISH, ui::Notify::SelChanged, [this] { OnSelChangeFinish(); });
  OnClicked(IDC_CHOOSE_SPLIT, [this] { OnChooseSplit(); });
  // The spins write into the pass edits, and OnOK reads only the edits, so a number typed by hand
  // counts as much as one reached with the arrows.
  On(IDC_START_SPIN, ui::Notify::PosChanged,
     [this] { SetItemInt(IDC_START_PASS, GetPos(IDC_START_SPIN)); });
  On(IDC_FINISH_SPIN, ui::Notify::PosChanged,
     [this] { SetItemInt(IDC_FINISH_PASS, GetPos(IDC_FINISH_SPIN)); });
}

bool CDlgUseSplitTime::OnInitDialog() {
  PlacePrintDialog(*this);
  ui::ControlLook look = GetControlLook(IDC_RACE_NAME);
  look.bold = true;
  SetControlLook(IDC_RACE_NAME, look);
  SetItemText(IDC_RACE_NAME, m_pRace != nullptr ? m_pRace->m_strName : std::string());
  SetRange(IDC_START_SPIN, 1, 9999);
  SetRange(IDC_FINISH_SPIN, 1, 9999);
  ui::ControlLook button = GetControlLook(IDC_CHOOSE_SPLIT);
  button.tooltip = "Choisir un temps intermédiaire";
  SetControlLook(IDC_CHOOSE_SPLIT, button);
  // Must come before FillDetectorLists, which selects the entries and sets the passes from
  // m_section.
  if (m_pRace != nullptr) m_section = m_pRace->m_timedSection;
  FillDetectorLists();
  return true;
}

// The edit and its spin are switched together. The edit's state also matters to OnOK, which shows
// its message for an unreadable pass only when the edit is enabled.
void CDlgUseSplitTime::EnableStartPass(bool enable) {
  EnableItem(IDC_START_PASS, enable);
  EnableItem(IDC_START_SPIN, enable);
}

void CDlgUseSplitTime::EnableFinishPass(bool enable) {
  EnableItem(IDC_FINISH_PASS, enable);
  EnableItem(IDC_FINISH_SPIN, enable);
}

// Can run again while the dialog is open, so it first empties both lists and forgets the mat
// positions, which stay -1 when the race has no such detector. The order of adding matters:
// "<Aucun>" goes in first because entry 0 is selected below for a section without a start
// detector.
void CDlgUseSplitTime::FillDetectorLists() {
  ResetContent(IDC_START);
  ResetContent(IDC_FINISH);
  m_nStartMat = -1;
  m_nFinishMat = -1;
  if (m_pRace == nullptr) return;
  const CCourse& race = *m_pRace;
  const int32_t count = race.GetDetectorCount();

  SetItemData(IDC_START, AddString(IDC_START, LoadResString(32868, "<Aucun>")), kNoDetector);
  // Only the first start detector gets an entry, however many the race has.
  for (int32_t i = 0; i < count; ++i) {
    if (!race.GetDetector(i).IsStart()) continue;
    m_nStartMat = AddString(IDC_START, LoadResString(32869, "Tapis Départ"));
    SetItemData(IDC_START, m_nStartMat, i);
    break;
  }
  // Each intermediate name once, numbered by its first detector; matched whole, so that
  // "LAP" and "LAP2" stay two entries.
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    const CDozDetector& detector = race.GetDetector(i);
    if (!detector.IsIntermediate()) continue;
    if (std::find(names.begin(), names.end(), detector.m_strId) != names.end()) continue;
    names.push_back(detector.m_strId);
    SetItemData(IDC_START, AddString(IDC_START, detector.m_strId), i);
    SetItemData(IDC_FINISH, AddString(IDC_FINISH, detector.m_strId), i);
  }
  const std::string finishMat = LoadResString(32870, "Tapis Arrivée");
  // The finish entry comes from the first finish detector. m_nFinishMat ends the loop once it is
  // set, and also keeps the next loop from running.
  for (int32_t i = 0; i < count && m_nFinishMat < 0; ++i) {
    if (!race.GetDetector(i).IsFinish()) continue;
    m_nFinishMat = AddString(IDC_FINISH, finishMat);
    SetItemData(IDC_FINISH, m_nFinishMat, i);
  }
  // Without a finish detector, the first lap detector takes the role, with its name after the
  // label: "LAP" gives "Tapis Arrivée LAP".
  for (int32_t i = 0; i < count && m_nFinishMat < 0; ++i) {
    const CDozDetector& detector = race.GetDetector(i);
    if (!detector.IsLapDetector()) continue;
    m_nFinishMat = AddString(IDC_FINISH, finishMat + " " + detector.m_strId);
    SetItemData(IDC_FINISH, m_nFinishMat, i);
  }

  // Looks up by name, not by index, because a name shared by several detectors has one entry. If
  // detectors 2 and 5 are both "LAP", a section that starts at 5 selects the entry carrying 2.
  const auto entryOf = [this](int32_t id, int32_t detector) {
    return FindStringExact(id, m_pRace->GetDetector(detector).m_strId);
  };
  // A negative index means no start detector. That case and a start detector both fix the pass at
  // 1 and disable it; an intermediate takes the section's pass.
  const int32_t from = m_section.m_nFromDetector;
  if (from < 0) {
    SetCurSel(IDC_START, 0);
    EnableStartPass(false);
    m_nStartPass = 1;
  } else if (from < count && race.GetDetector(from).IsStart()) {
    SetCurSel(IDC_START, m_nStartMat);
    EnableStartPass(false);
    m_nStartPass = 1;
  } else if (from < count) {
    SetCurSel(IDC_START, entryOf(IDC_START, from));
    EnableStartPass(true);
    m_nStartPass = m_section.m_nFromPass;
  } else {
    // The index lies beyond the race's detectors: nothing is selected, and OnOK does not close the
    // dialog until the user picks an entry.
    SetCurSel(IDC_START, -1);
  }
  m_nLastStart = GetCurSel(IDC_START);

  // A negative index here means the race's finish, so the finish entry is selected with pass 1,
  // disabled.
  const int32_t to = m_section.m_nToDetector;
  if (to < 0) {
    SetCurSel(IDC_FINISH, m_nFinishMat);
    m_nFinishPass = 1;
    EnableFinishPass(false);
  } else {
    SetCurSel(IDC_FINISH, to < count ? entryOf(IDC_FINISH, to) : -1);
    m_nFinishPass = m_section.m_nToPass;
    EnableFinishPass(true);
  }
  m_nLastFinish = GetCurSel(IDC_FINISH);
  SetItemInt(IDC_START_PASS, m_nStartPass);
  SetItemInt(IDC_FINISH_PASS, m_nFinishPass);
  SetPos(IDC_START_SPIN, m_nStartPass);
  SetPos(IDC_FINISH_SPIN, m_nFinishPass);
}

// Choosing the same entry again does nothing. The pass can be edited only for a detector that is
// neither start nor finish; the index is checked against the detector count before it is used.
void CDlgUseSplitTime::OnSelChangeStart() {
  const int32_t sel = GetCurSel(IDC_START);
  if (sel < 0 || sel == m_nLastStart) return;
  m_nLastStart = sel;
  const intptr_t number = GetItemData(IDC_START, sel);
  bool detector = false;
  if (m_pRace != nullptr && number != kNoDetector && number >= 0 &&
      number < m_pRace->GetDetectorCount()) {
    const CDozDetector& d = m_pRace->GetDetector(static_cast<int>(number));
    detector = !d.IsStart() && !d.IsFinish();
  }
  EnableStartPass(detector);
}

// Going to the finish entry puts the pass back to 1 and locks it. Going to an intermediate unlocks
// it and keeps the pass, except that 0 becomes 1.
void CDlgUseSplitTime::OnSelChangeFinish() {
  const int32_t sel = GetCurSel(IDC_FINISH);
  if (sel < 0 || sel == m_nLastFinish) return;
  m_nLastFinish = sel;
  if (sel == m_nFinishMat) {
    m_nFinishPass = 1;
    SetItemInt(IDC_FINISH_PASS, 1);
    EnableFinishPass(false);
    return;
  }
  if (m_nFinishPass == 0) {
    m_nFinishPass = 1;
    SetItemInt(IDC_FINISH_PASS, 1);
  }
  EnableFinishPass(true);
}

void CDlgUseSplitTime::OnChooseSplit() {
  if (m_pRace == nullptr) return;
  ui::Menu menu;
  menu.AppendItem(kOfficialTimeCommand, g_bLangFR ? "<Temps officiel>" : "<Official time>");
  // The command number carries the split's index, so skipped labels leave gaps: with "10 km", "-"
  // and "20 km", the items are kFirstSplitCommand + 0 and + 2, and subtracting the base gives the
  // index back.
  for (size_t i = 0; i < m_pRace->m_splits.size(); ++i) {
    const std::string_view label = TrimWhiteSpace(m_pRace->m_splits[i].m_strLabel);
    if (label.empty() || label == "-") continue;
    menu.AppendItem(kFirstSplitCommand + static_cast<int32_t>(i), m_pRace->m_splits[i].m_strLabel);
  }
  menu.SetCentredOnPoint(true);
  const platform::Rect button = GetControlClientRect(IDC_CHOOSE_SPLIT);
  // Centre of the button, one unit below it: edges 100 and 200 with bottom 50 give (150, 51).
  const platform::Point at = ClientToScreen({(button.left + button.right) / 2, button.bottom + 1});
  const int command = ui::TrackPopupMenu(menu, at, this);
  if (command == 0) return;
  if (command == kOfficialTimeCommand) {
    // With -1 at both ends, FillDetectorLists selects "<Aucun>" and the finish entry, both passes
    // at 1.
    m_section = CIntermDesc(-1, 1, -1, 1);
  } else {
    const int32_t index = command - kFirstSplitCommand;
    if (index < 0 || index >= static_cast<int32_t>(m_pRace->m_splits.size())) return;
    m_section = m_pRace->m_splits[static_cast<size_t>(index)].m_section;
  }
  FillDetectorLists();
}

void CDlgUseSplitTime::OnOK() {
  // A pass that is no whole number: the message, the previous value, and OK goes on.
  for (const auto& [id, value] :
       {std::pair{IDC_START_PASS, &m_nStartPass}, std::pair{IDC_FINISH_PASS, &m_nFinishPass}}) {
    bool ok = false;
    const int32_t read = GetItemInt(id, &ok);
    if (ok) {
      *value = read;
    } else if (IsItemEnabled(id)) {
      static_cast<void>(
          AppMessageBox(g_bLangFR ? "Veuillez entrer un entier." : "Please enter an integer.",
                        ui::MB_ICONEXCLAMATION));
    }
  }
  // Without a selection in either list, or without a race, OK does nothing more and the dialog
  // stays open. This also protects the finish test below, where a missing selection and a missing
  // finish entry would both be -1.
  const intptr_t start = SelectedNumber(*this, IDC_START);
  const intptr_t finish = SelectedNumber(*this, IDC_FINISH);
  if (start < 0 || finish < 0 || m_pRace == nullptr) return;
  CIntermDesc section;
  if (start == kNoDetector) {
    section.m_nFromDetector = -1;
    section.m_nFromPass = 1;
  } else {
    section.m_nFromDetector = static_cast<int32_t>(start);
    // A start detector is stored with its own index but pass 1, whatever the disabled edit holds.
    const bool startRole = start < m_pRace->GetDetectorCount() &&
                           m_pRace->GetDetector(static_cast<int>(start)).IsStart();
    section.m_nFromPass = startRole ? 1 : m_nStartPass;
  }
  // Compares list positions, since the finish entry carries a real detector index as its data. It
  // is stored as -1, the form FillDetectorLists reads back as the race's finish.
  if (GetCurSel(IDC_FINISH) == m_nFinishMat) {
    section.m_nToDetector = -1;
    section.m_nToPass = 1;
  } else {
    section.m_nToDetector = static_cast<int32_t>(finish);
    section.m_nToPass = m_nFinishPass;
  }
  m_section = section;
  RememberPrintDialogPlace(*this);
  EndDialog(ui::IDOK);
}

// OnChooseSplit may already have changed m_section; RunUseSplitTimeDialog returns nullopt here, so
// that change is dropped.
void CDlgUseSplitTime::OnCancel() {
  RememberPrintDialogPlace(*this);
  EndDialog(ui::IDCANCEL);
}

// Returns the chosen section without applying it: race is const, so storing the result is up to
// the caller. nullopt means the dialog did not close with OK.
std::optional<CIntermDesc> RunUseSplitTimeDialog(CRimboDoc& doc, const CCourse& race) {
  CDlgUseSplitTime dlg;
  dlg.SetDocument(&doc);
  dlg.SetRace(&race);
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  return dlg.GetSection();
}
