/*
 * Runs the modal dialog in which the user sets a handicap or a penalty for the selected runners.
 * One template and one base class serve both modes; a flag fixed at construction picks the texts,
 * the settings keys and whether the race-start button exists. Data goes from the command's values
 * into members, from there into the controls when the dialog opens, and back through the members
 * on OK. The buttons parse the text now in the fields, compute, and write the result to member and
 * control together. OK also saves the value for the next opening.
 */
#include "dialogs/dlg_runner_handicap.h"

#include "controls/balloon_help.h"
#include "detections/doc_detection_commands.h"
#include "services/globals.h"
#include "services/masked_bitmap.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/dialog_templates.h"

namespace {

using DlgRunnerHandicapNew = CDlgRunnerHandicapNew;

// Number of the bitmap that OnInitDialog hands to SetMaskedButtonLook for the button with no
// caption.
constexpr int32_t kRunnerHandicapTopChronoBitmap = 196;
// Stands for an empty field in ReadTimeField and for a last value that the settings do not hold
// yet.
constexpr const char* kEmptyTime = "00:00:00.0";

// Picks between two literals for a message that has no string resource number.
const char* RunnerHandicapLang(const char* en, const char* fr) { return g_bLangFR ? fr : en; }

// Builds the template for either mode. Apart from the dialog id and the value label's id, both
// modes use the same control ids, so the base class methods work on either dialog without asking
// which one is open.
ui::DialogTemplate HandicapTemplate(bool penalty) {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = penalty ? CDlgRunnerPenaltyNew::IDD : DlgRunnerHandicapNew::IDD;
  t.caption = penalty ? "Pénalité Coureur" : "Handicap Coureur";
  t.size = {252, 196};
  const char* sameForAll = penalty ? "Donner la même pénalité à tous les coureurs"
                                   : "Donner le même handicap à tous les coureurs";
  const char* incrementEach = penalty ? "Incrémenter la pénalité pour chaque coureur"
                                      : "Incrémenter le handicap pour chaque coureur";
  const char* assign = penalty ? "Affecter la pénalité ci-dessus aux coureurs concernés"
                               : "Affecter le handicap ci-dessus aux coureurs concernés";
  const char* add = penalty ? "Ajouter la pénalité ci-dessus à la pénalité des coureurs concernés"
                            : "Ajouter le handicap ci-dessus au handicap des coureurs concernés";
  t.controls = {
      {ControlKind::GroupBox, -1, penalty ? "  Runner(s) " : "  Coureur(s) ", 0, 0, 0, 4, 1,
       {7, 4, 245, 30}},
      {ControlKind::Static, DlgRunnerHandicapNew::IDC_RUNNERS, "", 0, 0, 0, 4, 1, {14, 15, 238, 25}},
      {ControlKind::RadioButton, DlgRunnerHandicapNew::IDC_SAME_FOR_ALL, sameForAll, ui::CS_GROUP, 1, 0, 4, 1,
       {7, 36, 245, 46}},
      {ControlKind::RadioButton, DlgRunnerHandicapNew::IDC_INCREMENT_EACH, incrementEach, 0, 2, 0, 4, 1,
       {7, 50, 245, 60}},
      {ControlKind::Static, penalty ? CDlgRunnerPenaltyNew::IDC_VALUE_LABEL : DlgRunnerHandicapNew::IDC_VALUE_LABEL,
       penalty ? "Pénalité : " : "Handicap : ", 0, 3, 0, 1, 1, {7, 68, 57, 78}},
      {ControlKind::Edit, DlgRunnerHandicapNew::IDC_VALUE, "", 0, 3, 1, 1, 1, {60, 66, 130, 78}},
      {ControlKind::PushButton, DlgRunnerHandicapNew::IDC_LAST_VALUE, "<< ", 0, 3, 2, 2, 1, {135, 65, 245, 79}},
      {ControlKind::PushButton, DlgRunnerHandicapNew::IDC_ADD_STEP, "<< +", 0, 4, 0, 1, 1, {60, 84, 92, 98}},
      {ControlKind::PushButton, DlgRunnerHandicapNew::IDC_SUBTRACT_STEP, "<< -", 0, 4, 1, 1, 1, {96, 84, 128, 98}},
      {ControlKind::PushButton, DlgRunnerHandicapNew::IDC_ZERO, "<< Aucun", 0, 4, 2, 1, 1, {135, 84, 185, 98}},
  };
  // The button is added here, between the two lists, so that it follows IDC_ZERO among the
  // controls. The penalty template lacks it, so any code that touches IDC_TOP_CHRONO must test the
  // mode first.
  if (!penalty)
    t.controls.push_back(
        {ControlKind::PushButton, DlgRunnerHandicapNew::IDC_TOP_CHRONO, "", 0, 4, 3, 1, 1, {190, 82, 210, 100}});
  // IDC_STEP_LABEL starts hidden and its text names the step field only in the increment mode;
  // OnIncrementEach shows it and OnSameForAll hides it again.
  const std::vector<ui::ControlDesc> rest = {
      {ControlKind::Static, DlgRunnerHandicapNew::IDC_STEP_LABEL, "Incrément : ", ui::CS_HIDDEN, 5, 0, 1, 1,
       {7, 106, 57, 116}},
      {ControlKind::Edit, DlgRunnerHandicapNew::IDC_STEP, "", 0, 5, 1, 1, 1, {96, 104, 166, 116}},
      {ControlKind::RadioButton, DlgRunnerHandicapNew::IDC_ASSIGN, assign, ui::CS_GROUP, 6, 0, 4, 1,
       {7, 124, 245, 134}},
      {ControlKind::RadioButton, DlgRunnerHandicapNew::IDC_ADD_TO_CURRENT, add, 0, 7, 0, 4, 1, {7, 138, 245, 148}},
      {ControlKind::CheckBox, DlgRunnerHandicapNew::IDC_LONG_DISPLAY, "Afficher les centièmes", 0, 8, 0, 2, 1,
       {7, 158, 120, 168}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 9, 2, 1, 1, {135, 176, 185, 190}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 9, 3, 1, 1, {192, 176, 245, 190}},
  };
  t.controls.insert(t.controls.end(), rest.begin(), rest.end());
  return t;
}
RIMBO_DIALOG_TEMPLATE([] { return HandicapTemplate(false); });
RIMBO_DIALOG_TEMPLATE([] { return HandicapTemplate(true); });

}  // namespace

