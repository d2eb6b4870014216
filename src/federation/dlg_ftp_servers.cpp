/*
 * Edits the list of FTP servers in memory and writes it to the servers file on OK. `m_entries`
 * holds the sorted servers with their check marks, and the list control reads its rows from it, so
 * the item count must follow each insertion or removal. The dialog is either browsing or editing:
 * `m_bEditing` and the selected row decide which controls work and whether an accepted edit adds a
 * server or replaces one. Accepting an edit changes only `m_entries`, but an SFTP key confirmed
 * then goes to the known keys file at once, whatever button closes the dialog later.
 */
#include "federation/dlg_ftp_servers.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>
#include <utility>

#include "controls/app_message_box.h"
#include "federation/sftp_host_keys.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

using DlgFtpServers = CDlgFtpServers;

// Returns a plain C string, so a caller that joins texts with `+` must make one side a
// `std::string` first.
const char* FtpServersLang(const char* en, const char* fr) { return g_bLangFR ? fr : en; }

// The labels of the edit panel, hidden with it.
constexpr int32_t IDC_LABEL_TEXT = 1901;
constexpr int32_t IDC_SITE_TEXT = 1902;
constexpr int32_t IDC_PORT_TEXT = 1903;
constexpr int32_t IDC_USER_TEXT = 1904;
constexpr int32_t IDC_PASSWORD_TEXT = 1905;
constexpr int32_t IDC_DIRECTORY_TEXT = 1906;

// `IDC_PANEL` is left out on purpose: the button that folds the panel must stay visible to unfold
// it.
constexpr int32_t kPanelControls[] = {
    DlgFtpServers::IDC_PANEL_FRAME, IDC_LABEL_TEXT,    DlgFtpServers::IDC_LABEL,       IDC_SITE_TEXT,     DlgFtpServers::IDC_SITE,
    DlgFtpServers::IDC_SFTP,        IDC_PORT_TEXT,     DlgFtpServers::IDC_PORT,        IDC_USER_TEXT,     DlgFtpServers::IDC_USER,
    IDC_PASSWORD_TEXT,  DlgFtpServers::IDC_PASSWORD,   IDC_DIRECTORY_TEXT, DlgFtpServers::IDC_DIRECTORY,  DlgFtpServers::IDC_ACCEPT_EDIT,
    DlgFtpServers::IDC_CANCEL_EDIT};
// Hidden together with the panel, so with the panel folded the servers can be checked but not
// changed.
constexpr int32_t kListButtons[] = {DlgFtpServers::IDC_ADD, DlgFtpServers::IDC_DELETE,
                                    DlgFtpServers::IDC_MODIFY};
// Enabled only during an edit; while browsing they just display the selected server.
constexpr int32_t kEditFields[] = {DlgFtpServers::IDC_LABEL, DlgFtpServers::IDC_SITE,     DlgFtpServers::IDC_SFTP,     DlgFtpServers::IDC_PORT,
                                   DlgFtpServers::IDC_USER,  DlgFtpServers::IDC_PASSWORD, DlgFtpServers::IDC_DIRECTORY};

