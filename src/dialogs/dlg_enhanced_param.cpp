/*
 * Edits a copy of the program's advanced parameters and hands it back only when the user confirms
 * valid input. EditEnhancedParameters copies the values into the dialog; OnInitDialog spreads them
 * over the controls, and OnOK checks the largest bib before ToValues collects them again. The
 * click handlers keep dependent controls enabled or disabled to match their check boxes. Reloading
 * the chip table and exporting the texts act at once, outside that exchange, so Cancel does not
 * undo them.
 */
#include "dialogs/dlg_enhanced_param.h"

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "detections/chip_table.h"
#include "platform/files.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/temp_files.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/dialog_templates.h"

namespace {

using DlgEnhancedParam = CDlgEnhancedParam;

// The text of the chosen entry is itself the value stored in dobExportFormat, so changing an entry
// here changes what is saved and what OnInitDialog can find again.
constexpr const char* kDobFormats[] = {"AAAAMMJJ",   "JJ/MM/AAAA", "JJ-MM-AAAA",
                                       "YYYYMMDD",   "MM/DD/YYYY", "MM-DD-YYYY"};

// Lays the controls out on a grid of three columns; the coordinates and grid lines are written by
// hand, so inserting a line means renumbering those after it.
ui::DialogTemplate EnhancedParamTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgEnhancedParam::IDD;
  t.caption = "Paramétrage avancé";
  t.size = {420, 330};
  // A check box across all three columns, 10 units high. The chip table box is written out in full
  // instead, because it shares its line with the reload button.
  auto check = [](int32_t id, const char* text, int32_t row, int32_t top) {
    return ui::ControlDesc{ControlKind::CheckBox, id, text, 0, row, 0, 3, 1,
                           {7, top, 413, top + 10}};
  };
  // A label in the first column, leaving the other two for the field and its hint.
  auto label = [](const char* text, int32_t row, int32_t top) {
    return ui::ControlDesc{ControlKind::Static, -1, text, 0, row, 0, 1, 1, {7, top, 300, top + 8}};
  };
  t.controls = {
      {ControlKind::Static, -1, "Attention !", 0, 0, 0, 3, 1, {7, 5, 413, 13}},
      {ControlKind::Static, -1,
       "Les paramètres modifiables ci-dessous ne sont pas vraiment publics...\n"
       "...du moins dans cette version de Rimbo",
       0, 1, 0, 3, 1, {7, 15, 413, 33}},
      label("Date de changement de catégories :", 2, 38),
      {ControlKind::Edit, DlgEnhancedParam::IDC_CATEGORY_CHANGE_DATE, "", ui::CS_NUMBER, 2, 1, 1, 1,
       {305, 36, 345, 48}},
      {ControlKind::Static, -1, "MMJJ - Mois Jour", 0, 2, 2, 1, 1, {350, 38, 413, 46}},
      label("Identification du détecteur \"Classic\" :", 3, 54),
      {ControlKind::Edit, DlgEnhancedParam::IDC_CLASSIC_DETECTOR, "", 0, 3, 1, 1, 1, {305, 52, 345, 64}},
      label("Numéro de dossard maximum acceptable :", 4, 70),
      {ControlKind::Edit, DlgEnhancedParam::IDC_MAX_BIB, "", 0, 4, 1, 1, 1, {305, 68, 345, 80}},
      label("Vitesse max (en km/h) en dessous de laquelle les vitesse sont en secondes/100m  :", 5,
            86),
      {ControlKind::Edit, DlgEnhancedParam::IDC_MIN_AVG_KMH, "", 0, 5, 1, 1, 1, {305, 84, 345, 96}},
      {ControlKind::CheckBox, DlgEnhancedParam::IDC_USE_CHIP_TABLES, "Utiliser les tables de correspondance", 0,
       6, 0, 1, 1, {7, 102, 250, 112}},
      {ControlKind::PushButton, DlgEnhancedParam::IDC_RELOAD_CHIP_TABLE, "Recharger la table", 0, 6, 1, 2, 1,
       {305, 100, 413, 114}},
      check(DlgEnhancedParam::IDC_USE_TWO_NAMES, "Utiliser 2 noms de coureurs au lieu de nom - prénom", 7, 118),
      check(DlgEnhancedParam::IDC_GENERATE_IDS, "Générer des identifiants (ID) aux coureurs", 8, 130),
      check(DlgEnhancedParam::IDC_UPDATE_IDENTIFIED,
            "Mettre à jour les coureurs avec un identifiant (ID) lors de l'import de fichier texte",
            9, 142),
      check(DlgEnhancedParam::IDC_SPLITS_AS_SECONDS,
            "Exporter les temps intermédiaires en nombre de secondes seulement", 10, 154),
      label("Exporter les dates de naissance au format", 11, 168),
      {ControlKind::ComboDropList, DlgEnhancedParam::IDC_DOB_FORMAT, "", 0, 11, 1, 2, 1, {305, 166, 380, 230}},
      check(DlgEnhancedParam::IDC_MILLI_IO,
            "Afficher les temps complets en milli-secondes au lieu de n'utiliser que les "
            "centièmes",
            12, 182),
      check(DlgEnhancedParam::IDC_BROADCAST_PHONE_MAIL,
            "Ajouter le Tel. et l'e-mail du coureur dans les données ResultMonitor", 13, 194),
      check(DlgEnhancedParam::IDC_DETECTOR_POINTS, "Utiliser des points par détecteur intermédiaire", 14, 206),
      check(DlgEnhancedParam::IDC_ROUNDING_LOWER,
            "Arrondir les temps à la seconde inférieure (plutôt qu'à la seconde supérieure)", 15,
            218),
      check(DlgEnhancedParam::IDC_EXPORT_ZEL,
            "Egalement exporter le fichier ZEL lors de l'export en tâche de fond", 16, 230),
      label("Fichier d'export (.ZEL) :", 17, 244),
      {ControlKind::Edit, DlgEnhancedParam::IDC_ZEL_FILE, "", 0, 17, 1, 1, 1, {100, 242, 390, 254}},
      {ControlKind::PushButton, DlgEnhancedParam::IDC_BROWSE_ZEL, "...", 0, 17, 2, 1, 1, {393, 242, 413, 254}},
      check(DlgEnhancedParam::IDC_UR_TIME, "Détecteurs uRTime", 18, 260),
      {ControlKind::Static, -1,
       "Les options concernant les détections (refus des détections pour les coureurs arrivés, "
       "...) sont désormais dans la boîte \"Options des détections\".",
       0, 19, 0, 3, 1, {7, 274, 413, 292}},
      {ControlKind::PushButton, DlgEnhancedParam::IDC_EXPORT_STRINGS,
       "Export des chaînes de caractères localisables", 0, 20, 0, 1, 1, {7, 308, 200, 322}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 20, 1, 1, 1, {305, 308, 355, 322}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 20, 2, 1, 1, {360, 308, 413, 322}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(EnhancedParamTemplate);

// The folders the file chooser and the text export opened last, for the run.
std::string& ZelFolder() {
  // A function-local static is created at the first call and lives until the program ends. It
  // therefore outlasts each dialog, and the next one starts from the folder left there.
  static std::string folder;
  return folder;
}
// Kept apart from ZelFolder, so that exporting the texts does not move the folder proposed for the
// ZEL file.
std::string& StringsFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

// Asks `textOf` for each id in rising order, so the lines come out sorted by id. The lookup is
// passed in, which lets the format be produced from any source of texts.
std::string MakeStringExport(const std::function<std::string(int)>& textOf) {
  std::string out;
  for (int id = 0; id < 65000; ++id) {
    const std::string text = textOf(id);
    // An id without text gets no line at all, not an empty one; gaps in the numbering are
    // therefore normal in the result.
    if (text.empty()) continue;
    out += std::to_string(id);
    out += '\t';
    // Line feeds and tabs are the format's own separators, so inside a text they become two
    // characters. Text 12 made of "A", a tab and "B" gives 12, a real tab, then A\tB. Other
    // characters are copied unchanged.
    for (const char c : text) {
      if (c == '\n')
        out += "\\n";
      else if (c == '\t')
        out += "\\t";
      else
        out += c;
    }
    out += '\n';
  }
  return out;
}

CDlgEnhancedParam::CDlgEnhancedParam() : ui::Dialog(EnhancedParamTemplate()) {
  // The reload button follows the box as it is clicked; OnInitDialog sets the same state for the
  // values received.
  OnClicked(IDC_USE_CHIP_TABLES, [this] {
    EnableItem(IDC_RELOAD_CHIP_TABLE, GetCheck(IDC_USE_CHIP_TABLES) != 0);
  });
  // The ZEL path and its browse button go together. Disabling them does not clear the path:
  // ToValues still reads it, so it is kept while the export is off.
  OnClicked(IDC_EXPORT_ZEL, [this] {
    const bool on = GetCheck(IDC_EXPORT_ZEL) != 0;
    EnableItem(IDC_ZEL_FILE, on);
    EnableItem(IDC_BROWSE_ZEL, on);
  });
  OnClicked(IDC_BROWSE_ZEL, [this] { OnBrowseExportFile(); });
  OnClicked(IDC_RELOAD_CHIP_TABLE, [this] { OnReloadChipTable(); });
  OnClicked(IDC_EXPORT_STRINGS, [this] { OnExportStrings(); });
}

// Fills the controls from m_values, which the caller must have set before DoModal. The dependent
// controls get their enabled state from the same values.
bool CDlgEnhancedParam::OnInitDialog() {
  const EnhancedParameters& v = m_values;
  SetItemText(IDC_CATEGORY_CHANGE_DATE, v.categoryChangeDate);
  SetItemText(IDC_CLASSIC_DETECTOR, v.classicDetector);
  SetItemText(IDC_MAX_BIB, v.maxBibNumber);
  SetItemText(IDC_MIN_AVG_KMH, v.minAvgKmH);
  SetItemText(IDC_ZEL_FILE, v.zelCopyPath);
  // Ties each check box to its value. ToValues reads the boxes back one by one, so a new option
  // must be added in both places, or it would be shown but not saved.
  const std::pair<int32_t, bool> checks[] = {
      {IDC_USE_CHIP_TABLES, v.useChipTables},
      {IDC_USE_TWO_NAMES, v.useTwoNames},
      {IDC_GENERATE_IDS, v.generateRunnerIds},
      {IDC_UPDATE_IDENTIFIED, v.updateImportedIdentifiedRunners},
      {IDC_SPLITS_AS_SECONDS, v.exportSplitTimeAsSecondsOnly},
      {IDC_MILLI_IO, v.useMilliIO},
      {IDC_BROADCAST_PHONE_MAIL, v.broadcastRunnerPhoneAndMail},
      {IDC_DETECTOR_POINTS, v.haveDetectorPoints},
      {IDC_ROUNDING_LOWER, v.secondsRoundingLower},
      {IDC_EXPORT_ZEL, v.exportAsZelFile},
      {IDC_UR_TIME, v.haveUrTimeDetectors},
  };
  for (const auto& [id, on] : checks) CheckButton(id, on ? 1 : 0);
  EnableItem(IDC_ZEL_FILE, v.exportAsZelFile);
  EnableItem(IDC_BROWSE_ZEL, v.exportAsZelFile);
  for (const char* format : kDobFormats) AddString(IDC_DOB_FORMAT, format);
  // The first entry that matches the stored format is selected. If none matches, nothing is
  // selected here and ToValues then keeps the format received.
  for (int32_t i = 0; i < GetCount(IDC_DOB_FORMAT); ++i) {
    if (StartsWithNoCase(GetString(IDC_DOB_FORMAT, i), v.dobExportFormat)) {
      SetCurSel(IDC_DOB_FORMAT, i);
      break;
    }
  }
  EnableItem(IDC_RELOAD_CHIP_TABLE, v.useChipTables);
  return true;
}

// Overwrites m_values with what the controls show. The texts are taken as typed, without trimming
// or conversion, so any check must come before the call, as OnOK does for the largest bib.
void CDlgEnhancedParam::ToValues() {
  EnhancedParameters& v = m_values;
  v.categoryChangeDate = GetItemText(IDC_CATEGORY_CHANGE_DATE);
  v.classicDetector = GetItemText(IDC_CLASSIC_DETECTOR);
  v.maxBibNumber = GetItemText(IDC_MAX_BIB);
  v.minAvgKmH = GetItemText(IDC_MIN_AVG_KMH);
  v.zelCopyPath = GetItemText(IDC_ZEL_FILE);
  v.useChipTables = GetCheck(IDC_USE_CHIP_TABLES) != 0;
  v.useTwoNames = GetCheck(IDC_USE_TWO_NAMES) != 0;
  v.generateRunnerIds = GetCheck(IDC_GENERATE_IDS) != 0;
  v.updateImportedIdentifiedRunners = GetCheck(IDC_UPDATE_IDENTIFIED) != 0;
  v.exportSplitTimeAsSecondsOnly = GetCheck(IDC_SPLITS_AS_SECONDS) != 0;
  v.useMilliIO = GetCheck(IDC_MILLI_IO) != 0;
  v.broadcastRunnerPhoneAndMail = GetCheck(IDC_BROADCAST_PHONE_MAIL) != 0;
  v.haveDetectorPoints = GetCheck(IDC_DETECTOR_POINTS) != 0;
  v.secondsRoundingLower = GetCheck(IDC_ROUNDING_LOWER) != 0;
  v.exportAsZelFile = GetCheck(IDC_EXPORT_ZEL) != 0;
  v.haveUrTimeDetectors = GetCheck(IDC_UR_TIME) != 0;
  // Without a selection the index is negative and the earlier format stays, so an unlisted one is
  // not lost by pressing OK.
  const int32_t sel = GetCurSel(IDC_DOB_FORMAT);
  if (sel >= 0) v.dobExportFormat = GetString(IDC_DOB_FORMAT, sel);
}

void CDlgEnhancedParam::OnOK() {
  // This path leaves without EndDialog: the dialog stays open and m_values is not touched.
  if (IsCtrlDown()) {
    AppMessageBox("Temporary file path:\n" + GetTempFolder(), ui::MB_OK | ui::MB_ICONINFORMATION);
    return;
  }
  // The largest bib is checked here, while the user can still mend it: the command stores all
  // the values or none.
  if (!ParseMaxBib(GetItemText(IDC_MAX_BIB))) {
    // The message names the field and the focus goes there. Returning before ToValues leaves
    // m_values as received.
    ShowControlBalloonText(*this,
                           "Numéro de dossard maximum invalide !\nInvalid Max Runner Number !",
                           IDC_MAX_BIB);
    SetFocusItem(IDC_MAX_BIB);
    return;
  }
  // The values must be collected before the dialog ends, since the caller reads m_values as soon
  // as DoModal returns.
  ToValues();
  EndDialog(ui::IDOK);
}

// `path` goes in with the field's present text and comes back with the choice. When the chooser is
// abandoned the field keeps its text. The new path reaches m_values only through OK.
void CDlgEnhancedParam::OnBrowseExportFile() {
  std::string path = GetItemText(IDC_ZEL_FILE);
  if (!PromptForFile(path, ZelFolder(), false, "Fichier .ZEL d'export en tâche de fond",
                     "Fichiers ZEL  (*.zel)", "*.zel", 0)) {
    return;
  }
  SetItemText(IDC_ZEL_FILE, path);
}

// Works on the program's chip table directly, whatever the dialog's other fields hold. Both
// outcomes are written to the log and shown to the user.
void CDlgEnhancedParam::OnReloadChipTable() {
  if (LoadDefaultChipTable()) {
    // Counted after the load, so the number describes the new table.
    const int count = GetChipTableSize();
    LogMessage(LOG_WINDOW, "Translation table reloaded: %d entries",
               "Table de correspondance rechargée : %d entrées", count);
    AppMessageBox("Rechargement effectué\nLa table de correspondance compte désormais " +
                      std::to_string(count) + " entrées",
                  ui::MB_OK | ui::MB_ICONINFORMATION);
  } else {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Error reloading translation table",
               "Erreur de rechargement de la table de correspondance");
    AppMessageBox("Erreur de rechargement de la table de correspondance...",
                  ui::MB_OK | ui::MB_ICONWARNING);
  }
}

// Asks for the file before building the text, so that abandoning the chooser costs no pass over
// the 65000 ids.
void CDlgEnhancedParam::OnExportStrings() {
  std::string path;
  if (!PromptForFile(path, StringsFolder(), false, "Fichier de ressources chaînes",
                     "Fichiers texte  *.txt", "*.dat", 0)) {
    return;
  }
  const std::string text =
      MakeStringExport([](int id) { return LoadResString(id, ""); });
  // The text is complete in memory before it is written, and a failure returns here so that the
  // user is not offered a file that was not produced.
  if (!platform::ReplaceFileAtomically(path, text)) {
    AppMessageBox("Erreur de création de fichier...", ui::MB_OK | ui::MB_ICONWARNING);
    return;
  }
  if (AppMessageBox("Fichier de ressource exporté\nVoulez-vous ouvrir le fichier ?",
                    ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
    OpenInNotepad(path);
  }
}

// The dialog works on its own copy; `values` is assigned only after OK. A false result means the
// caller has nothing to store.
bool CProgramSettingsDialogs::EditEnhancedParameters(EnhancedParameters& values) {
  CDlgEnhancedParam dlg;
  dlg.m_values = values;
  if (dlg.DoModal() != ui::IDOK) return false;
  values = dlg.m_values;
  return true;
}
