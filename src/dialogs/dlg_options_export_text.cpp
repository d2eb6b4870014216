/*
 * Lets the user choose what a text export holds, in a simple dialog or a full one with extra
 * content boxes. RunExportTextOptions picks the dialog, sets the flags and the race list, runs it,
 * and copies the choice back on OK. While the dialog is open the option word drives the buttons: a
 * click changes m_wFlags and ShowFlags redraws from it. OnOK goes the other way and rebuilds the
 * word from the buttons. The full dialog adds its content flags around the simple one's
 * OnInitDialog and OnOK, and keeps them in a setting.
 */
#include "dialogs/dlg_options_export_text.h"

#include <utility>

#include "controls/run_position.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "operations/export_text_options.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/dialog_templates.h"

namespace {

constexpr const char* kOptionsExportTextCaption = "Options d'export fichier texte";
constexpr const char* kOptionsExportTextSettings = "Settings";
constexpr const char* kContentKey = "LastExportContentFlags";

// The low four bits hold the runner choice; the period sits above them, so one can be replaced
// without the other.
constexpr uint16_t kRunnerBits = 0x000F;

// Where each dialog stood when it last closed in this run; empty until then.
CRunPosition g_simplePlace;
CRunPosition g_fullPlace;

// The runner choice and the period; the race on the row below.
std::vector<ui::ControlDesc> RunnerControls(bool raceLabel) {
  using ui::ControlKind;
  using S = CDlgOptionsExportSimpleText;
  std::vector<ui::ControlDesc> controls = {
      {ControlKind::GroupBox, -1, "Exporter", 0, 0, 0, 2, 5, {7, 7, 233, 96}},
      {ControlKind::RadioButton, S::IDC_ALL, "Tous les inscrits", ui::CS_GROUP, 0, 0, 2, 1,
       {14, 19, 226, 29}},
      {ControlKind::RadioButton, S::IDC_FINISHED, "Seulement les coureurs qui sont arrivés", 0, 1,
       0, 2, 1, {14, 33, 226, 43}},
      {ControlKind::RadioButton, S::IDC_QUALIFIED, "Seulement les qualifiés", 0, 2, 0, 2, 1,
       {14, 47, 226, 57}},
      {ControlKind::RadioButton, S::IDC_SINCE_START, "depuis le début de la course", ui::CS_GROUP,
       3, 0, 2, 1, {28, 63, 226, 73}},
      {ControlKind::RadioButton, S::IDC_SINCE_LAST, "depuis le dernier export", 0, 4, 0, 2, 1,
       {28, 77, 226, 87}},
  };
  // With or without the label the combo stands in grid row 5, so callers add their own rows from 6
  // on.
  if (raceLabel) {
    controls.push_back({ControlKind::Static, -1, "Course :", 0, 5, 0, 1, 1, {7, 105, 45, 115}});
    controls.push_back({ControlKind::ComboDropList, S::IDC_RACE, "", ui::CS_GROUP, 5, 1, 1, 1,
                        {50, 103, 233, 140}});
  } else {
    controls.push_back({ControlKind::ComboDropList, S::IDC_RACE, "", ui::CS_GROUP, 5, 0, 2, 1,
                        {7, 103, 233, 140}});
  }
  return controls;
}

void AddButtons(ui::DialogTemplate& t, int32_t row, int32_t top) {
  using ui::ControlKind;
  t.controls.push_back(
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, row, 0, 1, 1, {118, top, 173, top + 14}});
  t.controls.push_back({ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, row, 1, 1, 1,
                        {178, top, 233, top + 14}});
}

ui::DialogTemplate SimpleTemplate() {
  ui::DialogTemplate t;
  t.id = CDlgOptionsExportSimpleText::IDD;
  t.caption = kOptionsExportTextCaption;
  t.size = {240, 142};
  t.controls = RunnerControls(false);
  AddButtons(t, 6, 122);
  return t;
}
RIMBO_DIALOG_TEMPLATE(SimpleTemplate);

