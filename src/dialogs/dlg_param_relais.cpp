/*
 * Lets the user set how a relay race finds its runners: which file holds them, how a bib splits
 * into team and runner, and whether the team shares one chip. EditRelayParameters copies three
 * values of the race into the dialog, runs it, and copies them back after OK. In between,
 * OnInitDialog turns the values into checked radios and enabled fields, the click handlers keep
 * these consistent, and OnOK reads the radios back into the values. The radio and mode pairs come
 * from kModeRadios, so the ids in the template and in that table have to match. The folder last
 * browsed outlives the dialog.
 */
#include "dialogs/dlg_param_relais.h"

#include "model/course.h"
#include "platform/files.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "services/paths.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

using DlgParamRelais = CDlgParamRelais;

// The folder the file chooser of the relay runners' file opened last, for the run.
std::string g_relayMembersFolder;

// Builds the window from top to bottom with a running row counter, so a line is added by adding
// its controls and one ++row. The radio ids written as plain numbers are those of kModeRadios,
// which SelectMode and OnOK go through.
ui::DialogTemplate RelaisTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgParamRelais::IDD;
  t.caption = "Paramétrage Relais (Ekiden)";
  t.size = {400, 300};
  int32_t row = 0;
  auto add = [&t, &row](ControlKind kind, int32_t id, const char* text, uint32_t style, int32_t col,
                        int32_t span, int32_t left, int32_t right) {
    // Rows are 15 units apart and controls 12 high: row 2 gives top 7 + 2 * 15 = 37 and bottom 49.
    const int32_t top = 7 + row * 15;
    t.controls.push_back({kind, id, text, style, row, col, span, 1, {left, top, right, top + 12}});
  };
  add(ControlKind::Static, -1, "Où se trouvent les relayeurs ?", 0, 0, 3, 7, 390);
  ++row;
  add(ControlKind::RadioButton, DlgParamRelais::IDC_SAME_FILE, "Dans le même fichier", ui::CS_GROUP,
      0, 3, 14, 390);
  ++row;
  add(ControlKind::RadioButton, DlgParamRelais::IDC_OTHER_FILE, "Dans un autre fichier :", 0, 0, 1,
      14, 110);
  add(ControlKind::Edit, DlgParamRelais::IDC_PATH, "", 0, 1, 1, 115, 360);
  add(ControlKind::PushButton, DlgParamRelais::IDC_BROWSE, "...", 0, 2, 1, 365, 390);
  ++row;
  add(ControlKind::Static, -1, "Numérotation des relayeurs (exemple du dossard 12345) :", 0, 0, 3, 7, 390);
  ++row;
  const struct {
    int32_t id;
    const char* label;
    const char* note;
  } modes[] = {
      {1436, "C'est le relayeur n° 5 de l'équipe 1234", "(relayeur sur 1 chiffre de droite)"},
      {1438, "C'est le relayeur n°45 de l'équipe 123", "(relayeur sur 2 chiffres de droite)"},
      {1435, "C'est le relayeur 5 de l'équipe 12340", ""},
      {1437, "C'est le relayeur n° 45 de l'équipe 12300", ""},
      {1439, "C'est le relayeur 123 de l'équipe 45", "(équipe sur 2 chiffres de droite)"},
      {1440, "C'est le relayeur n° 12 de l'équipe 345", "(équipe sur 3 chiffres de droite)"},
      {1441, "C'est le relayeur n° 1 de l'équipe 2345", "(équipe sur 4 chiffres de droite)"},
      {1443, "Le n° du relayeur est indiqué dans un fichier....", ""},
  };
  bool first = true;
  for (const auto& mode : modes) {
    // CS_GROUP goes on the first radio of each set, which separates the numbering choices from the
    // file choice above them.
    add(ControlKind::RadioButton, mode.id, mode.label, first ? ui::CS_GROUP : 0, 0, 1, 14, 230);
    first = false;
    // The mode that takes the runner's number from a file has a button in its second column where
    // the others may have a note.
    if (mode.id == 1443) {
      add(ControlKind::PushButton, DlgParamRelais::IDC_EDIT_RELAYS, "Editer....", 0, 1, 1, 235,
          300);
    } else if (*mode.note != '\0') {
      add(ControlKind::Static, -1, mode.note, 0, 1, 2, 235, 390);
    }
    ++row;
  }
  // Created hidden and disabled, yet still needed: kModeRadios lists 1442 with mode 99, so
  // SelectMode and OnOK address this radio like the others.
  add(ControlKind::RadioButton, 1442, "C'est un relayeur de l'équipe 23517",
      ui::CS_HIDDEN | ui::CS_DISABLED, 0, 1, 14, 230);
  add(ControlKind::Static, -1, "(relayeur indéterminé avec le numéro d'équipe)", ui::CS_HIDDEN, 1,
      2, 235, 390);
  ++row;
  add(ControlKind::RadioButton, DlgParamRelais::IDC_OWN_CHIP,
      "Les coureurs ont leur propre puce qui remonte leur numéro de dossard individuel.",
      ui::CS_GROUP, 0, 3, 7, 390);
  ++row;
  add(ControlKind::RadioButton, DlgParamRelais::IDC_SHARED_CHIP,
      "Les coureurs se partagent la même puce (celle de l'équipe) et remontent donc le dossard "
      "fictif de l'équipe.",
      0, 0, 3, 7, 390);
  ++row;
  add(ControlKind::DefPushButton, ui::IDOK, "OK", 0, 1, 1, 270, 325);
  add(ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 1, 335, 390);
  // The height follows the rows used and replaces the 300 set above: the buttons stand on row 15,
  // so it becomes 7 + 16 * 15 = 247.
  t.size.cy = 7 + (row + 1) * 15;
  return t;
}
RIMBO_DIALOG_TEMPLATE(RelaisTemplate);

}  // namespace