CDlgRunnerHandicapNew::CDlgRunnerHandicapNew() : CDlgRunnerHandicapNew(false) {}

// The section and the last-value key depend on the mode, so a penalty never overwrites the
// remembered handicap. Both are string literals, which live as long as the program, so plain
// pointers are enough.
CDlgRunnerHandicapNew::CDlgRunnerHandicapNew(bool penalty)
    : ui::Dialog(HandicapTemplate(penalty)),
      m_bPenalty(penalty),
      m_pSection(penalty ? "Penalty" : "Handicap"),
      m_pLastKey(penalty ? "LastPenaltySet" : "LastHandicapSet") {
  OnClicked(IDC_LAST_VALUE, [this] { OnLastValue(); });
  OnClicked(IDC_ADD_STEP, [this] { OnAddStep(); });
  // The call is virtual and made at click time, when the object is complete, so a penalty dialog
  // reaches its own OnSubtractStep although the handler is registered in the base constructor.
  OnClicked(IDC_SUBTRACT_STEP, [this] { OnSubtractStep(); });
  OnClicked(IDC_ZERO, [this] { OnZero(); });
  OnClicked(IDC_INCREMENT_EACH, [this] { OnIncrementEach(); });
  OnClicked(IDC_SAME_FOR_ALL, [this] { OnSameForAll(); });
  // The handlers of this pair set both buttons themselves, one on and the other off, so that OnOK
  // can read the choice from IDC_ASSIGN alone.
  OnClicked(IDC_ASSIGN, [this] {
    CheckButton(IDC_ASSIGN, 1);
    CheckButton(IDC_ADD_TO_CURRENT, 0);
  });
  OnClicked(IDC_ADD_TO_CURRENT, [this] {
    CheckButton(IDC_ADD_TO_CURRENT, 1);
    CheckButton(IDC_ASSIGN, 0);
  });
  if (!penalty) OnClicked(IDC_TOP_CHRONO, [this] { OnTopChrono(); });
}

CDlgRunnerPenaltyNew::CDlgRunnerPenaltyNew() : CDlgRunnerHandicapNew(true) {}