// The list and its buttons end at x = 150 and the panel's frame starts at x = 158. Keep that split
// when moving controls: `OnInitDialog` computes the narrow window from the frame's left edge, and
// a list control placed beyond it would be cut off.
ui::DialogTemplate FtpServersTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgFtpServers::IDD;
  t.caption = "Serveurs  FTP";
  t.size = {337, 196};
  t.controls = {
      {ControlKind::GroupBox, -1, " Liste des serveurs ", 0, 0, 0, 2, 8, {7, 7, 150, 168}},
      {ControlKind::ListControl, DlgFtpServers::IDC_LIST, "", ui::CS_EXPAND, 1, 0, 2, 5, {14, 19, 143, 124}},
      {ControlKind::PushButton, DlgFtpServers::IDC_ADD, "Ajouter", 0, 6, 0, 1, 1, {14, 130, 76, 144}},
      {ControlKind::PushButton, DlgFtpServers::IDC_DELETE, "Supprimer", 0, 6, 1, 1, 1, {81, 130, 143, 144}},
      {ControlKind::PushButton, DlgFtpServers::IDC_MODIFY, "Modifier", 0, 7, 0, 1, 1, {14, 148, 76, 162}},
      {ControlKind::PushButton, DlgFtpServers::IDC_PANEL, ">>", 0, 7, 1, 1, 1, {81, 148, 143, 162}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 8, 0, 1, 1, {14, 174, 76, 188}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 8, 1, 1, 1, {81, 174, 143, 188}},
      {ControlKind::GroupBox, DlgFtpServers::IDC_PANEL_FRAME, " Information serveur ", 0, 0, 2, 2, 8,
       {158, 7, 330, 168}},
      {ControlKind::Static, IDC_LABEL_TEXT, "Label :", 0, 1, 2, 1, 1, {165, 21, 245, 29}},
      {ControlKind::Edit, DlgFtpServers::IDC_LABEL, "", 0, 1, 3, 1, 1, {245, 19, 323, 31}},
      {ControlKind::Static, IDC_SITE_TEXT, "Site :", 0, 2, 2, 1, 1, {165, 39, 245, 47}},
      {ControlKind::Edit, DlgFtpServers::IDC_SITE, "", 0, 2, 3, 1, 1, {245, 37, 323, 49}},
      {ControlKind::CheckBox, DlgFtpServers::IDC_SFTP, "SFTP", 0, 3, 2, 1, 1, {165, 55, 245, 65}},
      {ControlKind::Static, IDC_PORT_TEXT, "Port :", 0, 4, 2, 1, 1, {165, 73, 245, 81}},
      {ControlKind::Edit, DlgFtpServers::IDC_PORT, "", 0, 4, 3, 1, 1, {245, 71, 323, 83}},
      {ControlKind::Static, IDC_USER_TEXT, "Uitilisateur :", 0, 5, 2, 1, 1, {165, 91, 245, 99}},
      {ControlKind::Edit, DlgFtpServers::IDC_USER, "", 0, 5, 3, 1, 1, {245, 89, 323, 101}},
      {ControlKind::Static, IDC_PASSWORD_TEXT, "Mot de passe :", 0, 6, 2, 1, 1, {165, 109, 245, 117}},
      {ControlKind::Edit, DlgFtpServers::IDC_PASSWORD, "", ui::CS_PASSWORD, 6, 3, 1, 1, {245, 107, 323, 119}},
      {ControlKind::Static, IDC_DIRECTORY_TEXT, "Répertoire destination :", 0, 7, 2, 1, 1,
       {165, 127, 245, 135}},
      {ControlKind::Edit, DlgFtpServers::IDC_DIRECTORY, "", 0, 7, 3, 1, 1, {245, 125, 323, 137}},
      {ControlKind::PushButton, DlgFtpServers::IDC_ACCEPT_EDIT, "Valider l'édition", 0, 8, 2, 1, 1,
       {165, 174, 243, 188}},
      {ControlKind::PushButton, DlgFtpServers::IDC_CANCEL_EDIT, "Annuler l'édition", 0, 8, 3, 1, 1,
       {248, 174, 326, 188}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(FtpServersTemplate);

// One field of the edit panel as "Valider l'édition" checks it, in the order of the checks.
struct FieldCheck {
  int32_t id;
  const char* nameEn;
  const char* nameFr;
  bool mayBeEmpty;
};
// The first field that fails is the only one reported, so this order decides which message
// appears. The port is not here because it needs a number check, done after these.
constexpr FieldCheck kFieldChecks[] = {
    {DlgFtpServers::IDC_LABEL, "Label", "Label", false},
    {DlgFtpServers::IDC_USER, "User", "Utilisateur", false},
    {DlgFtpServers::IDC_PASSWORD, "Password", "Mot de passe", false},
    {DlgFtpServers::IDC_SITE, "Server", "Serveur", false},
    {DlgFtpServers::IDC_DIRECTORY, "Directory", "Directory", true},
};

// The port as typed: a whole number from 1 to 65535 at the start of the text.
bool ReadTypedPort(std::string_view text, int32_t& port) {
  int32_t value = 0;
  // `from_chars` takes no leading blank or "+", and stops at the first character that is not a
  // digit: "2121" gives 2121, "22 x" gives 22, while "abc", "0" and "70000" are refused. A number
  // too large for 32 bits comes back as an error.
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || stop == text.data() || value <= 0 || value > 65535) return false;
  // Written on success only; after a refusal the caller's value is unchanged.
  port = value;
  return true;
}

}  // namespace