ui::DialogTemplate FullTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgOptionsExportText::IDD;
  t.caption = kOptionsExportTextCaption;
  t.size = {240, 262};
  t.controls = RunnerControls(true);
  // The frame spans 8 grid rows down to 236, whatever the table holds. A ninth box would have its
  // top at 230 and its bottom at 240, past the frame, so a longer table needs new sizes here.
  t.controls.push_back({ControlKind::GroupBox, -1, " Contenu de l'export ", 0, 6, 0, 2, 8,
                        {7, 122, 233, 236}});
  int32_t row = 6;
  for (const ExportContentBox& box : kExportContentBoxes) {
    const int32_t top = 134 + (row - 6) * 12;
    t.controls.push_back({ControlKind::CheckBox, box.id, box.text, 0, row, 0, 2, 1,
                          {14, top, 226, top + 10}});
    ++row;
  }
  AddButtons(t, row, 242);
  return t;
}
RIMBO_DIALOG_TEMPLATE(FullTemplate);

}  // namespace

CDlgOptionsExportSimpleText::CDlgOptionsExportSimpleText()
    : CDlgOptionsExportSimpleText(SimpleTemplate(), g_simplePlace) {}

CDlgOptionsExportSimpleText::CDlgOptionsExportSimpleText(ui::DialogTemplate tmpl,
                                                         CRunPosition& place)
    : ui::Dialog(std::move(tmpl)), m_place(place) {
  OnClicked(IDC_ALL, [this] { OnRunnerChoice(0x01); });
  OnClicked(IDC_FINISHED, [this] { OnRunnerChoice(0x02); });
  OnClicked(IDC_QUALIFIED, [this] { OnRunnerChoice(0x04); });
  // A period chosen goes with the runners who finished.
  OnClicked(IDC_SINCE_START, [this] { OnPeriod(0x12); });
  OnClicked(IDC_SINCE_LAST, [this] { OnPeriod(0x22); });
}

void CDlgOptionsExportSimpleText::ForgetPositions() {
  g_simplePlace.Forget();
  g_fullPlace.Forget();
}

bool CDlgOptionsExportSimpleText::OnInitDialog() {
  m_place.Place(*this);
  ResetContent(IDC_RACE);
  const int32_t all = AddString(IDC_RACE, LoadResString(32901, "Toutes les courses"));
  // Data 0 stands for every race: OnOK turns it into a null race pointer.
  SetItemData(IDC_RACE, all, 0);
  if (m_pRaces != nullptr) {
    for (const auto& race : *m_pRaces) {
      const int32_t index = AddString(IDC_RACE, race->m_strName);
      // The line carries the address of the race and takes no ownership, so the race must stay
      // alive while the dialog is open and as long as GetRace's result is used.
      SetItemData(IDC_RACE, index, reinterpret_cast<intptr_t>(race.get()));
    }
  }
  SetCurSel(IDC_RACE, 0);
  ShowFlags();
  return true;
}

void CDlgOptionsExportSimpleText::ShowFlags() {
  // Of the period only 0x10 is tested, so a word with neither period bit shows as since the last
  // export.
  const bool sinceStart = (m_wFlags & 0x10) != 0;
  CheckButton(IDC_SINCE_START, sinceStart ? 1 : 0);
  CheckButton(IDC_SINCE_LAST, sinceStart ? 0 : 1);
  // 0x01 wins over the other runner bits. The period buttons are greyed but keep their checks, so
  // the period is still there when another choice is made.
  if (m_wFlags & 0x01) {
    CheckButton(IDC_ALL, 1);
    CheckButton(IDC_FINISHED, 0);
    CheckButton(IDC_QUALIFIED, 0);
    EnableItem(IDC_SINCE_START, false);
    EnableItem(IDC_SINCE_LAST, false);
    return;
  }
  const bool qualified = (m_wFlags & 0x04) != 0;
  CheckButton(IDC_ALL, 0);
  CheckButton(IDC_QUALIFIED, qualified ? 1 : 0);
  CheckButton(IDC_FINISHED, qualified ? 0 : 1);
  EnableItem(IDC_SINCE_START, !qualified);
  EnableItem(IDC_SINCE_LAST, !qualified);
}

