// The server dialog played as the timekeeper plays it, without a display: its two states, the
// checks of an edit, and what OK and Cancel leave in "FtpServers.dat".
#include "federation/dlg_ftp_servers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "services/globals.h"
#include "services/paths.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgFtpServers = CDlgFtpServers;

// Every test gets its own data root and headless backend, so nothing a dialog writes or a queue
// holds carries over to the next test. Tests act through Run, Rows and Type, then compare the
// servers file as raw bytes.
class DlgFtpServersTest : public ::testing::Test {
 protected:
  // The expected titles and refusals are French, so the language flag is set before any dialog is
  // built.
  DlgFtpServersTest() { g_bLangFR = true; }
  // An answer still queued here means an expected message was never shown, which fails the test
  // even if its body noticed nothing. The members are destroyed after this body, so m_ui is still
  // alive.
  ~DlgFtpServersTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  std::string ServersFile() const { return GetFtpServersFile(); }

  // Opens the dialog on the data folder's files, played by `play`; returns its end code.
  int Run(const std::function<void(ui::Dialog&)>& play, std::vector<std::string> checkIn = {},
          std::vector<std::string>* checkedOut = nullptr) {
    // The script has to be queued before DoModal, because the dialog is played inside that call.
    // The expectations in the lambda therefore run before DoModal returns.
    m_ui.QueueDialog(DlgFtpServers::IDD, play);
    DlgFtpServers dlg;
    dlg.SetCheckedLabels(checkIn);
    const int code = dlg.DoModal();
    // The dialog is a local, so the checked labels have to be copied out before it is destroyed.
    // They are fetched whatever the end code; a caller that does not need them leaves the pointer
    // null.
    if (checkedOut != nullptr) dlg.GetCheckedLabels(*checkedOut);
    return code;
  }

  // Reads the first column from top to bottom, so the result shows the display order as well as
  // the labels.
  static std::vector<std::string> Rows(ui::Dialog& dlg) {
    std::vector<std::string> rows;
    ui::ListControl& list = dlg.GetList(DlgFtpServers::IDC_LIST);
    for (int32_t row = 0; row < list.GetItemCount(); ++row) rows.push_back(list.GetCellText(row, 0));
    return rows;
  }

  static int32_t RowOf(ui::Dialog& dlg, const std::string& label) {
    const std::vector<std::string> rows = Rows(dlg);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == label) return static_cast<int32_t>(i);
    return -1;
  }

  // Empties the field, then types the text if there is any. An empty text therefore means "clear
  // this field". The ASSERT leaves only this helper when it fails; the calling test goes on.
  static void Type(ui::Dialog& dlg, int32_t id, const std::string& text) {
    dlg.SetItemText(id, "");
    if (!text.empty()) {
      ASSERT_TRUE(dlg.UserType(id, text));
    }
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Built from m_ui, so it must stay declared after it: members are built in declaration order and
  // destroyed in reverse.
  ui::ScopedBackend m_installed{m_ui};
};

// The controls that can be used, against the table of the two states.
std::set<int32_t> EnabledControls(const ui::Dialog& dlg) {
  // A set makes the comparison independent of the order in which the controls are asked. Only the
  // ids in this loop are looked at, so a control added to the dialog goes unchecked until it is
  // listed here. The casts give the braced list a single element type, which the range-for needs
  // to deduce it.
  std::set<int32_t> enabled;
  for (int32_t id : {DlgFtpServers::IDC_LIST, DlgFtpServers::IDC_ADD, DlgFtpServers::IDC_DELETE, DlgFtpServers::IDC_MODIFY, DlgFtpServers::IDC_PANEL, DlgFtpServers::IDC_LABEL,
                     DlgFtpServers::IDC_SITE, DlgFtpServers::IDC_SFTP, DlgFtpServers::IDC_PORT, DlgFtpServers::IDC_USER, DlgFtpServers::IDC_PASSWORD, DlgFtpServers::IDC_DIRECTORY,
                     DlgFtpServers::IDC_ACCEPT_EDIT, DlgFtpServers::IDC_CANCEL_EDIT, static_cast<int32_t>(ui::IDOK),
                     static_cast<int32_t>(ui::IDCANCEL)})
    if (dlg.IsItemEnabled(id)) enabled.insert(id);
  return enabled;
}

}  // namespace