CDlgFtpServers::CDlgFtpServers() : ui::Dialog(FtpServersTemplate()) {
  OnClicked(IDC_ADD, [this] { OnAdd(); });
  OnClicked(IDC_DELETE, [this] { OnDelete(); });
  OnClicked(IDC_MODIFY, [this] { OnModify(); });
  OnClicked(IDC_ACCEPT_EDIT, [this] { OnAcceptEdit(); });
  OnClicked(IDC_CANCEL_EDIT, [this] { OnCancelEdit(); });
  OnClicked(IDC_PANEL, [this] { OnTogglePanel(); });
  OnClicked(IDC_SFTP, [this] { UpdateStates(); });
}

CDlgFtpServers::~CDlgFtpServers() = default;

// Call it before the dialog opens, since `OnInitDialog` loads the servers file. A path left empty
// gets its default there.
void CDlgFtpServers::SetFiles(std::string serversFile, std::string knownHostsFile) {
  m_serversFile = std::move(serversFile);
  m_knownHostsFile = std::move(knownHostsFile);
}

void CDlgFtpServers::GetCheckedLabels(std::vector<std::string>& labels) const {
  // `m_result` is filled only by a successful OK, so after Cancel nothing is appended. What the
  // caller already had in `labels` stays in front.
  labels.insert(labels.end(), m_result.begin(), m_result.end());
}

bool CDlgFtpServers::OnInitDialog() {
  if (m_serversFile.empty()) m_serversFile = GetFtpServersFile();
  if (m_knownHostsFile.empty()) m_knownHostsFile = GetKnownHostsFile();
  // Both are emptied so that opening the same object again starts from the file and not from the
  // previous session.
  m_entries.clear();
  m_result.clear();

  ui::ListControl& list = GetList(IDC_LIST);
  // From here on the list asks `GetCellText` and `GetCheck` for its rows; it must be set before
  // the first `InsertEntry` changes the item count.
  list.SetRowSource(this);
  list.SetHeaderVisible(false);
  // `SelectedRow` stands for the one server being edited or deleted, which supposes a single
  // selection.
  list.SetMultipleSelection(false);
  // The test keeps a second opening from adding the column twice.
  if (list.GetColumnCount() == 0) list.InsertColumn(0, {"Servers", 80, ui::ListAlign::Left, 0});
  list.onSelectionChanged = [this] { OnSelectionChanged(); };
  list.onDoubleClick = [this](int32_t row) {
    // With the panel folded the edit fields are hidden, so a double click does nothing then. The
    // row must also be the selected one, because the fields show the selected server and
    // `OnAcceptEdit` replaces that one.
    if (m_bPanelShown && !m_bEditing && row >= 0 && SelectedRow() == row) StartEditing();
  };
  list.onCheckClick = [this](int32_t row, int32_t /*subItem*/) {
    if (row < 0 || row >= static_cast<int32_t>(m_entries.size())) return;
    // The mark is kept in the entry and not by row number, so it follows the server when an
    // insertion or a removal shifts the rows.
    m_entries[static_cast<size_t>(row)].checked = !m_entries[static_cast<size_t>(row)].checked;
    GetList(IDC_LIST).RedrawRows(row, row);
  };

  // A missing file is an empty list.
  CFtpServerList loaded;
  std::string error;
  if (LoadFtpServers(loaded, m_serversFile, error) == 0) {
    // The servers are moved out of `loaded` one by one, in file order, which `InsertEntry` relies
    // on to keep equal labels in that order.
    for (auto& server : loaded.m_servers) InsertEntry({std::move(server), false});
    m_unreadLines = std::move(loaded.m_strUnreadLines);
  }

  // The narrowed width: the window up to the edit panel's frame, measured once.
  const platform::Rect window = GetWindowRect();
  const platform::Rect frame = GetControlRect(IDC_PANEL_FRAME);
  m_nFullWidth = window.Width();
  // Takes away the client area right of the frame's left edge and keeps the window borders. With a
  // window 690 wide, a client area 674 wide and the frame at 316, the narrow width is 690 - (674 -
  // 316) = 332. The `min` keeps it from exceeding the full width if the frame lies beyond the
  // client area.
  m_nNarrowWidth = std::min(m_nFullWidth, m_nFullWidth - (GetClientSize().cx - frame.left));
  // The one column spans the list, which keeps its width with the panel or without it.
  list.SetColumnWidth(0, std::max(GetControlRect(IDC_LIST).Width() - 5, 20));

  SetEditing(false);
  ShowServer(CFtpServer{});
  // Must come after the two widths are measured, because it resizes the window with them.
  ShowPanel(false);

  // The first server of each label the caller passed.
  for (const std::string& label : m_checkedLabels) {
    for (Entry& entry : m_entries) {
      // An exact comparison, unlike the sort: "lyon" does not check "Lyon". A label that no server
      // has is passed over, and so is missing from the result after OK.
      if (entry.server->m_strLabel == label) {
        entry.checked = true;
        break;
      }
    }
  }
  // The marks were set directly in `m_entries`, without the list being told.
  list.RedrawAll();
  return true;
}

