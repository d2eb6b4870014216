/*
 * Runs the race dialog on a working copy and writes the result back in one step. RunRaceDialog
 * fills the copy with LoadFromCourse, shows the dialog, and calls SaveToCourse after OK; the
 * competition lock is held around the load and the save but not while the dialog is open. The
 * buttons for further dialogs hand them parts of m_work, so what they change waits there for the
 * same OK. Name, excluded bibs and bib offset go from the controls to m_work through ReadFields,
 * while distance and planned start are stored after they have been checked. The window position is
 * the state that outlives one dialog, and the minimum delta is read from and written to a global.
 */
#include "dialogs/dlg_course.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "detections/doc_detection_commands.h"
#include "dialogs/dlg_backyard_param.h"
#include "dialogs/dlg_course_categ.h"
#include "dialogs/dlg_param_relais.h"
#include "dialogs/dlg_qualif.h"
#include "dialogs/dlg_split_times.h"
#include "dialogs/dlg_team.h"
#include "dialogs/race_detectors_hook.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/competition_options.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

using DlgCourse = CDlgCourse;

// String numbers for Refuse. Messages written out in the code go through RefuseText instead.
constexpr int kNameRequired = 32948;
constexpr int kDistanceRequired = 32949;
constexpr int kBadExcludedBibs = 32951;

// Where the dialog stood when it last closed in this run; empty until then.
CRunPosition g_coursePlace;

