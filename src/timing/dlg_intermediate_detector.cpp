/*
 * This dialog edits how often a runner may pass an intermediate detector, and at which distances.
 * SetDetector fills a working copy, OnInitDialog shows it, and GetDetector copies it out again, so
 * the caller's detector is not touched by the dialog itself. The numbers and distances reach the
 * copy only in OnOK, after all of them have been checked. The four check boxes and the distance
 * mode are written to it at each click, so the copy may have changed even after Cancel, and
 * GetDetector belongs after OK.
 */
#include "timing/dlg_intermediate_detector.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "controls/app_message_box.h"
#include "services/res_strings.h"
#include "services/text_encoding.h"
#include "ui/dialog_templates.h"

namespace {

// The three radio buttons choose how the later passings get their distances: same as the first, a
// fixed step, or a typed list. The step and list modes each have an edit field of their own.
ui::DialogTemplate IntermediateDetectorTemplate() {
  using D = CDlgIntermediateDetector;
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Détecteur intermédiaire";
  t.size = {300, 260};
  t.controls = {
      {ControlKind::Static, -1, "Détecteur :", 0, 0, 0, 1, 1, {7, 7, 60, 15}},
      {ControlKind::Static, D::IDC_IDENTIFIER, "", 0, 0, 1, 3, 1, {62, 7, 290, 15}},
      {ControlKind::Static, -1, "Nombre de passages maximum :", 0, 1, 0, 1, 1, {7, 22, 120, 30}},
      {ControlKind::Edit, D::IDC_MAX_PASSINGS, "", ui::CS_NUMBER, 1, 1, 1, 1, {122, 20, 160, 32}},
      {ControlKind::Spin, D::IDC_MAX_SPIN, "", 0, 1, 2, 1, 1, {160, 20, 170, 32}},
      {ControlKind::Static, -1, "Nombre de passages minimum :", 0, 2, 0, 1, 1, {7, 38, 120, 46}},
      {ControlKind::Edit, D::IDC_MIN_PASSINGS, "", ui::CS_NUMBER, 2, 1, 1, 1, {122, 36, 160, 48}},
      {ControlKind::Spin, D::IDC_MIN_SPIN, "", 0, 2, 2, 1, 1, {160, 36, 170, 48}},
      {ControlKind::Static, -1, "Situé à", 0, 3, 0, 1, 1, {7, 54, 60, 62}},
      {ControlKind::Edit, D::IDC_DISTANCE, "", 0, 3, 1, 1, 1, {62, 52, 110, 64}},
      {ControlKind::Static, -1, "km du départ", 0, 3, 2, 2, 1, {112, 54, 200, 62}},
      {ControlKind::Static, -1, "Exemple :  6 pour 6 km, 6.5 pour 6km500, etc.", ui::CS_GREYED,
       4, 0, 4, 1, {7, 66, 290, 74}},
      {ControlKind::GroupBox, -1, " Passages Suivants ", 0, 5, 0, 4, 6, {7, 78, 290, 170}},
      {ControlKind::RadioButton, D::IDC_SAME_MODE,
       "Rajouter la même distance pour les passages suivants", ui::CS_GROUP, 5, 0, 4, 1,
       {13, 88, 285, 96}},
      {ControlKind::RadioButton, D::IDC_STEP_MODE, "Rajouter ", 0, 6, 0, 1, 1, {13, 100, 60, 108}},
      {ControlKind::Edit, D::IDC_STEP, "", 0, 6, 1, 1, 1, {62, 98, 110, 110}},
      {ControlKind::Static, D::IDC_STEP_LABEL, "km pour chaque passage suivant", 0, 6, 2, 2, 1,
       {112, 100, 285, 108}},
      {ControlKind::RadioButton, D::IDC_LIST_MODE, "Définir", 0, 7, 0, 1, 1, {13, 114, 60, 122}},
      {ControlKind::Static, D::IDC_LIST_LABEL, "les km des suivants", 0, 7, 1, 3, 1,
       {62, 114, 285, 122}},
      {ControlKind::Edit, D::IDC_LIST, "", ui::CS_MULTILINE, 8, 0, 4, 2, {13, 126, 285, 150}},
      {ControlKind::Static, D::IDC_LIST_HINT,
       "Séparez les distances par des espaces.\nExemple :   21.100  35", ui::CS_GREYED, 10, 0,
       4, 1, {13, 152, 285, 168}},
      {ControlKind::CheckBox, D::IDC_FIRST_AS_REFERENCE,
       "Utiliser la première détection comme référence dans l'indication du meilleur passage "
       "sur ce détecteur.",
       0, 11, 0, 4, 1, {7, 174, 290, 184}},
      {ControlKind::CheckBox, D::IDC_COUNTS_AS_FINISH,
       "Utiliser le nombre maximum de passages sur ce détecteur pour le calcul du temps final "
       "dans les classements intermédiaires dans le cas où aucun détecteur n'est défini pour "
       "l'arrivée.",
       0, 12, 0, 4, 1, {7, 186, 290, 204}},
      {ControlKind::CheckBox, D::IDC_IGNORE_ABOVE_MAX,
       "Ignorer les détections si le nombre de détections maximum est atteint.", 0, 13, 0, 4, 1,
       {7, 206, 290, 216}},
      {ControlKind::CheckBox, D::IDC_RESULT_MONITOR,
       "Envoyer les détections sur ce détecteur au Result Monitor", 0, 14, 0, 4, 1,
       {7, 218, 290, 228}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 15, 2, 1, 1, {180, 238, 230, 252}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 15, 3, 1, 1, {235, 238, 290, 252}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(IntermediateDetectorTemplate);

// The controls of the following passings: of use only when a runner passes more than once.
constexpr int32_t kFollowingControls[] = {
    CDlgIntermediateDetector::IDC_SAME_MODE,  CDlgIntermediateDetector::IDC_STEP_MODE,
    CDlgIntermediateDetector::IDC_STEP_LABEL, CDlgIntermediateDetector::IDC_STEP,
    CDlgIntermediateDetector::IDC_LIST_MODE,  CDlgIntermediateDetector::IDC_LIST_LABEL,
    CDlgIntermediateDetector::IDC_LIST,       CDlgIntermediateDetector::IDC_LIST_HINT};

// A whole number as "%d" reads it: blanks, a sign, digits; what follows is left. False when no
// digit comes, or the number does not fit.
bool ReadLeadingInt(const std::string& text, int64_t& value) {
  const char* p = text.c_str();
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make a
  // good number look too large.
  errno = 0;
  const long long v = std::strtoll(p, &end, 10);
  // end stays at p when no digit was found, as with "abc". "12abc" is accepted and gives 12.
  if (end == p || errno == ERANGE) return false;
  value = v;
  return true;
}

// True when the text starts with a real number, as "%lf" reads it.
bool StartsWithReal(const std::string& text, double& value) {
  const char* p = text.c_str();
  char* end = nullptr;
  // Without a number, strtod returns 0 and leaves end at p, so only the result of this function
  // tells a typed 0 from no number. The distances that are stored come from ParseDecimal, not from
  // this value.
  value = std::strtod(p, &end);
  return end != p;
}

}  // namespace

CDlgIntermediateDetector::CDlgIntermediateDetector() : ui::Dialog(IntermediateDetectorTemplate()) {
  OnClicked(IDC_SAME_MODE, [this] { OnMode(IDC_SAME_MODE); });
  OnClicked(IDC_STEP_MODE, [this] { OnMode(IDC_STEP_MODE); });
  OnClicked(IDC_LIST_MODE, [this] { OnMode(IDC_LIST_MODE); });
  // Typing and the spin button both lead to OnMaxChanged, since the maximum decides whether the
  // controls for later passings are of use. The spin handler calls it directly and so does not
  // depend on the text change being notified.
  On(IDC_MAX_PASSINGS, ui::Notify::TextChanged, [this] { OnMaxChanged(); });
  On(IDC_MAX_SPIN, ui::Notify::PosChanged,
     [this] { SetItemText(IDC_MAX_PASSINGS, std::to_string(GetPos(IDC_MAX_SPIN))); OnMaxChanged(); });
  On(IDC_MIN_SPIN, ui::Notify::PosChanged,
     [this] { SetItemText(IDC_MIN_PASSINGS, std::to_string(GetPos(IDC_MIN_SPIN))); });
  // Each check box is paired with a pointer to the detector field it controls, so one loop
  // connects them all. A new flag needs a line here and one in OnInitDialog to show its state.
  const std::pair<int32_t, int32_t CDozDetector::*> flags[] = {
      {IDC_FIRST_AS_REFERENCE, &CDozDetector::m_bUseFirstPassingAsStart},
      {IDC_COUNTS_AS_FINISH, &CDozDetector::m_bUseLastPassingAsArrival},
      {IDC_IGNORE_ABOVE_MAX, &CDozDetector::m_bIgnoreExtraPassings},
      {IDC_RESULT_MONITOR, &CDozDetector::m_bSendToResultMonitor}};
  for (const auto& [id, flag] : flags) {
    // The init captures copy id and flag into the handler, which runs long after the loop
    // variables are gone. The flag goes straight into the working copy, which is why OnOK does not
    // read these boxes.
    OnClicked(id, [this, id = id, flag = flag] { m_detector.*flag = GetCheck(id) != 0 ? 1 : 0; });
  }
}

// Must be called before the dialog runs, because OnInitDialog fills the controls from this copy.
void CDlgIntermediateDetector::SetDetector(const CDozDetector& detector) {
  m_detector.CopyFrom(detector);
}

void CDlgIntermediateDetector::GetDetector(CDozDetector& detector) const {
  detector.CopyFrom(m_detector);
}

// Switches the whole group without regard to the mode, so the step and list fields are both
// affected.
void CDlgIntermediateDetector::EnableFollowing(bool enable) {
  for (int32_t id : kFollowingControls) EnableItem(id, enable);
}

bool CDlgIntermediateDetector::OnInitDialog() {
  // Until this is set, OnMode and OnMaxChanged return at once, so a notification cannot act on
  // controls that do not exist yet.
  m_bInitialised = true;
  // The ranges come before the positions set below. The maximum starts at 1 and the minimum at 0,
  // the same lower limits that OnOK enforces on typed text.
  SetRange(IDC_MAX_SPIN, 1, kMaxPassings);
  SetRange(IDC_MIN_SPIN, 0, kMaxPassings);
  SetItemText(IDC_IDENTIFIER, m_detector.m_strId);
  SetItemText(IDC_MAX_PASSINGS, std::to_string(m_detector.m_nMaxPassings));
  SetItemText(IDC_MIN_PASSINGS, std::to_string(m_detector.m_nMinPassings));
  SetPos(IDC_MAX_SPIN, m_detector.m_nMaxPassings);
  SetPos(IDC_MIN_SPIN, m_detector.m_nMinPassings);
  const bool following = m_detector.m_nMaxPassings > 1;
  EnableFollowing(following);

  char buffer[32];
  // The step field shows "  0.000" unless a real step is found below.
  std::snprintf(buffer, sizeof buffer, "%7.3lf", 0.0);
  std::string step = buffer;
  std::string list;
  int32_t mode = IDC_SAME_MODE;
  // m_bHaveLaps covers two modes, told apart by the stored step: 0 or a value equal to the first
  // distance means the same distance again, any other value a step. With a first distance of 6, a
  // stored 6 selects the first mode and a stored 5 the second.
  if (m_detector.m_bHaveLaps != 0) {
    const double lap = m_detector.GetOtherDistance(0);
    if (lap != 0.0 && lap != m_detector.m_dFirstDistance) {
      mode = IDC_STEP_MODE;
      if (following) step = FormatDecimal5(lap);
    }
  } else {
    mode = IDC_LIST_MODE;
    // The first passing has its own field, so a maximum of 3 lists two distances, at indexes 0 and
    // 1. The blanks left after the last one do no harm, as OnOK skips them.
    for (int32_t i = 0; i < m_detector.m_nMaxPassings - 1; ++i)
      list += FormatDecimal5(m_detector.GetOtherDistance(i)) + "  ";
  }
  CheckButton(IDC_SAME_MODE, mode == IDC_SAME_MODE ? 1 : 0);
  CheckButton(IDC_STEP_MODE, mode == IDC_STEP_MODE ? 1 : 0);
  CheckButton(IDC_LIST_MODE, mode == IDC_LIST_MODE ? 1 : 0);
  SetItemText(IDC_STEP, step);
  SetItemText(IDC_LIST, list);
  SetItemText(IDC_DISTANCE, FormatDecimal5(m_detector.m_dFirstDistance));
  // EnableFollowing has just enabled both edit fields; only the one belonging to the mode stays
  // enabled. With a single passing, the whole group remains disabled.
  if (following) {
    EnableItem(IDC_STEP, mode == IDC_STEP_MODE);
    EnableItem(IDC_LIST, mode == IDC_LIST_MODE);
  }
  CheckButton(IDC_FIRST_AS_REFERENCE, m_detector.m_bUseFirstPassingAsStart != 0 ? 1 : 0);
  CheckButton(IDC_COUNTS_AS_FINISH, m_detector.m_bUseLastPassingAsArrival != 0 ? 1 : 0);
  CheckButton(IDC_IGNORE_ABOVE_MAX, m_detector.m_bIgnoreExtraPassings != 0 ? 1 : 0);
  CheckButton(IDC_RESULT_MONITOR, m_detector.m_bSendToResultMonitor != 0 ? 1 : 0);
  CenterWindow();
  return true;
}

void CDlgIntermediateDetector::OnMode(int32_t id) {
  if (!m_bInitialised) return;
  // Only the list mode clears the flag. The other two both store 1, and the distance saved by OnOK
  // is what separates them at the next opening.
  m_detector.m_bHaveLaps = id == IDC_LIST_MODE ? 0 : 1;
  CheckButton(IDC_SAME_MODE, id == IDC_SAME_MODE ? 1 : 0);
  CheckButton(IDC_STEP_MODE, id == IDC_STEP_MODE ? 1 : 0);
  CheckButton(IDC_LIST_MODE, id == IDC_LIST_MODE ? 1 : 0);
  EnableItem(IDC_STEP, id == IDC_STEP_MODE);
  EnableItem(IDC_LIST, id == IDC_LIST_MODE);
}

void CDlgIntermediateDetector::OnMaxChanged() {
  if (!m_bInitialised) return;
  int64_t value = 0;
  // An unreadable text, such as a field emptied before a new number is typed, leaves the controls
  // as they are.
  if (!ReadLeadingInt(GetItemText(IDC_MAX_PASSINGS), value)) return;
  EnableFollowing(value > 1);
}

// Shows the message and, unless focusId is 0, selects that field's whole text for retyping. It
// does not end OnOK: each caller must return after it.
void CDlgIntermediateDetector::Refuse(int stringId, const char* defaultText, int32_t focusId) {
  static_cast<void>(AppMessageBoxOwned(this, LoadResString(stringId, defaultText),
                                       ui::MB_OK | ui::MB_ICONWARNING));
  if (focusId != 0) {
    SetFocusItem(focusId);
    SetEditSel(focusId, 0, -1);
  }
}

void CDlgIntermediateDetector::OnOK() {
  // Every field is read and checked before the copy takes any of them.
  int64_t maxPassings = 0;
  // The upper limit also guarantees that the later conversion to 32 bits keeps the value.
  if (!ReadLeadingInt(GetItemText(IDC_MAX_PASSINGS), maxPassings) || maxPassings < 1 ||
      maxPassings > kMaxPassings) {
    Refuse(32931, "Format de nombre invalide dans le\nnombre max. de passages sur le détecteur !",
           0);
    return;
  }
  int64_t minPassings = 0;
  if (!ReadLeadingInt(GetItemText(IDC_MIN_PASSINGS), minPassings) || minPassings < 0) {
    Refuse(32932, "Format de nombre invalide dans le\nnombre min. de passages sur le détecteur !",
           0);
    return;
  }
  // This also bounds the minimum from above: it cannot exceed the maximum, which is already within
  // kMaxPassings.
  if (minPassings > maxPassings) {
    Refuse(32933,
           "Les nombres Minimum et Maximum de passages\nsur le détecteur sont incompatibles !", 0);
    return;
  }
  const std::string distanceText = GetItemText(IDC_DISTANCE);
  double number = 0.0;
  // This only tests that a number is there; the next step reads its value.
  if (!StartsWithReal(distanceText, number)) {
    Refuse(32934, "Distance invalide !", IDC_DISTANCE);
    return;
  }
  const double distance = ParseDecimal(distanceText);

  std::vector<double> following;
  // With a single passing no mode is read, and the flag keeps what the copy holds.
  bool haveLaps = m_detector.m_bHaveLaps != 0;
  if (maxPassings > 1) {
    if (GetCheck(IDC_LIST_MODE) != 0) {
      haveLaps = false;
      const std::string text = GetItemText(IDC_LIST);
      // One distance fewer than the passings, as the first has its own field: a maximum of 3 needs
      // two.
      const size_t wanted = static_cast<size_t>(maxPassings - 1);
      size_t at = 0;
      bool tooMany = false;
      while (at < text.size()) {
        if (text[at] == ' ') {
          ++at;
          continue;
        }
        size_t end = text.find(' ', at);
        // The last piece has no blank after it and runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(at, end - at);
        // Moving on to the blank after the piece, before it is examined, makes sure each turn of
        // the loop advances.
        at = end;
        if (!StartsWithReal(piece, number)) {
          Refuse(32934, "Distance invalide !", 0);
          return;
        }
        // More pieces than passings: no need to read the rest.
        if (following.size() == wanted) {
          tooMany = true;
          break;
        }
        following.push_back(ParseDecimal(piece));
      }
      // Both tests are needed. For two wanted distances, "21.1" leaves the size at 1, while "21.1
      // 35 40" stops with the size at 2 and only tooMany tells that a third was typed.
      if (following.size() != wanted || tooMany) {
        Refuse(32935,
               "Le nombre de distances fournies ne correspond pas\nau nombre de passage définis",
               0);
        return;
      }
    } else if (GetCheck(IDC_STEP_MODE) != 0) {
      haveLaps = true;
      const std::string text = GetItemText(IDC_STEP);
      // A step of 0 must be refused, because OnInitDialog takes a stored 0 as the mode that
      // repeats the first distance.
      if (!StartsWithReal(text, number) || number <= 0.0) {
        Refuse(32934, "Distance invalide !", IDC_STEP);
        return;
      }
      // One entry is enough for all later passings, since m_bHaveLaps marks it as a step and not
      // as a list.
      following.push_back(ParseDecimal(text));
    } else {
      haveLaps = true;
      // The first distance is stored as the step, and this equality is what OnInitDialog
      // recognises as the same-distance mode.
      following.push_back(distance);
    }
  }
  // No check can fail from here on, so the copy takes either all the fields or none.
  m_detector.m_nMaxPassings = static_cast<int32_t>(maxPassings);
  m_detector.m_nMinPassings = static_cast<int32_t>(minPassings);
  m_detector.m_bHaveLaps = haveLaps ? 1 : 0;
  m_detector.m_otherDistances = following;
  // The vector keeps at least one element: with a maximum of 1 nothing was added above, and it
  // becomes a single 0.0.
  if (m_detector.m_otherDistances.empty()) m_detector.m_otherDistances.push_back(0.0);
  m_detector.m_dFirstDistance = distance;
  EndDialog(ui::IDOK);
}