void CDlgOptionsExportSimpleText::OnRunnerChoice(uint16_t low) {
  // Starting from 0x11, choosing the runners who finished gives (0x11 & ~0x0F) | 0x02 = 0x12: the
  // period is kept.
  m_wFlags = static_cast<uint16_t>((m_wFlags & ~kRunnerBits) | low);
  ShowFlags();
}

void CDlgOptionsExportSimpleText::OnPeriod(uint16_t flags) {
  m_wFlags = flags;
  ShowFlags();
}

void CDlgOptionsExportSimpleText::OnOK() {
  // One bit of each group comes out, whatever was passed in: a word of 0 is shown as finished
  // since the last export and becomes 0x22.
  uint16_t flags = GetCheck(IDC_SINCE_START) ? 0x10 : 0x20;
  if (GetCheck(IDC_ALL))
    flags |= 0x01;
  else if (GetCheck(IDC_QUALIFIED))
    flags |= 0x04;
  else
    flags |= 0x02;
  m_wFlags = flags;
  const int32_t sel = GetCurSel(IDC_RACE);
  // No selection and the first line both give null.
  m_pRace = sel >= 0 ? reinterpret_cast<CCourse*>(GetItemData(IDC_RACE, sel)) : nullptr;
  m_place.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgOptionsExportSimpleText::OnCancel() {
  m_place.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

CDlgOptionsExportText::CDlgOptionsExportText()
    : CDlgOptionsExportSimpleText(FullTemplate(), g_fullPlace) {
  OnClicked(IDC_SPLITS, [this] { ApplyExportContentDependencies(*this); });
  OnClicked(IDC_DETECTIONS, [this] { ApplyExportContentDependencies(*this); });
}

bool CDlgOptionsExportText::OnInitDialog() {
  CDlgOptionsExportSimpleText::OnInitDialog();
  const auto stored =
      static_cast<uint32_t>(GetSettingInt(kOptionsExportTextSettings, kContentKey, 0));
  ShowExportContent(*this, stored);
  if (m_pDoc != nullptr && m_pDoc->GetCumulationCount() > 0) {
    // A cumulated competition has only the split times of its races to give.
    for (const ExportContentBox& box : kExportContentBoxes)
      if (box.id != IDC_SPLITS) EnableItem(box.id, false);
  }
  // Runs once for the restored checks; later calls come from clicks on the two boxes bound in the
  // constructor.
  ApplyExportContentDependencies(*this);
  return true;
}

void CDlgOptionsExportText::OnOK() {
  const uint32_t flags = ReadExportContent(*this);
  m_dwExtraFlags = flags;
  // The cast back to unsigned in OnInitDialog restores the same bits. The result of the write is
  // dropped, so a failed write does not keep the dialog open.
  static_cast<void>(
      WriteSettingInt(kOptionsExportTextSettings, kContentKey, static_cast<int32_t>(flags)));
  // Comes last because the base ends the dialog.
  CDlgOptionsExportSimpleText::OnOK();
}

bool RunExportTextOptions(CRimboDoc& doc, ExportTextChoice& choice) {
  if (choice.full) {
    CDlgOptionsExportText dlg;
    dlg.SetFlags(choice.optionWord);
    dlg.SetRaceList(&doc.GetRaceList());
    dlg.SetDoc(&doc);
    // On Cancel choice stays as the caller gave it.
    if (dlg.DoModal() != ui::IDOK) return false;
    choice.optionWord = dlg.GetFlags();
    choice.race = dlg.GetRace();
    choice.contentFlags = dlg.GetExtraFlags();
    return true;
  }
  CDlgOptionsExportSimpleText dlg;
  dlg.SetFlags(choice.optionWord);
  dlg.SetRaceList(&doc.GetRaceList());
  if (dlg.DoModal() != ui::IDOK) return false;
  // contentFlags is left untouched on this path: the simple dialog has no content boxes.
  choice.optionWord = dlg.GetFlags();
  choice.race = dlg.GetRace();
  return true;
}