// Labels that no code addresses carry the id -1; those of the bib offset and the minimum delta
// have their own because OnInitDialog shows or disables them. ui::CS_GROUP on the first radio
// button opens the group that the relay and backyard buttons belong to, so those two must follow
// it without the flag.
ui::DialogTemplate CourseTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgCourse::IDD;
  t.caption = "Course";
  t.size = {388, 229};
  t.controls = {
      {ControlKind::Static, -1, "Nom :", 0, 0, 0, 1, 1, {7, 9, 40, 17}},
      {ControlKind::Edit, DlgCourse::IDC_NAME, "", 0, 0, 1, 3, 1, {45, 7, 381, 19}},
      {ControlKind::Static, -1, "Km :", 0, 1, 0, 1, 1, {7, 27, 40, 35}},
      {ControlKind::Edit, DlgCourse::IDC_DISTANCE, "", ui::CS_CENTER, 1, 1, 1, 1, {45, 25, 110, 37}},
      {ControlKind::Static, -1, "Départ prévu à : ", 0, 1, 2, 1, 1, {150, 27, 215, 35}},
      {ControlKind::Edit, DlgCourse::IDC_PLANNED_START, "", ui::CS_CENTER, 1, 3, 1, 1,
       {220, 25, 280, 37}},
      {ControlKind::Static, -1, "(pour information seulement)", ui::CS_GREYED, 2, 3, 1, 1,
       {285, 27, 381, 35}},
      {ControlKind::GroupBox, -1, " Affectation de dossards ", 0, 3, 0, 4, 4, {7, 42, 381, 108}},
      {ControlKind::Static, -1,
       "Si des dossards sont à exclure pour cette course, saisissez les sous une forme du type "
       "12/101-150/200-201/253",
       0, 3, 0, 4, 1, {13, 52, 375, 60}},
      {ControlKind::Static, -1, "pour exclure les dossards 12, 101 à 150, 200 à 201 et 253", 0, 4,
       0, 4, 1, {13, 61, 375, 69}},
      {ControlKind::Edit, DlgCourse::IDC_EXCLUDED_BIBS, "", 0, 5, 0, 4, 1, {13, 72, 375, 84}},
      {ControlKind::Static, DlgCourse::IDC_BIB_OFFSET_LABEL, "Bib Offset:", 0, 6, 0, 1, 1,
       {13, 91, 60, 99}},
      {ControlKind::Edit, DlgCourse::IDC_BIB_OFFSET, "", 0, 6, 1, 1, 1, {65, 89, 120, 101}},
      {ControlKind::GroupBox, -1, "Courses par détections", 0, 7, 0, 4, 6, {7, 112, 381, 204}},
      {ControlKind::Static, DlgCourse::IDC_MIN_DELTA_LABEL,
       "Delta minimum entre 2 détections pour un coureur (secondes) :", 0, 7, 0, 3, 1,
       {13, 124, 300, 132}},
      {ControlKind::Edit, DlgCourse::IDC_MIN_DELTA, "", ui::CS_CENTER, 7, 3, 1, 1, {305, 122, 375, 134}},
      {ControlKind::CheckBox, DlgCourse::IDC_IGNORE_DETECTIONS,
       "Ignorer toutes les détections, en connexion directe ou non.", 0, 8, 0, 4, 1,
       {13, 138, 375, 148}},
      {ControlKind::CheckBox, DlgCourse::IDC_NO_RUNNER_CREATION,
       "Interdire la création de nouveaux coureurs sur détections entrantes", 0, 9, 0, 4, 1,
       {13, 150, 375, 160}},
      {ControlKind::RadioButton, DlgCourse::IDC_INDIVIDUAL, "Course Individuelle", ui::CS_GROUP, 10, 0, 1,
       1, {13, 166, 100, 176}},
      {ControlKind::RadioButton, DlgCourse::IDC_RELAY, "Relais (Ekiden)", 0, 10, 1, 1, 1,
       {110, 166, 180, 176}},
      {ControlKind::PushButton, DlgCourse::IDC_RELAY_PARAMS, ">>>", 0, 10, 2, 1, 1, {182, 164, 205, 177}},
      {ControlKind::RadioButton, DlgCourse::IDC_BACKYARD, "Backyard", 0, 11, 1, 1, 1, {215, 166, 270, 176}},
      {ControlKind::PushButton, DlgCourse::IDC_BACKYARD_PARAMS, ">>>", 0, 11, 2, 1, 1,
       {272, 164, 295, 177}},
      {ControlKind::PushButton, DlgCourse::IDC_DETECTORS, "Paramétrage Détecteurs...", 0, 12, 0, 2, 1,
       {13, 184, 190, 198}},
      {ControlKind::PushButton, DlgCourse::IDC_SPLIT_TIMES, "Paramétrage Tps Interm...", 0, 12, 2, 2, 1,
       {198, 184, 375, 198}},
      {ControlKind::PushButton, DlgCourse::IDC_QUALIFYING, "Temps Qualificatifs...", 0, 13, 0, 1, 1,
       {7, 210, 100, 224}},
      {ControlKind::PushButton, DlgCourse::IDC_CATEGORIES, "Catégories Spécifiques...", 0, 13, 1, 1, 1,
       {105, 210, 215, 224}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 13, 2, 1, 1, {270, 210, 322, 224}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 13, 3, 1, 1, {329, 210, 381, 224}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(CourseTemplate);

// The number a bib offset text begins with (blanks before it skipped, a sign allowed); nothing
// when it begins with anything else or the number does not fit.
std::optional<int32_t> LeadingInteger(std::string_view text) {
  // Trailing text is accepted: " +12abc" gives 12. An empty text or "abc" gives nothing, and so
  // does 99999999999, which is beyond 32 bits.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // std::from_chars reads a minus sign but not a plus, so the plus is stepped over here.
  if (i < text.size() && text[i] == '+') ++i;
  int32_t value = 0;
  const char* first = text.data() + i;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc() || end == first) return std::nullopt;
  return value;
}

}  // namespace

std::string CategoriesRefDateFromCompetitionDate(const std::string& date) {
  std::string digits;
  for (const char c : date) {
    if (c != '/') digits += c;
  }
  // Day and month need their leading zeros: "5/3/2024" leaves six digits and gives an empty date.
  if (digits.size() != 8 || !IsAllDigits(digits)) return {};
  // "05/03/2024" has become "05032024"; year, month and day are picked from positions 4, 2 and 0,
  // which gives "20240305".
  return digits.substr(4, 4) + digits.substr(2, 2) + digits.substr(0, 2);
}

