/*
 * Lets finish times copied from a paper list be typed with their bibs, pair after pair, and writes
 * each accepted pair to its runner at once. A typed time is parsed, kept apart from an equal
 * previous one, checked against its runner and, when it comes before the previous time, confirmed
 * by a question; only then is it written. g_session carries the options and the last pair from one
 * opening to the next, and that last pair is the reference for the order test, so a refused pair
 * leaves it as it was. Runner pointers are used only inside the "OnTimesNumber" lock.
 */
#include "timing/dlg_time_number.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/sounds.h"
#include "services/text_utils.h"
#include "timing/console_bibs.h"
#include "ui/dialog_templates.h"

namespace {

constexpr const char* kSettings = "Settings";
// One key serves both radio choices: true stands for the raw time, false for the official one.
// OnInitDialog passes true as its default.
constexpr const char* kRawChoiceKey = "BUseArrivedTimeInManualInput";
// What an edit of the window gives to read, as the paper list's lines are never longer.
constexpr size_t kMaxTypedText = 49;

// What the window keeps from one opening to the next during the run of the program.
struct TimeNumberSession {
  CRunPosition position;
  bool hundredths = false;
  // Selected index of the correction list, which is also the number of hours added: 0 for none, 2
  // for "Ajouter 2 heures".
  int32_t correction = 0;
  int32_t lastBib = 0;
  // The time as it was written, with added hours and any 1 ms shift. While it is unset, OnValidate
  // compares nothing and asks no question about the order.
  CChrono lastTime;
};
TimeNumberSession g_session;

ui::DialogTemplate TimeNumberTemplate() {
  using ui::ControlKind;
  using D = CDlgTimeNumber;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Saisie Manuelle des Arrivées";
  t.size = {330, 210};
  t.controls = {
      {ControlKind::Static, D::IDC_TIME_CAPTION, "Temps :", 0, 0, 0, 1, 1, {7, 9, 90, 17}},
      {ControlKind::Edit, D::IDC_TIME, "", 0, 0, 1, 1, 1, {95, 7, 170, 19}},
      {ControlKind::Static, D::IDC_FORMAT, "H:MN:S ou MN:S", 0, 0, 2, 1, 1, {175, 9, 323, 17}},
      {ControlKind::Static, -1, "Dossard :", 0, 1, 0, 1, 1, {7, 27, 90, 35}},
      {ControlKind::Edit, D::IDC_BIB, "", 0, 1, 1, 1, 1, {95, 25, 170, 37}},
      {ControlKind::DefPushButton, D::IDC_VALIDATE, "Valider", 0, 1, 2, 1, 1, {175, 24, 235, 38}},
      {ControlKind::CheckBox, D::IDC_HUNDREDTHS, "Saisie des centièmes de seconde", 0, 2, 0, 3,
       1, {7, 45, 200, 55}},
      {ControlKind::Static, -1, "Correction :", 0, 3, 0, 1, 1, {7, 63, 90, 71}},
      {ControlKind::ComboDropList, D::IDC_CORRECTION, "", 0, 3, 1, 2, 1, {95, 61, 235, 120}},
      {ControlKind::Static, -1, "Le temps saisi est :", 0, 4, 0, 3, 1, {7, 81, 323, 89}},
      {ControlKind::RadioButton, D::IDC_RAW,
       "Son Top Chrono au franchissement de la ligne d'arrivée, c'est-à-dire sans prise en "
       "compte de son handicap éventuel",
       ui::CS_GROUP, 5, 0, 3, 1, {7, 93, 323, 111}},
      {ControlKind::RadioButton, D::IDC_OFFICIAL,
       "Son Temps Officiel, c'est-à-dire après que vous ayez pris en compte son handicap "
       "éventuel",
       0, 6, 0, 3, 1, {7, 113, 323, 131}},
      {ControlKind::Static, -1, "Dernière saisie :", 0, 7, 0, 1, 1, {7, 141, 90, 149}},
      {ControlKind::Static, D::IDC_LAST_TIME, "00:00:00.00", 0, 7, 1, 1, 1, {95, 141, 170, 149}},
      {ControlKind::Static, D::IDC_LAST_BIB, "000", 0, 7, 2, 1, 1, {175, 141, 235, 149}},
      {ControlKind::PushButton, D::IDC_IMPORT, "Importer...", ui::CS_HIDDEN, 8, 0, 1, 1,
       {7, 186, 67, 200}},
      {ControlKind::PushButton, ui::IDOK, "Quitter", 0, 8, 2, 1, 1, {263, 186, 323, 200}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(TimeNumberTemplate);

// A whole number of digits only ("%d" without its sign or blanks).
std::optional<int32_t> ReadPart(std::string_view text) {
  int32_t value = 0;
  const char* last = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), last, value);
  // from_chars takes a leading minus and stops quietly at the first foreign character, so the
  // first digit and the stopping point are both checked: "-5" and "5a" give nothing. A number
  // beyond 32 bits comes back as an error. The empty test stands first because front() needs a
  // character.
  if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc() ||
      stop != last)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<CChrono> ParseTypedRaceTime(std::string_view text, bool hundredths,
                                          int32_t addedHours) {
  std::string clock(TrimWhiteSpace(text));
  std::string fraction = "00";
  if (hundredths) {
    const size_t dot = clock.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    fraction = clock.substr(dot + 1);
    // The fraction keeps its digits: ".7" is seven tenths and ".07" seven hundredths.
    if (!ReadPart(fraction)) return std::nullopt;
    clock.resize(dot);
  }
  for (char& c : clock)
    if (c == '.') c = ':';
  std::vector<std::string> parts;
  size_t from = 0;
  while (true) {
    const size_t colon = clock.find(':', from);
    parts.push_back(clock.substr(from, colon == std::string::npos ? std::string::npos
                                                                  : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  std::vector<int32_t> values;
  for (const std::string& part : parts) {
    const std::optional<int32_t> value = ReadPart(TrimWhiteSpace(part));
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  // Puts a zero hour before "MN:S" so that the indexes below fit both forms. parts keeps its size
  // of 2, and that is how the next test still knows that the minutes came without hours.
  if (values.size() == 2) values.insert(values.begin(), 0);
  // Seconds, and minutes after hours, stay under 60; "75:00" alone is 75 minutes.
  if (values[2] >= 60 || (parts.size() == 3 && values[1] >= 60)) return std::nullopt;
  // Added in 64 bits because the typed hours may be close to the 32-bit limit, where the added
  // hours would overflow before the range test.
  const int64_t hours = int64_t{values[0]} + addedHours;
  if (hours > 596523) return std::nullopt;  // beyond the seconds of a 32-bit time
  char buffer[96];
  // The fraction goes in as typed text: printed from a number, "07" would become 7 and read as
  // seven tenths. "12:05" with one added hour and hundredths off gives "1:12:05.00".
  std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d.%s", static_cast<int>(hours), values[1],
                values[2], fraction.c_str());
  CChrono time;
  if (!time.ParseAuto(buffer)) return std::nullopt;
  return time;
}

void WriteTypedFinish(CRunner& runner, const CChrono& raceTime, bool official) {
  CCourse& race = *runner.m_pCourse;
  // Typed times count from the start of the race, while runners store moments. With a start at
  // 9:00:00 and a handicap of 5 minutes, an official 1:00:00 gives a compensated time of 10:00:00
  // in a race without detectors, and an arrival passing at 10:05:00 in a race with them. m_pCourse
  // is used without a test, so callers must have checked it.
  const CChrono finish = race.m_startTime + raceTime;
  if (!race.HasDetectors()) {
    if (official)
      runner.SetCompensatedTime(finish);
    else
      runner.SetRawTime(finish);
    return;
  }
  // The typed official time is the raw time less the handicap: the finish passing lies the
  // handicap later.
  static_cast<void>(runner.SetArrivalTime(official ? finish + runner.GetHandicap() : finish));
  runner.RecomputeResults();
}

CDlgTimeNumber::CDlgTimeNumber() : ui::Dialog(TimeNumberTemplate()) {
  OnClicked(IDC_VALIDATE, [this] { OnValidate(); });
  OnClicked(IDC_HUNDREDTHS, [this] { OnHundredths(); });
  OnClicked(IDC_RAW, [this] { OnRawTimeChoice(); });
  OnClicked(IDC_OFFICIAL, [this] { OnOfficialTimeChoice(); });
}

void CDlgTimeNumber::ForgetSession() { g_session = TimeNumberSession(); }

bool CDlgTimeNumber::OnInitDialog() {
  g_session.position.Place(*this);
  CheckButton(IDC_HUNDREDTHS, g_session.hundredths ? 1 : 0);
  // The order matters: OnValidate takes the selected index as the number of hours to add. The
  // items must also be there before the selection is restored.
  for (const char* item : {"(aucune)", "Ajouter 1 heure", "Ajouter 2 heures", "Ajouter 3 heures"})
    AddString(IDC_CORRECTION, item);
  SetCurSel(IDC_CORRECTION, g_session.correction);
  RefreshFormatTexts();
  char bib[16];
  std::snprintf(bib, sizeof bib, "%03d", static_cast<int>(g_session.lastBib));
  SetItemText(IDC_LAST_BIB, bib);
  // The two handlers do more than tick a button: they also set the caption of the time field and
  // write the setting back, so each opening stores the choice again.
  if (GetSettingBool(kSettings, kRawChoiceKey, true) != 0)
    OnRawTimeChoice();
  else
    OnOfficialTimeChoice();
  SetFocusItem(IDC_TIME);
  return false;
}

void CDlgTimeNumber::RefreshFormatTexts() {
  const bool hundredths = g_session.hundredths;
  SetItemText(IDC_FORMAT, hundredths ? LoadResString(32985, "H:MN:S.ct  ou  MN:S.ct")
                                     : LoadResString(32986, "H:MN:S  ou  MN:S"));
  // Only the display drops the fraction when hundredths are off; the kept time stays whole for the
  // comparisons in OnValidate.
  SetItemText(IDC_LAST_TIME, hundredths ? g_session.lastTime.Format()
                                        : g_session.lastTime.FormatHMSTruncated());
}

void CDlgTimeNumber::OnHundredths() {
  g_session.hundredths = GetCheck(IDC_HUNDREDTHS) != 0;
  RefreshFormatTexts();
}

void CDlgTimeNumber::OnRawTimeChoice() {
  // The range is given from the lower id, 1388, to the higher, 1389, which is the reverse of the
  // order on screen.
  CheckRadioButton(IDC_OFFICIAL, IDC_RAW, IDC_RAW);
  SetItemText(IDC_TIME_CAPTION, LoadResString(32341, "Top Chrono Détection :") + ":");
  // A failed write is only logged. The choice still holds for this window, because OnValidate
  // reads the radio button and not the setting.
  if (!WriteSettingBool(kSettings, kRawChoiceKey, true))
    LogMessage(LOG_ERROR, "Cannot save setting %s", "Impossible d'enregistrer le paramètre %s",
               kRawChoiceKey);
}

void CDlgTimeNumber::OnOfficialTimeChoice() {
  CheckRadioButton(IDC_OFFICIAL, IDC_RAW, IDC_OFFICIAL);
  SetItemText(IDC_TIME_CAPTION, LoadResString(32308, "Temps Officiel") + ":");
  if (!WriteSettingBool(kSettings, kRawChoiceKey, false))
    LogMessage(LOG_ERROR, "Cannot save setting %s", "Impossible d'enregistrer le paramètre %s",
               kRawChoiceKey);
}

void CDlgTimeNumber::SelectField(int32_t field) {
  // Enabled before it takes the focus, and selected from end to end so that the next typing
  // replaces the old text.
  EnableItem(field, true);
  SetFocusItem(field);
  SetEditSel(field, 0, -1);
}

void CDlgTimeNumber::Refuse(const std::string& text, int32_t field) {
  ShowControlBalloonText(*this, text, field);
  SelectField(field);
}

// The tests run from the outside in: the race must exist before its start time can be asked for. A
// missing runner list counts as an unknown bib. The runner handed back may be used only while the
// caller still holds the lock, which is why OnValidate looks it up again on each pass.
std::string CDlgTimeNumber::CheckTypedBib(int32_t bib, CRunner*& runner) const {
  runner = nullptr;
  if (m_pRunners != nullptr)
    for (const auto& candidate : *m_pRunners)
      if (candidate->m_nBib == bib) {
        runner = candidate.get();
        break;
      }
  if (runner == nullptr)
    return LoadResString(32908, "Ce coureur ne figure pas dans la liste des inscrits !");
  if (runner->m_pCourse == nullptr) return kRunnerWithoutRaceText;
  if (runner->IsClassified()) return LoadResString(32907, "Coureur déjà arrivé !");
  if (!runner->m_pCourse->HasStartTime())
    return FormatResString(32983,
                           "La course de ce coureur est %s\net elle n'est pas encore partie !\n"
                           "Vous devez la démarrer avant d'affecter des\ntemps à des coureurs "
                           "qui y sont inscrits...\n",
                           runner->m_pCourse->m_strName.c_str());
  return {};
}

void CDlgTimeNumber::OnValidate() {
  g_session.hundredths = GetCheck(IDC_HUNDREDTHS) != 0;
  const std::string timeText = GetItemText(IDC_TIME).substr(0, kMaxTypedText);
  if (TrimWhiteSpace(timeText).empty()) {
    Refuse(LoadResString(32906, "Temps obligatoire !"), IDC_TIME);
    return;
  }
  // A list without a selection gives a negative index, taken here as no correction.
  g_session.correction = std::max(GetCurSel(IDC_CORRECTION), 0);
  const std::optional<CChrono> typed =
      ParseTypedRaceTime(timeText, g_session.hundredths, g_session.correction);
  if (!typed) {
    Refuse(LoadResString(32904, "Temps invalide !"), IDC_TIME);
    return;
  }
  const std::string bibText = GetItemText(IDC_BIB).substr(0, kMaxTypedText);
  if (TrimWhiteSpace(bibText).empty()) {
    // An empty bib is not an error: validating after the time alone just moves on to the bib
    // field, without a balloon.
    SelectField(IDC_BIB);
    return;
  }
  // A bib is a positive 32-bit number, never cut to fit.
  const std::optional<int32_t> bib = ParseConsoleBib(bibText);
  if (!bib) {
    Refuse(LoadResString(32905, "Numéro de dossard invalide !"), IDC_BIB);
    return;
  }
  // Two runners of the list never share a time: the second of equal times comes 1 ms later.
  CChrono time = *typed;
  // Printed texts are compared, not values, and the millisecond is added to the last time written.
  // As long as the text shows no milliseconds, a third equal time still matches the second and
  // lands 2 ms after the first.
  if (g_session.lastTime.IsSet() && time.Format() == g_session.lastTime.Format()) {
    CChrono oneMs;
    oneMs.SetTime(0, 0, 0, 1);
    time = g_session.lastTime + oneMs;
  }
  // Computed after the shift, so a time equal to the last one counts as later and raises no
  // question.
  const bool earlier = g_session.lastTime.IsSet() && time < g_session.lastTime;
  const bool official = GetCheck(IDC_OFFICIAL) != 0;
  // The competition is held only to check and write the pair: detections go on meanwhile, and
  // the question waits with the competition free. After it the runner is looked up again.
  bool confirmed = false;
  // Two passes at most. The first writes the pair, refuses it or, for an earlier time, asks; the
  // second runs with confirmed set and can only write or refuse, for instance when the runner was
  // classified while the question was open.
  for (;;) {
    std::string refusal;
    bool written = false;
    {
      CDocLocker lock("OnTimesNumber");
      CRunner* runner = nullptr;
      refusal = CheckTypedBib(*bib, runner);
      if (refusal.empty() && (confirmed || !earlier)) {
        WriteTypedFinish(*runner, time, official);
        if (m_pDoc != nullptr) m_pDoc->SetModifiedFlag();
        written = true;
      }
    }
    if (!refusal.empty()) {
      Refuse(refusal, IDC_BIB);
      return;
    }
    if (written) break;
    PlayErrorSound();
    if (AppMessageBox(LoadResString(32984,
                                    "Ce coureur serait arrivé avant le\ncoureur précédemment "
                                    "saisi ?\nConfirmez ce temps pour ce coureur..."),
                      ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK) {
      SelectField(IDC_TIME);
      return;
    }
    confirmed = true;
  }
  SetItemText(IDC_TIME, "");
  SetItemText(IDC_BIB, "");
  SelectField(IDC_TIME);
  // Set only once the pair is written. The shifted time is kept, not the typed one, so that the
  // next equal time moves on from it.
  g_session.lastTime = time;
  g_session.lastBib = *bib;
  RefreshFormatTexts();
  char last[16];
  std::snprintf(last, sizeof last, "%03d", static_cast<int>(*bib));
  SetItemText(IDC_LAST_BIB, last);
}

void CDlgTimeNumber::Close(int32_t code) {
  // The place is taken while the window still stands, before EndDialog. The view is refreshed once
  // here for the whole series of pairs.
  g_session.position.Remember(*this);
  if (m_pDoc != nullptr) static_cast<void>(m_pDoc->RefreshViewIfShowing(0));
  EndDialog(code);
}

void CDlgTimeNumber::OnOK() {
  // Leaving by OK also keeps a correction chosen since the last validation; OnCancel drops it. The
  // hundredths option is already kept by its own click handler.
  g_session.hundredths = GetCheck(IDC_HUNDREDTHS) != 0;
  g_session.correction = std::max(GetCurSel(IDC_CORRECTION), 0);
  Close(ui::IDOK);
}

void CDlgTimeNumber::OnCancel() { Close(ui::IDCANCEL); }

void RunTimeNumberDialog(CRimboDoc& doc) {
  CDlgTimeNumber dlg;
  dlg.SetRunnerList(&doc.GetRunnerList());
  dlg.SetDoc(&doc);
  // The closing code carries nothing to act on: accepted pairs were written as they were
  // validated, whichever way the window is left.
  static_cast<void>(dlg.DoModal());
}