// Must run before DoModal, because OnInitDialog fills the controls from these members. The step is
// not taken from the command: OnInitDialog reads it from the settings.
void CDlgRunnerHandicapNew::LoadValues(const HandicapDialogValues& values) {
  m_strValue = values.strValue;
  m_strRunners = values.strTitle;
  m_nRunnerCount = values.nRunnerCount;
  m_raceStart = values.raceStart;
  m_bIncrementEach = values.bIncrement;
  m_bAssign = values.bAssign;
}

// Hands back the choices, including the step as text. The runners' title, their count and the race
// start are input only and stay as they were.
void CDlgRunnerHandicapNew::StoreValues(HandicapDialogValues& values) const {
  values.strValue = m_strValue;
  values.bIncrement = m_bIncrementEach;
  values.bAssign = m_bAssign;
  values.strIncrement = m_strStep;
}

// The result is also what gets stored, so the display mode decides how much of a time survives and
// not just how it looks.
std::string CDlgRunnerHandicapNew::FormatTime(const CChrono& time) const {
  return m_bLongDisplay ? time.Format() : time.FormatHMSTruncated();
}

// Reads the control and not the member, so what the user has just typed counts. An empty or blank
// field is read as zero. On failure neither output is touched, and the balloon has already been
// shown, so callers just return.
bool CDlgRunnerHandicapNew::ReadTimeField(int32_t id, CChrono& time, std::string& text) {
  std::string typed(TrimWhiteSpace(GetItemText(id)));
  if (typed.empty()) typed = kEmptyTime;
  CChrono read;
  if (!read.ParseAuto(typed)) {
    ShowControlBalloonText(*this, LoadResString(32904, "Temps invalide !"), id);
    return false;
  }
  time = read;
  text = FormatTime(read);
  return true;
}

// Keeps member and control in step; the buttons that compute a time end here.
void CDlgRunnerHandicapNew::SetValue(const CChrono& value) {
  m_strValue = FormatTime(value);
  SetItemText(IDC_VALUE, m_strValue);
}

bool CDlgRunnerHandicapNew::OnInitDialog() {
  // Gives a control the tooltip of the current mode. The look is read, changed and written back so
  // that its other settings are kept.
  const auto tip = [this](int32_t id, int handicapString, const char* handicapText,
                          int penaltyString, const char* penaltyText) {
    ui::ControlLook look = GetControlLook(id);
    look.tooltip = m_bPenalty ? LoadResString(penaltyString, penaltyText)
                              : LoadResString(handicapString, handicapText);
    SetControlLook(id, look);
  };
  tip(IDC_ADD_STEP, 33308, "Ajouter l'intervalle de temps spécifié au handicap actuel", 33443,
      "Ajouter l'intervalle de temps spécifié à la pénalité actuelle");
  tip(IDC_SUBTRACT_STEP, 33309, "Retirer l'intervalle de temps spécifié du handicap actuel",
      33444, "Retirer l'intervalle de temps spécifié de la pénalité actuelle");
  tip(IDC_LAST_VALUE, 33310, "Utiliser ce dernier handicap utilisé comme handicap actuel", 33445,
      "Utiliser cette dernière pénalité utilisée comme pénalité actuelle");
  tip(IDC_ZERO, 33311, "Mettre à 0 le handicap actuel", 33446, "Mettre à 0 la pénalité actuelle");
  tip(IDC_STEP, 33312, "Intervalle de temps à ajouter ou à retrancher du handicap", 33447,
      "Intervalle de temps à ajouter ou à retrancher de la pénalité");

  // Read before any text is formatted, because FormatTime, and so each rewrite below, depends on
  // it.
  m_bLongDisplay = GetSettingBool(m_pSection, "BDisplayLongTimes", false) != 0;
  CheckButton(IDC_LONG_DISPLAY, m_bLongDisplay ? 1 : 0);
  // A text that reads as a time is shown as the display mode writes it.
  const auto rewrite = [this](std::string& text) {
    CChrono time;
    if (time.ParseAuto(TrimWhiteSpace(text))) text = FormatTime(time);
  };
  // The last value may be a split-time label saved by OnOK instead of a time. Such a text does not
  // parse, so rewrite leaves it as it is and the button shows it unchanged.
  m_strLastValue = GetSettingString(m_pSection, m_pLastKey, kEmptyTime);
  rewrite(m_strLastValue);
  SetItemText(IDC_LAST_VALUE, "<< " + m_strLastValue);
  m_strStep = GetSettingString(m_pSection, "LastDelta", "00:01:00.0");
  rewrite(m_strStep);
  SetItemText(IDC_STEP, m_strStep);
  rewrite(m_strValue);
  SetItemText(IDC_VALUE, m_strValue);
  SetItemText(IDC_RUNNERS, m_strRunners);

  // The step field has two places: its own from the template, and one directly right of its label
  // for the increment mode. The width is kept: in template units 96 to 166 becomes 57 to 127, the
  // label ending at 57. Both must be measured before OnIncrementEach or OnSameForAll runs, since
  // these move the field.
  m_placeA = GetControlRect(IDC_STEP);
  const platform::Rect label = GetControlRect(IDC_STEP_LABEL);
  m_placeB = m_placeA;
  m_placeB.left = label.right;
  m_placeB.right = label.right + (m_placeA.right - m_placeA.left);

  // Growing by a step makes no sense for one runner, so the request is then dropped and the choice
  // disabled below. The two handlers are called directly to set buttons, visibility and the
  // field's place in one go.
  if (m_bIncrementEach && m_nRunnerCount > 1)
    OnIncrementEach();
  else
    OnSameForAll();
  CheckButton(IDC_ASSIGN, m_bAssign ? 1 : 0);
  CheckButton(IDC_ADD_TO_CURRENT, m_bAssign ? 0 : 1);
  EnableItem(IDC_INCREMENT_EACH, m_nRunnerCount > 1);

  if (!m_bPenalty) {
    SetMaskedButtonLook(*this, IDC_TOP_CHRONO, kRunnerHandicapTopChronoBitmap, "Top Chrono");
    // Without a race start there is nothing to measure from; OnTopChrono tests it again before
    // computing.
    EnableItem(IDC_TOP_CHRONO, m_raceStart.IsSet());
  }
  return true;
}

