#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialog.h"

class CDlgProgress;

// Posting a file to a web address as multipart form data, through the proxy of the settings
// when one is used, asking the user for the credentials the proxy or the server demands, with
// the transfer shown in a progress window.

/// "HTTP Authentication": the log-in a proxy or a server asks for.
class CHTTPAuthDlg : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 175;
  static constexpr int32_t IDC_LOGIN = 1049;
  static constexpr int32_t IDC_PASSWORD = 1050;
  static constexpr int32_t IDC_HOST = 1051;
  static constexpr int32_t IDC_REALM = 1052;

  CHTTPAuthDlg();

  std::string m_strLogin;
  std::string m_strPassword;
  std::string m_strRealm;
  std::string m_strHost;

 protected:
  bool OnInitDialog() override;
  /// OK and Cancel both keep what was typed.
  void OnOK() override;
  void OnCancel() override;

 private:
  void ReadControls();
};

/// The extra fields of a post, name then value, in the order they are sent.
using HttpPostFields = std::vector<std::pair<std::string, std::string>>;

/// Which way the bytes of a progress notification go.
enum class HttpDirection { kReceive, kSend };

/// The one poster of files of the process (GetHTTPController). Posts run on the user-interface
/// thread, one at a time.
class HTTPController {
 public:
  HTTPController() = default;
  virtual ~HTTPController() = default;
  HTTPController(const HTTPController&) = delete;
  HTTPController& operator=(const HTTPController&) = delete;

  /// What the transfer shows in the progress window (nothing without one).
  virtual void OnConnecting();
  virtual void OnConnected();
  virtual void OnProgress(uint64_t done, uint64_t total, HttpDirection direction);
  virtual void OnDisconnected();

  /// The window that shows the next posts; null: none.
  void SetProgressWindow(CDlgProgress* progress) { m_pProgress = progress; }
  /// Posts `file` to `url` as the part "Fichier" after the extra fields; the reply's page (at
  /// most 64 KB) lands in `reply`. True when the server answered 2xx. False at once when a
  /// post is already under way; false when the user cancelled in the progress window.
  [[nodiscard]] bool PostFile(const std::string& url, const std::string& file,
                              const HttpPostFields& fields, std::string& reply);
  /// Reloads the proxy of the settings (section "HTTP"); credentials given to the earlier proxy
  /// are dropped when it changed.
  void RefreshProxy();

  /// The status line of a progress notification: the amount done and the whole.
  static std::string FormatProgress(uint64_t done, uint64_t total, HttpDirection direction);
  /// Status and reason of the last reply (a negative status when no reply came).
  int32_t GetLastStatus() const { return m_nLastStatus; }

 private:
  std::string AddressText();

  mutable std::mutex m_lock;  // guards m_bBusy and m_strAddress
  bool m_bBusy = false;
  std::string m_strAddress;

  std::string m_strProxyHost;
  int32_t m_nProxyPort = 8080;
  bool m_bProxyUse = false;
  // The proxy's credentials once they worked, with the method they worked with.
  std::string m_strProxyLogin;
  std::string m_strProxyPassword;
  long m_nProxyAuth = 0;

  CDlgProgress* m_pProgress = nullptr;
  int32_t m_nLastStatus = 0;
};

/// The controller of the process.
HTTPController& GetHTTPController();
