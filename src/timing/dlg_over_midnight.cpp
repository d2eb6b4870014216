/*
 * Edits two settings that change how detections are taken: a 24-hour shift for passings after
 * midnight, and the replacement of one detector by another. The midnight command copies the
 * document's values into the dialog, writes them back on OK, then may offer to shift passings
 * already received. It takes the lock "OverMidnight" for each access to those values and passings,
 * and releases it while a window waits for the user. The substitution dialog needs no document: it
 * loads the current pair itself and stores it on OK.
 */
#include "timing/dlg_over_midnight.h"

#include <optional>

#include "controls/app_message_box.h"
#include "detections/detection_commands.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

ui::DialogTemplate OverMidnightTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgOverMidnight::IDD;
  t.caption = "Courses au-delà de minuit...";
  t.size = {260, 150};
  t.controls = {
      {ControlKind::Static, -1,
       "Les systèmes de détection donnent des heures de passage qui repartent de 00:00:00 à "
       "minuit.\nPour les courses qui se terminent après minuit, les détections peuvent être "
       "décalées de 24 heures.",
       0, 0, 0, 3, 1, {7, 7, 253, 37}},
      {ControlKind::Static, -1,
       "Exemple : une course qui part à 22h et dont les arrivées vont jusqu'à 1h : choisissez "
       "2h00.",
       0, 1, 0, 3, 1, {7, 40, 253, 60}},
      {ControlKind::CheckBox, CDlgOverMidnight::IDC_ADD_HOURS,
       "Ajouter 24h à toutes les détections à venir,", 0, 2, 0, 3, 1, {7, 66, 253, 78}},
      {ControlKind::Static, CDlgOverMidnight::IDC_LIMIT_LABEL, "comprises entre 0h00  et ", 0, 3,
       0, 1, 1, {17, 86, 110, 96}},
      {ControlKind::ComboDropList, CDlgOverMidnight::IDC_LIMIT, "", 0, 3, 1, 1, 1,
       {112, 84, 170, 150}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 4, 1, 1, 1, {150, 128, 200, 142}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 4, 2, 1, 1, {205, 128, 255, 142}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(OverMidnightTemplate);

ui::DialogTemplate TranslationTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgDetectorTranslation::IDD;
  t.caption = "Substitution de détecteur";
  t.size = {230, 110};
  t.controls = {
      {ControlKind::Static, -1,
       "Il n'est actuellement possible que de définir une seule substitution.", 0, 0, 0, 2, 1,
       {7, 7, 223, 17}},
      {ControlKind::Static, -1,
       "Laissez les champs ci-dessous vides pour ne pas effectuer de substitution de "
       "détecteur.",
       0, 1, 0, 2, 1, {7, 20, 223, 38}},
      {ControlKind::Static, -1, "Remplacer le détecteur ", 0, 2, 0, 1, 1, {7, 46, 100, 56}},
      {ControlKind::Edit, DlgDetectorTranslation::IDC_FROM, "", ui::CS_CENTER, 2, 1, 1, 1,
       {105, 44, 223, 56}},
      {ControlKind::Static, -1, "par le détecteur ", 0, 3, 0, 1, 1, {7, 64, 100, 74}},
      {ControlKind::Edit, DlgDetectorTranslation::IDC_TO, "", ui::CS_CENTER, 3, 1, 1, 1,
       {105, 62, 223, 74}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 4, 0, 1, 1, {120, 90, 170, 104}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 4, 1, 1, 1, {175, 90, 223, 104}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(TranslationTemplate);

// The window's place for the run: none before the first OK.
std::optional<platform::Rect> g_translationRect;

}  // namespace

CDlgOverMidnight::CDlgOverMidnight() : ui::Dialog(OverMidnightTemplate()) {}

bool CDlgOverMidnight::OnInitDialog() {
  // Entries go in by rising hour and the list is not sorted, so an entry's index is its hour minus
  // one. The selection below and OnOK both depend on this; sorting as text would put "10h00"
  // before "2h00".
  for (int hour = 1; hour <= 23; ++hour) {
    const int32_t index = AddString(IDC_LIMIT, std::to_string(hour) + "h00");
    SetItemData(IDC_LIMIT, index, hour);
  }
  // Midnight is the 24th entry and counts as 24, because a limit of 0 stands for no hour chosen.
  const int32_t midnight = AddString(IDC_LIMIT, g_bLangFR ? "minuit" : "midnight");
  SetItemData(IDC_LIMIT, midnight, 24);
  if (m_nShiftHours == 24)
    CheckButton(IDC_ADD_HOURS, 1);
  else if (m_nShiftHours == 0)
    CheckButton(IDC_ADD_HOURS, 0);
  // A limit outside 1 to 24 selects nothing, and OnOK then reports 0 unless the user picks an
  // hour.
  if (m_nLimitHour >= 1 && m_nLimitHour <= 24) SetCurSel(IDC_LIMIT, m_nLimitHour - 1);
  // Brings the list and its label into line with the box before the user touches anything.
  OnAddHoursClicked();
  return false;  // no default focus
}

// The kind of notification is not looked at, since the handler merely reads the box again and
// repeating it changes nothing. Other controls must still reach the base class.
bool CDlgOverMidnight::OnCommand(int32_t id, ui::Notify code) {
  if (id == IDC_ADD_HOURS) {
    OnAddHoursClicked();
    return true;
  }
  return ui::Dialog::OnCommand(id, code);
}

// Disabling the list does not clear its selection, so ticking the box again brings back the same
// hour.
void CDlgOverMidnight::OnAddHoursClicked() {
  const bool on = GetCheck(IDC_ADD_HOURS) != 0;
  EnableItem(IDC_LIMIT, on);
  EnableItem(IDC_LIMIT_LABEL, on);
}

// The hour is read whether or not the box is ticked, so switching the shift off does not lose it.
// The entry "2h00" has index 1 and gives 2.
void CDlgOverMidnight::OnOK() {
  m_nLimitHour = GetCurSel(IDC_LIMIT) + 1;  // no selection (-1) gives 0
  m_nShiftHours = GetCheck(IDC_ADD_HOURS) != 0 ? 24 : 0;
  EndDialog(ui::IDOK);
}

// The result tells whether the settings were accepted: it is true after OK even when the user
// declines to shift the passings already held.
bool RunOverMidnightCommand(CRimboDoc& doc, ui::Window* parent) {
  CDlgOverMidnight dlg;
  {
    // The values are copied so that the lock can end before DoModal; held longer, it would block
    // its other users for as long as the dialog is open.
    CDocLocker lock("OverMidnight");
    dlg.m_nShiftHours = doc.m_bAfterMidnight ? 24 : 0;
    dlg.m_nLimitHour = doc.m_nMidnightLimitHour;
  }
  if (dlg.DoModal(parent) != ui::IDOK) return false;
  // Stays 0 when the shift is off, which skips the question further down.
  int32_t early = 0;
  {
    CDocLocker lock("OverMidnight");
    doc.m_bAfterMidnight = dlg.m_nShiftHours == 24;
    // No hour chosen leaves the competition's limit as it was.
    if (dlg.m_nLimitHour > 0) doc.m_nMidnightLimitHour = dlg.m_nLimitHour;
    // Set on every OK, even if both values are the same as before.
    doc.SetModifiedFlag(true);
    if (doc.m_bAfterMidnight) early = ShiftEarlyPassingsOverMidnight(doc, false);
  }
  // The setting shifts the detections to come; those already held as earlier than their race's
  // start, which it would have taken, are offered too.
  if (early == 0) return true;
  // Asked with the lock released, so the passings can change before the answer. The later call
  // therefore works on the document as it then stands, and its own count, which may differ from
  // the one shown, is not used.
  const std::string question = FormatString(
      g_bLangFR ? "%d détection(s) déjà reçue(s) sont antérieures au départ de leur course.\n"
                  "Avec 24h de plus, elles seraient prises après minuit.\n\n"
                  "Ajouter 24h à ces détections et recalculer les temps ?"
                : "%d detection(s) already received are earlier than their race's start.\n"
                  "With 24h more, they would be taken after midnight.\n\n"
                  "Add 24h to these detections and recompute the times?",
      static_cast<int>(early));
  if (AppMessageBoxOwned(parent, question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
    return true;
  {
    CDocLocker lock("OverMidnight");
    // Passing true follows a yes only; the earlier call with false supplied the number for the
    // question.
    static_cast<void>(ShiftEarlyPassingsOverMidnight(doc, true));
  }
  // Reached only after the passings were shifted, and outside the lock. The document may have no
  // windows, or windows without a main view, and the refresh is then skipped.
  if (IDocumentWindows* windows = doc.GetWindows(); windows && windows->HasMainView())
    windows->RefreshView(true);
  return true;
}

DlgDetectorTranslation::DlgDetectorTranslation() : ui::Dialog(TranslationTemplate()) {}

bool DlgDetectorTranslation::OnInitDialog() {
  if (g_translationRect) {
    // Only the remembered corner is reused; the size comes from the window as it is now. With a
    // corner at (100, 80) and a window of 460 by 220, the new rectangle is (100, 80, 560, 300).
    const platform::Rect now = GetWindowRect();
    MoveWindow({g_translationRect->left, g_translationRect->top,
                g_translationRect->left + (now.right - now.left),
                g_translationRect->top + (now.bottom - now.top)});
  } else {
    CenterWindow();
  }
  // Read at each opening from the pair in force, not from the saved settings, so it also shows a
  // pair that could not be saved.
  const DetectorSubstitution pair = GetDetectorSubstitution();
  SetItemText(IDC_FROM, pair.from);
  SetItemText(IDC_TO, pair.to);
  return true;
}

void DlgDetectorTranslation::OnOK() {
  // Trimming comes before the test for emptiness, so a field holding only blanks counts as empty.
  const std::string from(TrimWhiteSpace(GetItemText(IDC_FROM)));
  const std::string to(TrimWhiteSpace(GetItemText(IDC_TO)));
  // Both fields filled sets a substitution and both empty removes it. One filled alone is refused,
  // and the dialog stays open with the pair in force unchanged.
  if (from.empty() != to.empty()) {
    static_cast<void>(AppMessageBoxOwned(this, "Identifiants de détecteurs invalides !", ui::MB_OK));
    return;
  }
  // The second value is written only if the first was saved, so a failure is reported once at
  // most.
  SetDetectorSubstitution({from, to});
  // The pair applies to this run whatever happens; the user learns when it will not outlive it.
  if (!WriteSettingString("DetectorsTranslation", "From.1", from))
    ReportSettingNotSaved("DetectorsTranslation", "From.1");
  else if (!WriteSettingString("DetectorsTranslation", "To.1", to))
    ReportSettingNotSaved("DetectorsTranslation", "To.1");
  // Recorded only for an accepted pair; a refused one returns earlier and leaves the remembered
  // place as it was.
  g_translationRect = GetWindowRect();
  EndDialog(ui::IDOK);
}

// OnOK has already applied and saved the pair when this returns true, so the caller has nothing to
// copy out of the dialog.
bool RunDetectorSubstitutionCommand(ui::Window* parent) {
  DlgDetectorTranslation dlg;
  return dlg.DoModal(parent) == ui::IDOK;
}
