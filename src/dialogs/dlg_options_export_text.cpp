#include "dialogs/dlg_options_export_text.h"

#include <array>
#include <utility>

#include "controls/run_position.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "operations/export_text_options.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/dialog_templates.h"

namespace {

constexpr const char* kCaption = "Options d'export fichier texte";
constexpr const char* kSettings = "Settings";
constexpr const char* kContentKey = "LastExportContentFlags";

constexpr uint16_t kRunnerBits = 0x000F;

// Where each dialog stood when it last closed in this run; empty until then.
CRunPosition g_simplePlace;
CRunPosition g_fullPlace;

struct ContentBox {
  uint32_t bit;
  int32_t id;
  const char* text;
};

using F = CDlgOptionsExportText;
// In the order of their bits.
constexpr std::array<ContentBox, 8> kContent{{
    {0x01, F::IDC_BEST_PASSES, "Meilleurs passages sur détecteurs"},
    {0x02, F::IDC_DETECTIONS, "Détail Détections"},
    {0x04, F::IDC_DETECTION_RANKS, "Classements sur détail détections"},
    {0x08, F::IDC_SPLITS, "Temps intermédiaires définis pour la course"},
    {0x10, F::IDC_SPLIT_RANKS, "Classements sur temps intermédiaires"},
    {0x20, F::IDC_SPLIT_DISTANCES, "Distance des temps intermédiaires"},
    {0x40, F::IDC_GAP_TO_FIRST, "Ecart avec le premier"},
    {0x80, F::IDC_GAP_TO_PREVIOUS, "Ecart depuis détection précédente"},
}};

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
  t.caption = kCaption;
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
  t.caption = kCaption;
  t.size = {240, 262};
  t.controls = RunnerControls(true);
  t.controls.push_back({ControlKind::GroupBox, -1, " Contenu de l'export ", 0, 6, 0, 2, 8,
                        {7, 122, 233, 236}});
  int32_t row = 6;
  for (const ContentBox& box : kContent) {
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
  SetItemData(IDC_RACE, all, 0);
  if (m_pRaces != nullptr) {
    for (const auto& race : *m_pRaces) {
      const int32_t index = AddString(IDC_RACE, race->m_strName);
      SetItemData(IDC_RACE, index, reinterpret_cast<intptr_t>(race.get()));
    }
  }
  SetCurSel(IDC_RACE, 0);
  ShowFlags();
  return true;
}

void CDlgOptionsExportSimpleText::ShowFlags() {
  const bool sinceStart = (m_wFlags & 0x10) != 0;
  CheckButton(IDC_SINCE_START, sinceStart ? 1 : 0);
  CheckButton(IDC_SINCE_LAST, sinceStart ? 0 : 1);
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
  m_wFlags = static_cast<uint16_t>((m_wFlags & ~kRunnerBits) | low);
  ShowFlags();
}

void CDlgOptionsExportSimpleText::OnPeriod(uint16_t flags) {
  m_wFlags = flags;
  ShowFlags();
}

void CDlgOptionsExportSimpleText::OnOK() {
  uint16_t flags = GetCheck(IDC_SINCE_START) ? 0x10 : 0x20;
  if (GetCheck(IDC_ALL))
    flags |= 0x01;
  else if (GetCheck(IDC_QUALIFIED))
    flags |= 0x04;
  else
    flags |= 0x02;
  m_wFlags = flags;
  const int32_t sel = GetCurSel(IDC_RACE);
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
  OnClicked(IDC_SPLITS, [this] { ApplyDependencies(); });
  OnClicked(IDC_DETECTIONS, [this] { ApplyDependencies(); });
}

bool CDlgOptionsExportText::OnInitDialog() {
  CDlgOptionsExportSimpleText::OnInitDialog();
  const auto stored = static_cast<uint32_t>(GetSettingInt(kSettings, kContentKey, 0));
  for (const ContentBox& box : kContent) CheckButton(box.id, (stored & box.bit) ? 1 : 0);
  if (m_pDoc != nullptr && m_pDoc->GetCumulationCount() > 0) {
    // A cumulated competition has only the split times of its races to give.
    for (const ContentBox& box : kContent)
      if (box.id != IDC_SPLITS) EnableItem(box.id, false);
  }
  ApplyDependencies();
  return true;
}

void CDlgOptionsExportText::ApplyDependencies() {
  const bool splits = GetCheck(IDC_SPLITS) != 0;
  EnableItem(IDC_SPLIT_RANKS, splits);
  EnableItem(IDC_SPLIT_DISTANCES, splits);
  // The detection boxes of a cumulated competition stay greyed, their parent being greyed.
  const bool detections = GetCheck(IDC_DETECTIONS) != 0 && IsItemEnabled(IDC_DETECTIONS);
  EnableItem(IDC_DETECTION_RANKS, detections);
  EnableItem(IDC_GAP_TO_PREVIOUS, detections);
}

void CDlgOptionsExportText::OnOK() {
  uint32_t flags = 0;
  for (const ContentBox& box : kContent)
    if (GetCheck(box.id)) flags |= box.bit;
  m_dwExtraFlags = flags;
  static_cast<void>(WriteSettingInt(kSettings, kContentKey, static_cast<int32_t>(flags)));
  CDlgOptionsExportSimpleText::OnOK();
}

bool RunExportTextOptions(CRimboDoc& doc, ExportTextChoice& choice) {
  if (choice.full) {
    CDlgOptionsExportText dlg;
    dlg.SetFlags(choice.optionWord);
    dlg.SetRaceList(&doc.GetRaceList());
    dlg.SetDoc(&doc);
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
  choice.optionWord = dlg.GetFlags();
  choice.race = dlg.GetRace();
  return true;
}
