/*
 * Two modal dialogs ask which stored detector names an export of detections starts from and under
 * which identifier it writes the result. Each Run function copies the caller's values into a fresh
 * dialog, runs it and copies them back only after IDOK, so Cancel leaves the caller's variables as
 * they were. In between, OnInitDialog moves the members into the controls, and OnOK moves the
 * controls back into the members once the target has passed its check. Both dialogs share the list
 * filling and the target check.
 */
#include "timing/dlg_export_detections.h"

#include <utility>

#include "controls/balloon_help.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

// The check box is created hidden, yet OnInitDialog still sets it and OnOK still reads it, so the
// caller's useDetected travels through it.
ui::DialogTemplate ChunkTemplate() {
  using ui::ControlKind;
  using D = CDlgExportDetections;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Exporter les détections de tronçons";
  t.size = {260, 120};
  t.controls = {
      {ControlKind::Static, -1, "Collecter les temps entre", 0, 0, 0, 1, 1, {7, 9, 110, 17}},
      {ControlKind::ComboDropList, D::IDC_FROM, "", 0, 0, 1, 1, 1, {115, 7, 253, 80}},
      {ControlKind::Static, -1, "et", 0, 1, 0, 1, 1, {7, 27, 110, 35}},
      {ControlKind::ComboDropList, D::IDC_TO, "", 0, 1, 1, 1, 1, {115, 25, 253, 98}},
      {ControlKind::Static, -1, "et en faire des détections sur", 0, 2, 0, 1, 1,
       {7, 45, 110, 53}},
      {ControlKind::Edit, D::IDC_TARGET, "", 0, 2, 1, 1, 1, {115, 43, 253, 55}},
      {ControlKind::CheckBox, D::IDC_USE_DETECTED,
       "Use detected runner (use team number if unchecked)", ui::CS_HIDDEN, 3, 0, 2, 1,
       {7, 62, 253, 72}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 4, 0, 1, 1, {140, 99, 190, 113}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 4, 1, 1, 1, {200, 99, 250, 113}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(ChunkTemplate);

// One source list and a target, with no check box: OnOK has only two names to bring back.
ui::DialogTemplate RelayTemplate() {
  using ui::ControlKind;
  using D = CDlgExportRelayDetections;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Exporter les détections de  relais";
  t.size = {300, 90};
  t.controls = {
      {ControlKind::Static, -1, "Collecter toutes les détections de relais sur le détecteur", 0,
       0, 0, 1, 1, {7, 9, 180, 17}},
      {ControlKind::ComboDropList, D::IDC_FROM, "", 0, 0, 1, 1, 1, {185, 7, 293, 80}},
      {ControlKind::Static, -1, "et en faire des détections individuelles sur le détecteur", 0,
       1, 0, 1, 1, {7, 27, 180, 35}},
      {ControlKind::Edit, D::IDC_TARGET, "", 0, 1, 1, 1, 1, {185, 25, 293, 37}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 0, 1, 1, {180, 69, 230, 83}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 1, 1, 1, {240, 69, 290, 83}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(RelayTemplate);

// Both lists get every candidate, in order; each selects its stored name.
void FillDetectorList(ui::Dialog& dlg, int32_t id, const std::vector<std::string>& candidates,
                      const std::string& stored) {
  // The lists are created without the sort style, so an item's position equals its index in the
  // candidates and the index found below can go straight to SetCurSel.
  for (const std::string& name : candidates) dlg.AddString(id, name);
  const int32_t index = FindStoredDetectorItem(candidates, stored);
  if (index >= 0) dlg.SetCurSel(id, index);
}

std::string SelectedName(const ui::Dialog& dlg, int32_t id) {
  // No selection is possible only when the list was filled from no candidates; the name is then
  // empty, and OnOK accepts it.
  const int32_t index = dlg.GetCurSel(id);
  return index < 0 ? std::string() : dlg.GetString(id, index);
}

// The target detector read and trimmed; false, with the field refused, when the export could
// not write it: a detections file's line has no room for an empty or blank identifier.
bool ReadTarget(ui::Dialog& dlg, int32_t id, std::string& target) {
  // Trimming comes first, so blanks around the identifier are forgiven while one inside is not: "
  // A1 " becomes "A1", but "A 1" is refused.
  target = std::string(TrimWhiteSpace(dlg.GetItemText(id)));
  if (IsValidTargetDetector(target)) return true;
  ShowControlBalloonText(dlg, LoadResString(33608, "Spécifiez un détecteur..."), id);
  dlg.SetFocusItem(id);
  dlg.SetEditSel(id, 0, -1);
  return false;
}

}  // namespace

int32_t FindStoredDetectorItem(const std::vector<std::string>& items, const std::string& name) {
  const int32_t count = static_cast<int32_t>(items.size());
  if (count == 0) return -1;
  // A lone item is taken without comparing it with the name.
  if (count == 1) return 0;
  for (int32_t step = 1; step <= count; ++step) {
    // The modulo puts item 0 last: three items are tried as 1, 2, 0. With "A", "B", "AB" and the
    // name "a", the result is 2, because "AB" is reached before "A".
    const int32_t i = step % count;
    if (StartsWithNoCase(items[static_cast<size_t>(i)], name)) return i;
  }
  return 0;
}

bool IsValidTargetDetector(const std::string& target) {
  if (target.empty()) return false;
  for (const char c : target) {
    // Where char is signed, the bytes of an accented UTF-8 letter are negative and would count as
    // control characters; as unsigned values they lie above 0x7F and pass.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F) return false;
  }
  return true;
}

CDlgExportDetections::CDlgExportDetections() : ui::Dialog(ChunkTemplate()) {}

bool CDlgExportDetections::OnInitDialog() {
  EnableItem(IDC_USE_DETECTED, m_bUseDetectedEnabled);
  CheckButton(IDC_USE_DETECTED, m_bUseDetected != 0 ? 1 : 0);
  SetItemText(IDC_TARGET, m_strAs);
  // The candidates are moved out, leaving the member empty: it must be filled again before another
  // run of the same object. The local copy serves both lists.
  const std::vector<std::string> candidates = std::exchange(m_candidates, {});
  FillDetectorList(*this, IDC_FROM, candidates, m_strFrom);
  FillDetectorList(*this, IDC_TO, candidates, m_strTo);
  return true;
}

void CDlgExportDetections::OnOK() {
  std::string target;
  // Returning without EndDialog keeps the dialog open, with the members still untouched.
  if (!ReadTarget(*this, IDC_TARGET, target)) return;
  m_bUseDetected = GetCheck(IDC_USE_DETECTED) != 0 ? 1 : 0;
  m_strFrom = SelectedName(*this, IDC_FROM);
  m_strTo = SelectedName(*this, IDC_TO);
  m_strAs = target;
  EndDialog(ui::IDOK);
}

CDlgExportRelayDetections::CDlgExportRelayDetections() : ui::Dialog(RelayTemplate()) {}

bool CDlgExportRelayDetections::OnInitDialog() {
  SetItemText(IDC_TARGET, m_strAs);
  const std::vector<std::string> candidates = std::exchange(m_candidates, {});
  FillDetectorList(*this, IDC_FROM, candidates, m_strFrom);
  return true;
}

void CDlgExportRelayDetections::OnOK() {
  std::string target;
  if (!ReadTarget(*this, IDC_TARGET, target)) return;
  m_strFrom = SelectedName(*this, IDC_FROM);
  m_strAs = target;
  EndDialog(ui::IDOK);
}

bool RunChunkDetectionsDialog(const std::vector<std::string>& detectors, std::string& from,
                              std::string& to, std::string& as, bool& useDetected) {
  CDlgExportDetections dlg;
  dlg.m_candidates = detectors;
  dlg.m_strFrom = from;
  dlg.m_strTo = to;
  dlg.m_strAs = as;
  dlg.m_bUseDetected = useDetected ? 1 : 0;
  if (dlg.DoModal() != ui::IDOK) return false;
  from = dlg.m_strFrom;
  to = dlg.m_strTo;
  as = dlg.m_strAs;
  useDetected = dlg.m_bUseDetected != 0;
  return true;
}

bool RunRelayDetectionsDialog(const std::vector<std::string>& detectors, std::string& from,
                              std::string& as) {
  CDlgExportRelayDetections dlg;
  dlg.m_candidates = detectors;
  dlg.m_strFrom = from;
  dlg.m_strAs = as;
  if (dlg.DoModal() != ui::IDOK) return false;
  from = dlg.m_strFrom;
  as = dlg.m_strAs;
  return true;
}