// Browsing and editing enable what the table says; Enter is "OK" while browsing and "Valider
// l'édition" while editing.
TEST_F(DlgFtpServersTest, StatesAndDefaultButtons) {
  // The two line forms: five fields for plain FTP on the default port, seven when protocol and
  // port are written out. "Beta" comes first in the file and also in byte order ('B' is 66, 'a' is
  // 97), so only a sort that ignores case puts "alpha" on top.
  testkit::WriteFile(ServersFile(), "Beta\th\tu\tp\td\r\nalpha\th2\tSFTP\t2222\tu2\tp2\t\r\n");
  const std::set<int32_t> browsing = {DlgFtpServers::IDC_LIST, DlgFtpServers::IDC_ADD,
                                      DlgFtpServers::IDC_PANEL, ui::IDOK, ui::IDCANCEL};
  // The list, OK and Cancel are missing on purpose: an edit has to be accepted or cancelled before
  // another server is chosen or the dialog is closed.
  const std::set<int32_t> editing = {DlgFtpServers::IDC_LABEL, DlgFtpServers::IDC_SITE,      DlgFtpServers::IDC_SFTP,        DlgFtpServers::IDC_PORT,
                                     DlgFtpServers::IDC_USER,  DlgFtpServers::IDC_PASSWORD,  DlgFtpServers::IDC_DIRECTORY,   DlgFtpServers::IDC_ACCEPT_EDIT,
                                     DlgFtpServers::IDC_CANCEL_EDIT};
  std::set<int32_t> selected = browsing;
  selected.insert({DlgFtpServers::IDC_DELETE, DlgFtpServers::IDC_MODIFY});

  const int code = Run([&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Serveurs  FTP");
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"alpha", "Beta"})) << "sorted, case aside";
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_PANEL));
    EXPECT_EQ(EnabledControls(dlg), browsing) << "browsing, nothing selected";
    EXPECT_EQ(dlg.GetDefaultButton(), ui::IDOK);

    // Row 0 is "alpha", the second line of the file, so the values below also prove that a row
    // leads to its own server after sorting.
    ASSERT_TRUE(dlg.GetList(DlgFtpServers::IDC_LIST).UserClickRow(0));
    EXPECT_EQ(EnabledControls(dlg), selected) << "browsing, a server selected";
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_LABEL), "alpha");
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_SITE), "h2");
    EXPECT_EQ(dlg.GetCheck(DlgFtpServers::IDC_SFTP), 1);
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_PORT), "2222");
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_PASSWORD), "p2");
    EXPECT_TRUE(dlg.IsPasswordMode(DlgFtpServers::IDC_PASSWORD));

    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_MODIFY));
    EXPECT_EQ(EnabledControls(dlg), editing) << "editing";
    EXPECT_EQ(dlg.GetDefaultButton(), DlgFtpServers::IDC_ACCEPT_EDIT);
    EXPECT_EQ(dlg.GetFocusItem(), DlgFtpServers::IDC_LABEL);
    dlg.PressEscape();
    EXPECT_FALSE(dlg.HasEnded()) << "Escape is ignored while editing";

    // Enter accepts the edit: now plain FTP on port 1.
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_SFTP));
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_PORT), "2222") << "the SFTP box leaves the port";
    // 1 is the lowest port accepted. It also differs from the default 21, so the port has to
    // appear in the saved line.
    Type(dlg, DlgFtpServers::IDC_PORT, "1");
    ASSERT_TRUE(dlg.PressEnter());
    EXPECT_FALSE(dlg.HasEnded());
    EXPECT_EQ(EnabledControls(dlg), selected) << "back to browsing, the server selected";
    EXPECT_EQ(dlg.GetDefaultButton(), ui::IDOK);

    // "Beta" is selected first so that "Ajouter" has something to clear: the checks below would
    // see its selection or its values if they were left behind.
    ASSERT_TRUE(dlg.GetList(DlgFtpServers::IDC_LIST).UserClickRow(1));
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_ADD));
    EXPECT_EQ(EnabledControls(dlg), editing) << "editing a new server";
    EXPECT_EQ(dlg.GetList(DlgFtpServers::IDC_LIST).GetSelectedCount(), 0);
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_LABEL), "");
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_PORT), "21");
    EXPECT_EQ(dlg.GetCheck(DlgFtpServers::IDC_SFTP), 0);
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_CANCEL_EDIT));
    // The set is the one without a selection: cancelling the new server does not select "Beta"
    // again.
    EXPECT_EQ(EnabledControls(dlg), browsing);

    // Enter while browsing is OK.
    ASSERT_TRUE(dlg.PressEnter());
    EXPECT_TRUE(dlg.HasEnded());
  });
  EXPECT_EQ(code, ui::IDOK);
  // The servers are saved in list order, not in the order they were read. "alpha" keeps the
  // seven-field form although it is now FTP, because port 1 is not the default; "Beta" stays in
  // the short form.
  EXPECT_EQ(testkit::ReadFile(ServersFile()),
            "alpha\th2\tFTP\t1\tu2\tp2\t\r\nBeta\th\tu\tp\td\r\n");
}

