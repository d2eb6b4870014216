/*
 * A modal dialog asks for one detector and one clock time, meant for a whole selection of runners.
 * RunInsertDetectionsDialog gathers the names and detector identifiers under the document lock,
 * releases it and then runs the window. The time may be typed or taken from the clock with the
 * button, but either way it passes through the text field, where OnOK parses it. The caller's
 * variables are written only after IDOK, and the insertion itself is left to the caller.
 */
#include "timing/dlg_insert_detections.h"

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "detections/detection_files.h"
#include "document/rimbo_doc.h"
#include "document/doc_format.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/masked_bitmap.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

using DlgInsertDetections = CDlgInsertDetections;

constexpr int32_t kInsertDetectionsTopChronoBitmap = 196;

// The detector list has the sort style, so its positions need not match those in m_detectors; OnOK
// therefore reads the chosen text from the list itself.
ui::DialogTemplate InsertTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgInsertDetections::IDD;
  t.caption = "Insertion de détections";
  t.size = {300, 190};
  t.controls = {
      {ControlKind::Static, -1,
       "Cette boîte de dialogue vous permet d'ajouter une détections\nà tous les coureurs "
       "sélectionnés.",
       0, 0, 0, 3, 1, {7, 7, 293, 25}},
      {ControlKind::Static, DlgInsertDetections::IDC_COUNT, "Coureurs : ", 0, 1, 0, 3, 1, {7, 30, 293, 40}},
      {ControlKind::Static, DlgInsertDetections::IDC_RUNNERS, "", ui::CS_MULTILINE, 2, 0, 3, 1, {7, 42, 293, 100}},
      {ControlKind::Static, -1, "Détecteur :", 0, 3, 0, 1, 1, {7, 108, 60, 118}},
      {ControlKind::ComboDropList, DlgInsertDetections::IDC_DETECTOR, "", ui::CS_SORT, 3, 1, 1, 1,
       {65, 106, 160, 160}},
      {ControlKind::Static, -1, "Temps :", 0, 4, 0, 1, 1, {7, 126, 60, 136}},
      {ControlKind::Edit, DlgInsertDetections::IDC_TIME, "", 0, 4, 1, 1, 1, {65, 124, 160, 136}},
      {ControlKind::PushButton, DlgInsertDetections::IDC_TOP_CHRONO, "", 0, 4, 2, 1, 1, {165, 122, 185, 138}},
      {ControlKind::Static, -1,
       "Le temps à saisir est l'heure de passage sur le détecteur,\net non le temps du coureur "
       "sur celui-ci.",
       0, 5, 0, 3, 1, {7, 142, 293, 162}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 6, 1, 1, 1, {185, 170, 235, 184}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 6, 2, 1, 1, {240, 170, 293, 184}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(InsertTemplate);

}  // namespace

CDlgInsertDetections::CDlgInsertDetections() : ui::Dialog(InsertTemplate()) {}

void CDlgInsertDetections::SetRunners(const std::vector<int32_t>& bibs,
                                      const std::vector<std::string>& names) {
  m_nCount = static_cast<int32_t>(bibs.size());
  m_strRunners.clear();
  // The same limit of ten stands in RunInsertDetectionsDialog, which looks up no names above it;
  // change both together. Above it, only the bibs are shown, separated by two blanks.
  if (bibs.size() > 10) {
    for (int32_t bib : bibs) m_strRunners += std::to_string(bib) + "  ";
    return;
  }
  for (size_t i = 0; i < bibs.size(); ++i) {
    // A missing name leaves empty parentheses, so names may be shorter than bibs.
    m_strRunners += std::to_string(bibs[i]) + " (" + (i < names.size() ? names[i] : "") + ")";
    // Two runners go on each line: an even index is followed by a tab, an odd one by a line break.
    // With three runners, the third starts the second line.
    m_strRunners += i % 2 == 0 ? " \t " : "\n";
  }
}

bool CDlgInsertDetections::OnInitDialog() {
  SetItemText(IDC_COUNT, FormatString(g_bLangFR ? "%d coureurs :" : "%d runners:", m_nCount));
  SetItemText(IDC_RUNNERS, m_strRunners);
  for (const std::string& id : m_detectors) AddString(IDC_DETECTOR, id);
  if (!m_detectors.empty()) SetCurSel(IDC_DETECTOR, 0);
  SetMaskedButtonLook(*this, IDC_TOP_CHRONO, kInsertDetectionsTopChronoBitmap, "Top Chrono");
  return true;
}

bool CDlgInsertDetections::OnCommand(int32_t id, ui::Notify code) {
  // Only the clock button is handled here; everything else must reach the base class.
  if (id == IDC_TOP_CHRONO) {
    OnTopChrono();
    return true;
  }
  return ui::Dialog::OnCommand(id, code);
}

void CDlgInsertDetections::OnTopChrono() {
  CChrono now;
  now.SetToCurrentTimeOfDay();
  const int64_t ms = now.GetSignedMilliseconds();
  CChrono cut;
  // The time is cut down, not rounded, to hundredths, the precision OnOK reads. For 13:05:09.876,
  // ms is 47109876, which splits into 13, 5, 9 and 876 / 10 * 10 = 870.
  cut.SetTime(static_cast<int32_t>(ms / 3'600'000), static_cast<int32_t>(ms / 60'000 % 60),
              static_cast<int32_t>(ms / 1000 % 60), static_cast<int32_t>(ms % 1000 / 10 * 10));
  SetItemText(IDC_TIME, cut.Format());
}

void CDlgInsertDetections::OnOK() {
  CChrono time;
  // On a time that cannot be read, the dialog stays open and the out members keep their values.
  if (!time.ParseHundredths(GetItemText(IDC_TIME))) {
    static_cast<void>(AppMessageBoxOwned(
        this, g_bLangFR ? "Chrono invalide !" : "Invalid time value!", ui::MB_OK));
    return;
  }
  const int32_t selected = GetCurSel(IDC_DETECTOR);
  const std::string detector = selected >= 0 ? GetString(IDC_DETECTOR, selected) : std::string();
  // The detector goes into a detection line: one that the line cannot carry is refused here.
  std::string reason;
  if (!CheckDetectorIdText(detector, reason)) {
    ShowControlBalloonText(*this, reason, IDC_DETECTOR);
    return;
  }
  // Both members are set only once time and detector have passed, so they always change together.
  m_time = time;
  m_strDetector = detector;
  EndDialog(ui::IDOK);
}

bool RunInsertDetectionsDialog(CRimboDoc& doc, const std::vector<int32_t>& bibs,
                               std::string& detector, CChrono& time) {
  CDlgInsertDetections dlg;
  {
    // The inner block ends the lock before DoModal; otherwise the competition would stay locked
    // for as long as the window is open. Runner pointers are used only inside it, and the names
    // leave it as strings.
    CDocLocker lock("InsertDetections");
    std::vector<std::string> names;
    if (bibs.size() <= 10) {
      for (int32_t bib : bibs) {
        const CRunner* runner = doc.FindRunnerByNumber(bib);
        // An unknown bib still adds an empty name, which keeps names aligned with bibs by index.
        names.push_back(runner ? runner->GetFullName(false) : std::string());
      }
    }
    dlg.SetRunners(bibs, names);
    dlg.m_detectors = CollectDetectorIds(doc);
  }
  if (dlg.DoModal() != ui::IDOK) return false;
  detector = dlg.m_strDetector;
  time = dlg.m_time;
  return true;
}