CDlgCourse::CDlgCourse() : ui::Dialog(CourseTemplate()) {
  OnClicked(IDC_INDIVIDUAL, [this] { SelectKind(CCourse::kIndividual); });
  OnClicked(IDC_RELAY, [this] { SelectKind(CCourse::kRelay); });
  OnClicked(IDC_BACKYARD, [this] { SelectKind(CCourse::kBackyard); });
  OnClicked(IDC_RELAY_PARAMS, [this] { OnRelayParams(); });
  OnClicked(IDC_BACKYARD_PARAMS, [this] { OnBackyardParams(); });
  OnClicked(IDC_QUALIFYING, [this] { OnQualifyingTimes(); });
  OnClicked(IDC_SPLIT_TIMES, [this] { OnSplitTimes(); });
  OnClicked(IDC_CATEGORIES, [this] { OnCategories(); });
  OnClicked(IDC_DETECTORS, [this] { OnDetectors(); });
}

CDlgCourse::~CDlgCourse() = default;

void CDlgCourse::LoadFromCourse(CCourse& race) {
  // The pointer is kept for the whole life of the dialog, so the race must outlive it.
  m_pRace = &race;
  m_work.CopyFrom(race);
  // Only the detectors in use are the race's; the other slots start as new detectors.
  for (int i = race.GetDetectorCount(); i < CCourse::kMaxDetectors; ++i) m_work.GetDetector(i).Reset();
  // Sixteen characters hold any 32-bit value: the longest, -2147483648, takes eleven and the
  // terminator.
  char offset[16];
  std::snprintf(offset, sizeof offset, "%d", static_cast<int>(race.m_nBibOffset));
  m_strBibOffset = offset;
  // The minimum delta is one global value and not a field of the race, so saving one race's dialog
  // sets it for all of them.
  m_dMinDelta = g_dMinDetectionDelta;
  // OnDetectors raises this flag and never lowers it, so a second visit that changes nothing does
  // not hide a change made in the first.
  m_bDetectorsModified = false;
}

// Copies field by field instead of assigning the whole race, because the race may have moved on
// while the dialog was open without the lock; whatever is not listed here keeps its present value.
// The caller holds the lock. Nothing is moved out of m_work, which stays complete afterwards. A
// new field edited by this dialog or a further one must be added here or its edit is lost.
void CDlgCourse::SaveToCourse(CCourse& race) const {
  race.m_strName = m_work.m_strName;
  race.m_dDistance = m_work.m_dDistance;
  race.m_strExcludedBibs = m_work.m_strExcludedBibs;
  // The text passed the same reader on OK: the race's ranges follow it.
  static_cast<void>(race.ParseExcludedBibs());
  race.m_strPlannedDeparture = m_work.m_strPlannedDeparture;
  race.m_bIgnoreAllDetections = m_work.m_bIgnoreAllDetections;
  race.m_bForbidRunnerCreation = m_work.m_bForbidRunnerCreation;
  race.m_qualifyingTimes = m_work.m_qualifyingTimes;
  g_dMinDetectionDelta = m_dMinDelta;
  const int32_t count = m_work.GetDetectorCount();
  // Writes just the slots in use. With a count of 2, slots 0 and 1 are replaced and the later ones
  // keep their old content, which the count then leaves out.
  for (int i = 0; i < count; ++i) race.GetDetector(i) = m_work.GetDetector(i);
  race.m_wDetectorCount = static_cast<uint16_t>(count);
  for (size_t i = 0; i < race.m_splits.size(); ++i) race.m_splits[i].Copy(m_work.m_splits[i]);
  // The race gets its own copy of the table, since both sides own theirs. A null table is carried
  // over too: it removes the race's own categories and puts the race back on the competition's.
  race.m_pCategories =
      m_work.m_pCategories ? std::make_unique<CCategoryTable>(*m_work.m_pCategories) : nullptr;
  race.m_nRaceType = m_work.m_nRaceType;
  race.m_strRelayMembersFile = m_work.m_strRelayMembersFile;
  race.m_nRelayNumbering = m_work.m_nRelayNumbering;
  race.m_bRelaySharedChip = m_work.m_bRelaySharedChip;
  race.m_loopInterval = m_work.m_loopInterval;
  race.m_strLastLoopLabel = m_work.m_strLastLoopLabel;
  race.m_strBackyardTimeLabel = m_work.m_strBackyardTimeLabel;
  // OnOK has already refused a text with no leading number, so the 0 serves a caller that saves
  // without a validated OK.
  race.m_nBibOffset = LeadingInteger(m_strBibOffset).value_or(0);
}