// "Valider l'édition" checks label, user, password, site and port in that order, each refusal
// naming its field and putting the keyboard there; a TAB or ";" in any field is refused too.
TEST_F(DlgFtpServersTest, ChecksTheFieldsInOrder) {
  // One change to one field, followed by a click on "Valider l'édition". The focus is the control
  // expected to hold the keyboard after that click.
  struct Step {
    int32_t field;
    const char* text;
    const char* refusal;  // null: accepted
    int32_t focus;
  };
  // The steps build on each other within a single edit, so their order matters. The port is
  // emptied first and stays invalid up to " 21 ", which shows that the other checks come before
  // it: "/a;b" and "Cl;ub" are refused for their own field while the port is still wrong. Three
  // blanks count as an empty label. 0 and 65536 lie just outside the valid range 1 to 65535. The
  // last step repairs the label, the only fault left, and the edit is accepted.
  const Step steps[] = {
      {DlgFtpServers::IDC_PORT, "", "Label vide !", DlgFtpServers::IDC_LABEL},
      {DlgFtpServers::IDC_LABEL, "   ", "Label vide !", DlgFtpServers::IDC_LABEL},
      {DlgFtpServers::IDC_LABEL, "Club", "Utilisateur vide !", DlgFtpServers::IDC_USER},
      {DlgFtpServers::IDC_USER, "jean", "Mot de passe vide !", DlgFtpServers::IDC_PASSWORD},
      {DlgFtpServers::IDC_PASSWORD, "se;cret", "Mot de passe ne peut contenir ni tabulation ni \";\" !", DlgFtpServers::IDC_PASSWORD},
      {DlgFtpServers::IDC_PASSWORD, "se\tcret", "Mot de passe ne peut contenir ni tabulation ni \";\" !", DlgFtpServers::IDC_PASSWORD},
      {DlgFtpServers::IDC_PASSWORD, "secret", "Serveur vide !", DlgFtpServers::IDC_SITE},
      {DlgFtpServers::IDC_SITE, "ftp.club.fr", "Port n'est pas une valeur valide !", DlgFtpServers::IDC_PORT},
      {DlgFtpServers::IDC_DIRECTORY, "/a;b", "Directory ne peut contenir ni tabulation ni \";\" !", DlgFtpServers::IDC_DIRECTORY},
      {DlgFtpServers::IDC_DIRECTORY, " /res ", "Port n'est pas une valeur valide !", DlgFtpServers::IDC_PORT},
      {DlgFtpServers::IDC_PORT, "abc", "Port n'est pas une valeur valide !", DlgFtpServers::IDC_PORT},
      {DlgFtpServers::IDC_PORT, "0", "Port n'est pas une valeur valide !", DlgFtpServers::IDC_PORT},
      {DlgFtpServers::IDC_PORT, "65536", "Port n'est pas une valeur valide !", DlgFtpServers::IDC_PORT},
      {DlgFtpServers::IDC_LABEL, "Cl;ub", "Label ne peut contenir ni tabulation ni \";\" !", DlgFtpServers::IDC_LABEL},
      {DlgFtpServers::IDC_PORT, " 21 ", "Label ne peut contenir ni tabulation ni \";\" !", DlgFtpServers::IDC_LABEL},
      {DlgFtpServers::IDC_LABEL, " Club ", nullptr, DlgFtpServers::IDC_LIST},
  };
  Run([&](ui::Dialog& dlg) {
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_PANEL));
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_ADD));
    for (const Step& step : steps) {
      SCOPED_TRACE(step.refusal != nullptr ? step.refusal : "accepted");
      Type(dlg, step.field, step.text);
      // Queued before the click, because the refusal is shown and answered while the click is
      // being handled.
      if (step.refusal != nullptr) m_ui.QueueAnswer(ui::IDOK, step.refusal);
      ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_ACCEPT_EDIT));
      EXPECT_EQ(dlg.GetFocusItem(), step.focus);
      if (step.refusal != nullptr) {
        // Compares the whole text of the latest message, so a refusal left from an earlier step
        // cannot pass for this one.
        EXPECT_EQ(m_ui.Questions().back().text, step.refusal);
        EXPECT_TRUE(dlg.IsItemEnabled(DlgFtpServers::IDC_ACCEPT_EDIT)) << "the edit goes on";
      }
    }
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"Club"}));
    // The accepted server becomes both the selected and the focused row, ready for "Modifier" or
    // "Supprimer".
    EXPECT_TRUE(dlg.GetList(DlgFtpServers::IDC_LIST).IsRowSelected(0));
    EXPECT_EQ(dlg.GetList(DlgFtpServers::IDC_LIST).GetFocusedRow(), 0);
    ASSERT_TRUE(dlg.UserClick(ui::IDOK));
  });
  // The blanks typed around the label, the port and the directory are gone, and port 21 with plain
  // FTP gives the short five-field line.
  EXPECT_EQ(testkit::ReadFile(ServersFile()), "Club\tftp.club.fr\tjean\tsecret\t/res\r\n");
}

