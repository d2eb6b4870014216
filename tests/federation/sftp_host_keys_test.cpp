// SFTP host keys taken when the server dialog accepts an SFTP entry, against a real sshd that
// the test starts on loopback (tests/testkit/sshd.py) and stops.
#include "federation/sftp_host_keys.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "federation/dlg_ftp_servers.h"
#include "federation/ftp_servers.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/paths.h"
#include "test_servers.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgFtpServers = CDlgFtpServers;

using fedtest::SshServer;

// The fingerprint as ssh-keygen shows it for a key file: "SHA256:...".
std::string KeygenFingerprint(const std::string& keyFile) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(("ssh-keygen -lf '" + keyFile + "'").c_str(), "r"),
                                          &::pclose);
  if (!p) return {};
  char line[512] = {};
  if (std::fgets(line, sizeof line, p.get()) == nullptr) return {};
  char fingerprint[256] = {};
  unsigned bits = 0;
  if (std::sscanf(line, "%u %255s", &bits, fingerprint) != 2) return {};
  return fingerprint;
}

unsigned SftpHostKeysModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

int CountLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

// A port on loopback where nothing listens.
int ClosedPort() {
  platform::UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (::bind(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s.Get(), reinterpret_cast<sockaddr*>(&a), &size) != 0)
    return 0;
  return ntohs(a.sin_port);
}

class SftpHostKeyTest : public ::testing::Test {
 protected:
  SftpHostKeyTest() { g_bLangFR = true; }
  ~SftpHostKeyTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  std::string KnownHosts() const { return GetKnownHostsFile(); }

  // Adds an SFTP server "Secure" on loopback at `port` through "Ajouter" and "Valider
  // l'édition", then `then`, then OK.
  void AddServer(int port, const std::function<void(ui::Dialog&)>& then = {}) {
    m_ui.QueueDialog(DlgFtpServers::IDD, [&](ui::Dialog& dlg) {
      ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_PANEL));
      ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_ADD));
      ASSERT_TRUE(dlg.UserType(DlgFtpServers::IDC_LABEL, "Secure"));
      ASSERT_TRUE(dlg.UserType(DlgFtpServers::IDC_SITE, "127.0.0.1"));
      ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_SFTP));
      dlg.SetItemText(DlgFtpServers::IDC_PORT, "");
      ASSERT_TRUE(dlg.UserType(DlgFtpServers::IDC_PORT, std::to_string(port)));
      ASSERT_TRUE(dlg.UserType(DlgFtpServers::IDC_USER, "jean"));
      ASSERT_TRUE(dlg.UserType(DlgFtpServers::IDC_PASSWORD, "secret"));
      ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_ACCEPT_EDIT));
      EXPECT_FALSE(dlg.IsItemEnabled(DlgFtpServers::IDC_ACCEPT_EDIT))
          << "the entry is kept whatever the key";
      if (then) then(dlg);
      ASSERT_TRUE(dlg.UserClick(ui::IDOK));
    });
    DlgFtpServers dlg;
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  }

  // Selects "Secure" and accepts it again unchanged.
  static void ValidateAgain(ui::Dialog& dlg) {
    ASSERT_TRUE(dlg.GetList(DlgFtpServers::IDC_LIST).UserClickRow(0));
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_MODIFY));
    ASSERT_TRUE(dlg.UserClick(DlgFtpServers::IDC_ACCEPT_EDIT));
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_sshFolder;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

// An unknown key: asked once with the fingerprint ssh-keygen gives; Yes stores one line, readable
// by its owner only. A second validation asks nothing, and the stored key matches the server.
TEST_F(SftpHostKeyTest, UnknownKeyIsAskedOnceAndStoredOnYes) {
  SshServer sshd(m_sshFolder.Path());
  ASSERT_TRUE(sshd.Running()) << sshd.Output();
  const std::string fingerprint = KeygenFingerprint(sshd.HostKey());
  ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u) << fingerprint;

  m_ui.QueueAnswer(ui::IDYES, "Clé du serveur Secure inconnue (" + fingerprint + "). Faire confiance ?");
  AddServer(sshd.Port(), [&](ui::Dialog& dlg) {
    ASSERT_EQ(m_ui.Questions().size(), 1u);
    EXPECT_EQ(m_ui.Questions()[0].text,
              "Clé du serveur Secure inconnue (" + fingerprint + "). Faire confiance ?");
    const std::string stored = testkit::ReadFile(KnownHosts());
    EXPECT_EQ(CountLines(stored), 1) << stored;
    EXPECT_EQ(stored.rfind("[127.0.0.1]:" + std::to_string(sshd.Port()) + " ssh-ed25519 ", 0), 0u)
        << stored;
    EXPECT_EQ(SftpHostKeysModeOf(KnownHosts()), 0600u);

    ValidateAgain(dlg);  // a question now would be one nobody answered
    EXPECT_EQ(m_ui.Questions().size(), 1u);
    EXPECT_EQ(testkit::ReadFile(KnownHosts()), stored);
  });
  const HostKeyProbe probe = ProbeSftpHostKey("127.0.0.1", sshd.Port(), KnownHosts());
  EXPECT_EQ(probe.status, HostKeyStatus::kKnown) << probe.error;
  EXPECT_EQ(probe.fingerprint, fingerprint);
}

