/*
 * Shows the settings in a dialog and edits its own copy of them. OnInitDialog fills the controls
 * from that copy, and OnOK writes them back only after the connection fields pass their checks, so
 * cancelling leaves the copy as it was. Two things don't wait for OK: the detector list is written
 * to the settings file as the dialog opens, and the export folder is remembered as soon as a file
 * is picked. The combo's entries and m_detectors share their indexes, which both the caution and
 * OnOK rely on.
 */
#include "timer/dlg_config.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "controls/balloon_help.h"
#include "platform/process.h"
#include "services/masked_bitmap.h"
#include "services/sounds.h"
#include "services/text_utils.h"
#include "timer/dlg_joystick.h"
#include "timer/timer_services.h"
#include "timer/timing_link.h"
#include "timer/trace_log.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace vantorix {

namespace {

using DlgConfig = CDlgConfig;

// The detector 31 is not in here, as BuildDetectorList puts the classic one in front. The last two
// entries show that an id is text and need not be a number.
constexpr const char* kDefaultExtendedDetectors =
    "10-11-12-13-14-15-16-17-18-19-20-21-22-23-24-25-26-27-28-29-30-LAP-ZIEL";
constexpr const char* kClassicDetector = "31     CLASSIC";

// The position of an item is the number of days it adds: OnInitDialog selects by that number and
// OnOK stores the selection as it is. Items must therefore stay in this order, without gaps.
constexpr const char* kDaysItems[] = {"Utiliser l'heure d'aujourd'hui", "Ajouter 24h aux temps",
                                      "Ajouter 48h aux temps", "Ajouter 72h aux temps"};

// The "%s" in the group's caption is a placeholder that OnInitDialog replaces. The two caution
// controls start hidden, and UpdateDetectorWarning decides whether they appear.
ui::DialogTemplate ConfigTemplate() {
  using ui::ControlKind;
  using ui::CS_HIDDEN;
  ui::DialogTemplate t;
  t.id = DlgConfig::IDD;
  t.caption = "Configuration";
  t.size = {330, 250};
  t.controls = {
      {ControlKind::Static, -1, "Identifiant du détecteur :", 0, 0, 0, 1, 1, {7, 9, 100, 19}},
      {ControlKind::ComboDropList, DlgConfig::IDC_DETECTOR, "", 0, 0, 1, 1, 1, {105, 7, 185, 19}},
      {ControlKind::Static, -1, "(31 = détecteur classique)", 0, 0, 2, 1, 1, {190, 9, 270, 19}},
      // The caution row keeps its room while it blinks: Port and OK stay where they are.
      {ControlKind::Picture,
       DlgConfig::IDC_CAUTION_ICON,
       "",
       CS_HIDDEN | ui::CS_FIXEDSIZE,
       1,
       0,
       1,
       1,
       {7, 24, 27, 44}},
      {ControlKind::Static,
       DlgConfig::IDC_CAUTION_TEXT,
       "Attention : ce n'est pas le détecteur classique 31 !",
       CS_HIDDEN | ui::CS_FIXEDSIZE,
       1,
       1,
       2,
       1,
       {32, 28, 270, 38}},
      {ControlKind::GroupBox, DlgConfig::IDC_CONNECTION_GROUP, " Connexion directe %s ", 0, 2, 0, 3, 1,
       {7, 48, 323, 100}},
      {ControlKind::Static, -1, "Hostname ou adresse TCP/IP :", 0, 3, 0, 1, 1, {14, 60, 120, 70}},
      {ControlKind::Edit, DlgConfig::IDC_HOST, "", 0, 3, 1, 1, 1, {125, 58, 240, 70}},
      {ControlKind::Static, -1, "Port:", 0, 3, 2, 1, 1, {245, 60, 265, 70}},
      {ControlKind::Edit, DlgConfig::IDC_PORT, "", 0, 3, 3, 1, 1, {270, 58, 315, 70}},
      {ControlKind::Static, -1, "Essayer de se reconnecter toutes les ", 0, 4, 0, 1, 1,
       {14, 78, 150, 88}},
      {ControlKind::Edit, DlgConfig::IDC_RECONNECT, "", 0, 4, 1, 1, 1, {155, 76, 185, 88}},
      {ControlKind::Static, -1, "secondes", 0, 4, 2, 1, 1, {190, 78, 230, 88}},
      {ControlKind::Static, -1, "Fichier d'export : ", 0, 5, 0, 1, 1, {7, 108, 70, 118}},
      {ControlKind::Edit, DlgConfig::IDC_EXPORT_FILE, "", 0, 5, 1, 2, 1, {75, 106, 300, 118}},
      {ControlKind::PushButton, DlgConfig::IDC_BROWSE, "...", 0, 5, 3, 1, 1, {303, 106, 323, 118}},
      {ControlKind::CheckBox, DlgConfig::IDC_USE_DOZ_INPUT_TIME,
       "Utiliser l'heure de saisie du dossard comme top chrono", 0, 6, 0, 4, 1,
       {7, 124, 323, 134}},
      {ControlKind::Static, -1, "Longues (très longues) courses :", 0, 7, 0, 1, 1,
       {7, 142, 120, 152}},
      {ControlKind::ComboDropList, DlgConfig::IDC_DAYS_TO_ADD, "", 0, 7, 1, 2, 1, {125, 140, 260, 152}},
      {ControlKind::CheckBox, DlgConfig::IDC_BEEP_TIME, "Biper à chaque détection", 0, 8, 0, 2, 1,
       {7, 160, 160, 170}},
      {ControlKind::CheckBox, DlgConfig::IDC_BEEP_EXIT, "Jouer un son en sortie", 0, 8, 2, 2, 1,
       {165, 160, 323, 170}},
      {ControlKind::CheckBox, DlgConfig::IDC_FORBID_DUPLICATES,
       "Interdire de saisir plusieurs fois un dossard", 0, 9, 0, 4, 1, {7, 176, 323, 186}},
      {ControlKind::PushButton, DlgConfig::IDC_JOYSTICK, "Paramétrage Joystick...", 0, 10, 0, 1, 1,
       {7, 196, 100, 212}},
      {ControlKind::PushButton, DlgConfig::IDC_LOGS, "Voir répertoire\nde logs", 0, 10, 1, 1, 1,
       {105, 194, 180, 214}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 11, 2, 1, 1, {213, 229, 263, 243}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 11, 3, 1, 1, {268, 229, 318, 243}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(ConfigTemplate);

std::string Trim(std::string_view text) { return std::string(TrimWhiteSpace(text)); }

// The number at the start of the text as "%d" reads it (blanks first, a sign, digits; what
// follows is ignored); nothing when there is none or it does not fit 32 bits.
std::optional<int32_t> ConfigScanInt(std::string_view text) {
  // Blanks and a plus sign are skipped by hand because std::from_chars accepts neither; it does
  // take a minus. " +3000abc" gives 3000, while "abc", an empty text and "99999999999" give
  // nothing.
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + at) return std::nullopt;
  return value;
}

// One folder shared by every configuration dialog for the life of the process, empty until a file
// has been picked. It is returned by reference so that OnBrowse can assign to it.
std::string& RememberedExportFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

// The list is written back right after it is read, so the settings file holds the default once the
// dialog has been opened and can be edited there. A failed write is only logged, and the list read
// is used all the same.
std::vector<std::string> BuildDetectorList() {
  const std::string extended =
      ReadSettingString("Settings", "GKestrumExtendedDetectors", kDefaultExtendedDetectors);
  if (!WriteSettingString("Settings", "GKestrumExtendedDetectors", extended))
    LogLine(0, "Impossible d'écrire le fichier de configuration " + GetSettingsFile());
  std::vector<std::string> pieces;
  // Both "+" and "-" part the entries, so neither can be part of an id. The joined text "31
  // CLASSIC-10-11" gives "31     CLASSIC", "10" and "11", with the classic detector at index 0.
  SplitAtAnyOf(std::string(kClassicDetector) + "-" + extended, "+-", pieces);
  for (std::string& piece : pieces) piece = Trim(piece);
  return pieces;
}

// The id ends at the first blank, and what follows is only a label for the reader: "31
// CLASSIC" gives "31", "LAP" gives itself. A blank piece gives an empty id, which OnOK has to turn
// away.
std::string DetectorIdOfPiece(std::string_view piece) {
  const std::string trimmed = Trim(piece);
  size_t end = 0;
  while (end < trimmed.size() && !std::isspace(static_cast<unsigned char>(trimmed[end]))) ++end;
  return trimmed.substr(0, end);
}

// The balloon points two thirds across the field and halfway down: for a field from 100 to 190
// across and 40 to 60 down, at 160, 50. Multiplying before dividing keeps the whole-number
// division from rounding the two thirds down to zero.
void ShowFieldBalloon(ui::Dialog& dlg, const std::string& text, int32_t id) {
  const platform::Rect rect = dlg.GetControlRect(id);
  const platform::Point at{rect.left + (rect.right - rect.left) * 2 / 3,
                           rect.top + (rect.bottom - rect.top) / 2};
  CBalloonHelp::LaunchBalloon("Vantorix", text, at, 131, 127, &dlg, "", 4000);
  static_cast<void>(PlayWaveResource(140));
}

// The settings are copied, so the caller's own object does not change with what is entered here.
CDlgConfig::CDlgConfig(const CKestrumSettings& settings, int32_t daysToAdd,
                       int32_t& joystickButton)
    : ui::Dialog(ConfigTemplate()),
      m_settings(settings),
      m_nDaysToAdd(daysToAdd),
      m_nJoystickButton(joystickButton) {
  On(IDC_DETECTOR, ui::Notify::SelChanged, [this] { UpdateDetectorWarning(); });
  OnClicked(IDC_BROWSE, [this] { OnBrowse(); });
  OnClicked(IDC_LOGS, [this] { OnLogs(); });
  OnClicked(IDC_JOYSTICK, [this] { static_cast<void>(RunJoystickDialog(this, m_nJoystickButton)); });
}

// The blink timer's callback holds a pointer to this dialog, so it must not outlive it. OnOK stops
// the timer itself; this covers the other ways out.
CDlgConfig::~CDlgConfig() { ui::KillTimers(this); }

bool CDlgConfig::OnInitDialog() {
  SetItemText(IDC_EXPORT_FILE, m_settings.m_strExportFile);
  SetItemText(IDC_HOST, m_settings.m_strHost);
  SetItemText(IDC_PORT, std::to_string(m_settings.m_nPort));
  SetItemText(IDC_RECONNECT, std::to_string(m_settings.m_nReconnectSeconds));
  // The address of a running link is the one in use: it changes only after the link ends.
  const bool connected = IsTimingLinkConnected();
  // OnOK checks and reads these three fields even while they are disabled, and so stores the
  // values they were filled with here.
  for (const int32_t id : {IDC_HOST, IDC_PORT, IDC_RECONNECT}) EnableItem(id, !connected);

  CheckButton(IDC_USE_DOZ_INPUT_TIME, m_settings.m_bUseDozInputTime ? 1 : 0);
  CheckButton(IDC_BEEP_TIME, m_settings.m_bBeepTime ? 1 : 0);
  CheckButton(IDC_BEEP_EXIT, m_settings.m_bBeepExit ? 1 : 0);
  CheckButton(IDC_FORBID_DUPLICATES, m_settings.m_bForbidDuplicates ? 1 : 0);
  for (const char* item : kDaysItems) AddString(IDC_DAYS_TO_ADD, item);
  SetCurSel(IDC_DAYS_TO_ADD, m_nDaysToAdd);

  m_detectors = BuildDetectorList();
  // Zero stands both for the classic detector and for nothing found yet, so the first match wins.
  // An id that is no longer in the list falls back to the classic detector, and OK then stores
  // that one.
  int32_t selected = 0;
  for (size_t i = 0; i < m_detectors.size(); ++i) {
    AddString(IDC_DETECTOR, m_detectors[i]);
    if (selected == 0 && DetectorIdOfPiece(m_detectors[i]) == m_settings.m_strDetectorId)
      selected = static_cast<int32_t>(i);
  }
  SetCurSel(IDC_DETECTOR, selected);

  std::string caption = GetItemText(IDC_CONNECTION_GROUP);
  if (const size_t at = caption.find("%s"); at != std::string::npos)
    caption.replace(at, 2, "Rimbo");
  SetItemText(IDC_CONNECTION_GROUP, caption);

  MaskedBitmap icon;
  if (MaskedBitmapLoadIconResource(icon, 131)) {
    // Starts from the look the control has, so that only the picture is replaced.
    ui::ControlLook look = GetControlLook(IDC_CAUTION_ICON);
    look.picture = icon.GetPicture();
    SetControlLook(IDC_CAUTION_ICON, look);
  }
  // Has to come after the list is built and the selection made, because it reads both to set the
  // caution's first state.
  UpdateDetectorWarning();
  return true;
}

// Runs at the opening and at each change of the detector. The timer is stopped first in either
// case, so choosing the classic detector ends the blinking and another one starts it afresh with
// the caution visible.
void CDlgConfig::UpdateDetectorWarning() {
  ui::KillTimer(this, IDT_CAUTION);
  const int32_t selection = GetCurSel(IDC_DETECTOR);
  // Without a valid selection the id is empty, which counts as not classic and shows the caution.
  const std::string id =
      selection >= 0 && static_cast<size_t>(selection) < m_detectors.size()
          ? DetectorIdOfPiece(m_detectors[static_cast<size_t>(selection)])
          : std::string();
  const bool classic = id == "31";
  ShowItem(IDC_CAUTION_TEXT, !classic);
  ShowItem(IDC_CAUTION_ICON, !classic);
  if (classic) return;
  ui::SetTimer(this, IDT_CAUTION, 800, [this] {
    // The text alone decides the next state of both controls, so the icon and the text cannot fall
    // out of step.
    const bool shown = IsItemVisible(IDC_CAUTION_TEXT);
    ShowItem(IDC_CAUTION_TEXT, !shown);
    ShowItem(IDC_CAUTION_ICON, !shown);
  });
}

// The chosen path only goes into the edit field; it becomes a setting when OnOK reads the field.
// Cancelling the file dialog changes nothing.
void CDlgConfig::OnBrowse() {
  ui::FileDialogOptions options;
  options.save = true;
  options.title = LangText("Fichier d'export", "Export file");
  options.filter = LangText("Fichier de détections (*.doz)|*.doz||", "Detection file (*.doz)|*.doz||");
  options.folder = RememberedExportFolder();
  std::optional<std::string> path = ui::PromptForFile(options, this);
  if (!path) return;
  if (const size_t slash = path->find_last_of('/'); slash != std::string::npos)
    RememberedExportFolder() = path->substr(0, slash);
  // A path shorter than four characters is compared whole, because the subtraction would wrap
  // around and substr would throw.
  std::string tail = path->size() >= 4 ? path->substr(path->size() - 4) : *path;
  // The ending is compared in capitals, so "race.doz" and "race.Doz" stay as they are, while
  // "race.txt" becomes "race.txt.doz". The cast is needed because std::toupper is undefined for
  // negative values.
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (tail != ".DOZ") *path += ".doz";
  SetItemText(IDC_EXPORT_FILE, *path);
}

// With Ctrl held, the button opens the settings file instead of the logs folder, which its caption
// does not tell.
void CDlgConfig::OnLogs() {
  const std::string target = IsClickCtrlDown() || IsCtrlDown() ? GetSettingsFile() : GetLogsFolder();
  if (platform::OpenWithDefaultApp(target) != 0)
    LogLine(0, LangText("Impossible d'ouvrir ", "Cannot open ") + target);
}

// Stops at the first field that fails, so one balloon shows at a time, in the order port, seconds,
// host. Ports from 1024 to 65535 and delays of 10 seconds or more pass. Trailing text is
// tolerated: "5000abc" counts as 5000, and OnOK stores that number.
bool CDlgConfig::ValidateConnectionFields() {
  const std::optional<int32_t> port = ConfigScanInt(GetItemText(IDC_PORT));
  // A TCP port is a 16-bit number: a larger one could never reach the main program.
  if (!port || *port <= 1023 || *port > 65535) {
    ShowFieldBalloon(*this, "Port invalide!", IDC_PORT);
    return false;
  }
  const std::optional<int32_t> seconds = ConfigScanInt(GetItemText(IDC_RECONNECT));
  if (!seconds || *seconds <= 9) {
    ShowFieldBalloon(*this, "Nombre de secondes invalide !", IDC_RECONNECT);
    return false;
  }
  if (GetItemText(IDC_HOST).empty()) {
    ShowFieldBalloon(*this, "Hostname !", IDC_HOST);
    return false;
  }
  return true;
}

// Nothing is stored before the check passes; on a failure the dialog stays open with what was
// entered.
void CDlgConfig::OnOK() {
  if (!ValidateConnectionFields()) return;
  const int32_t selection = GetCurSel(IDC_DETECTOR);
  if (selection >= 0 && static_cast<size_t>(selection) < m_detectors.size()) {
    // An empty piece (two "-" in a row) names no detector: the detections would go out with an
    // empty id, and the server would read the bib in its place. The current one stays.
    std::string id = DetectorIdOfPiece(m_detectors[static_cast<size_t>(selection)]);
    if (!id.empty()) m_settings.m_strDetectorId = std::move(id);
  }
  m_settings.m_bUseDozInputTime = GetCheck(IDC_USE_DOZ_INPUT_TIME) != 0;
  m_settings.m_bBeepTime = GetCheck(IDC_BEEP_TIME) != 0;
  m_settings.m_bBeepExit = GetCheck(IDC_BEEP_EXIT) != 0;
  m_settings.m_bForbidDuplicates = GetCheck(IDC_FORBID_DUPLICATES) != 0;
  m_settings.m_strHost = GetItemText(IDC_HOST);
  // This number and the next can be dereferenced without a test only because
  // ValidateConnectionFields has just read the same texts in the same way. A change to one reading
  // must be made in the other.
  m_settings.m_nPort = *ConfigScanInt(GetItemText(IDC_PORT));
  m_settings.m_nReconnectSeconds = *ConfigScanInt(GetItemText(IDC_RECONNECT));
  m_settings.m_strExportFile = GetItemText(IDC_EXPORT_FILE);
  const int32_t days = GetCurSel(IDC_DAYS_TO_ADD);
  // A negative index means that no item is selected, and the number of days given to the
  // constructor then stays.
  if (days >= 0) m_nDaysToAdd = days;
  ui::KillTimer(this, IDT_CAUTION);
  EndDialog(ui::IDOK);
}

}  // namespace vantorix
