/*
 * Checks downloads to a file, with and without a progress window, against local HTTP and HTTPS
 * servers, and then the wording of transfer failures. The fixture makes test certificates and a
 * served file before each test; a download goes to a separate, initially empty folder, so its
 * listing shows whether partial or temporary files remain. The progress variant reports through a
 * number and an error text, the silent ones through "YES" or a bool. The last test needs no
 * server: it fills result structures by hand and compares the French and English descriptions.
 */
#include "federation/internet_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "controls/dlg_progress.h"
#include "federation/test_servers.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;

// What the web server of the test serves: a file long enough to arrive in several reads.
std::string Payload() {
  // Every row ends in its own number, so a lost, repeated or swapped stretch shows in the
  // comparison. In UTF-8 the 4000 rows come to 86,890 bytes.
  std::string bytes;
  for (int i = 0; i < 4000; ++i) bytes += "Dupré\tHélène\t" + std::to_string(i) + "\r\n";
  return bytes;
}

// Names in a folder, to see that nothing but the whole download is left.
std::vector<std::string> Names(const fs::path& folder) {
  // The order of a directory listing is unspecified; the tests compare with no name or a single
  // one, for which it does not matter. With more files the result would have to be sorted first.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

class InternetDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Members are built before SetUp, so `m_direct` receives the path of ca.pem before the
    // certificates are made here. `m_certs` must stay declared ahead of it.
    ASSERT_TRUE(fedtest::MakeTestCertificates(m_certs.Path()));
    testkit::WriteFile(m_served / "runners.txt", Payload());
  }
  void TearDown() override {
    CDlgProgress::SetUpdateObserver({});
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
  std::string Target() const { return (m_target / "runners.txt").string(); }

  testkit::DataRoot m_root;
  testkit::TempDir m_certs;
  testkit::TempDir m_served;
  // Kept apart from the served folder, so that anything found here was put there by the download.
  testkit::TempDir m_target;
  fedtest::DirectDownloads m_direct{m_certs / "ca.pem"};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

TEST_F(InternetDownloadTest, ProgressDownloadTellsWholeCutAndFailed) {
  // Two servers share one folder; the second speaks HTTPS because it is given a certificate and
  // key.
  fedtest::HttpTestServer http(m_served.Path());
  fedtest::HttpTestServer https(m_served.Path(), (m_certs / "server.pem").string(),
                                (m_certs / "server.key").string());
  ASSERT_TRUE(http.Running());
  ASSERT_TRUE(https.Running());
  struct Case {
    const char* why;
    std::string url;
    // 0 is a whole file, -1 a request that failed with an error text, -2 a transfer that stopped
    // before its end, which is also what Cancel gives.
    int result;
    const char* error;  // part of the error text
    bool file;
  };
  const std::vector<Case> kCases = {
      {"whole, length announced", http.Url("/files/runners.txt"), 0, "", true},
      {"whole over https", https.Url("/files/runners.txt"), 0, "", true},
      {"no length announced: the whole reply", http.Url("/noclen/runners.txt"), 0, "", true},
      {"closed before the announced length", http.Url("/short/runners.txt"), -2, "", false},
      {"an error page is no file", http.Url("/status/404/runners.txt"), -1, "HTTP 404", false},
      {"nobody listening", "http://127.0.0.1:1/x", -1, "Can't reach URL..", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Filled beforehand to show that a successful download empties the text instead of leaving it
    // untouched.
    std::string error = "left from before";
    EXPECT_EQ(DownloadUrlWithProgress(c.url, Target(), "Téléchargement", error), c.result);
    // An empty expected part is found in any text, hence the separate check for an empty error
    // when the result is 0.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (c.result == 0) {
      EXPECT_EQ(error, "");
    }
    if (c.file) {
      EXPECT_EQ(testkit::ReadFile(Target()), Payload());
      EXPECT_EQ(Names(m_target.Path()), std::vector<std::string>{"runners.txt"});
    } else {
      EXPECT_EQ(Names(m_target.Path()), std::vector<std::string>{}) << "no file, whole or not";
    }
    // Clears the folder for the next case, whose listing would otherwise still show this file.
    // Removing a file that does not exist is no error here.
    fs::remove(Target());
  }
  EXPECT_NE(http.Requests().find("agent=Rimbo"), std::string::npos);
}

TEST_F(InternetDownloadTest, CancelStopsTheDownload) {
  fedtest::HttpTestServer http(m_served.Path());
  ASSERT_TRUE(http.Running());
  int seen = 0;
  // Presses Cancel at each update, from inside the download call. The count proves that the window
  // was updated at all, so -2 is not the outcome of some other stop.
  CDlgProgress::SetUpdateObserver([&seen](CDlgProgress& progress) {
    ++seen;
    EXPECT_TRUE(progress.IsCancelEnabled());
    progress.UserClick(ui::IDCANCEL);
  });
  std::string error;
  EXPECT_EQ(DownloadUrlWithProgress(http.Url("/files/runners.txt"), Target(), "Téléchargement",
                                    error),
            -2);
  EXPECT_GT(seen, 0);
  EXPECT_EQ(Names(m_target.Path()), std::vector<std::string>{});
}

TEST_F(InternetDownloadTest, SilentFetchFailsOnErrorPagesAndUnknownAuthorities) {
  fedtest::HttpTestServer https(m_served.Path(), (m_certs / "server.pem").string(),
                                (m_certs / "server.key").string());
  ASSERT_TRUE(https.Running());
  // The return value is either "YES" or the reason of the failure, so it has to be compared and
  // not tested for being empty.
  EXPECT_EQ(FetchUrlToFile(https.Url("/files/runners.txt"), Target()), "YES");
  EXPECT_EQ(testkit::ReadFile(Target()), Payload());
  // Needed for the later listings: from here on the folder must stay empty, whichever function is
  // called.
  fs::remove(Target());

  const std::string failed = FetchUrlToFile(https.Url("/status/404/runners.txt"), Target());
  EXPECT_NE(failed.find("HTTP 404"), std::string::npos) << failed;
  EXPECT_FALSE(DownloadUrlToFile(https.Url("/status/500/runners.txt"), Target()));
  EXPECT_EQ(Names(m_target.Path()), std::vector<std::string>{});

  // A certificate of an authority the program was not told to trust.
  testkit::ScopedEnv otherCa("SSL_CERT_FILE", (m_certs / "other-ca.pem").string());
  // The server and its certificate are the same as in the successful fetch above; only the trusted
  // authority differs, so the failure comes from the certificate check.
  EXPECT_NE(FetchUrlToFile(https.Url("/files/runners.txt"), Target()), "YES");
  std::string error;
  EXPECT_EQ(DownloadUrlWithProgress(https.Url("/files/runners.txt"), Target(), "", error), -1);
  EXPECT_EQ(Names(m_target.Path()), std::vector<std::string>{});
}

}  // namespace