// OK writes the servers, then the lines that did not read, unchanged; the checked labels come
// back in list order, a label passed twice in the file checked on its first server only.
TEST_F(DlgFtpServersTest, OkKeepsUnreadLinesAndGivesCheckedLabels) {
  // The ";" in the password makes the first line unreadable. "After" is well formed but follows
  // it, and it does not reach the list either: reading stops at the first bad line, and everything
  // from there on is kept as text.
  const std::string unread = "Bad\th\tu\tpa;ss\td\r\nAfter\th\tu\tp\td\r\n";
  testkit::WriteFile(ServersFile(),
                     "Zed\tz\tu\tp\td\r\nClub\tfirst\tu\tp\td\r\nClub\tsecond\tu\tp\td\r\n" + unread);
  std::vector<std::string> checked;
  const int code = Run(
      [&](ui::Dialog& dlg) {
        // Servers with equal labels keep their file order, so row 0 is the "Club" whose site is
        // "first".
        EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"Club", "Club", "Zed"}));
        // Starts at -1, a value that is neither checked (2) nor unchecked (0), so a call that left
        // it untouched would be noticed.
        int32_t state = -1;
        ui::ListControl& list = dlg.GetList(DlgFtpServers::IDC_LIST);
        ASSERT_TRUE(list.GetRowSource()->GetCheck(0, 0, state));
        EXPECT_EQ(state, 2) << "the first Club";
        ASSERT_TRUE(list.GetRowSource()->GetCheck(1, 0, state));
        EXPECT_EQ(state, 0) << "the second Club";
        ASSERT_TRUE(list.UserClickRow(0));
        ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_PANEL));
        EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_SITE), "first");
        ASSERT_TRUE(list.UserClickCheck(2, 0));  // Zed
        ASSERT_TRUE(dlg.UserClick(ui::IDOK));
      },
      {"Club", "Nobody"}, &checked);
  EXPECT_EQ(code, ui::IDOK);
  // "Nobody" was passed in but matches no server, so it is dropped; "Zed" is there because of the
  // click on its box.
  EXPECT_EQ(checked, (std::vector<std::string>{"Club", "Zed"}));
  EXPECT_EQ(testkit::ReadFile(ServersFile()),
            "Club\tfirst\tu\tp\td\r\nClub\tsecond\tu\tp\td\r\nZed\tz\tu\tp\td\r\n" + unread);
}

// "Supprimer" removes at once; Cancel then leaves the file as it was, byte for byte.
TEST_F(DlgFtpServersTest, CancelAfterDeleteLeavesTheFile) {
  // The lines end in a bare "\n", whereas the dialog saves with "\r\n". Any rewrite, even one with
  // the same servers, would change the bytes.
  const std::string bytes = "A\th\tu\tp\td\nB\th\tSFTP\t22\tu\tp\t\n";
  testkit::WriteFile(ServersFile(), bytes);
  const int code = Run([&](ui::Dialog& dlg) {
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_PANEL));
    ASSERT_TRUE(dlg.GetList(DlgFtpServers::IDC_LIST).UserClickRow(0));
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_DELETE));
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"B"}));
    // The remaining server is not selected in place of the deleted one: the fields return to the
    // values of a new server, and "Supprimer" is disabled for want of a selection.
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_LABEL), "");
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_PORT), "21");
    EXPECT_FALSE(dlg.IsItemEnabled(DlgFtpServers::IDC_DELETE));
    ASSERT_TRUE(dlg.UserClick(ui::IDCANCEL));
  });
  EXPECT_EQ(code, ui::IDCANCEL);
  EXPECT_EQ(testkit::ReadFile(ServersFile()), bytes);
}

