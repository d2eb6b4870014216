/*
 * Sends one file and its text fields to a web address as a multipart HTTP POST through libcurl,
 * and hands back the page the server answered. PostFile drives it all: it claims the controller,
 * builds the form, sets the options, performs the request, then repeats it with a login when the
 * proxy or the server asks for one. The libcurl callbacks share one HttpControllerTransfer that
 * lives on PostFile's stack, and through it they gather the reply, feed the progress window and
 * notice a click on Cancel. The busy flag and the address are kept under the controller's lock,
 * while a proxy login that worked stays in the controller until the proxy settings change.
 */
#include "federation/http_controller.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "controls/dlg_progress.h"
#include "federation/internet_download.h"
#include "document/doc_format.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "services/logging.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

// A reply's page is a few lines of the service; more is not kept.
constexpr size_t kMaxReply = 64 * 1024;
// Rounds of credentials asked for, per kind (proxy, server).
constexpr int kAuthRounds = 3;

// The ids given here must be those that OnInitDialog fills and ReadControls reads; the plain
// labels carry -1 since no code addresses them.
ui::DialogTemplate AuthTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CHTTPAuthDlg::IDD;
  t.caption = "HTTP Authentication";
  t.size = {220, 110};
  t.controls = {
      {ControlKind::Static, -1, "The server requires authentication.", 0, 0, 0, 2, 1,
       {7, 7, 213, 15}},
      {ControlKind::Static, -1, "Host :", 0, 1, 0, 1, 1, {7, 20, 60, 28}},
      {ControlKind::Static, CHTTPAuthDlg::IDC_HOST, "", ui::CS_EXPAND, 1, 1, 1, 1,
       {65, 20, 213, 28}},
      {ControlKind::Static, -1, "Realm :", 0, 2, 0, 1, 1, {7, 32, 60, 40}},
      {ControlKind::Static, CHTTPAuthDlg::IDC_REALM, "", ui::CS_EXPAND, 2, 1, 1, 1,
       {65, 32, 213, 40}},
      {ControlKind::Static, -1, "Login :", 0, 3, 0, 1, 1, {7, 46, 60, 54}},
      {ControlKind::Edit, CHTTPAuthDlg::IDC_LOGIN, "", ui::CS_EXPAND, 3, 1, 1, 1,
       {65, 44, 213, 56}},
      {ControlKind::Static, -1, "Password :", 0, 4, 0, 1, 1, {7, 62, 60, 70}},
      {ControlKind::Edit, CHTTPAuthDlg::IDC_PASSWORD, "", ui::CS_PASSWORD | ui::CS_EXPAND, 4, 1,
       1, 1, {65, 60, 213, 72}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 5, 0, 1, 1, {108, 88, 158, 102}},
      {ControlKind::PushButton, ui::IDCANCEL, "Cancel", 0, 5, 1, 1, 1, {163, 88, 213, 102}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(AuthTemplate);

struct HttpControllerCurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct HttpControllerUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// What one reply said: its status line and the log-in it asks for.
struct Reply {
  // The HTTP status when a reply came, 407 as well when the proxy refused a tunnel, and the
  // negated CURLcode when the transfer failed otherwise.
  int32_t status = 0;
  std::string reason;
  std::string realm;
  std::string proxyRealm;
  // A CURLAUTH bit, 0 until a Basic or Digest challenge was read; askLogin falls back to Basic on
  // 0.
  long auth = 0;       // the method of WWW-Authenticate
  long proxyAuth = 0;  // the method of Proxy-Authenticate
  CURLcode code = CURLE_OK;
};

// What the callbacks of one post share.
struct HttpControllerTransfer {
  HTTPController* controller = nullptr;
  CDlgProgress* progress = nullptr;
  Reply reply;
  std::string body;
  bool cancelled = false;
  // No real count equals this start value, so the first progress call of a request differs from it
  // and reaches OnProgress.
  uint64_t shownDone = UINT64_MAX;
  uint64_t shownTotal = UINT64_MAX;
  HttpDirection shownDirection = HttpDirection::kSend;
};

// The method and realm of a challenge ("Basic realm=\"x\""); the method 0 when it is neither
// Basic nor Digest.
void ReadChallenge(std::string_view value, long& method, std::string& realm) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  const size_t space = value.find(' ');
  const std::string_view scheme = value.substr(0, space);
  long found = 0;
  if (EqualsNoCase(scheme, "Basic")) found = static_cast<long>(CURLAUTH_BASIC);
  if (EqualsNoCase(scheme, "Digest")) found = static_cast<long>(CURLAUTH_DIGEST);
  // The method doubles as the mark that a challenge was taken: it lives in the reply, so a second
  // header line of the same kind leaves method and realm as they are.
  if (found == 0 || method != 0) return;  // the first challenge understood is the one answered
  method = found;
  realm.clear();
  // Goes from one "=" to the next and steps back to the start of the name before it. In `Basic
  // realm="x"` the "=" is at 11, the name starts at 6 and reads "realm", and the value taken is x.
  // Other parameters, such as a nonce, are passed over.
  for (size_t at = value.find('='); at != std::string_view::npos; at = value.find('=', at + 1)) {
    size_t start = at;
    while (start > 0 && value[start - 1] != ' ' && value[start - 1] != ',') --start;
    if (!EqualsNoCase(value.substr(start, at - start), "realm")) continue;
    std::string_view rest = value.substr(at + 1);
    if (!rest.empty() && rest.front() == '"') {
      rest.remove_prefix(1);
      // Without a closing quote the find gives npos, and the rest of the line is taken.
      realm = std::string(rest.substr(0, rest.find('"')));
    } else {
      realm = std::string(rest.substr(0, rest.find(',')));
    }
    break;
  }
  realm = platform::Utf8ToCp1252(realm.substr(0, 255));
}

// Called by libcurl once per header line. Whatever happens it must return the full byte count, as
// any other value makes libcurl abort the transfer; exceptions are caught because they must not
// pass through C code.
size_t HttpControllerReadHeader(char* data, size_t size, size_t count, void* context) noexcept {
  auto& t = *static_cast<HttpControllerTransfer*>(context);
  const size_t n = size * count;
  try {
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // A new reply (after a "100 Continue" or a proxy's answer): what it asks replaces.
      Reply fresh;
      // The fresh reply also clears the realms and methods, so a challenge from an earlier reply
      // is not answered by mistake. A status line that does not parse leaves the former reply in
      // place.
      if (ParseHttpStatusLine(line, fresh.status, fresh.reason)) t.reply = fresh;
      return n;
    }
    const size_t colon = line.find(':');
    // The blank line that ends the headers has no colon and ends here.
    if (colon == std::string_view::npos) return n;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    if (EqualsNoCase(name, "WWW-Authenticate")) ReadChallenge(value, t.reply.auth, t.reply.realm);
    if (EqualsNoCase(name, "Proxy-Authenticate"))
      ReadChallenge(value, t.reply.proxyAuth, t.reply.proxyRealm);
  } catch (...) {
  }
  return n;
}