// Takes the text as it is, without parsing, so a remembered split-time label can be reused too.
void CDlgRunnerHandicapNew::OnLastValue() {
  m_strValue = m_strLastValue;
  SetItemText(IDC_VALUE, m_strValue);
}

void CDlgRunnerHandicapNew::OnAddStep() {
  CChrono step;
  CChrono value;
  std::string text;
  // The step is read first and the value only if that worked, so one balloon at most appears. The
  // normalised text is not needed here; SetValue formats the result.
  if (!ReadTimeField(IDC_STEP, step, text) || !ReadTimeField(IDC_VALUE, value, text)) return;
  SetValue(value + step);
}

void CDlgRunnerHandicapNew::OnSubtractStep() {
  CChrono step;
  CChrono value;
  std::string text;
  if (!ReadTimeField(IDC_STEP, step, text) || !ReadTimeField(IDC_VALUE, value, text)) return;
  // A handicap below zero only on purpose, with Ctrl held.
  if (!(value.IsSet() && !(value < step)) && !IsCtrlDown()) {
    ShowControlBalloonText(
        *this, LoadResString(33472, "Le handicap d'un coureur ne peut-être négatif !"), IDC_STEP);
    return;
  }
  SetValue(value - step);
}

// Differs from the handicap version in that the balloon only informs: the subtraction is done in
// either case, so 00:00:30 less 00:01:00 gives minus thirty seconds without Ctrl.
void CDlgRunnerPenaltyNew::OnSubtractStep() {
  CChrono step;
  CChrono value;
  std::string text;
  if (!ReadTimeField(IDC_STEP, step, text) || !ReadTimeField(IDC_VALUE, value, text)) return;
  if (!value.IsSet() || value < step)
    ShowControlBalloonText(
        *this, RunnerHandicapLang("Caution! Runner penalty is negative!", "Attention ! La pénalité est négative !"),
        IDC_STEP);
  SetValue(value - step);
}

void CDlgRunnerHandicapNew::OnZero() {
  m_strValue = m_bLongDisplay ? "00:00:00.0" : "00:00:00";
  SetItemText(IDC_VALUE, m_strValue);
}

void CDlgRunnerHandicapNew::OnTopChrono() {
  CChrono now;
  now.SetToCurrentTimestamp();
  // Integer division and multiplication cut the milliseconds down to whole hundredths: 987 becomes
  // 980.
  now.SetTime(0, 0, now.GetSecondsField(), now.GetMilliseconds() / 10 * 10);
  if (m_raceStart.IsSet()) SetValue(now - m_raceStart);
}

