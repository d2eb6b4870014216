/*
 * Asks for the options of two federation exports, FFTRI and FFPM, and returns them to the export
 * commands. Each Run function fills a modal dialog, runs it and copies the result out only after
 * OK, so Cancel leaves the caller's structure as it was. The FFTRI dialog edits text keys and
 * refuses characters that would break the file's lines. The FFPM dialog picks a race and an
 * organisation, stores two of its options in the settings and remembers its place for the run.
 * Both pack their check boxes into option bits.
 */
#include "dialogs/dlg_federation_export_options.h"

#include <array>
#include <string_view>

#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "dialogs/dlg_select_course.h"
#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/team.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

// ---------------------------------------------------------------------------------------------
// FFTRI

using T = CDlgOptionsExportFFTri;

// These are the codes themselves: OnOK stores the text of the chosen entry, and OnInitDialog looks
// for a stored code among them.
constexpr std::array<const char*, 7> kDistances = {"", "XS", "S", "M", "L", "XL", "XXL"};

// The options frame and its two check boxes are created hidden. They still carry their state, so
// OnInitDialog and OnOK can pass both option bits through them.
ui::DialogTemplate FftriTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = T::IDD;
  t.caption = "Export FFTRI";
  t.size = {250, 130};
  t.controls = {
      {ControlKind::Static, T::IDC_RACE_NAME, "<nom de la course>", ui::CS_CENTER, 0, 0, 2, 1,
       {7, 7, 243, 19}},
      {ControlKind::Static, -1, "Clé Manifestation : ", 0, 1, 0, 1, 1, {7, 28, 90, 38}},
      {ControlKind::Edit, T::IDC_EVENT_KEY, "", 0, 1, 1, 1, 1, {95, 26, 243, 38}},
      {ControlKind::Static, -1, "Clé Epreuve : ", 0, 2, 0, 1, 1, {7, 46, 90, 56}},
      {ControlKind::Edit, T::IDC_RACE_KEY, "", 0, 2, 1, 1, 1, {95, 44, 243, 56}},
      {ControlKind::Static, -1, "Clé Prestataire :", 0, 3, 0, 1, 1, {7, 64, 90, 74}},
      {ControlKind::Edit, T::IDC_PROVIDER_KEY, "", 0, 3, 1, 1, 1, {95, 62, 243, 74}},
      {ControlKind::Static, -1, "Distance Epreuve :", 0, 4, 0, 1, 1, {7, 82, 90, 92}},
      {ControlKind::ComboDropList, T::IDC_DISTANCE, "", 0, 4, 1, 1, 1, {95, 80, 160, 150}},
      {ControlKind::GroupBox, T::IDC_OPTIONS_FRAME, " Options ", ui::CS_HIDDEN, 5, 0, 2, 2,
       {7, 100, 243, 140}},
      {ControlKind::CheckBox, T::IDC_SECONDS, "Temps en secondes", ui::CS_HIDDEN, 5, 0, 2, 1,
       {14, 112, 236, 122}},
      {ControlKind::CheckBox, T::IDC_COLUMN_TITLES, "Ajout des titres des colonnes",
       ui::CS_HIDDEN, 6, 0, 2, 1, {14, 126, 236, 136}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 7, 0, 1, 1, {132, 159, 184, 173}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 7, 1, 1, 1, {191, 159, 243, 173}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(FftriTemplate);

// ---------------------------------------------------------------------------------------------
// FFPM

using P = CDlgSelectCourseMarkerFFPM;

// Section of the settings where the handicap and penalty choices are kept.
constexpr const char* kFfpm = "FFPM";
constexpr const char* kNone = "<aucun>";

// Where the dialog stood when it last closed in this run.
CRunPosition g_ffpmPlace;

ui::DialogTemplate FfpmTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = P::IDD;
  t.caption = "Sélection de course";
  t.size = {200, 236};
  t.controls = {
      {ControlKind::Static, -1, "Course", 0, 0, 0, 2, 1, {7, 7, 120, 15}},
      {ControlKind::ListBox, P::IDC_RACES, "", ui::CS_EXPAND, 1, 0, 2, 1, {7, 18, 193, 100}},
      {ControlKind::Static, -1, "Organisme (Série)", 0, 2, 0, 2, 1, {7, 105, 120, 113}},
      {ControlKind::ComboDropList, P::IDC_ORGANISATION, "", 0, 3, 0, 2, 1, {7, 115, 193, 180}},
      {ControlKind::Static, -1, "Numéro de série :", 0, 4, 0, 2, 1, {7, 133, 193, 141}},
      {ControlKind::CheckBox, P::IDC_IGNORE_SERIES, "Ignorer le n° de série (1er chiffre dossard)",
       0, 5, 0, 2, 1, {14, 143, 193, 153}},
      {ControlKind::Static, -1, "Dans les temps exportés, prendre en compte :", 0, 6, 0, 2, 1,
       {7, 160, 193, 168}},
      {ControlKind::CheckBox, P::IDC_HANDICAP, "le handicap", 0, 7, 0, 2, 1, {14, 170, 193, 180}},
      {ControlKind::CheckBox, P::IDC_PENALTY, "les pénalités", 0, 8, 0, 2, 1, {14, 183, 193, 193}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 9, 0, 1, 1, {86, 215, 138, 229}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 9, 1, 1, 1, {143, 215, 193, 229}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(FfpmTemplate);

// Both placeholder names mean that no organisation is chosen. An organisation really bearing one
// of them would be taken for none as well.
bool IsNoOrganisation(std::string_view name) { return name == "<tous>" || name == kNone; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// CDlgOptionsExportFFTri

CDlgOptionsExportFFTri::CDlgOptionsExportFFTri() : ui::Dialog(FftriTemplate()) {}

// Shows m_keys and the race's name; both must be set before DoModal. Without a race a text in its
// place says so.
bool CDlgOptionsExportFFTri::OnInitDialog() {
  ui::ControlLook look = GetControlLook(IDC_RACE_NAME);
  look.bold = true;
  SetControlLook(IDC_RACE_NAME, look);
  SetItemText(IDC_RACE_NAME,
              m_pRace != nullptr ? m_pRace->m_strName : std::string("aucune course selectionnée"));
  ResetContent(IDC_DISTANCE);
  for (const char* distance : kDistances) AddString(IDC_DISTANCE, distance);
  SetCurSel(IDC_DISTANCE, -1);
  // Takes the first entry that begins with the stored code: "XL" finds "XL", while "X" would stop
  // at "XS". An empty code is a prefix of any text and so selects the first entry. With no match
  // the list stays unselected.
  for (int32_t i = 0; i < GetCount(IDC_DISTANCE); ++i) {
    if (GetString(IDC_DISTANCE, i).starts_with(m_keys.distanceCode)) {
      SetCurSel(IDC_DISTANCE, i);
      break;
    }
  }
  SetItemText(IDC_EVENT_KEY, m_keys.eventKey);
  SetItemText(IDC_RACE_KEY, m_keys.raceKey);
  SetItemText(IDC_PROVIDER_KEY, m_keys.providerKey);
  // Bit 0x10000 is times in seconds, bit 0x20000 the column titles; OnOK rebuilds them with the
  // same masks.
  CheckButton(IDC_SECONDS, (m_keys.optionBits & 0x10000) ? 1 : 0);
  CheckButton(IDC_COLUMN_TITLES, (m_keys.optionBits & 0x20000) ? 1 : 0);
  return true;
}

// Collects the input in a local copy, checks it, then assigns m_keys in one step, so a refused
// entry leaves no half-changed keys behind.
void CDlgOptionsExportFFTri::OnOK() {
  FftriExportKeys keys = m_keys;
  keys.eventKey = std::string(TrimWhiteSpace(GetItemText(IDC_EVENT_KEY)));
  keys.raceKey = std::string(TrimWhiteSpace(GetItemText(IDC_RACE_KEY)));
  keys.providerKey = std::string(TrimWhiteSpace(GetItemText(IDC_PROVIDER_KEY)));
  const int32_t distance = GetCurSel(IDC_DISTANCE);
  // Without a selection the code received is kept, so one missing from the list survives OK. It is
  // trimmed and checked below like the others.
  if (distance >= 0) keys.distanceCode = GetString(IDC_DISTANCE, distance);
  keys.distanceCode = std::string(TrimWhiteSpace(keys.distanceCode));
  // Each value becomes a field of the file's lines: the separator inside one would shift every
  // field after it, a line end would cut the line.
  const auto breaksLine = [](const std::string& value) {
    // The cast matters where char is signed: a byte of an accented letter such as 0xC3 would be
    // negative, hence below 0x20, and be refused. As unsigned it is 195 and passes.
    for (const char c : value)
      if (c == ';' || static_cast<unsigned char>(c) < 0x20) return true;
    return false;
  };
  // Each value goes with its control, so that the balloon points at the field at fault. The first
  // one found is reported and the dialog stays open.
  const std::pair<const std::string*, int32_t> fields[] = {
      {&keys.eventKey, IDC_EVENT_KEY},
      {&keys.raceKey, IDC_RACE_KEY},
      {&keys.providerKey, IDC_PROVIDER_KEY},
      {&keys.distanceCode, IDC_DISTANCE},
  };
  for (const auto& [value, id] : fields) {
    if (breaksLine(*value)) {
      ShowControlBalloonText(*this,
                             LangText("The character ';' separates the fields of the file: neither "
                                      "it nor a tab or line end can be part of a key or of the "
                                      "distance",
                                      "Le caractère ';' sépare les champs du fichier : ni lui, ni "
                                      "une tabulation, ni une fin de ligne ne peuvent figurer dans "
                                      "une clé ou dans la distance"),
                             id);
      return;
    }
  }
  // Rebuilt from zero: both boxes checked give 0x30000, and any other bit received is dropped.
  keys.optionBits = 0;
  if (GetCheck(IDC_SECONDS)) keys.optionBits |= 0x10000;
  if (GetCheck(IDC_COLUMN_TITLES)) keys.optionBits |= 0x20000;
  m_keys = keys;
  EndDialog(ui::IDOK);
}

// The dialog borrows the race by address for its name; the call is modal, so the reference
// outlives that use.
bool RunFftriExportDialog(CRimboDoc& /*doc*/, CCourse& race, FftriExportKeys& keys) {
  CDlgOptionsExportFFTri dlg;
  dlg.m_pRace = &race;
  dlg.m_keys = keys;
  if (dlg.DoModal() != ui::IDOK) return false;
  keys = dlg.m_keys;
  return true;
}

// ---------------------------------------------------------------------------------------------
// CDlgSelectCourseMarkerFFPM

CDlgSelectCourseMarkerFFPM::CDlgSelectCourseMarkerFFPM() : ui::Dialog(FfpmTemplate()) {
  // The series box depends on the organisation, so it is set again at each change of selection.
  On(IDC_ORGANISATION, ui::Notify::SelChanged, [this] { OnOrganisationChange(); });
}

void CDlgSelectCourseMarkerFFPM::ForgetPosition() { g_ffpmPlace.Forget(); }

// Turns the selected line into a name, empty both when no line is selected and when the line is a
// placeholder. Callers need to test only for an empty string.
std::string CDlgSelectCourseMarkerFFPM::SelectedOrganisation() const {
  const int32_t line = GetCurSel(IDC_ORGANISATION);
  std::string name = line >= 0 ? GetString(IDC_ORGANISATION, line) : std::string();
  if (IsNoOrganisation(name)) name.clear();
  return name;
}

bool CDlgSelectCourseMarkerFFPM::OnInitDialog() {
  g_ffpmPlace.Place(*this);
  // The list and m_lineRaces are emptied and filled together: OnOK finds the race from the line's
  // index, so a line added to one alone would shift the choice.
  m_lineRaces.clear();
  ResetContent(IDC_RACES);
  FillSingleRaceList(*this, IDC_RACES, m_races, m_bAllRacesEntry, m_pRace, m_lineRaces);
  ResetContent(IDC_ORGANISATION);
  AddString(IDC_ORGANISATION, kNone);
  if (m_pDoc != nullptr) {
    for (const auto& marker : m_pDoc->GetMarkerList()) AddString(IDC_ORGANISATION, marker->m_strName);
  }
  SetCurSel(IDC_ORGANISATION, 0);
  // Both options are off until first saved. The series box is not stored; it is worked out from
  // the organisations.
  CheckButton(IDC_HANDICAP, GetSettingInt(kFfpm, "ExportHandicap", 0) != 0 ? 1 : 0);
  CheckButton(IDC_PENALTY, GetSettingInt(kFfpm, "ExportPenalty", 0) != 0 ? 1 : 0);
  CheckButton(IDC_IGNORE_SERIES, 1);
  // Brings the series box and m_strOrganisation into line with the selection just made. It comes
  // last because it may clear the box checked above.
  OnOrganisationChange();
  return true;
}

// With two organisations and none chosen the box is cleared; choosing one checks it again. With a
// single organisation or none in the document it is checked in either case. A choice the user made
// by hand is replaced at the next change.
void CDlgSelectCourseMarkerFFPM::OnOrganisationChange() {
  m_strOrganisation = SelectedOrganisation();
  const bool severalOrganisations = m_pDoc != nullptr && m_pDoc->GetMarkerList().size() > 1;
  // With several organisations and none chosen, the series is read from each bib.
  CheckButton(IDC_IGNORE_SERIES, severalOrganisations && m_strOrganisation.empty() ? 0 : 1);
}

void CDlgSelectCourseMarkerFFPM::OnOK() {
  // The line index is translated through the table filled by OnInitDialog.
  m_pRace = RaceOfListLine(m_lineRaces, GetCurSel(IDC_RACES));
  g_ffpmPlace.Remember(*this);
  const bool handicap = GetCheck(IDC_HANDICAP) != 0;
  const bool penalty = GetCheck(IDC_PENALTY) != 0;
  // A failed save is reported but does not stop the export: the flags below come from the boxes,
  // not from the settings.
  if (!WriteSettingInt(kFfpm, "ExportHandicap", handicap ? 1 : 0) ||
      !WriteSettingInt(kFfpm, "ExportPenalty", penalty ? 1 : 0))
    ReportSettingNotSaved(kFfpm, "ExportHandicap");
  // Starts from zero so that flags left from before do not mix in. Handicap and penalties together
  // give 0x300000.
  m_dwFlags = 0;
  if (handicap) m_dwFlags |= 0x100000;
  if (penalty) m_dwFlags |= 0x200000;
  m_strOrganisation = SelectedOrganisation();
  // The sense is inverted: the bit is set when the series is not ignored. Handicap with this box
  // cleared gives 0x500000.
  if (!GetCheck(IDC_IGNORE_SERIES)) m_dwFlags |= 0x400000;
  EndDialog(ui::IDOK);
}

// Overridden to remember the place on Cancel too. The settings and the chosen race are left alone.
void CDlgSelectCourseMarkerFFPM::OnCancel() {
  g_ffpmPlace.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

// Offers the document's races with `proposed` as the starting choice.
bool RunFfpmExportDialog(CRimboDoc& doc, CCourse* proposed, FfpmExportChoice& choice) {
  CDlgSelectCourseMarkerFFPM dlg;
  dlg.SetDoc(&doc);
  // The dialog receives plain pointers; the document keeps ownership, so its race list must not
  // change while the dialog is open.
  for (const auto& race : doc.GetRaceList()) dlg.m_races.push_back(race.get());
  dlg.m_pRace = proposed;
  if (dlg.DoModal() != ui::IDOK) return false;
  choice.race = dlg.m_pRace;
  choice.series = dlg.m_strOrganisation;
  choice.optionBits = dlg.m_dwFlags;
  return true;
}
