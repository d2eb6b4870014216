/*
 * Runs the modal dialog that edits the result monitor options. RunResultMonitorOptionsCommand
 * copies the current options into the dialog, OnInitDialog turns them into control states, and
 * OnOK checks the input and turns the states back into option values that the command then
 * applies. In between, UpdateControls derives from the checked time radio which other controls are
 * usable, and must run again whenever that radio changes. The competition document is only read,
 * for the split labels the user can pick from. On Cancel the dialog's copy is dropped, so nothing
 * it changed reaches the options in use.
 */
#include "detections/dlg_broadcast_options.h"

#include <algorithm>
#include <cstdio>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "services/globals.h"
#include "services/sounds.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/menu.h"
#include "ui/services.h"

namespace {

// The format_arg attributes tell the compiler that the result is a printf format whenever an
// argument is one, so the snprintf calls below still get their arguments checked against both
// languages. Both texts of a pair must therefore take the same conversions in the same order.
__attribute__((format_arg(1))) __attribute__((format_arg(2))) const char* BroadcastOptionsLang(const char* en,
                                                                               const char* fr) {
  return g_bLangFR ? fr : en;
}

// Parallel to kTimeKinds: the radio at index i stands for the value at index i, so an entry added
// or moved here needs the same change there.
constexpr int32_t kTimeKindIds[] = {CDlgBroadcastOptions::IDC_PASS_TIME,
                                    CDlgBroadcastOptions::IDC_ARRIVAL_TIME,
                                    CDlgBroadcastOptions::IDC_SPLIT_TIME,
                                    CDlgBroadcastOptions::IDC_LAST_LAP,
                                    CDlgBroadcastOptions::IDC_BEST_LAP};
// These values are written out again in the selection chain of OnOK, which has to stay in step
// with them. Example: a stored 4 checks the third radio, IDC_SPLIT_TIME, and OnOK turns that radio
// back into 4.
constexpr uint16_t kTimeKinds[] = {1, 2, 4, 8, 16};

ui::DialogTemplate BroadcastTemplate() {
  using ui::ControlKind;
  using C = CDlgBroadcastOptions;
  ui::DialogTemplate t;
  t.id = C::IDD;
  t.caption = "Options du ResultMonitor";
  t.size = {330, 260};
  // The braces at the end of an entry hold left, top, right and bottom, not a width and height:
  // the Cancel button's {270, 238, 320, 252} ends at 320, within the dialog's 330. The two lists
  // start empty because their entries depend on the language and on the podium limits, and are
  // added in OnInitDialog.
  t.controls = {
      {ControlKind::Static, -1, "Temps à afficher :", 0, 0, 0, 4, 1, {7, 7, 200, 17}},
      {ControlKind::RadioButton, C::IDC_PASS_TIME, "Passage sur détecteur", ui::CS_GROUP, 1, 0,
       2, 1, {14, 20, 160, 30}},
      {ControlKind::RadioButton, C::IDC_ARRIVAL_TIME, "Temps d'arrivée", 0, 2, 0, 2, 1,
       {14, 32, 160, 42}},
      {ControlKind::RadioButton, C::IDC_SPLIT_TIME, "Temps intermédiaire :", 0, 3, 0, 1, 1,
       {14, 44, 100, 54}},
      {ControlKind::Edit, C::IDC_SPLIT_LABEL, "", 0, 3, 1, 1, 1, {105, 43, 190, 55}},
      {ControlKind::PushButton, C::IDC_CHOOSE_SPLIT, "v", 0, 3, 2, 1, 1, {192, 43, 204, 55}},
      {ControlKind::RadioButton, C::IDC_LAST_LAP, "Temps depuis la dernière détection", 0, 4, 0,
       3, 1, {14, 56, 200, 66}},
      {ControlKind::RadioButton, C::IDC_BEST_LAP, "Meilleur temps entre 2 détections", 0, 5, 0, 3,
       1, {14, 68, 200, 78}},
      {ControlKind::Static, -1, "Affichage :", 0, 6, 0, 1, 1, {7, 84, 60, 94}},
      {ControlKind::ComboDropList, C::IDC_DISPLAY_KIND, "", 0, 6, 1, 2, 1, {65, 82, 200, 140}},
      {ControlKind::PushButton, C::IDC_HELP, "?", 0, 6, 3, 1, 1, {205, 82, 220, 96}},
      {ControlKind::Static, -1, "Temps :", 0, 7, 0, 1, 1, {7, 100, 60, 110}},
      {ControlKind::ComboDropList, C::IDC_START_REFERENCE, "", 0, 7, 1, 2, 1,
       {65, 98, 200, 150}},
      {ControlKind::Static, -1, "Distance et passages :", 0, 8, 0, 1, 1, {7, 116, 100, 126}},
      {ControlKind::RadioButton, C::IDC_RUNNER_DISTANCE, "Parcouru par le coureur", ui::CS_GROUP,
       8, 1, 1, 1, {105, 116, 200, 126}},
      {ControlKind::RadioButton, C::IDC_DETECTOR_DISTANCE, "Cumulé sur le détecteur", 0, 8, 2, 2,
       1, {205, 116, 320, 126}},
      {ControlKind::CheckBox, C::IDC_ROUND_TIMES, "Temps arrondis ", ui::CS_GROUP, 9, 0, 4, 1,
       {7, 132, 200, 142}},
      {ControlKind::CheckBox, C::IDC_DETECTED_RUNNER,
       "Afficher le coureur détecté pour les courses en relais, plutôt que le nom de l'équipe", 0,
       10, 0, 4, 1, {7, 146, 320, 156}},
      {ControlKind::CheckBox, C::IDC_MASK_NAMES,
       "Masquer le nom des coureurs qui ne souhaitent pas apparaître dans les classements", 0, 11,
       0, 4, 1, {7, 160, 320, 170}},
      {ControlKind::Static, -1, "Recalculer les classements si inactif pendant ", 0, 12, 0, 2, 1,
       {7, 176, 180, 186}},
      {ControlKind::Edit, C::IDC_DELAY, "", ui::CS_NUMBER, 12, 2, 1, 1, {185, 174, 215, 186}},
      {ControlKind::Static, -1, "secondes", 0, 12, 3, 1, 1, {220, 176, 260, 186}},
      {ControlKind::CheckBox, C::IDC_SUSPEND,
       "Suspendre la diffusion de résultats vers les ResultMonitors connectés", 0, 13, 0, 4, 1,
       {7, 192, 320, 202}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 14, 2, 1, 1, {215, 238, 265, 252}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 14, 3, 1, 1, {270, 238, 320, 252}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(BroadcastTemplate);

ui::Picture BroadcastOptionsHelpPicture() {
  // A blue disc: the help button's picture.
  ui::Picture p;
  p.width = p.height = 16;
  // 256 is 16 x 16 pixels, all fully transparent, so whatever the loop leaves untouched shows the
  // button behind it.
  p.argb.assign(256, 0x00000000);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      // Coordinates are doubled so that the centre, which falls between pixels 7 and 8, stays an
      // integer: x from 0 to 15 gives -15 to 15 in steps of 2. The limit 225 is 15 squared, a
      // radius of 7.5 pixels. Pixel (0, 7) gives 225 + 1 = 226 and stays clear, while (1, 7) gives
      // 169 + 1 = 170 and is painted.
      const int32_t dx = 2 * x - 15;
      const int32_t dy = 2 * y - 15;
      if (dx * dx + dy * dy <= 225) p.argb[static_cast<size_t>(y) * 16 + x] = 0xFF2060D0;
    }
  return p;
}

}  // namespace

std::vector<std::string> CollectSplitLabels(const CRimboDoc& doc) {
  std::vector<std::string> labels;
  for (const auto& race : doc.GetRaceList()) {
    for (const CTriClassement& split : race->m_splits) {
      // Trimming comes before the tests, so labels that differ only in surrounding blanks count as
      // one.
      const std::string label = CRimboDoc::TrimBoth(split.m_strLabel);
      if (label.empty() || label == "-") continue;
      // The linear search keeps the order in which labels are first met, which a sorted set would
      // lose. OnChooseSplitTime uses the position in this list as the menu index.
      if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    }
  }
  return labels;
}

// The document is held by reference and read again on later clicks, so it must outlive the dialog.
// No option is read here: m_options may still be filled until the dialog is shown.
CDlgBroadcastOptions::CDlgBroadcastOptions(const CRimboDoc& doc)
    : ui::Dialog(BroadcastTemplate()), m_doc(doc) {
  OnClicked(IDC_CHOOSE_SPLIT, [this] { OnChooseSplitTime(); });
  OnClicked(IDC_HELP, [this] { OnDisplayHelp(); });
  // The five radios share one handler, which needs no id because UpdateControls reads the check
  // states itself.
  for (int32_t id : kTimeKindIds) OnClicked(id, [this] { OnTimeKindClicked(); });
}

bool CDlgBroadcastOptions::OnInitDialog() {
  // The look is read, changed and written back so that its other attributes are kept.
  ui::ControlLook chooser = GetControlLook(IDC_CHOOSE_SPLIT);
  chooser.tooltip = BroadcastOptionsLang("Select a split time", "Choisir un temps intermédiaire");
  SetControlLook(IDC_CHOOSE_SPLIT, chooser);

  char text[128];
  AddString(IDC_DISPLAY_KIND,
            BroadcastOptionsLang("Incoming detections", "Détections au fil de l'eau"));
  // The item data carries the option value (1, 2 or 4), which differs from the entry's position
  // (0, 1 or 2). Code that reads the selection has to go through GetItemData.
  SetItemData(IDC_DISPLAY_KIND, 0, 1);
  std::snprintf(text, sizeof text,
                BroadcastOptionsLang("Podium only (max %d)", "Podium seul (max %d)"),
                static_cast<int>(m_options.nMaxPodium));
  AddString(IDC_DISPLAY_KIND, text);
  SetItemData(IDC_DISPLAY_KIND, 1, 2);
  std::snprintf(text, sizeof text,
                BroadcastOptionsLang("Podium and Runner (max %d)", "Podium et Coureur (max %d)"),
                static_cast<int>(m_options.nMaxPodiumPlus));
  AddString(IDC_DISPLAY_KIND, text);
  SetItemData(IDC_DISPLAY_KIND, 2, 4);
  // Stays -1 when the stored value matches no entry, which leaves the list without a selection;
  // OnOK then keeps the stored value. Example: a stored 4 selects entry 2.
  int32_t selection = -1;
  for (int32_t i = 0; i < 3; ++i)
    if (GetItemData(IDC_DISPLAY_KIND, i) == m_options.wDisplayKind) selection = i;
  SetCurSel(IDC_DISPLAY_KIND, selection);

  AddString(IDC_START_REFERENCE,
            BroadcastOptionsLang("from official gun start", "depuis top départ officiel"));
  AddString(IDC_START_REFERENCE,
            BroadcastOptionsLang("from start detection line", "depuis détection de départ"));
  // A stored 1 selects the first entry and any other value the second; OnOK maps them back to 1
  // and 2.
  SetCurSel(IDC_START_REFERENCE, m_options.wStartReference == 1 ? 0 : 1);

  SetItemText(IDC_SPLIT_LABEL, m_options.strSplitLabel);
  EnableItem(IDC_SPLIT_LABEL, false);
  EnableItem(IDC_CHOOSE_SPLIT, false);

  // A stored value outside the table leaves all five radios unchecked, and OnOK then falls through
  // to 1.
  for (size_t i = 0; i < std::size(kTimeKindIds); ++i)
    CheckButton(kTimeKindIds[i], m_options.wTimeKind == kTimeKinds[i] ? 1 : 0);
  if (m_options.wTimeKind == 8) SetCurSel(IDC_DISPLAY_KIND, 0);

  CheckButton(m_options.bGlobalDistance ? IDC_DETECTOR_DISTANCE : IDC_RUNNER_DISTANCE, 1);
  CheckButton(IDC_SUSPEND, m_options.bSuspended ? 1 : 0);
  // Has to come after the radios are set and the display list is filled: it reads the former and
  // may select entry 0 of the latter.
  UpdateControls();

  ui::ControlLook help = GetControlLook(IDC_HELP);
  help.picture = BroadcastOptionsHelpPicture();
  help.flat = true;
  SetControlLook(IDC_HELP, help);

  CheckButton(IDC_ROUND_TIMES, m_options.bRoundTimes ? 1 : 0);
  SetItemInt(IDC_DELAY, m_options.nRecomputeDelay);
  CheckButton(IDC_DETECTED_RUNNER, m_options.bDisplayDetectedRunner ? 1 : 0);
  CheckButton(IDC_MASK_NAMES, m_options.bMaskRGPDRunners ? 1 : 0);
  return true;
}

void CDlgBroadcastOptions::UpdateControls() {
  const bool split = GetCheck(IDC_SPLIT_TIME) != 0;
  EnableItem(IDC_SPLIT_LABEL, split);
  EnableItem(IDC_CHOOSE_SPLIT, split);
  // Pass, arrival and split times are taken at a point of the race, while the two lap choices are
  // durations between detections. For those two the display list is forced to its first entry and
  // locked. Example: choosing the best lap with "Podium and Runner" selected moves the list to
  // entry 0, so OK stores 1. Going back to a point time unlocks the list but does not bring the
  // earlier entry back.
  const bool pointTime =
      GetCheck(IDC_PASS_TIME) != 0 || GetCheck(IDC_ARRIVAL_TIME) != 0 || split;
  if (!pointTime) SetCurSel(IDC_DISPLAY_KIND, 0);
  EnableItem(IDC_DISPLAY_KIND, pointTime);
  // A split time leaves this list disabled, yet its selection is kept and still stored by OnOK.
  EnableItem(IDC_START_REFERENCE, GetCheck(IDC_PASS_TIME) != 0 || GetCheck(IDC_ARRIVAL_TIME) != 0);
}

void CDlgBroadcastOptions::OnTimeKindClicked() { UpdateControls(); }

void CDlgBroadcastOptions::OnChooseSplitTime() {
  // Collected on each click, so the menu follows the document's current splits.
  const std::vector<std::string> labels = CollectSplitLabels(m_doc);
  ui::Menu menu;
  for (size_t i = 0; i < labels.size(); ++i)
    menu.AppendItem(kFirstSplitCommand + static_cast<int32_t>(i), labels[i]);
  // A disabled entry explains why there is nothing to choose, instead of showing an empty menu.
  if (labels.empty())
    menu.AppendItem(kFirstSplitCommand, BroadcastOptionsLang("No split time defined",
                                             "Aucun temps intermédiaire défini"),
                    false);
  platform::Point at = ui::GetMessagePoint();
  at.x += 4;
  at.y += 5;
  const int32_t chosen = ui::TrackPopupMenu(menu, at, this);
  // Turns the command number back into a position: 1127 gives index 2, the third label. With no
  // labels the size is 0, so the range test below also rejects the explanatory entry.
  const int32_t index = chosen - kFirstSplitCommand;
  if (chosen == 0 || index < 0 || index >= static_cast<int32_t>(labels.size())) return;
  // OnOK reads the edit field again, so text typed after this choice replaces it.
  m_options.strSplitLabel = labels[static_cast<size_t>(index)];
  SetItemText(IDC_SPLIT_LABEL, m_options.strSplitLabel);
}

void CDlgBroadcastOptions::OnDisplayHelp() {
  const int32_t selection = GetCurSel(IDC_DISPLAY_KIND);
  // The message below is the same whatever is selected. This copy touches only the dialog's own
  // options, and OnOK reads the list again.
  if (selection >= 0)
    m_options.wDisplayKind = static_cast<uint16_t>(GetItemData(IDC_DISPLAY_KIND, selection));
  std::string text;
  if (g_bLangFR) {
    text =
        "- Avec un affichage 'Détections au fil de l'eau', le ResultMonitor affichera, à chaque "
        "remontée de détection,  des informations sur le coureur ayant apporté la détection, "
        "ainsi que ses classements.\n\n"
        "- Avec un affichage 'Podium seul', le ResultMonitor affichera, à chaque remontée de "
        "détection,  le podium actualisé (les N premiers), basé sur le détecteur concerné et le "
        "nombre de passage sur ce détecteur. \n\n"
        "- Avec un affichage 'Podium et Coureur', le ResultMonitor affichera, à chaque remontée "
        "de détection, les mêmes informations que le 'Podium seul' mais avec, sur une ligne "
        "séparée, les informations liées au coureur ayant remonté la détection.\n\n\n"
        "Dans les deux affichages Podium ci-dessus, le podium peut afficher des résultats qui "
        "paraissent surprenants, notamment pour les courses à tours. Par exemple, si le temps à "
        "utiliser est 'Passage sur détecteur', pour une détection correspondant à un 5e passage "
        "sur un détecteur 20, le podium présenté ne concernera que les 5e passages sur le "
        "détecteur 20. et ignorera les 4e et 6e passages sur ce détecteur. Et donc, pour le "
        "_premier_ coureur ayant fait 5 passages sur ce détecteur, le podium ne comportera "
        "qu'une seule entrée.\nPour que le podium affiché soit le véritable podium d'arrivée, "
        "indépendamment du nombre de détections du coureur qui apporte la détection, il est "
        "conseillé d'utiliser comme temps le 'Temps officiel d'arrivée'.";
  } else {
    text =
        "- With a 'Runner pass time' display, the ResultMonitor will display, at each incoming "
        "detection, information on the runner who made the detection, as well as his "
        "rankings.\n\n"
        "- With a 'Podium only' display, the ResultMonitor will display, at each incoming "
        "detection, the updated podium (the first N), based on the detector and the number of "
        "passes on this detector\n\n"
        "- With a 'Podium and Runner' display, the ResultMonitor will display, at each "
        "detection ascent, the same information as the 'Podium only' but with on a separate line "
        "the information related to the runner who reported the detection.\n\n\n"
        "In the two Podium displays above, the podium may show results that seem surprising, "
        "especially for the laps races. For example, for an incoming detection related to the "
        "5th pass on a detector 20, the podium presented will only concern the 5th passes on "
        "detector 20. So, for the _first_ runner with 5 passes on this detector, the podium will "
        "only have one entry.\nIn order for the podium displayed to be the real finish podium, "
        "regardless of the number of detections of the runner who makes the detection, it is "
        "advisable to select the 'Official arrival time'.";
  }
  static_cast<void>(AppMessageBox(text, ui::MB_ICONINFORMATION));
}

// A refused value returns before EndDialog, so the dialog stays open with what the user typed. The
// split label is checked only when the split radio is chosen; with another time kind the stored
// label is left as it was.
void CDlgBroadcastOptions::OnOK() {
  if (GetCheck(IDC_SPLIT_TIME) != 0) {
    const std::string label = CRimboDoc::TrimBoth(GetItemText(IDC_SPLIT_LABEL));
    // A label made only of blanks is refused too, since it was trimmed first. The whole text is
    // selected so that typing replaces it.
    if (label.empty()) {
      EnableItem(IDC_SPLIT_LABEL, true);
      SetFocusItem(IDC_SPLIT_LABEL);
      SetEditSel(IDC_SPLIT_LABEL, 0, -1);
      PlayErrorSound();
      ShowControlBalloonText(*this,
                             BroadcastOptionsLang("Split Time must be specified!",
                                  "Le temps intermédiaire doit être spécifié !"),
                             IDC_SPLIT_LABEL);
      return;
    }
    // An unknown label is allowed after confirmation; any answer but Yes returns to the dialog.
    if (m_doc.FindRaceBySplitLabel(label) == nullptr) {
      char question[512];
      // snprintf cuts a label too long for the buffer in the question only; the option receives it
      // whole.
      std::snprintf(question, sizeof question,
                    BroadcastOptionsLang("No race defines a split time with this label '%s'\nUse it anyway?",
                         "Aucune course ne définit de temps intermédiaire ayant pour nom "
                         "'%s'\nUtiliser ce nom malgré tout ?"),
                    label.c_str());
      if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) return;
    }
    m_options.strSplitLabel = label;
  }
  bool ok = false;
  const int32_t delay = GetItemInt(IDC_DELAY, &ok);
  // Both limits are accepted: 0 and 300 pass, 301 and text that is not a number do not. The limits
  // are repeated in the call below and must change together with these.
  if (!ok || delay < 0 || delay > 300) {
    RefuseIntegerRange(*this, IDC_DELAY, 0, 300);
    return;
  }
  m_options.wTimeKind = GetCheck(IDC_LAST_LAP)      ? 8
                        : GetCheck(IDC_BEST_LAP)    ? 16
                        : GetCheck(IDC_SPLIT_TIME)  ? 4
                        : GetCheck(IDC_ARRIVAL_TIME) ? 2
                                                     : 1;
  // Without a selection the value already in m_options is kept.
  const int32_t display = GetCurSel(IDC_DISPLAY_KIND);
  if (display >= 0)
    m_options.wDisplayKind = static_cast<uint16_t>(GetItemData(IDC_DISPLAY_KIND, display));
  m_options.bGlobalDistance = GetCheck(IDC_DETECTOR_DISTANCE) != 0;
  m_options.wStartReference = GetCurSel(IDC_START_REFERENCE) > 0 ? 2 : 1;
  m_options.bRoundTimes = GetCheck(IDC_ROUND_TIMES) != 0;
  m_options.bSuspended = GetCheck(IDC_SUSPEND) != 0;
  m_options.nRecomputeDelay = delay;
  m_options.bDisplayDetectedRunner = GetCheck(IDC_DETECTED_RUNNER) != 0;
  m_options.bMaskRGPDRunners = GetCheck(IDC_MASK_NAMES) != 0;
  // Comes last because the caller reads m_options as soon as DoModal returns.
  EndDialog(ui::IDOK);
}

bool RunResultMonitorOptionsCommand(const CRimboDoc& doc) {
  CDlgBroadcastOptions dlg(doc);
  // Must precede DoModal, since OnInitDialog fills the controls from this copy.
  dlg.m_options = GetBroadcastOptions();
  if (dlg.DoModal() == ui::IDCANCEL) return false;
  static_cast<void>(ApplyBroadcastOptions(dlg.m_options));
  return true;
}