// ">>" shows the edit panel with "Ajouter", "Supprimer" and "Modifier" and reads "<<"; again it
// hides them, narrows the window to the list and reads ">>". The dialog opens narrowed.
TEST_F(DlgFtpServersTest, PanelButtonShowsAndHidesTheEditPanel) {
  Run([&](ui::Dialog& dlg) {
    const std::vector<int32_t> panel = {DlgFtpServers::IDC_PANEL_FRAME, DlgFtpServers::IDC_LABEL,     DlgFtpServers::IDC_SITE,
                                        DlgFtpServers::IDC_SFTP,        DlgFtpServers::IDC_PORT,      DlgFtpServers::IDC_USER,
                                        DlgFtpServers::IDC_PASSWORD,    DlgFtpServers::IDC_DIRECTORY, DlgFtpServers::IDC_ACCEPT_EDIT,
                                        DlgFtpServers::IDC_CANCEL_EDIT, DlgFtpServers::IDC_ADD,       DlgFtpServers::IDC_DELETE,
                                        DlgFtpServers::IDC_MODIFY};
    // Checks both sides of the switch: the panel's controls follow the expected state, while the
    // list, OK and Cancel have to stay visible in either.
    const auto shown = [&](bool expected) {
      for (int32_t id : panel) EXPECT_EQ(dlg.IsItemVisible(id), expected) << "control " << id;
      EXPECT_TRUE(dlg.IsItemVisible(DlgFtpServers::IDC_LIST));
      EXPECT_TRUE(dlg.IsItemVisible(ui::IDOK));
      EXPECT_TRUE(dlg.IsItemVisible(ui::IDCANCEL));
    };
    shown(false);
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_PANEL), ">>");
    // Measured while narrowed and used only for comparison, so the test depends on no particular
    // pixel width.
    const int32_t narrow = dlg.GetWindowRect().Width();

    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_PANEL));
    shown(true);
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_PANEL), "<<");
    EXPECT_GT(dlg.GetWindowRect().Width(), narrow);

    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_PANEL));
    shown(false);
    EXPECT_EQ(dlg.GetItemText(DlgFtpServers::IDC_PANEL), ">>");
    EXPECT_EQ(dlg.GetWindowRect().Width(), narrow);
    ASSERT_TRUE(dlg.UserClick(ui::IDCANCEL));
  });
}

// A file that cannot be written: the old one stays, the timekeeper reads the error with the
// path, and the list stays on screen.
TEST_F(DlgFtpServersTest, FailedWriteShowsTheErrorWithThePath) {
  const std::string bytes = "A\th\tu\tp\td\r\n";
  testkit::WriteFile(ServersFile(), bytes);
  const std::filesystem::path folder = std::filesystem::path(ServersFile()).parent_path();
  Run([&](ui::Dialog& dlg) {
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_PANEL));
    ASSERT_TRUE(dlg.GetList(DlgFtpServers::IDC_LIST).UserClickRow(0));
    // The deletion gives OK something different to save. Without it, an unchanged file at the end
    // would prove nothing about the failed write.
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_DELETE));
    {
      // The guard lives for this block alone, so just the click on OK runs under it.
      testkit::ReadOnlyFolder readOnly(folder);
      m_ui.QueueAnswer(ui::IDOK, ServersFile());
      ASSERT_TRUE(dlg.UserClick(ui::IDOK));
    }
    EXPECT_FALSE(dlg.HasEnded());
    ASSERT_TRUE(dlg.UserClick(ui::IDCANCEL));
  });
  EXPECT_EQ(testkit::ReadFile(ServersFile()), bytes);
}

// A double click on a server starts its edit only when the edit panel is shown.
TEST_F(DlgFtpServersTest, DoubleClickEditsWhenThePanelIsShown) {
  testkit::WriteFile(ServersFile(), "A\th\tu\tp\td\r\n");
  Run([&](ui::Dialog& dlg) {
    ui::ListControl& list = dlg.GetList(DlgFtpServers::IDC_LIST);
    // The row is selected before both double clicks, so the visibility of the panel is what
    // differs between the two attempts.
    ASSERT_TRUE(list.UserClickRow(0));
    list.UserDoubleClickRow(0);
    EXPECT_FALSE(dlg.IsItemEnabled(DlgFtpServers::IDC_ACCEPT_EDIT)) << "panel hidden";
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_PANEL));
    list.UserDoubleClickRow(0);
    EXPECT_TRUE(dlg.IsItemEnabled(DlgFtpServers::IDC_ACCEPT_EDIT)) << "panel shown";
    EXPECT_EQ(dlg.GetFocusItem(), DlgFtpServers::IDC_LABEL);
    // The edit has to be cancelled first, since the dialog's own Cancel is disabled while editing.
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_CANCEL_EDIT));
    ASSERT_TRUE(dlg.UserClick(ui::IDCANCEL));
  });
}