bool CDlgCourse::OnInitDialog() {
  // Has an effect from the second opening in a run, once OnOK or OnCancel has remembered a
  // position.
  g_coursePlace.Place(*this);
  ShowItem(IDC_BIB_OFFSET_LABEL, true);
  ShowItem(IDC_BIB_OFFSET, true);
  EnableItem(IDC_BIB_OFFSET, true);
  // The registration service knows the race by its name.
  if (m_pRace != nullptr && m_work.m_bOnlineRegistration != 0) EnableItem(IDC_NAME, false);
  // The minimum delta is shown but not typed here: it changes through the detectors dialog, and
  // ReadFields does not read this control.
  EnableItem(IDC_MIN_DELTA_LABEL, false);
  EnableItem(IDC_MIN_DELTA, false);
  const int32_t kind = m_work.m_nRaceType;
  if (kind == CCourse::kIndividual || kind == CCourse::kRelay || kind == CCourse::kBackyard) {
    // Ticks the radio button and sets the two parameter buttons to match; storing the same kind
    // again changes nothing.
    SelectKind(kind);
  } else {
    // Another kind keeps its value unless a radio is clicked; the buttons of the parameters of
    // the other kinds stay off.
    EnableItem(IDC_RELAY_PARAMS, false);
    EnableItem(IDC_BACKYARD_PARAMS, false);
  }
  char text[64];
  // The display drops the decimals: 2.5 is shown as 2. m_dMinDelta keeps 2.5, and that is what
  // SaveToCourse writes, because the text is not read back.
  std::snprintf(text, sizeof text, "%d", static_cast<int>(m_dMinDelta));
  SetItemText(IDC_MIN_DELTA, text);
  // A distance of 42.195 is shown as "42.195". Without a loaded race the field starts at "0.000",
  // which OnOK refuses until a distance is typed.
  std::snprintf(text, sizeof text, "%.3lf", m_pRace != nullptr ? m_work.m_dDistance : 0.0);
  SetItemText(IDC_DISTANCE, text);
  SetItemText(IDC_PLANNED_START, m_work.m_strPlannedDeparture);
  SetItemText(IDC_NAME, m_work.m_strName);
  SetItemText(IDC_EXCLUDED_BIBS, m_work.m_strExcludedBibs);
  SetItemText(IDC_BIB_OFFSET, m_strBibOffset);
  CheckButton(IDC_IGNORE_DETECTIONS, m_work.m_bIgnoreAllDetections != 0 ? 1 : 0);
  CheckButton(IDC_NO_RUNNER_CREATION, m_work.m_bForbidRunnerCreation != 0 ? 1 : 0);
  // The enabled state also steers ReadFields, which takes the check box's value only while it is
  // enabled. OnDetectors updates the state when the number of detectors changes.
  EnableItem(IDC_IGNORE_DETECTIONS, m_work.HasDetectors());
  // The detectors dialog lives above this folder: without it installed the button is off.
  EnableItem(IDC_DETECTORS, static_cast<bool>(GetRaceDetectorsDialog()));
  return true;
}

