/*
 * Runs the HTTP controller's file post against small local web servers and checks both what
 * arrives and what the caller gets back. The fixture writes a sample export, points the settings
 * at a temporary file and installs a headless user interface, so log-in dialogs are answered from
 * a queue filled before the post starts. A post then travels from the controller to the server,
 * whose request and post logs are read back as text and compared with the expected parts, request
 * counts and authorization schemes. The later tests drive the progress window's update observer,
 * which runs while a post is in flight, to start a second post or to press Cancel.
 */
#include "federation/http_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "controls/dlg_progress.h"
#include "federation/test_servers.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;

// The test's web server takes these credentials; they reach it on its standard input.
constexpr const char* kLogin = "orga";
// The password holds a colon itself, so a reader of the "login:password" line has to cut at the
// first colon and not at the last.
constexpr const char* kPassword = "s3cret:42";

// Two lowercase hex digits for each byte, high half first: 0xe9 gives 14 and 9, hence "e9". The
// loop variable is unsigned because a plain char may be negative above 0x7f, and the shift would
// then index outside the digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char ch : bytes) {
    out += digits[ch >> 4];
    out += digits[ch & 15];
  }
  return out;
}

// A part of a post as the server's log writes it (json.dumps of the email parser's reading).
std::string Part(const std::string& name, const char* filename, const std::string& bytes) {
  // A null `filename` marks a plain field and is written as the bare word null, while a file gets
  // its quoted name. Part("a", nullptr, "1") gives {"name": "a", "filename": null, "type":
  // "text/plain", "hex": "31"}. Names are inserted without JSON escaping, so keep quotes,
  // backslashes and non-ASCII characters out of them; the content may hold any byte since it goes
  // through Hex.
  return "{\"name\": \"" + name + "\", \"filename\": " +
         (filename ? "\"" + std::string(filename) + "\"" : std::string("null")) +
         ", \"type\": \"text/plain\", \"hex\": \"" + Hex(bytes) + "\"}";
}

// Counts the lines that begin with `start`, not its occurrences inside a line. A last line without
// a newline counts too, and an empty text gives 0.
size_t CountLines(const std::string& text, const std::string& start) {
  size_t count = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // compare() shortens the range at the end of the text, so a last line shorter than `start` is
    // simply unequal.
    if (text.compare(at, start.size(), start) == 0) ++count;
    at = end + 1;
  }
  return count;
}

// The newline ends a line rather than separating two: "a\nb\n" gives two entries and no empty
// third, so the size equals the number of posts logged. An empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

class HttpControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings written by the tests and read by the controller go to this file under the
    // temporary root.
    g_strSettingsPath = (m_root.Path() / "Rimbo.ini").string();
    // The export: CP1252 bytes, CRLF lines, a tab, a byte the multipart layout must keep.
    m_export = std::string("Nom\tPr\xe9nom\r\nDupr\xe9\tH\xe9l\xe8ne\r\n\x00--end\r\n", 34);
    // The explicit length of 34 above is needed because the text holds a zero byte, at which a
    // plain C string would end. With these 3000 bytes the export is 3034 bytes long.
    m_export += std::string(3000, 'x');
    testkit::WriteFile(m_files / "exportData.txt", m_export);
  }
  void TearDown() override {
    // The observer is shared by all progress windows and the tests' lambdas capture their locals
    // by reference, so it must not outlive the test.
    CDlgProgress::SetUpdateObserver({});
    g_strSettingsPath.clear();
    // A queued dialog that was never opened is left over here and fails the test, so each queued
    // log-in is also a check that the controller asked for it.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
  std::string File() const { return (m_files / "exportData.txt").string(); }
  // Needs the settings path from SetUp. The controller exists before these values are written, so
  // the tests rely on it reading them when a post starts. A failed ASSERT leaves this helper only,
  // not the calling test.
  static void UseProxy(int port, bool use) {
    ASSERT_TRUE(WriteSettingString("HTTP", "ProxyHost", "127.0.0.1"));
    ASSERT_TRUE(WriteSettingInt("HTTP", "ProxyPort", port));
    ASSERT_TRUE(WriteSettingInt("HTTP", "ProxyUse", use ? 1 : 0));
  }
  // The next log-in dialog: checks what it shows, types the credentials, presses `button`.
  void QueueLogin(const std::string& host, const std::string& realm, const std::string& login,
                  const std::string& password, int button) {
    // The lambda runs later, inside PostFile, when this function's arguments may be gone; it
    // therefore captures copies.
    m_ui.QueueDialog(CHTTPAuthDlg::IDD, [=](ui::Dialog& dlg) {
      EXPECT_EQ(dlg.GetWindowText(), "HTTP Authentication");
      EXPECT_EQ(dlg.GetItemText(CHTTPAuthDlg::IDC_HOST), host);
      EXPECT_EQ(dlg.GetItemText(CHTTPAuthDlg::IDC_REALM), realm);
      dlg.SetItemText(CHTTPAuthDlg::IDC_LOGIN, login);
      dlg.SetItemText(CHTTPAuthDlg::IDC_PASSWORD, password);
      dlg.UserClick(button);
    });
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_files;
  testkit::TempDir m_served;
  // The proxy is to come from the settings alone, so the two environment variables that could name
  // another one are overridden for the life of the fixture.
  testkit::ScopedEnv m_noProxy{"http_proxy", std::nullopt};
  testkit::ScopedEnv m_noProxyAll{"ALL_PROXY", std::nullopt};
  ui::headless::HeadlessBackend m_ui;
  // Declared after the backend it refers to and so destroyed before it. The controller comes last
  // and goes first, while the backend is still installed.
  ui::ScopedBackend m_installed{m_ui};
  std::string m_export;
  HTTPController m_http;
};

// Both posts use one controller and one server, so the log grows by a line per case. The failures
// come after the status check because they may change the last status.
TEST_F(HttpControllerTest, FieldsInTheirOrderThenTheFile) {
  testkit::WriteFile(m_served / "reply.txt", "OK 2 coureurs");
  fedtest::HttpTestServer server(m_served.Path());
  ASSERT_TRUE(server.Running());
  struct Case {
    const char* why;
    HttpPostFields fields;
    // The expected parts in order: the fields as given, then the file under the name "Fichier"
    // with its bare file name and no folder.
    std::string parts;
  };
  const std::vector<Case> kCases = {
      {"two fields, then the file",
       {{"idcompet", "4711"}, {"cle", "a b\xe9"}},
       Part("idcompet", nullptr, "4711") + ", " + Part("cle", nullptr, "a b\xe9") + ", " +
           Part("Fichier", "exportData.txt", m_export)},
      {"no field: the file alone", {}, Part("Fichier", "exportData.txt", m_export)},
  };
  for (size_t i = 0; i < kCases.size(); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.why);
    std::string reply;
    EXPECT_TRUE(m_http.PostFile(server.Url("/post/up"), File(), c.fields, reply));
    EXPECT_EQ(reply, "OK 2 coureurs");
    const std::vector<std::string> posts = Lines(server.Posts());
    // The log is not emptied between the cases: after case 0 it holds one post, after case 1 two,
    // and posts[i] belongs to case i.
    ASSERT_EQ(posts.size(), i + 1);
    // The search includes both brackets of the array, so an extra part, a missing one or another
    // order fails, not only wrong content.
    EXPECT_NE(posts[i].find("\"parts\": [" + c.parts + "]"), std::string::npos) << posts[i];
    EXPECT_NE(posts[i].find("multipart/form-data; boundary="), std::string::npos);
  }
  EXPECT_EQ(m_http.GetLastStatus(), 200);

  std::string reply;
  EXPECT_FALSE(m_http.PostFile(server.Url("/nowhere"), File(), {}, reply)) << "404";
  EXPECT_FALSE(m_http.PostFile("http://127.0.0.1:1/post", File(), {}, reply)) << "no server";
  EXPECT_FALSE(m_http.PostFile(server.Url("/post/up"), (m_files / "none.txt").string(), {}, reply))
      << "no file";
}