// The buttons that build a single value make way for the step's label. Called both for a click and
// from OnInitDialog, so it sets the radio buttons itself and relies on m_placeB being measured
// already.
void CDlgRunnerHandicapNew::OnIncrementEach() {
  for (const int32_t id : {IDC_LAST_VALUE, IDC_ADD_STEP, IDC_SUBTRACT_STEP, IDC_ZERO})
    ShowItem(id, false);
  if (!m_bPenalty) ShowItem(IDC_TOP_CHRONO, false);
  ShowItem(IDC_STEP_LABEL, true);
  CheckButton(IDC_INCREMENT_EACH, 1);
  CheckButton(IDC_SAME_FOR_ALL, 0);
  MoveControl(IDC_STEP, m_placeB);
}

// The exact reverse of OnIncrementEach: a control hidden there has to be shown here, or it stays
// lost after switching back.
void CDlgRunnerHandicapNew::OnSameForAll() {
  for (const int32_t id : {IDC_LAST_VALUE, IDC_ADD_STEP, IDC_SUBTRACT_STEP, IDC_ZERO})
    ShowItem(id, true);
  if (!m_bPenalty) ShowItem(IDC_TOP_CHRONO, true);
  ShowItem(IDC_STEP_LABEL, false);
  CheckButton(IDC_SAME_FOR_ALL, 1);
  CheckButton(IDC_INCREMENT_EACH, 0);
  MoveControl(IDC_STEP, m_placeA);
}

// Closes the dialog by one of two ways: a split-time label is passed on as text, and anything else
// must parse as a time, or the dialog stays open with a balloon.
void CDlgRunnerHandicapNew::OnOK() {
  const std::string typed(TrimWhiteSpace(GetItemText(IDC_VALUE)));
  // "+LABEL" or "-A - B": split-time labels the command evaluates per runner.
  if (!typed.empty() && (typed[0] == '+' || typed[0] == '-')) {
    CChrono time;
    // The sign alone does not make a label. If the rest reads as a time, as in "-00:01:00", the
    // text goes on to the normal path below; only a rest that is no time is kept as typed.
    if (!time.ParseAuto(typed.substr(1))) {
      m_strValue = typed;
      // A label is evaluated for each runner, so the increment is switched off whatever the radio
      // buttons say. The step field is not read on this path, and m_strStep keeps the text from
      // the opening.
      m_bIncrementEach = false;
      m_bAssign = GetCheck(IDC_ASSIGN) != 0;
      if (!WriteSettingString(m_pSection, m_pLastKey, m_strValue))
        ReportSettingNotSaved(m_pSection, m_pLastKey);
      EndDialog(ui::IDOK);
      return;
    }
  }
  CChrono value;
  std::string valueText;
  if (!ReadTimeField(IDC_VALUE, value, valueText)) return;
  m_strValue = valueText;
  SetItemText(IDC_VALUE, m_strValue);
  // A failed write is reported but does not stop OK: the choice still reaches the command, and
  // just the memory for the next opening is lost.
  if (!WriteSettingString(m_pSection, m_pLastKey, m_strValue))
    ReportSettingNotSaved(m_pSection, m_pLastKey);
  CChrono step;
  std::string stepText;
  if (ReadTimeField(IDC_STEP, step, stepText)) {
    if (!WriteSettingString(m_pSection, "LastDelta", stepText))
      ReportSettingNotSaved(m_pSection, "LastDelta");
  } else {
    // An unreadable step does not keep the dialog open. Its trimmed text is passed on as typed,
    // and the stored LastDelta keeps its earlier value.
    stepText = TrimWhiteSpace(GetItemText(IDC_STEP));
  }
  m_strStep = stepText;
  m_bIncrementEach = GetCheck(IDC_INCREMENT_EACH) != 0;
  m_bAssign = GetCheck(IDC_ASSIGN) != 0;
  EndDialog(ui::IDOK);
}

namespace {

// A template because the mode is tied to the class: each default constructor picks its own flag
// and template. On any result other than IDOK the caller's values are untouched.
template <class Dlg>
bool RunHandicapDialogOf(HandicapDialogValues& values) {
  Dlg dlg;
  dlg.LoadValues(values);
  if (dlg.DoModal() != ui::IDOK) return false;
  dlg.StoreValues(values);
  return true;
}

}  // namespace

bool RunRunnerHandicapDialog(HandicapDialogValues& values, bool penalty) {
  return penalty ? RunHandicapDialogOf<CDlgRunnerPenaltyNew>(values)
                 : RunHandicapDialogOf<CDlgRunnerHandicapNew>(values);
}
