// "FtpServers.dat": lines written by hand, read into servers; the file written back.
#include "federation/ftp_servers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"

namespace {

// Checks how a tab-separated list of FTP servers is read from a file, searched by label and
// written back, using real files in temporary folders. A load fills a CFtpServerList with servers
// in file order and keeps the text from the first line that does not read in m_strUnreadLines,
// which a save puts back after the servers. Load and save both return 0 on success, or -1 with the
// reason in the error string. The later tests cover what surrounds the format: file permissions, a
// save that fails, and what reaches the log.
struct Expected {
  const char* label;
  const char* site;
  int32_t sftp;
  int32_t port;
  const char* user;
  const char* password;
  const char* directory;
};

// The mask drops the file type bits, so the result compares directly with a mode such as 0600.
// When stat fails, the expectation reports it and the zeroed struct gives mode 0.
unsigned ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

}  // namespace

// Each row: the file as written by hand, the servers read, and the bytes kept unread.
TEST(CFtpServer, ReadsTheLinesOfTheFile) {
  struct Case {
    const char* why;
    std::string bytes;
    std::vector<Expected> servers;
    // Runs from the first line that does not read to the end of the file, so a well-formed line
    // after it is in here too, such as C after the empty line.
    std::string unread;
  };
  // Five fields make the short form and seven the long one. In the last row the prefix takes 8
  // characters, so the line has 8 + 1020 = 1028, past the limit of 1023.
  const std::vector<Case> cases = {
      {"short form with an empty directory: plain FTP on port 21",
       "Club\tftp.club.fr\tjean\tsecret\t\r\n",
       {{"Club", "ftp.club.fr", 0, 21, "jean", "secret", ""}},
       ""},
      {"long form: \"sftp\" in lower case is plain FTP, and port \"abc\" is FTP's 21",
       "Lower\thost\tsftp\tabc\tu\tp\t/res\n",
       {{"Lower", "host", 0, 21, "u", "p", "/res"}},
       ""},
      {"long form: \"SFTP\" with no usable port is SFTP's 22; port 0 too",
       "A\th\tSFTP\tx\tu\tp\td\nB\th\tSFTP\t0\tu\tp\td\n",
       {{"A", "h", 1, 22, "u", "p", "d"}, {"B", "h", 1, 22, "u", "p", "d"}},
       ""},
      {"long form: a port is the number the field starts with",
       "A\th\tFTP\t2121abc\tu\tp\td\r\nB\th\tSFTP\t2222\tu\tp\t\r\n",
       {{"A", "h", 0, 2121, "u", "p", "d"}, {"B", "h", 1, 2222, "u", "p", ""}},
       ""},
      {"two lines, an empty one, a third: two servers, the rest kept",
       "A\th\tu\tp\td\r\nB\th\tu\tp\td\r\n\r\nC\th\tu\tp\td\r\n",
       {{"A", "h", 0, 21, "u", "p", "d"}, {"B", "h", 0, 21, "u", "p", "d"}},
       "\r\nC\th\tu\tp\td\r\n"},
      {"a \";\" in a password splits the line into six fields: reading stops there",
       "A\th\tu\tp\td\nB\th\tu\tpa;ss\td\nC\th\tu\tp\td",
       {{"A", "h", 0, 21, "u", "p", "d"}},
       "B\th\tu\tpa;ss\td\nC\th\tu\tp\td"},
      {"a port beyond 65535 is no port",
       "A\th\tSFTP\t70000\tu\tp\td\n",
       {{"A", "h", 1, 22, "u", "p", "d"}},
       ""},
      {"fields are taken as they stand, blanks kept",
       " A \th\tu\tp w\td\n",
       {{" A ", "h", 0, 21, "u", "p w", "d"}},
       ""},
      {"a line longer than 1023 characters does not read",
       "A\th\tu\tp\t" + std::string(1020, 'x') + "\n",
       {},
       "A\th\tu\tp\t" + std::string(1020, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testkit::TempDir dir;
    const std::string path = (dir / "FtpServers.dat").string();
    testkit::WriteFile(path, c.bytes);
    CFtpServerList list;
    std::string error;
    // A line that does not read is no failure: the load still returns 0, even in the last row,
    // where no server comes out.
    ASSERT_EQ(LoadFtpServers(list, path, error), 0);
    // Must stop the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(list.m_servers.size(), c.servers.size());
    for (size_t i = 0; i < c.servers.size(); ++i) {
      const CFtpServer& s = *list.m_servers[i];
      const Expected& e = c.servers[i];
      EXPECT_EQ(s.m_strLabel, e.label);
      EXPECT_EQ(s.m_strSite, e.site);
      EXPECT_EQ(s.m_bSFTP, e.sftp);
      EXPECT_EQ(s.m_nPort, e.port);
      EXPECT_EQ(s.m_strUser, e.user);
      EXPECT_EQ(s.m_strPassword, e.password);
      EXPECT_EQ(s.m_strDirectory, e.directory);
    }
    EXPECT_EQ(list.m_strUnreadLines, c.unread);
  }
}

// A missing file is told apart from a file without usable lines, which loads with 0 and an empty
// list.
TEST(CFtpServer, MissingFileIsAnError) {
  testkit::TempDir dir;
  CFtpServerList list;
  std::string error;
  EXPECT_EQ(LoadFtpServers(list, (dir / "FtpServers.dat").string(), error), -1);
  EXPECT_EQ(error, "File does not exist");
  EXPECT_TRUE(list.m_servers.empty());
}

// The same label twice: the first in file order; the label asked for is trimmed, the case counts.
TEST(CFtpServer, FindGivesTheFirstServerOfALabel) {
  testkit::TempDir dir;
  const std::string path = (dir / "FtpServers.dat").string();
  testkit::WriteFile(path, "Club\tfirst\tu\tp\td\r\nClub\tsecond\tu\tp\td\r\n");
  CFtpServerList list;
  std::string error;
  ASSERT_EQ(LoadFtpServers(list, path, error), 0);
  ASSERT_NE(FindFtpServer(list, "Club"), nullptr);
  EXPECT_EQ(FindFtpServer(list, "Club")->m_strSite, "first");
  ASSERT_NE(FindFtpServer(list, "  Club\t"), nullptr);
  EXPECT_EQ(FindFtpServer(list, "  Club\t")->m_strSite, "first");
  EXPECT_EQ(FindFtpServer(list, "club"), nullptr);
  EXPECT_EQ(FindFtpServer(list, "Other"), nullptr);
  FreeFtpServers(list);
  EXPECT_TRUE(list.m_servers.empty());
  EXPECT_EQ(FindFtpServer(list, "Club"), nullptr);
}

// Short form for plain FTP on 21, long form for the others; the lines that did not read come
// after the servers, byte for byte.
TEST(CFtpServer, SavesShortAndLongFormsAndKeepsUnreadLines) {
  testkit::TempDir dir;
  const std::string path = (dir / "FtpServers.dat").string();
  // The ";" gives the first line six fields, so reading stops there and the sound "Next" line is
  // kept with it. The bare "\n" endings and the final empty line would show up any rewriting to
  // "\r\n".
  const std::string unread = "Bad\th\tu\tpa;ss\td\nNext\th\tu\tp\td\n\n";
  testkit::WriteFile(path, "Club\tftp.club.fr\tjean\tsecret\t\r\n" + unread);
  CFtpServerList list;
  std::string error;
  ASSERT_EQ(LoadFtpServers(list, path, error), 0);
  ASSERT_EQ(list.m_servers.size(), 1u);
  // Still plain FTP, but no longer on port 21, so this server must move from the short form it was
  // read in to the long form.
  list.m_servers[0]->m_nPort = 2121;
  auto sftp = std::make_unique<CFtpServer>();
  sftp->m_strLabel = "Secure";
  sftp->m_strSite = "sftp.club.fr";
  sftp->m_bSFTP = 1;
  // 22 is the port a load would assume for SFTP anyway; the long form is still expected, because
  // the short form can only mean plain FTP.
  sftp->m_nPort = 22;
  sftp->m_strUser = "u";
  sftp->m_strPassword = "p";
  list.m_servers.push_back(std::move(sftp));
  // Protocol and port are left at the constructor's values; the short form expected below shows
  // that these are plain FTP and 21.
  auto plain = std::make_unique<CFtpServer>();
  plain->m_strLabel = "Plain";
  plain->m_strSite = "h";
  plain->m_strUser = "u";
  plain->m_strPassword = "p";
  plain->m_strDirectory = "/d";
  list.m_servers.push_back(std::move(plain));
  ASSERT_EQ(SaveFtpServers(list, path, error), 0) << error;

  EXPECT_EQ(testkit::ReadFile(path),
            "Club\tftp.club.fr\tFTP\t2121\tjean\tsecret\t\r\n"
            "Secure\tsftp.club.fr\tSFTP\t22\tu\tp\t\r\n"
            "Plain\th\tu\tp\t/d\r\n" +
                unread);

  // A second, empty list, so that what is checked comes from the saved file alone.
  CFtpServerList again;
  ASSERT_EQ(LoadFtpServers(again, path, error), 0);
  ASSERT_EQ(again.m_servers.size(), 3u);
  EXPECT_EQ(again.m_servers[0]->m_nPort, 2121);
  EXPECT_EQ(again.m_servers[0]->m_bSFTP, 0);
  EXPECT_EQ(again.m_servers[1]->m_bSFTP, 1);
  EXPECT_EQ(again.m_servers[2]->m_nPort, 21);
  EXPECT_EQ(again.m_strUnreadLines, unread);
}

// The passwords are in the file: its owner's alone after a save, and a file found readable by
// others is narrowed when it is read.
TEST(CFtpServer, FileIsReadableByItsOwnerOnly) {
  testkit::TempDir dir;
  const std::filesystem::path path = dir / "FtpServers.dat";
  testkit::WriteFile(path, "Club\th\tu\tp\td\r\n");
  ::chmod(path.c_str(), 0644);
  CFtpServerList list;
  std::string error;
  // The load alone has to narrow the file from 0644 to 0600; nothing has been saved yet.
  ASSERT_EQ(LoadFtpServers(list, path.string(), error), 0);
  EXPECT_EQ(ModeOf(path), 0600u);

  ::chmod(path.c_str(), 0666);
  // The mode was widened to 0666 again just before, so the 0600 found next is the save's doing and
  // not left from the load.
  ASSERT_EQ(SaveFtpServers(list, path.string(), error), 0);
  EXPECT_EQ(ModeOf(path), 0600u);

  // No file exists at this path, so the save cannot take the mode over from an older one.
  const std::filesystem::path fresh = dir / "new" / "FtpServers.dat";
  std::filesystem::create_directories(fresh.parent_path());
  ASSERT_EQ(SaveFtpServers(list, fresh.string(), error), 0);
  EXPECT_EQ(ModeOf(fresh), 0600u);
}

// A file that cannot be written: -1 with the reason, and the old file as it was.
TEST(CFtpServer, FailedSaveLeavesTheOldFile) {
  testkit::TempDir dir;
  const std::filesystem::path path = dir / "FtpServers.dat";
  const std::string old = "Old\th\tu\tp\td\r\n";
  testkit::WriteFile(path, old);
  CFtpServerList list;
  // One server to write, so a save that touched the file would change its bytes.
  list.m_servers.push_back(std::make_unique<CFtpServer>());
  std::string error;
  {
    // Lives only in this block, so it is gone before the file is read back and the folder removed.
    testkit::ReadOnlyFolder readOnly(dir.Path());
    EXPECT_EQ(SaveFtpServers(list, path.string(), error), -1);
  }
  // rfind from position 0 is a prefix test: only the start of the message is fixed.
  EXPECT_EQ(error.rfind("Cannot create file", 0), 0u) << error;
  EXPECT_EQ(testkit::ReadFile(path), old);
}

// The lines that did not read are logged by number, once however often the file is read, and
// never with their text: it may hold a password. A file found readable by others is narrowed
// with one line too.
TEST(CFtpServer, LogsUnreadLinesOnceWithoutTheirText) {
  testkit::DataRoot root;
  // Closes a log left open by an earlier test, so that the lines land under this test's data root.
  CloseLogFile();
  g_bLangFR = false;
  const std::string path = (root.Path() / "FtpServers.dat").string();
  testkit::WriteFile(path, "A\th\tu\tp\td\r\nB\th\tu\tpa;ss-word\td\r\nC\th\tu\tp\td\r\n");
  ::chmod(path.c_str(), 0640);
  // Each run has a new list, so the "once" cannot rest on anything the list remembers. The first
  // load narrows 0640 to 0600, which leaves the later ones nothing to narrow.
  for (int run = 0; run < 3; ++run) {
    CFtpServerList list;
    std::string error;
    ASSERT_EQ(LoadFtpServers(list, path, error), 0);
  }
  const std::string log = testkit::ReadFile(GetLogFileName());
  const auto count = [&log](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("line 2 does not read as a server"), 1u) << log;
  EXPECT_EQ(count("readable by its owner only"), 1u) << log;
  // "ss-word" is the part of the password after the ";", so the search finds it whether the line
  // was logged whole or field by field.
  EXPECT_EQ(count("ss-word"), 0u) << log;
  CloseLogFile();
}