// The server asks for a log-in: three rounds of the dialog at most, then the last reply counts.
TEST_F(HttpControllerTest, ServerLogInRounds) {
  // The controller is shared by the cases, and after a post that succeeded the next case is asked
  // again: a server log-in is not kept between posts, unlike the proxy's below.
  fedtest::HttpTestServer server(m_served.Path(), {}, {}, {"--credentials-on-stdin"},
                                 std::string(kLogin) + ":" + kPassword + "\n");
  ASSERT_TRUE(server.Running());
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  struct Case {
    const char* why;
    const char* route;
    std::vector<std::pair<std::string, int>> rounds;  // password typed, button
    bool posted;
    // The first request goes out without credentials, and each dialog closed with OK adds one.
    // Three wrong passwords make 1 + 3 = 4, success at the second round 1 + 2 = 3, and Cancel
    // leaves 1.
    size_t requests;
    // Null when no post may appear in the log at all.
    const char* scheme;  // of the authorization the post that arrived carried
  };
  const std::vector<Case> kCases = {
      {"three wrong passwords: false after the fourth request",
       "basic401",
       {{"faux", ui::IDOK}, {"faux", ui::IDOK}, {"faux", ui::IDOK}},
       false,
       4,
       nullptr},
      {"right at the second round", "basic401", {{"faux", ui::IDOK}, {kPassword, ui::IDOK}}, true,
       3, "Basic ****"},
      {"Cancel ends the rounds", "basic401", {{kPassword, ui::IDCANCEL}}, false, 1, nullptr},
      {"Digest asked, Digest answered from the first challenge", "digest401",
       {{kPassword, ui::IDOK}}, true, 2, "Digest ****"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The logs accumulate, so without removing them the counts of one case would include those
    // before it.
    fs::remove(m_served / "requests.log");
    fs::remove(m_served / "posts.log");
    for (const auto& [password, button] : c.rounds)
      QueueLogin(host, "Rimbo test", kLogin, password, button);
    std::string reply;
    EXPECT_EQ(m_http.PostFile(server.Url(std::string("/") + c.route + "/up"), File(),
                              {{"a", "1"}}, reply),
              c.posted);
    // Checked inside the loop as well, so that a dialog left over is reported under its own case
    // and cannot answer the next one.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    EXPECT_EQ(CountLines(server.Requests(), "POST "), c.requests);
    const std::string posts = server.Posts();
    if (c.scheme)
      EXPECT_NE(posts.find(std::string("\"Authorization\": \"") + c.scheme + "\""),
                std::string::npos)
          << posts;
    else
      EXPECT_EQ(posts, "");
    // The log shows "****" in place of the credentials; this makes sure the password typed does
    // not reach it in plain form.
    EXPECT_EQ(posts.find(kPassword), std::string::npos);
  }
}

// A proxy that wants a log-in: Cancel gives up; credentials that worked serve the next post
// from its first request on.
TEST_F(HttpControllerTest, ProxyLogInIsKept) {
  fedtest::HttpTestServer proxy(m_served.Path(), {}, {},
                                {"--proxy-realm", "Proxy du club", "--credentials-on-stdin"},
                                std::string(kLogin) + ":" + kPassword + "\n");
  ASSERT_TRUE(proxy.Running());
  UseProxy(proxy.Port(), true);
  const std::string host = "127.0.0.1:" + std::to_string(proxy.Port());
  // Any address is reached through the proxy, which serves it itself.
  const std::string url = "http://127.0.0.1:" + std::to_string(proxy.Port()) + "/post/up";

  // The right password is typed but Cancel is pressed, so the post must fail on the button alone.
  QueueLogin(host, "Proxy du club", kLogin, kPassword, ui::IDCANCEL);
  std::string reply;
  EXPECT_FALSE(m_http.PostFile(url, File(), {}, reply));
  EXPECT_EQ(m_http.GetLastStatus(), 407);
  EXPECT_EQ(proxy.Posts(), "");

  QueueLogin(host, "Proxy du club", kLogin, kPassword, ui::IDOK);
  EXPECT_TRUE(m_http.PostFile(url, File(), {}, reply));
  // Taken after the log-in succeeded. Exactly one more request means the kept credentials went
  // along at once; a first attempt without them would have made it two.
  const size_t before = CountLines(proxy.Requests(), "POST ");
  EXPECT_TRUE(m_http.PostFile(url, File(), {}, reply)) << "no dialog the second time";
  EXPECT_EQ(CountLines(proxy.Requests(), "POST "), before + 1);
  const std::vector<std::string> posts = Lines(proxy.Posts());
  // Two posts, not three: the cancelled one never reached the log.
  ASSERT_EQ(posts.size(), 2u);
  for (const std::string& post : posts) {
    EXPECT_NE(post.find("\"proxied\": true"), std::string::npos) << post;
    EXPECT_NE(post.find("\"Proxy-Authorization\": \"Basic ****\""), std::string::npos) << post;
  }

  // Another proxy in the settings: the credentials that worked are not handed to it.
  ASSERT_TRUE(WriteSettingString("HTTP", "ProxyHost", "localhost"));
  // "localhost" leads to the same server and port, but the host text differs, and that is enough
  // for the dialog to open again.
  QueueLogin("localhost:" + std::to_string(proxy.Port()), "Proxy du club", kLogin, kPassword,
             ui::IDCANCEL);
  EXPECT_FALSE(m_http.PostFile(url, File(), {}, reply));
  EXPECT_EQ(Lines(proxy.Posts()).size(), 2u);
}

TEST_F(HttpControllerTest, ProgressLines) {
  struct Case {
    uint64_t done;
    uint64_t total;
    HttpDirection direction;
    const char* text;
  };
  // Amounts under 1 Mo are whole Ko rounded down, so 1023 bytes give 0; larger ones have two
  // decimals, as 5000000 / 1048576 = 4.77. When nothing is left to receive, or the total is 0, the
  // waiting text replaces the amounts. Texts are compared exactly, spacing included.
  const Case kCases[] = {
      {2048, 5000000, HttpDirection::kReceive, "Lecture réponse du serveur: 2 Ko / 4.77 Mo reçus"},
      {1048576, 3145728, HttpDirection::kReceive,
       "Lecture réponse du serveur: 1.00 Mo / 3.00 Mo reçus"},
      {1023, 4096, HttpDirection::kReceive, "Lecture réponse du serveur: 0 Ko  / 4 Ko reçus"},
      {5000, 5000, HttpDirection::kReceive, "Attente réponse du serveur. Patientez..."},
      {10, 0, HttpDirection::kReceive, "Attente réponse du serveur. Patientez..."},
      {4096, 8192, HttpDirection::kSend, "Transfert de donnéees: 4 Ko  / 8 Ko envoyés"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HTTPController::FormatProgress(c.done, c.total, c.direction), c.text);
  }

  // The bar follows the share done.
  CDlgProgress progress;
  ASSERT_TRUE(progress.Create());
  m_http.SetProgressWindow(&progress);
  m_http.OnProgress(2048, 5000000, HttpDirection::kReceive);
  // 2048 of 5000000 is 0.04 percent, shown as 0; 3750000 of 5000000 is 75.
  EXPECT_EQ(progress.GetPos(), 0);
  m_http.OnProgress(3750000, 5000000, HttpDirection::kReceive);
  EXPECT_EQ(progress.GetPos(), 75);
  // The controller belongs to the fixture and outlives this local window, so its pointer is taken
  // back before the window goes.
  m_http.SetProgressWindow(nullptr);
  progress.DestroyWindow();
}

// The progress window pumps the thread while a post runs: a second post started meanwhile is
// refused, and Cancel makes the post fail.
TEST_F(HttpControllerTest, SecondPostAndCancelFail) {
  fedtest::HttpTestServer server(m_served.Path());
  ASSERT_TRUE(server.Running());
  CDlgProgress progress;
  ASSERT_TRUE(progress.Create());
  progress.EnableCancel(true);
  m_http.SetProgressWindow(&progress);

  int inner = 0;
  // Runs from within the outer PostFile, on the same controller, which is how the second post
  // comes to overlap the first.
  CDlgProgress::SetUpdateObserver([&](CDlgProgress&) {
    std::string reply;
    EXPECT_FALSE(m_http.PostFile(server.Url("/post/inner"), File(), {}, reply));
    ++inner;
  });
  std::string reply;
  EXPECT_TRUE(m_http.PostFile(server.Url("/post/outer"), File(), {}, reply));
  // Without this the test would also pass if the observer had never run and no second post had
  // been tried.
  EXPECT_GT(inner, 0);
  EXPECT_EQ(CountLines(server.Requests(), "POST /post/inner"), 0u);

  CDlgProgress::SetUpdateObserver([](CDlgProgress& p) { p.UserClick(ui::IDCANCEL); });
  EXPECT_FALSE(m_http.PostFile(server.Url("/post/cancelled"), File(), {}, reply));
  EXPECT_TRUE(progress.IsCancelled());
  m_http.SetProgressWindow(nullptr);
  progress.DestroyWindow();
}

// Once the post is sent nothing moves while the server works on it, yet the window goes on
// taking the thread's messages: Cancel ends the wait (the server would hold its reply a minute)
// and the post fails.
TEST_F(HttpControllerTest, CancelWhileTheServerHoldsItsReply) {
  fedtest::HttpTestServer server(m_served.Path());
  ASSERT_TRUE(server.Running());
  testkit::WriteFile(m_served / "reply.txt", "Merci");
  CDlgProgress progress;
  ASSERT_TRUE(progress.Create());
  progress.EnableCancel(true);
  m_http.SetProgressWindow(&progress);
  CDlgProgress::SetUpdateObserver([&](CDlgProgress& p) {
    // The post appears in the log only once the server has received it, so Cancel falls in the
    // wait for the reply and not in the sending.
    if (!server.Posts().empty()) p.UserClick(ui::IDCANCEL);
  });
  std::string reply;
  EXPECT_FALSE(m_http.PostFile(server.Url("/hold/cancelled"), File(), {}, reply));
  // Cleared here because the lambda refers to the local server, which is destroyed before TearDown
  // runs.
  CDlgProgress::SetUpdateObserver({});
  EXPECT_TRUE(progress.IsCancelled());
  EXPECT_EQ(reply, "");
  m_http.SetProgressWindow(nullptr);
  progress.DestroyWindow();
}

// A service that holds its reply past the total time-out ends the post: it fails, and the next
// post is taken.
TEST_F(HttpControllerTest, HeldReplyEndsAtTheTotalTimeOut) {
  fedtest::HttpTestServer server(m_served.Path());
  ASSERT_TRUE(server.Running());
  testkit::WriteFile(m_served / "reply.txt", "Merci");
  // The 2 second limit stays in the settings for the rest of the test, so the second post must
  // also finish within it.
  ASSERT_TRUE(WriteSettingInt("Internet", "TotalTimeoutSeconds", 2));
  std::string reply;
  EXPECT_FALSE(m_http.PostFile(server.Url("/hold/never"), File(), {}, reply));
  EXPECT_EQ(reply, "");
  testkit::WriteFile(m_served / "release", "");
  // Same controller as the post that timed out: success shows that the refusal of overlapping
  // posts ended with it.
  EXPECT_TRUE(m_http.PostFile(server.Url("/post/next"), File(), {}, reply));
  EXPECT_EQ(reply, "Merci");
}

}  // namespace