// Sets all three radio buttons, so one at most is ticked whatever was shown before, and turns on
// the parameter button of the chosen kind alone. The kind goes straight into m_work, which is why
// ReadFields does not look at the radio buttons. Relay or backyard values already entered stay in
// m_work when the kind changes.
void CDlgCourse::SelectKind(int32_t kind) {
  CheckButton(IDC_INDIVIDUAL, kind == CCourse::kIndividual ? 1 : 0);
  CheckButton(IDC_RELAY, kind == CCourse::kRelay ? 1 : 0);
  CheckButton(IDC_BACKYARD, kind == CCourse::kBackyard ? 1 : 0);
  EnableItem(IDC_RELAY_PARAMS, kind == CCourse::kRelay);
  EnableItem(IDC_BACKYARD_PARAMS, kind == CCourse::kBackyard);
  m_work.m_nRaceType = kind;
}

// Takes over the controls that need no conversion, without checking them. Distance and planned
// start are left out: their text must be parsed first, which OnOK does for both and OnDetectors
// for the distance. It also runs before the categories and detectors dialogs, so m_work may hold
// values that OnOK later refuses.
void CDlgCourse::ReadFields() {
  m_work.m_strName = GetItemText(IDC_NAME);
  m_work.m_strExcludedBibs = GetItemText(IDC_EXCLUDED_BIBS);
  m_strBibOffset = GetItemText(IDC_BIB_OFFSET);
  // With no detector the check box is off and its stored value goes back unchanged.
  if (IsItemEnabled(IDC_IGNORE_DETECTIONS))
    m_work.m_bIgnoreAllDetections = GetCheck(IDC_IGNORE_DETECTIONS) != 0 ? 1 : 0;
  m_work.m_bForbidRunnerCreation = GetCheck(IDC_NO_RUNNER_CREATION) != 0 ? 1 : 0;
}

void CDlgCourse::Refuse(int32_t controlId, int stringId) {
  ShowControlBalloon(*this, stringId, controlId);
  // A disabled control cannot take the focus. The name is disabled for a race with online
  // registration, so a refused name has to be opened for editing first.
  EnableItem(controlId, true);
  SetFocusItem(controlId);
  SetEditSel(controlId, 0, -1);
}

void CDlgCourse::RefuseText(int32_t controlId, const std::string& text) {
  ShowControlBalloonText(*this, text, controlId);
  EnableItem(controlId, true);
  SetFocusItem(controlId);
  SetEditSel(controlId, 0, -1);
}

namespace {

// A distance the race can run: a number above 0.
bool ReadDistance(const std::string& text, double& distance) {
  // The result is written even when it is refused, so callers store it only on true. The finite
  // test turns away infinity, which would pass the test above 0.
  distance = ParseDecimal(text);
  return std::isfinite(distance) && distance > 0.0;
}

}  // namespace