std::string RelaysFilePath() { return GetDataFolder() + "/relays.txt"; }

// An existing file counts as success and is left as it is, so lines the user has entered are not
// overwritten by the header.
bool CreateRelaysFileIfMissing(const std::string& path) {
  if (platform::FileExists(path)) return true;
  return platform::ReplaceFileAtomically(
      path,
      "# Format du fichier - File format\n"
      "# Sur chaque ligne, mettre Dossard-Relais   Dossard-Coureur\n"
      "# On each line write Bib-Relay   Bib-Runner\n");
}

// ShellOpen is the default opener; m_openFile is public, so a caller can put another in its place
// before the dialog runs.
CDlgParamRelais::CDlgParamRelais() : ui::Dialog(RelaisTemplate()), m_openFile(ShellOpen) {
  for (const ModeRadio& radio : kModeRadios) {
    // The id is copied into each handler because the handlers run long after this loop variable is
    // gone.
    const int32_t id = radio.id;
    OnClicked(id, [this, id] { SelectMode(id); });
  }
  OnClicked(IDC_SAME_FILE, [this] { OnSameFile(true); });
  OnClicked(IDC_OTHER_FILE, [this] { OnSameFile(false); });
  OnClicked(IDC_BROWSE, [this] { OnBrowseFile(); });
  OnClicked(IDC_EDIT_RELAYS, [this] { OnEditRelaysFile(); });
  OnClicked(IDC_OWN_CHIP, [this] {
    CheckButton(IDC_OWN_CHIP, 1);
    CheckButton(IDC_SHARED_CHIP, 0);
  });
  OnClicked(IDC_SHARED_CHIP, [this] {
    CheckButton(IDC_SHARED_CHIP, 1);
    CheckButton(IDC_OWN_CHIP, 0);
  });
}

// An empty members file stands for "in the same file"; any other text selects the second radio and
// enables the path and its browse button.
bool CDlgParamRelais::OnInitDialog() {
  const bool other = !m_strMembersFile.empty();
  CheckButton(IDC_OTHER_FILE, other ? 1 : 0);
  CheckButton(IDC_SAME_FILE, other ? 0 : 1);
  EnableItem(IDC_PATH, other);
  EnableItem(IDC_BROWSE, other);
  SetItemText(IDC_PATH, m_strMembersFile);
  // A numbering value that kModeRadios does not know falls back to radio 1436, and SelectMode then
  // stores its mode 0. A known one finds its radio: 10 gives 1443, which also enables the edit
  // button.
  int32_t radioId = 1436;
  for (const ModeRadio& radio : kModeRadios)
    if (radio.mode == m_nNumbering) radioId = radio.id;
  SelectMode(radioId);
  CheckButton(IDC_SHARED_CHIP, m_bSharedChip != 0 ? 1 : 0);
  CheckButton(IDC_OWN_CHIP, m_bSharedChip != 0 ? 0 : 1);
  return true;
}

