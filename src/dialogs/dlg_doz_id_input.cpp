#include "dialogs/dlg_doz_id_input.h"

#include <string_view>

#include "controls/balloon_help.h"
#include "detections/detection_files.h"
#include "services/globals.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

constexpr const char* kDozIdInputSection = "Settings";
constexpr const char* kLastKey = "LastExportAsDetectionsDetector";

ui::DialogTemplate DozIdTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgDozIdInput::IDD;
  t.caption = "Export en fichier de détections";
  t.size = {236, 118};
  t.controls = {
      {ControlKind::Static, -1,
       "Les temps de la course choisie seront écrits comme des détections de ce détecteur.", 0,
       0, 0, 2, 1, {7, 7, 229, 27}},
      {ControlKind::Static, -1, "Identifiant de ce détecteur :", 0, 1, 0, 1, 1, {7, 36, 110, 46}},
      {ControlKind::ComboEdit, CDlgDozIdInput::IDC_DETECTOR, "", 0, 1, 1, 1, 1,
       {114, 34, 229, 120}},
      {ControlKind::Static, -1,
       "Le fichier obtenu peut être importé dans une autre compétition (Import de détections).",
       0, 2, 0, 2, 1, {7, 56, 229, 76}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 3, 0, 1, 1, {118, 97, 170, 111}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 3, 1, 1, 1, {177, 97, 229, 111}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(DozIdTemplate);

// The text of an entry up to its first blank.
std::string_view FirstWord(std::string_view text) {
  text = TrimWhiteSpace(text);
  return text.substr(0, text.find(' '));
}

// An entry as the list shows it: one that begins with "C" goes without that letter.
std::string Shown(std::string_view entry) {
  if (!entry.empty() && entry.front() == 'C') entry.remove_prefix(1);
  return std::string(entry);
}

}  // namespace

const char* const CDlgDozIdInput::kEntries[11] = {
    "31     CLASSIC", "10     ", "11     ", "12     ", "13     ", "14     ",
    "20     ",        "21     ", "22     ", "23     ", "24     ",
};

CDlgDozIdInput::CDlgDozIdInput() : ui::Dialog(DozIdTemplate()) {}

bool CDlgDozIdInput::OnInitDialog() {
  const std::string classic = g_strClassicDetector.empty() ? "31" : g_strClassicDetector;
  const std::string last = GetSettingString(kDozIdInputSection, kLastKey, classic);
  ResetContent(IDC_DETECTOR);
  int32_t chosen = -1;
  for (const char* entry : kEntries) {
    const int32_t index = AddString(IDC_DETECTOR, Shown(entry));
    if (FirstWord(entry) == FirstWord(last)) chosen = index;
  }
  if (chosen >= 0 || last.empty()) {
    SetCurSel(IDC_DETECTOR, chosen >= 0 ? chosen : 0);
  } else {
    // An id typed at a previous export is proposed again as it was typed.
    SetCurSel(IDC_DETECTOR, -1);
    SetItemText(IDC_DETECTOR, last);
  }
  return true;
}

void CDlgDozIdInput::OnOK() {
  const std::string typed(TrimWhiteSpace(GetItemText(IDC_DETECTOR)));
  // An entry of the list stands for its first word: its label would end up in every line
  // written, and a reader of the blank-separated form would take it for more fields.
  std::string id = typed;
  for (int32_t i = 0; i < GetCount(IDC_DETECTOR); ++i) {
    if (TrimWhiteSpace(GetString(IDC_DETECTOR, i)) == typed) {
      id = std::string(FirstWord(typed));
      break;
    }
  }
  std::string reason;
  if (!CheckDetectorIdText(id, reason)) {
    ShowControlBalloonText(*this, reason, IDC_DETECTOR);
    return;
  }
  m_strDetector = id;
  if (!WriteSettingString(kDozIdInputSection, kLastKey, id))
    ReportSettingNotSaved(kDozIdInputSection, kLastKey);
  EndDialog(ui::IDOK);
}

std::optional<std::string> AskDetectorId(CRimboDoc& /*doc*/) {
  CDlgDozIdInput dlg;
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  return dlg.m_strDetector;
}