size_t ReadBody(char* data, size_t size, size_t count, void* context) noexcept {
  auto& t = *static_cast<HttpControllerTransfer*>(context);
  const size_t n = size * count;
  try {
    // Appends just what still fits: with 65000 bytes kept, a block of 16384 adds 536 and the body
    // stays at 65536.
    if (t.body.size() < kMaxReply) t.body.append(data, std::min(n, kMaxReply - t.body.size()));
  } catch (...) {
  }
  return n;  // the rest of a long page is read and passed over
}

// Returning nonzero makes libcurl end the transfer with an error, which is how Cancel stops a
// post. The window is updated first and the Cancel flag read after, so a click taken during that
// update counts in the same call.
int HttpControllerReportProgress(void* context, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                   curl_off_t ulNow) noexcept {
  auto& t = *static_cast<HttpControllerTransfer*>(context);
  try {
    // While the request goes out, the bytes sent; once the reply comes, the bytes received.
    const bool sending = dlNow == 0 && ulTotal > 0;
    const uint64_t done = static_cast<uint64_t>(sending ? ulNow : dlNow);
    const uint64_t total = static_cast<uint64_t>(sending ? ulTotal : dlTotal);
    const HttpDirection direction = sending ? HttpDirection::kSend : HttpDirection::kReceive;
    // libcurl calls far more often than the numbers change; the status text is rebuilt when one of
    // the three differs from what was last shown.
    if (done != t.shownDone || total != t.shownTotal || direction != t.shownDirection) {
      t.shownDone = done;
      t.shownTotal = total;
      t.shownDirection = direction;
      t.controller->OnProgress(done, total, direction);
    } else if (t.progress) {
      // Nothing moves while the server works on the post: the window still paints and takes a
      // click on Cancel (libcurl calls here about once a second while it waits).
      t.progress->SetPos(t.progress->GetPos());
    }
    if (t.progress && t.progress->IsCancelled()) {
      // Kept apart from the curl error so that askLogin opens no dialog after a cancel and
      // PostFile reports a failure.
      t.cancelled = true;
      return 1;
    }
  } catch (...) {
    // An exception from the window or the text ends the post the same way as a cancel.
    t.cancelled = true;
    return 1;
  }
  return 0;
}

