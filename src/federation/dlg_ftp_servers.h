#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "federation/ftp_servers.h"
#include "ui/dialog.h"
#include "ui/list_control.h"

/// "Serveurs  FTP": the computer's list of FTP and SFTP servers, edited in place, with a check
/// box per server for the caller to pick servers. OK writes "FtpServers.dat"; Cancel leaves it.
/// An SFTP server's key is taken and confirmed when its entry is accepted.
class CDlgFtpServers : public ui::Dialog, private ui::ListRowSource {
 public:
  static constexpr int32_t IDD = 355;
  static constexpr int32_t IDC_LIST = 1238;
  static constexpr int32_t IDC_ADD = 1525;
  static constexpr int32_t IDC_DELETE = 1526;
  static constexpr int32_t IDC_MODIFY = 1233;
  static constexpr int32_t IDC_PANEL = 1239;
  static constexpr int32_t IDC_LABEL = 1113;
  static constexpr int32_t IDC_SITE = 1109;
  static constexpr int32_t IDC_SFTP = 1626;
  static constexpr int32_t IDC_PORT = 1627;
  static constexpr int32_t IDC_USER = 1110;
  static constexpr int32_t IDC_PASSWORD = 1111;
  static constexpr int32_t IDC_DIRECTORY = 1112;
  static constexpr int32_t IDC_ACCEPT_EDIT = 1234;
  static constexpr int32_t IDC_CANCEL_EDIT = 1235;
  /// The edit panel's frame and labels, hidden with it.
  static constexpr int32_t IDC_PANEL_FRAME = 1900;

  CDlgFtpServers();
  ~CDlgFtpServers() override;

  /// The labels to show checked when the dialog opens (the first server of each label).
  void SetCheckedLabels(const std::vector<std::string>& labels) { m_checkedLabels = labels; }
  /// After OK: appends the checked labels in list order.
  void GetCheckedLabels(std::vector<std::string>& labels) const;

  /// The servers file (default "FtpServers.dat" of the data folder) and the known keys file
  /// (default "known_hosts" there).
  void SetFiles(std::string serversFile, std::string knownHostsFile);

  bool IsEditing() const { return m_bEditing; }
  bool IsPanelShown() const { return m_bPanelShown; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  struct Entry {
    std::unique_ptr<CFtpServer> server;
    bool checked = false;
  };

  std::string GetCellText(int32_t row, int32_t subItem) const override;
  bool GetCheck(int32_t row, int32_t subItem, int32_t& state) const override;

  void OnAdd();
  void OnDelete();
  void OnModify();
  void OnAcceptEdit();
  void OnCancelEdit();
  void OnTogglePanel();
  void OnSelectionChanged();

  /// Puts the server in its sorted place; returns its row.
  int32_t InsertEntry(Entry entry);
  void RemoveEntry(int32_t row);
  int32_t SelectedRow() const;
  void StartEditing();
  void SetEditing(bool editing);
  void UpdateStates();
  void ShowServer(const CFtpServer& server);
  void ShowPanel(bool show);
  /// Takes and confirms the key of an SFTP server just accepted.
  void ConfirmHostKey(const CFtpServer& server);

  std::vector<Entry> m_entries;  // in the list's order
  std::string m_unreadLines;     // lines of the file that did not read, written back on OK
  std::vector<std::string> m_checkedLabels;
  std::vector<std::string> m_result;
  std::string m_serversFile;
  std::string m_knownHostsFile;
  bool m_bEditing = false;
  bool m_bPanelShown = true;
  int32_t m_nNarrowWidth = 0;  // the window's width without the edit panel
  int32_t m_nFullWidth = 0;
};