std::string CDlgFtpServers::GetCellText(int32_t row, int32_t /*subItem*/) const {
  if (row < 0 || row >= static_cast<int32_t>(m_entries.size())) return {};
  return m_entries[static_cast<size_t>(row)].server->m_strLabel;
}

bool CDlgFtpServers::GetCheck(int32_t row, int32_t subItem, int32_t& state) const {
  if (subItem != 0 || row < 0 || row >= static_cast<int32_t>(m_entries.size())) return false;
  // The list's value for a checked box is 2, and 0 for an empty one.
  state = m_entries[static_cast<size_t>(row)].checked ? 2 : 0;
  return true;
}

int32_t CDlgFtpServers::InsertEntry(Entry entry) {
  // The list's own ascending sort by label; a label met again goes after those before it, so
  // the first in the file stays the first.
  const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry.server->m_strLabel,
                                   [](const std::string& label, const Entry& e) {
                                     // Equal labels do not count as less, so `upper_bound` stops
                                     // after them: adding a second "Lyon" to Lille, Lyon, Nantes
                                     // puts it at row 2, before Nantes.
                                     return CompareNoCaseNoAccent(label, e.server->m_strLabel) < 0;
                                   });
  // Computed before the insertion, which may reallocate the vector and make `at` invalid.
  const auto row = static_cast<int32_t>(at - m_entries.begin());
  m_entries.insert(at, std::move(entry));
  GetList(IDC_LIST).SetItemCount(static_cast<int32_t>(m_entries.size()));
  return row;
}

void CDlgFtpServers::RemoveEntry(int32_t row) {
  if (row < 0 || row >= static_cast<int32_t>(m_entries.size())) return;
  ui::ListControl& list = GetList(IDC_LIST);
  // Cleared while the entry still exists, so that no selected row is left pointing past the
  // shortened vector.
  list.ClearSelection();
  m_entries.erase(m_entries.begin() + row);
  list.SetItemCount(static_cast<int32_t>(m_entries.size()));
}

int32_t CDlgFtpServers::SelectedRow() const {
  // Callers read a negative row as "nothing selected"; a list control that is not there gives the
  // same answer.
  const ui::ListControl* list = Find(IDC_LIST) != nullptr ? Find(IDC_LIST)->list.get() : nullptr;
  return list != nullptr ? list->GetFirstSelectedRow() : -1;
}

void CDlgFtpServers::OnSelectionChanged() {
  // During an edit the fields hold what the user typed. Without this test, the selection change
  // made when `OnAcceptEdit` removes the old entry could overwrite them.
  if (m_bEditing) return;
  UpdateStates();
  const int32_t row = SelectedRow();
  ShowServer(row >= 0 ? *m_entries[static_cast<size_t>(row)].server : CFtpServer{});
}