// Checks one radio, unchecks the others and keeps m_nNumbering in step. The edit button is usable
// with radio 1443 alone, the mode that reads relays.txt.
void CDlgParamRelais::SelectMode(int32_t radioId) {
  for (const ModeRadio& radio : kModeRadios) {
    CheckButton(radio.id, radio.id == radioId ? 1 : 0);
    if (radio.id == radioId) m_nNumbering = radio.mode;
  }
  EnableItem(IDC_EDIT_RELAYS, radioId == 1443);
}

void CDlgParamRelais::OnSameFile(bool same) {
  CheckButton(IDC_SAME_FILE, same ? 1 : 0);
  CheckButton(IDC_OTHER_FILE, same ? 0 : 1);
  EnableItem(IDC_PATH, !same);
  EnableItem(IDC_BROWSE, !same);
  // Choosing the other file with no path yet opens the chooser at once. A path already there is
  // kept while "same file" is selected, so switching back and forth does not ask again.
  if (!same && GetItemText(IDC_PATH).empty()) OnBrowseFile();
}

void CDlgParamRelais::OnBrowseFile() {
  ui::FileDialogOptions options;
  options.title = g_bLangFR ? "Sélectionnez le fichier des relayeurs..."
                            : "Select file containing relay competitors...";
  options.filter = "Rimbo  *.zel|*.zel||";
  options.folder = g_relayMembersFolder;
  options.mustExist = true;
  const std::optional<std::string> path = ui::PromptForFile(options, this);
  // Cancelling leaves both the path and the remembered folder as they were.
  if (!path) return;
  // Keeps the part before the last slash for the next opening: "/data/race/relay.zel" gives
  // "/data/race".
  if (const size_t slash = path->find_last_of('/'); slash != std::string::npos)
    g_relayMembersFolder = path->substr(0, slash);
  SetItemText(IDC_PATH, *path);
}

void CDlgParamRelais::OnEditRelaysFile() {
  const std::string path = RelaysFilePath();
  // A file that cannot be written is still handed to the editor, which says what it finds.
  static_cast<void>(CreateRelaysFileIfMissing(path));
  // Calling an empty std::function throws, hence the test. The opener's result is dropped.
  if (m_openFile) static_cast<void>(m_openFile(path));
}

void CDlgParamRelais::OnOK() {
  // The path stays in its field under "same file", so the radio decides and the value is emptied
  // here. An empty path under "other file" gives the same empty value.
  m_strMembersFile = GetCheck(IDC_SAME_FILE) != 0 ? std::string() : GetItemText(IDC_PATH);
  // Mode 0 stands if no radio is checked; otherwise the first checked one in the order of
  // kModeRadios wins.
  m_nNumbering = 0;
  for (const ModeRadio& radio : kModeRadios) {
    if (GetCheck(radio.id) != 0) {
      m_nNumbering = radio.mode;
      break;
    }
  }
  m_bSharedChip = GetCheck(IDC_SHARED_CHIP) != 0 ? 1 : 0;
  EndDialog(ui::IDOK);
}

// SelectMode changes the dialog's numbering at each click, before OK is known. Working on copies
// is what keeps the race unchanged when the dialog is cancelled.
bool EditRelayParameters(CCourse& race) {
  CDlgParamRelais dlg;
  dlg.m_strMembersFile = race.m_strRelayMembersFile;
  dlg.m_nNumbering = race.m_nRelayNumbering;
  dlg.m_bSharedChip = race.m_bRelaySharedChip;
  if (dlg.DoModal() != ui::IDOK) return false;
  race.m_strRelayMembersFile = dlg.m_strMembersFile;
  race.m_nRelayNumbering = dlg.m_nNumbering;
  race.m_bRelaySharedChip = dlg.m_bSharedChip;
  return true;
}