// Checks bib offset, name, distance, planned start and excluded bibs in that order and stops at
// the first refusal with the dialog still open. The cleaned name, the distance and the planned
// start enter m_work once all checks have passed.
void CDlgCourse::OnOK() {
  ReadFields();
  std::string name = m_work.m_strName;
  // Backslashes become blanks before the trim, so one at either end disappears with it; quotes are
  // removed altogether. The name 10 km\Nuit "A" becomes 10 km Nuit A.
  std::replace(name.begin(), name.end(), '\\', ' ');
  name = std::string(TrimWhiteSpace(name));
  std::erase(name, '"');
  // The cleaned name is shown at once, so the user sees it even when a later check refuses another
  // field.
  SetItemText(IDC_NAME, name);
  if (!LeadingInteger(m_strBibOffset)) {
    RefuseText(IDC_BIB_OFFSET, "Valeur entière attendue !");
    return;
  }
  // Tested after the cleaning: a name made only of blanks, backslashes or quotes counts as
  // missing.
  if (name.empty()) {
    Refuse(IDC_NAME, kNameRequired);
    return;
  }
  double distance = 0.0;
  if (!ReadDistance(GetItemText(IDC_DISTANCE), distance)) {
    Refuse(IDC_DISTANCE, kDistanceRequired);
    return;
  }
  // The planned start is optional: a blank field skips the check and stores an empty text.
  const std::string planned(TrimWhiteSpace(GetItemText(IDC_PLANNED_START)));
  std::string plannedText;
  if (!planned.empty()) {
    CChrono time;
    if (!time.ParseHundredths(planned)) {
      RefuseText(IDC_PLANNED_START, g_bLangFR ? "Heure invalide (HH:MM:SS demandé) !"
                                              : "Invalid time (HH:MM:SS requested)!");
      return;
    }
    // Stores the time as the program formats it, not as it was typed.
    plannedText = time.FormatHMSTruncated();
  }
  // The ranges serve the check alone and are dropped; SaveToCourse has the race build its own from
  // the text.
  std::vector<std::pair<int32_t, int32_t>> ranges;
  if (!ParseExcludedBibText(m_work.m_strExcludedBibs, ranges)) {
    Refuse(IDC_EXCLUDED_BIBS, kBadExcludedBibs);
    return;
  }
  m_work.m_strName = name;
  m_work.m_dDistance = distance;
  m_work.m_strPlannedDeparture = plannedText;
  g_coursePlace.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgCourse::OnCancel() {
  g_coursePlace.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

const CCategoryTable& CDlgCourse::CompetitionCategories() const {
  // A static empty table, so that the reference returned without a document stays valid after the
  // call.
  static const CCategoryTable none;
  return m_pDoc != nullptr ? m_pDoc->GetCategories() : none;
}

// The result is not needed: the dialog works on m_work, and its values reach the race with
// SaveToCourse.
void CDlgCourse::OnRelayParams() { static_cast<void>(EditRelayParameters(m_work)); }

void CDlgCourse::OnBackyardParams() { static_cast<void>(EditBackyardParameters(m_work)); }

void CDlgCourse::OnQualifyingTimes() {
  // The names shown are those the race ranks with: its own working table when it has one.
  static_cast<void>(EditQualifyingTimes(CompetitionCategories(), m_work));
}

void CDlgCourse::OnSplitTimes() {
  CDlgSplitTimes dlg;
  dlg.SetDoc(m_pDoc);
  dlg.SetRace(m_pRace);
  const int32_t count = m_work.GetDetectorCount();
  // Detectors and splits are passed as pointers into m_work, which stays in place while the modal
  // dialog runs. Without a detector the pointer is null and the count 0.
  dlg.SetArrays(count > 0 ? &m_work.GetDetector(0) : nullptr, count, &m_work.m_splits);
  static_cast<void>(dlg.DoModal());
}

void CDlgCourse::OnCategories() {
  // Read first so that the categories dialog shows the name as typed now, before OnOK has cleaned
  // it.
  ReadFields();
  const std::string refDate =
      m_pDoc != nullptr ? CategoriesRefDateFromCompetitionDate(m_pDoc->m_strCompetitionDate) : "";
  static_cast<void>(EditRaceCategories(m_work.m_strName, CompetitionCategories(), refDate,
                                       m_work.m_pCategories));
}

bool CDlgCourse::IsRaceStartedWithPassings() const {
  if (m_pRace == nullptr || m_pDoc == nullptr) return false;
  // The lock covers this one test and is released on return, so OnDetectors does not hold it while
  // its dialog is open.
  CDocLocker lock("EditObject");
  return m_pRace->HasStartTime() && m_pRace->HasPassings(m_pDoc->GetRunnerList(), "");
}

// Hands the detectors dialog copies of the detectors, the distance and the minimum delta, and
// takes them back when it returns true. When it returns false, m_work keeps its detectors, though
// the fields read just before have already been stored.
void CDlgCourse::OnDetectors() {
  const RaceDetectorsDialog& dialog = GetRaceDetectorsDialog();
  if (!dialog || m_pRace == nullptr) return;
  ReadFields();
  double distance = 0.0;
  // The detectors dialog receives the distance, so an invalid one is refused here as it is on OK.
  if (!ReadDistance(GetItemText(IDC_DISTANCE), distance)) {
    Refuse(IDC_DISTANCE, kDistanceRequired);
    return;
  }
  m_work.m_dDistance = distance;
  // The definitions follow their detectors by identifier through reordering and deletion.
  const auto names = SaveSplitDetectorNames(m_work);
  // Taken before the dialog opens, because the dialog gets the real race and can change its start
  // directly.
  const bool startedBefore = IsRaceStartedWithPassings();
  DetectorsDialogValues values;
  values.detectors.reserve(CCourse::kMaxDetectors);
  // All slots are passed, including the unused ones that LoadFromCourse reset, so the dialog has
  // room to add detectors; nCount tells how many are in use.
  for (int i = 0; i < CCourse::kMaxDetectors; ++i) values.detectors.push_back(m_work.GetDetector(i));
  values.nCount = m_work.GetDetectorCount();
  values.dDistance = distance;
  values.dMinDetectionInterval = m_dMinDelta;
  if (!dialog(*m_pRace, values)) return;
  // The count comes from outside this class and is later used to index the slots, so it is held
  // between 0 and kMaxDetectors.
  const int32_t count = std::clamp<int32_t>(values.nCount, 0, CCourse::kMaxDetectors);
  for (int i = 0; i < CCourse::kMaxDetectors && i < static_cast<int>(values.detectors.size()); ++i)
    m_work.GetDetector(i) = values.detectors[static_cast<size_t>(i)];
  m_work.m_wDetectorCount = static_cast<uint16_t>(count);
  // An OK that changed no detector leaves the race's results as they are: recomputing a whole
  // race under the lock holds the detections back for nothing.
  if (values.bModified) m_bDetectorsModified = true;
  m_dMinDelta = values.dMinDetectionInterval;
  // Needs the new detectors and their count in place, since it ties the split definitions to them
  // again from the names saved before the dialog.
  RebindSplitDetectors(m_work, names);
  EnableItem(IDC_IGNORE_DETECTIONS, count > 0);
  char text[64];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(m_dMinDelta));
  SetItemText(IDC_MIN_DELTA, text);
  // The detectors dialog may have set or moved the race start itself.
  if (IsRaceStartedWithPassings() != startedBefore && m_pDoc != nullptr) {
    if (IDocumentWindows* windows = m_pDoc->GetWindows(); windows && windows->HasMainView())
      windows->RefreshView(false);
  }
}

bool RunRaceDialog(CDlgCourse& dlg, CRimboDoc& doc, CCourse& race, bool& detectorsChanged) {
  const CCourseList& races = doc.GetRaceList();
  // The race is looked up by address, not by name, so a new race is recognised even if another one
  // bears the same name.
  const bool isNew = std::none_of(races.begin(), races.end(),
                                  [&race](const auto& held) { return held.get() == &race; });
  const char* const operation = isNew ? "NewObject" : "EditObject";
  {
    CDocLocker lock(operation);
    dlg.LoadFromCourse(race);
  }
  dlg.SetDoc(&doc);
  // On Cancel the race and detectorsChanged are both left untouched, so the caller should set the
  // flag beforehand.
  if (dlg.DoModal() != ui::IDOK) return false;
  CDocLocker lock(operation);
  dlg.SaveToCourse(race);
  detectorsChanged = dlg.AreDetectorsModified();
  return true;
}

bool CObjectDialogs::EditRace(CRimboDoc& doc, CCourse& race, bool& detectorsChanged) {
  CDlgCourse dlg;
  return RunRaceDialog(dlg, doc, race, detectorsChanged);
}