// Only fills the controls and changes no entry. A default `CFtpServer` serves as the blank form,
// so its default port is what a new server starts with.
void CDlgFtpServers::ShowServer(const CFtpServer& server) {
  SetItemText(IDC_LABEL, server.m_strLabel);
  SetItemText(IDC_SITE, server.m_strSite);
  CheckButton(IDC_SFTP, server.m_bSFTP != 0 ? 1 : 0);
  SetItemText(IDC_PORT, std::to_string(server.m_nPort));
  SetItemText(IDC_USER, server.m_strUser);
  SetItemText(IDC_PASSWORD, server.m_strPassword);
  SetItemText(IDC_DIRECTORY, server.m_strDirectory);
}

void CDlgFtpServers::SetEditing(bool editing) {
  // Set before `UpdateStates`, which reads it.
  m_bEditing = editing;
  UpdateStates();
  // Enter then accepts the edit instead of aiming at the OK button, which is disabled meanwhile.
  SetDefaultButton(editing ? IDC_ACCEPT_EDIT : ui::IDOK);
}

// Works out the enabled state of the controls from `m_bEditing` and the selection alone, so it can
// be called at any time and must be called after either of them changes.
void CDlgFtpServers::UpdateStates() {
  const bool browsing = !m_bEditing;
  const bool selected = SelectedRow() >= 0;
  EnableItem(IDC_LIST, browsing);
  GetList(IDC_LIST).SetEnabled(browsing);
  // OK and Cancel wait for the edit to be accepted or cancelled, so half-typed fields are not
  // dropped without a word.
  for (int32_t id : {IDC_ADD, IDC_PANEL, static_cast<int32_t>(ui::IDOK), static_cast<int32_t>(ui::IDCANCEL)})
    EnableItem(id, browsing);
  EnableItem(IDC_DELETE, browsing && selected);
  EnableItem(IDC_MODIFY, browsing && selected);
  for (int32_t id : kEditFields) EnableItem(id, m_bEditing);
  EnableItem(IDC_ACCEPT_EDIT, m_bEditing);
  EnableItem(IDC_CANCEL_EDIT, m_bEditing);
}

// Does not fill the fields: the caller must have them showing the right server already.
void CDlgFtpServers::StartEditing() {
  SetEditing(true);
  SetFocusItem(IDC_LABEL);
}

void CDlgFtpServers::OnAdd() {
  if (m_bEditing) return;
  // No selection is what tells `OnAcceptEdit` that the server is new. With a row still selected,
  // accepting would replace that server.
  GetList(IDC_LIST).ClearSelection();
  ShowServer(CFtpServer{});
  StartEditing();
  SetEditSel(IDC_LABEL, 0, -1);
}

void CDlgFtpServers::OnModify() {
  // The fields already show the selected server, put there by `OnSelectionChanged`. The entry
  // itself stays in the list during the edit, so cancelling has nothing to restore.
  if (m_bEditing || SelectedRow() < 0) return;
  StartEditing();
}

void CDlgFtpServers::OnDelete() {
  if (m_bEditing) return;
  const int32_t row = SelectedRow();
  if (row < 0) return;
  // Only the list in memory changes; the file keeps the server until OK, and Cancel brings it back
  // at the next opening.
  RemoveEntry(row);
  ShowServer(CFtpServer{});
  UpdateStates();
}

void CDlgFtpServers::OnCancelEdit() {
  if (!m_bEditing) return;
  SetEditing(false);
  // After Modify the row is still selected and its stored values come back; after Add there is
  // none and the form goes blank.
  const int32_t row = SelectedRow();
  ShowServer(row >= 0 ? *m_entries[static_cast<size_t>(row)].server : CFtpServer{});
}