// No: nothing stored, and the entry saved all the same.
TEST_F(SftpHostKeyTest, NoStoresNothingButKeepsTheEntry) {
  SshServer sshd(m_sshFolder.Path());
  ASSERT_TRUE(sshd.Running()) << sshd.Output();
  testkit::WriteFile(KnownHosts(), "other.example ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIMo43YybAcFytEe8D1Q4EP2ds8HflJNmG9L65TSWLU2w\n");
  const std::string before = testkit::ReadFile(KnownHosts());
  m_ui.QueueAnswer(ui::IDNO, "inconnue");
  AddServer(sshd.Port());
  EXPECT_EQ(testkit::ReadFile(KnownHosts()), before);
  EXPECT_EQ(testkit::ReadFile(GetFtpServersFile()),
            "Secure\t127.0.0.1\tSFTP\t" + std::to_string(sshd.Port()) + "\tjean\tsecret\t\r\n");
}

// The server comes back on the same port with another key: nothing asked, nothing stored, and
// the message gives both fingerprints.
TEST_F(SftpHostKeyTest, ChangedKeyIsReportedNotOffered) {
  SshServer first(m_sshFolder.Path());
  ASSERT_TRUE(first.Running()) << first.Output();
  const int port = first.Port();
  const std::string known = KeygenFingerprint(first.HostKey());
  HostKeyProbe probe = ProbeSftpHostKey("127.0.0.1", port, KnownHosts());
  ASSERT_EQ(probe.status, HostKeyStatus::kUnknown) << probe.error;
  std::string error;
  ASSERT_TRUE(AddKnownHostKey(KnownHosts(), "127.0.0.1", port, probe, error)) << error;
  first.Stop();

  SshServer second(m_sshFolder.Path(), port);
  ASSERT_TRUE(second.Running()) << second.Output();
  const std::string received = KeygenFingerprint(second.HostKey());
  ASSERT_NE(received, known);
  const std::string before = testkit::ReadFile(KnownHosts());

  m_ui.QueueAnswer(ui::IDOK, "La clé du serveur Secure a changé (connue : " + known + ", reçue : " + received + ")");
  AddServer(port);
  ASSERT_EQ(m_ui.Questions().size(), 1u);
  EXPECT_EQ(m_ui.Questions()[0].style & 0xF, ui::MB_OK) << "a message, no question";
  EXPECT_EQ(testkit::ReadFile(KnownHosts()), before);
}

// Nothing listens, or a server that never speaks: the entry is kept and the message says the
// key could not be read.
TEST_F(SftpHostKeyTest, NoKeyReadIsReported) {
  const int closed = ClosedPort();
  ASSERT_GT(closed, 0);
  m_ui.QueueAnswer(ui::IDOK, "La clé du serveur Secure n'a pas pu être lue");
  AddServer(closed);
  EXPECT_FALSE(std::filesystem::exists(KnownHosts()));
  EXPECT_NE(testkit::ReadFile(GetFtpServersFile()).find("Secure\t127.0.0.1\tSFTP\t"), std::string::npos);

  // A listening socket that never answers: the probe gives up at its time limit.
  platform::UniqueFd silent(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(::bind(silent.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(silent.Get(), 4), 0);
  ASSERT_EQ(::getsockname(silent.Get(), reinterpret_cast<sockaddr*>(&a), &size), 0);
  const HostKeyProbe probe =
      ProbeSftpHostKey("127.0.0.1", ntohs(a.sin_port), KnownHosts(), std::chrono::milliseconds(300));
  EXPECT_EQ(probe.status, HostKeyStatus::kUnreadable);
  EXPECT_FALSE(probe.error.empty());
}