// libcurl calls this once the connection is ready and before the request goes out; the OK value
// lets the request proceed, so a failure to show the text does not stop the post.
int ConnectionMade(void* context, char*, char*, int, int) noexcept {
  auto& t = *static_cast<HttpControllerTransfer*>(context);
  try {
    t.controller->OnConnected();
  } catch (...) {
  }
  return CURL_PREREQFUNC_OK;
}

// The amount done, or with `whole` the total after its slash. Below 1048576 bytes it counts in
// units of 1024, rounded down: 512000 gives 500 Ko, while 1572864 gives 1.50 Mo.
std::string FormatAmount(uint64_t bytes, bool whole) {
  if (bytes < 1048576)
    return FormatString(whole ? " / %ld Ko" : "%ld Ko", static_cast<long>(bytes / 1024));
  return FormatString(whole ? "/ %#.2f Mo" : "%#.2f Mo", static_cast<double>(bytes) / 1048576.0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CHTTPAuthDlg

CHTTPAuthDlg::CHTTPAuthDlg() : ui::Dialog(AuthTemplate()) {}

// Copies the members into the controls once, so the caller sets host and realm before DoModal.
bool CHTTPAuthDlg::OnInitDialog() {
  SetItemText(IDC_LOGIN, m_strLogin);
  SetItemText(IDC_PASSWORD, m_strPassword);
  SetItemText(IDC_HOST, m_strHost);
  SetItemText(IDC_REALM, m_strRealm);
  return true;
}

void CHTTPAuthDlg::ReadControls() {
  m_strLogin = GetItemText(IDC_LOGIN);
  m_strPassword = GetItemText(IDC_PASSWORD);
}

void CHTTPAuthDlg::OnOK() {
  ReadControls();
  EndDialog(ui::IDOK);
}

// The typed text reaches the members here too; the caller must go by DoModal's result to tell a
// cancel from an OK.
void CHTTPAuthDlg::OnCancel() {
  ReadControls();
  EndDialog(ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// HTTPController

HTTPController& GetHTTPController() {
  // Built at the first call and shared by its callers, so the busy flag and the kept proxy login
  // are common to them.
  static HTTPController controller;
  return controller;
}

// Takes the lock because PostFile writes the address under it; "?" stands for no post under way.
std::string HTTPController::AddressText() {
  std::scoped_lock lock(m_lock);
  return m_bBusy ? m_strAddress : std::string("?");
}

void HTTPController::OnConnecting() {
  if (!m_pProgress) return;
  m_pProgress->SetStatus(FormatString("Connection à : %s...", AddressText().c_str()));
  // Each login round sends the whole form again, so the bar goes back to the start.
  m_pProgress->SetPos(0);
}

void HTTPController::OnConnected() {
  if (!m_pProgress) return;
  m_pProgress->SetStatus(FormatString("Connecté à : %s...", AddressText().c_str()));
}

// PostFile calls this while it still holds the busy flag, so the address is there to show.
void HTTPController::OnDisconnected() {
  if (!m_pProgress) return;
  m_pProgress->SetStatus(FormatString("Déconnecté de : %s...", AddressText().c_str()));
}

std::string HTTPController::FormatProgress(uint64_t done, uint64_t total,
                                           HttpDirection direction) {
  // Also true when the total is 0, that is when the size is not known, so a reply of untold length
  // shows the waiting text.
  if (done >= total) return "Attente réponse du serveur. Patientez...";
  const bool sending = direction == HttpDirection::kSend;
  // With 512000 of 2097152 bytes sent, the amounts read "500 Ko / 2.00 Mo envoyés".
  return FormatString("%s: %s %s %s", sending ? "Transfert de donnéees" : "Lecture réponse du serveur",
                      FormatAmount(done, false).c_str(), FormatAmount(total, true).c_str(),
                      sending ? "envoyés" : "reçus");
}

void HTTPController::OnProgress(uint64_t done, uint64_t total, HttpDirection direction) {
  if (!m_pProgress) return;
  // The bar's position is a percentage rounded down, 512000 of 2097152 giving 24, and held to 100
  // at most; with no total known it stays where it is.
  m_pProgress->SetStatus(FormatProgress(done, total, direction));
  // Moving the bar lets the window paint and take a click on Cancel.
  m_pProgress->SetPos(total != 0 ? static_cast<int32_t>(std::min<uint64_t>(done, total) * 100 / total)
                                 : m_pProgress->GetPos());
}

void HTTPController::RefreshProxy() {
  const std::string host = GetSettingString("HTTP", "ProxyHost", "");
  const int32_t port = GetSettingInt("HTTP", "ProxyPort", 0);
  const bool use = GetSettingInt("HTTP", "ProxyUse", 0) != 0;
  // Unchanged settings keep the login. Any change drops it below, so that credentials typed for
  // one proxy are not sent to another.
  if (use == m_bProxyUse && host == m_strProxyHost && port == m_nProxyPort) return;
  m_strProxyHost = host;
  m_nProxyPort = port;
  m_bProxyUse = use;
  m_strProxyLogin.clear();
  m_strProxyPassword.clear();
  m_nProxyAuth = 0;
}

// True when the final status is 200 to 299 and nothing was cancelled. It returns false with an
// empty reply when a post is already running, libcurl gives no handle or the file cannot be
// attached.
bool HTTPController::PostFile(const std::string& url, const std::string& file,
                              const HttpPostFields& fields, std::string& reply) {
  reply.clear();
  RefreshProxy();
  {
    std::scoped_lock lock(m_lock);
    // Test and set happen under one lock, so two threads cannot both start; the second is refused
    // at once and does not wait.
    if (m_bBusy) return false;
    m_bBusy = true;
    m_strAddress = url;
  }
  // Frees the controller on every way out. It must stand after the busy test: a refused call would
  // otherwise clear the flag of the post that is running.
  struct Idle {
    HTTPController& c;
    ~Idle() {
      std::scoped_lock lock(c.m_lock);
      c.m_bBusy = false;
      c.m_strAddress.clear();
    }
  } idle{*this};
  // A failure before anything is sent leaves 0 here.
  m_nLastStatus = 0;

  std::unique_ptr<CURL, HttpControllerCurlDeleter> curl(curl_easy_init());
  if (!curl) return false;
  CURL* c = curl.get();
  // The handle refers to this form without owning it, so it must live until the last send, login
  // rounds included.
  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
  for (const auto& [name, value] : fields) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, name.c_str());
    // The explicit size lets a value with zero bytes in it go out whole.
    curl_mime_data(part, value.data(), value.size());
    curl_mime_type(part, "text/plain");
  }
  // The body streams from the file itself: no copy of the registrations is written.
  const std::string fsPath = platform::ToFsPath(file).string();
  const size_t slash = file.find_last_of("/\\");
  const std::string lastName = slash == std::string::npos ? file : file.substr(slash + 1);
  curl_mimepart* filePart = curl_mime_addpart(mime.get());
  curl_mime_name(filePart, "Fichier");
  if (curl_mime_filedata(filePart, fsPath.c_str()) != CURLE_OK) return false;
  // curl_mime_filedata sets a file name from the local path, so this call has to follow it to put
  // the caller's own last name in its place.
  curl_mime_filename(filePart, lastName.c_str());
  curl_mime_type(filePart, "text/plain");

  const std::string address = platform::Cp1252ToUtf8(url);
  HttpControllerTransfer transfer;
  transfer.controller = this;
  transfer.progress = m_pProgress;
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  // An address with any other scheme, such as file or ftp, makes the transfer fail.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Rimbo");
  // Keeps libcurl from using signals for its timeouts, which does not mix with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Both checks are needed for https: this one that the certificate comes from a known authority,
  // the next that it was issued for the host addressed.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const auto ca = platform::GetEnvText("SSL_CERT_FILE"); ca && !ca->empty())
    curl_easy_setopt(c, CURLOPT_CAINFO, ca->c_str());
  // A header name without a value removes libcurl's own "Expect: 100-continue", so the body goes
  // out without waiting for an interim answer. The handle keeps just the pointer, hence the owner
  // that lasts to the end of the post.
  struct curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                         &curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT,
                   static_cast<long>(GetSettingInt("Internet", "ConnectTimeoutSeconds", 30)));
  // A reply that never comes, or never ends, ends the post all the same; no limit is no choice.
  const auto limit = [](const char* key, int32_t byDefault) {
    // A setting of 0 would mean no limit to libcurl, so 0 and negative values give the default.
    const int32_t seconds = GetSettingInt("Internet", key, byDefault);
    return static_cast<long>(seconds >= 1 ? seconds : byDefault);
  };
  // Under 1 byte a second means that nothing moves: by default 180 such seconds end the post. The
  // total time counts for each send, so a login round starts with a full one.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limit("ReceiveTimeoutSeconds", 180));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, limit("TotalTimeoutSeconds", 1800));
  // The proxy is the one of the settings, or none; the environment's is not used.
  std::string proxy;
  if (m_bProxyUse && !m_strProxyHost.empty()) {
    proxy = "http://" + platform::Cp1252ToUtf8(m_strProxyHost) + ":" + std::to_string(m_nProxyPort);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    // A login that worked before goes with the first request, which spares the user the dialog.
    if (!m_strProxyLogin.empty()) {
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, m_strProxyLogin.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, m_strProxyPassword.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYAUTH, m_nProxyAuth);
    }
  }
  curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HttpControllerReadHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &ReadBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // libcurl calls the progress function only with this switched off, and without it Cancel would
  // have no effect.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &HttpControllerReportProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &ConnectionMade);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, &transfer);

  // Sends the request once with the options the handle holds at that moment. The former reply and
  // page are cleared first, so what is read afterwards belongs to the last round alone.
  const auto send = [&] {
    transfer.reply = Reply();
    transfer.body.clear();
    transfer.shownDone = transfer.shownTotal = UINT64_MAX;
    OnConnecting();
    transfer.reply.code = curl_easy_perform(c);
    // When a tunnel is refused, perform returns an error; setting 407 by hand lets askLogin treat
    // it as any proxy challenge. Other errors turn negative: a failed connection, code 7, gives
    // -7.
    long connectCode = 0;
    // A proxy that refused the tunnel of an https address answered the CONNECT itself.
    if (transfer.reply.code != CURLE_OK &&
        curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode) == CURLE_OK &&
        connectCode == 407)
      transfer.reply.status = 407;
    else if (transfer.reply.code != CURLE_OK)
      transfer.reply.status = -static_cast<int32_t>(transfer.reply.code);
    OnDisconnected();
  };
  send();

  // A login asked while the reply is 407 (`proxy`: the proxy's) or 401 (the server's), at most
  // kAuthRounds times; each answer is sent with the scheme the reply offered, basic when it named
  // none. A proxy login that got past is kept for later posts.
  const auto askLogin = [&](bool proxy, const std::string& where) {
    const int32_t status = proxy ? 407 : 401;
    for (int round = 0;
         round < kAuthRounds && transfer.reply.status == status && !transfer.cancelled; ++round) {
      CHTTPAuthDlg dlg;
      dlg.m_strHost = where;
      dlg.m_strRealm = proxy ? transfer.reply.proxyRealm : transfer.reply.realm;
      // Giving up leaves the 401 or 407 standing, and PostFile then returns false.
      if (dlg.DoModal() != ui::IDOK) break;
      const long offered = proxy ? transfer.reply.proxyAuth : transfer.reply.auth;
      const long method = offered != 0 ? offered : static_cast<long>(CURLAUTH_BASIC);
      // libcurl copies option strings, so the dialog may go out of scope after the round while the
      // handle keeps the login for further sends.
      curl_easy_setopt(c, proxy ? CURLOPT_PROXYUSERNAME : CURLOPT_USERNAME, dlg.m_strLogin.c_str());
      curl_easy_setopt(c, proxy ? CURLOPT_PROXYPASSWORD : CURLOPT_PASSWORD,
                       dlg.m_strPassword.c_str());
      curl_easy_setopt(c, proxy ? CURLOPT_PROXYAUTH : CURLOPT_HTTPAUTH, method);
      send();
      // The server may still answer 401 here: the proxy let the request through, which is all its
      // login has to prove.
      if (proxy && transfer.reply.status != 407 && transfer.reply.code == CURLE_OK) {
        // Later posts go through the proxy with the credentials that worked.
        m_strProxyLogin = dlg.m_strLogin;
        m_strProxyPassword = dlg.m_strPassword;
        m_nProxyAuth = method;
      }
    }
  };
  // The proxy comes first, since the server's own challenge can arrive only once the proxy lets
  // the request pass.
  askLogin(true, FormatString("%s:%d", m_strProxyHost.c_str(), m_nProxyPort));

  // Shown in the login dialog when the address cannot be taken apart.
  std::string host = "?";
  int32_t port = 0;
  {
    std::unique_ptr<CURLU, HttpControllerUrlDeleter> parsed(curl_url());
    char* part = nullptr;
    if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
      if (curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = platform::Utf8ToCp1252(part);
        curl_free(part);
      }
      // The flag supplies the scheme's port when the address has none: 443 for https, 80 for http.
      if (curl_url_get(parsed.get(), CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        port = std::atoi(part);
        curl_free(part);
      }
    }
  }
  askLogin(false, FormatString("%s:%d", host.c_str(), port));

  m_nLastStatus = transfer.reply.status;
  if (m_pProgress)
    m_pProgress->SetStatus(
        FormatString("HTTP result: %d - %s", transfer.reply.status, transfer.reply.reason.c_str()));
  // A refused tunnel leaves both a curl error and status 407; it counts as a login not given, not
  // as a failed transfer, and is not logged.
  if (transfer.reply.code != CURLE_OK && transfer.reply.status != 407)
    LogMessage(LOG_ERROR, "Post to %s failed: %s", "Echec de l'envoi vers %s : %s", url.c_str(),
               curl_easy_strerror(transfer.reply.code));
  // The page is handed over on a failure too, so the caller can show what the server said.
  reply = transfer.body;
  // A cancelled transfer is a failure, whatever came before it.
  return !transfer.cancelled && transfer.reply.code == CURLE_OK && transfer.reply.status >= 200 &&
         transfer.reply.status <= 299;
}