// Checks all the fields before touching `m_entries`, so a refusal leaves the list as it was and
// the edit open, with the focus on the field at fault. Once they pass, the old entry is taken out
// and the new one inserted at its sorted place.
void CDlgFtpServers::OnAcceptEdit() {
  if (!m_bEditing) return;
  const auto refuse = [this](int32_t id, const std::string& text) {
    AppMessageBoxOwned(this, text, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    SetFocusItem(id);
  };
  // Checks and storage both use this trimmed text: a field of blanks counts as empty, and blanks
  // around a password are not kept.
  const auto value = [this](int32_t id) { return std::string(TrimWhiteSpace(GetItemText(id))); };

  // Each field in turn: empty, then a TAB or ";" (the file's separators: a line holding one
  // would not read back, and every server after it would be lost from the list).
  for (const FieldCheck& check : kFieldChecks) {
    const std::string text = value(check.id);
    const std::string name = FtpServersLang(check.nameEn, check.nameFr);
    if (text.empty() && !check.mayBeEmpty) {
      refuse(check.id, name + FtpServersLang(" is empty!", " vide !"));
      return;
    }
    if (!IsFtpServerFieldText(text)) {
      refuse(check.id, name + FtpServersLang(" cannot hold a tab or \";\"!",
                                   " ne peut contenir ni tabulation ni \";\" !"));
      return;
    }
  }
  int32_t port = 0;
  const std::string portText = value(IDC_PORT);
  if (portText.empty() || !ReadTypedPort(portText, port)) {
    refuse(IDC_PORT, std::string("Port") + FtpServersLang(" is not a valid port value!",
                                                          " n'est pas une valeur valide !"));
    return;
  }

  auto server = std::make_unique<CFtpServer>();
  server->m_strLabel = value(IDC_LABEL);
  server->m_strSite = value(IDC_SITE);
  // Qualified because this class's own `GetCheck`, which answers for list rows, hides the
  // dialog's.
  server->m_bSFTP = ui::Dialog::GetCheck(IDC_SFTP) != 0 ? 1 : 0;
  server->m_nPort = port;
  server->m_strUser = value(IDC_USER);
  server->m_strPassword = value(IDC_PASSWORD);
  server->m_strDirectory = value(IDC_DIRECTORY);

  bool checked = false;
  // Negative after Add, where nothing has to be replaced.
  const int32_t edited = SelectedRow();
  if (edited >= 0) {
    // Read before the removal, so that an edited server keeps its mark.
    checked = m_entries[static_cast<size_t>(edited)].checked;
    // Removed and inserted again instead of changed in place, since a new label can move it:
    // "Lyon" renamed "Albi" belongs before "Lille".
    RemoveEntry(edited);
  }
  // Copied now because the next line moves `server` away and leaves it null, while the fields and
  // the key check still need its values.
  const CFtpServer accepted = *server;
  const int32_t row = InsertEntry({std::move(server), checked});
  // Browsing must be back before the row is selected: until then the list is disabled and
  // `OnSelectionChanged` ignores selections.
  SetEditing(false);
  ui::ListControl& list = GetList(IDC_LIST);
  list.SelectRow(row);
  list.SetFocusedRow(row);
  list.EnsureVisible(row);
  SetFocusItem(IDC_LIST);
  // `SetEditing` ran with no row selected, so Delete and Modify are worked out again now that
  // there is one.
  UpdateStates();
  ShowServer(accepted);

  // Comes last, when the server is already in the list: refusing the key, or failing to read it,
  // does not undo the edit.
  if (accepted.m_bSFTP != 0) ConfirmHostKey(accepted);
}

// Asks the server for its key and acts on how it compares with the known keys file. Only an
// unknown key can be accepted here; the other outcomes write nothing to that file.
void CDlgFtpServers::ConfirmHostKey(const CFtpServer& server) {
  HostKeyProbe probe;
  {
    // The inner block ends the wait cursor before any message box opens.
    ui::WaitCursor wait;
    probe = ProbeSftpHostKey(server.m_strSite, server.m_nPort, m_knownHostsFile);
  }
  const std::string& label = server.m_strLabel;
  switch (probe.status) {
    case HostKeyStatus::kKnown:
      return;
    case HostKeyStatus::kUnknown: {
      const std::string question =
          g_bLangFR ? "Clé du serveur " + label + " inconnue (" + probe.fingerprint + "). Faire confiance ?"
                    : "Unknown key of server " + label + " (" + probe.fingerprint + "). Trust it?";
      // The second button, No, is the default, so pressing Enter without reading does not accept
      // the key.
      if (AppMessageBoxOwned(this, question, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) !=
          ui::IDYES)
        return;
      std::string error;
      // The key is recorded under the site and port, not the label, so renaming the server later
      // does not affect it.
      if (!AddKnownHostKey(m_knownHostsFile, server.m_strSite, server.m_nPort, probe, error)) {
        AppMessageBoxOwned(this,
                           std::string(FtpServersLang("Cannot write ", "Impossible d'écrire ")) + m_knownHostsFile +
                               " (" + error + ")",
                           ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
      }
      LogMessage(0, "Key of server %s trusted (%s)", "Clé du serveur %s acceptée (%s)", label.c_str(),
                 probe.fingerprint.c_str());
      return;
    }
    case HostKeyStatus::kChanged: {
      // Someone may stand between the computer and the server: nothing is offered.
      const std::string text =
          g_bLangFR ? "La clé du serveur " + label + " a changé (connue : " + probe.knownFingerprint +
                          ", reçue : " + probe.fingerprint +
                          "). Ses transferts échoueront tant que la clé connue n'est pas retirée de " +
                          m_knownHostsFile + "."
                    : "The key of server " + label + " changed (known: " + probe.knownFingerprint +
                          ", received: " + probe.fingerprint +
                          "). Its transfers will fail until the known key is removed from " +
                          m_knownHostsFile + ".";
      LogMessage(LOG_WARNING, "Key of server %s changed (known: %s, received: %s)",
                 "Clé du serveur %s changée (connue : %s, reçue : %s)", label.c_str(),
                 probe.knownFingerprint.c_str(), probe.fingerprint.c_str());
      AppMessageBoxOwned(this, text, ui::MB_OK | ui::MB_ICONEXCLAMATION);
      return;
    }
    case HostKeyStatus::kUnreadable: {
      const std::string text =
          g_bLangFR ? "La clé du serveur " + label + " n'a pas pu être lue (" + probe.error +
                          "). Ses transferts échoueront tant qu'une clé n'est pas acceptée."
                    : "The key of server " + label + " could not be read (" + probe.error +
                          "). Its transfers will fail until a key is accepted.";
      AppMessageBoxOwned(this, text, ui::MB_OK | ui::MB_ICONEXCLAMATION);
      return;
    }
  }
}

void CDlgFtpServers::ShowPanel(bool show) {
  m_bPanelShown = show;
  for (int32_t id : kPanelControls) ShowItem(id, show);
  for (int32_t id : kListButtons) ShowItem(id, show);
  SetItemText(IDC_PANEL, show ? "<<" : ">>");
  platform::Rect window = GetWindowRect();
  const int32_t width = show ? m_nFullWidth : m_nNarrowWidth;
  // A width of 0 means `OnInitDialog` has not measured yet. Only the right edge moves, so the
  // window stays in place on its left.
  if (width > 0 && window.Width() != width) {
    window.right = window.left + width;
    MoveWindow(window);
  }
}

void CDlgFtpServers::OnTogglePanel() {
  // Folding the panel during an edit would hide the fields in use and the two buttons that end it.
  if (m_bEditing) return;
  ShowPanel(!m_bPanelShown);
}

void CDlgFtpServers::OnOK() {
  if (m_bEditing) return;
  CFtpServerList list;
  std::vector<std::string> checked;
  for (const Entry& entry : m_entries) {
    // Copied and not moved, because after a failed save the dialog goes on working with
    // `m_entries`.
    list.m_servers.push_back(std::make_unique<CFtpServer>(*entry.server));
    if (entry.checked) checked.push_back(entry.server->m_strLabel);
  }
  list.m_strUnreadLines = m_unreadLines;
  std::string error;
  if (SaveFtpServers(list, m_serversFile, error) != 0) {
    // The old file stays; the list stays on screen for another try or Cancel.
    LogMessage(LOG_ERROR, "Cannot write %s: %s", "Impossible d'écrire %s : %s", m_serversFile.c_str(),
               error.c_str());
    AppMessageBoxOwned(this,
                       std::string(FtpServersLang("Cannot write ", "Impossible d'écrire ")) + m_serversFile + " (" +
                           error + ")",
                       ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return;
  }
  // Set only once the file is written, so the caller never gets labels from a list that was not
  // saved.
  m_result = std::move(checked);
  m_entries.clear();
  EndDialog(ui::IDOK);
}

void CDlgFtpServers::OnCancel() {
  if (m_bEditing) return;
  // `m_result` is still empty from `OnInitDialog`, so the caller gets no labels.
  m_entries.clear();
  EndDialog(ui::IDCANCEL);
}
