#pragma once

#include <string>

#include "controls/label_st.h"
#include "ui/dialog.h"

/// "Nouvelle version de": a newer version of the program can be downloaded. The link label
/// takes the download; the list says when the notice may come back (setting "Updates",
/// "NextRemainder", "YYYYMMDD", empty: at every start). Only the link gives IDOK.
class CDlgSoftwareUpdate : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 262;
  static constexpr int32_t IDC_DOWNLOAD = 1451;
  static constexpr int32_t IDC_PRODUCT = 1452;
  static constexpr int32_t IDC_VERSION = 1453;
  static constexpr int32_t IDC_REMINDER = 1458;

  CDlgSoftwareUpdate();

  void SetProductName(const std::string& name) { m_strProductName = name; }
  void SetVersionText(const std::string& text) { m_strVersionText = text; }
  void SetDownloadLink(const std::string& link) { m_strDownloadLink = link; }
  void SetLinkMode(int mode) { m_nLinkMode = mode; }
  const std::string& GetDownloadLink() const { return m_strDownloadLink; }
  int GetLinkMode() const { return m_nLinkMode; }

 protected:
  bool OnInitDialog() override;
  /// "Fermer" and Enter: the reminder is stored, the dialog closes without a download.
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnDownload();
  void SaveReminder();

  CLabelST m_download;
  std::string m_strProductName;
  std::string m_strVersionText;
  std::string m_strDownloadLink;
  int m_nLinkMode = 0;
};

/// The reminder date of list item `item` from today ("%d%02d%02d"): empty for item 0 (every
/// start) or no item, else today plus 1, 2, 7 or 14 days.
std::string MakeNextReminder(int item, int year, int month, int day);
/// Whether the notice may be shown today: no stored date, or one not later than today (both
/// "YYYYMMDD", compared as text).
bool IsUpdateReminderDue(const std::string& stored, const std::string& today);