namespace {

// Why a download failed, in the user's language: each end of a transfer in French and in
// English.
TEST(DescribeHttpFetch, EveryEndInBothLanguages) {
  HttpFetchOptions options;
  options.connectTimeoutSeconds = 30;
  options.receiveTimeoutSeconds = 180;
  options.totalTimeoutSeconds = 2;
  HttpFetchOptions small = options;
  // 512 << 10 is 524288 bytes and 16 << 20 is 16777216. The pair covers both units of the message:
  // 512 Ko below one Mo, 16 Mo above.
  small.maxBytes = 512 << 10;
  HttpFetchOptions large = options;
  large.maxBytes = 16 << 20;
  HttpFetchResult tooLarge;
  tooLarge.tooLarge = true;
  HttpFetchResult unwritable;
  unwritable.localFileFailed = true;
  unwritable.error = "No space left on device";
  HttpFetchResult cancelled;
  cancelled.cancelled = true;
  HttpFetchResult timedOut;
  timedOut.timedOut = true;
  timedOut.error = "slow";
  // No flag is set, which is the remaining case: a transfer that ended early without a known
  // reason.
  const HttpFetchResult cut;
  struct Case {
    // References, not copies: the results and options above must live as long as the table.
    const HttpFetchResult& result;
    const HttpFetchOptions& options;
    const char* french;
    const char* english;
  };
  // One result appears with two sets of options, since the limit named in the text comes from the
  // options. The time-out text likewise names all three limits, whichever of them was reached.
  const Case kCases[] = {
      {tooLarge, large, "Réponse de plus de 16 Mo : téléchargement arrêté",
       "Answer larger than 16 MB: download stopped"},
      {tooLarge, small, "Réponse de plus de 512 Ko : téléchargement arrêté",
       "Answer larger than 512 KB: download stopped"},
      {unwritable, options, "Impossible d'écrire le fichier /d/f.txt : No space left on device",
       "Cannot write file /d/f.txt : No space left on device"},
      {cancelled, options, "Transfert annulé", "Transfer cancelled"},
      {timedOut, options, "Délai dépassé (connexion 30s, lecture 180s, total 2s) : slow",
       "Time-out (connection 30s, reading 180s, total 2s): slow"},
      {cut, options, "Transfert interrompu", "Transfer interrupted"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.english);
    g_bLangFR = true;
    EXPECT_EQ(DescribeHttpFetch(c.result, "/d/f.txt", c.options), c.french);
    g_bLangFR = false;
    EXPECT_EQ(DescribeHttpFetch(c.result, "/d/f.txt", c.options), c.english);
  }
  // The language is a global that outlives this test, so it is left on French.
  g_bLangFR = true;
}

}  // namespace
