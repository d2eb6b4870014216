// Scripts run by the real rimbo32 with "--quib", as a timekeeper runs them from a terminal: no
// display, a fresh data root, the script's folder as the current folder. Each case of
// tests/data/script is a script NAME.qb with what it must write on standard output (NAME.out)
// and standard error (NAME.err) and the program's exit status (NAME.status), all written by
// hand; NAME.in feeds standard input, NAME.home names the folder $QuibHOME points to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testkit/testkit.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ScriptResult {
  std::string out;
  std::string err;
  std::optional<int> status;  // nothing when the program did not end in time
};

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Runs rimbo32 --quib on a script of `folder`, which is the current folder, with its own data
// root and home, no display, and `input` (or /dev/null) as standard input.
ScriptResult RunScript(const fs::path& folder, const std::string& script, const fs::path& input,
                       const std::optional<std::string>& quibHome, const fs::path& root) {
  const fs::path home = root / "home";
  const fs::path runtime = root / "runtime";
  fs::create_directories(home);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "RIMBO_DATA_ROOT" ||
        name == "QuibHOME" || name == "HOME" || name.rfind("XDG_", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("RIMBO_DATA_ROOT=" + (root / "data").string());
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  if (quibHome) env.push_back("QuibHOME=" + *quibHome);

  const fs::path out = root / "stdout";
  const fs::path err = root / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const std::string program = RIMBO32_PATH;
  std::vector<std::string> argv = {program, "--quib", script};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ScriptResult run;
  if (spawned != 0) return run;
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd p{fd, POLLIN, 0};
  if (fd < 0 || poll(&p, 1, 60000) != 1) kill(pid, SIGKILL);
  if (fd >= 0) close(fd);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = testkit::ReadFile(out);
  run.err = testkit::ReadFile(err);
  return run;
}

// The run logs under the data root.
std::string RunLogs(const fs::path& root) {
  std::string text;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().filename().string().rfind("Log-", 0) == 0) {
      text += testkit::ReadFile(entry.path());
    }
  }
  return text;
}

class ScriptRun : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy(testkit::DataDir() / "script", m_folder.Path(), fs::copy_options::recursive);
  }
  testkit::TempDir m_folder;
};

TEST_F(ScriptRun, EveryCaseWritesWhatItsFilesSay) {
  std::vector<std::string> cases;
  for (const auto& entry : fs::directory_iterator(m_folder.Path())) {
    if (entry.path().extension() == ".qb") cases.push_back(entry.path().stem().string());
  }
  std::sort(cases.begin(), cases.end());
  ASSERT_FALSE(cases.empty());
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    const fs::path base = m_folder.Path() / name;
    const fs::path input =
        fs::exists(base.string() + ".in") ? fs::path(base.string() + ".in") : fs::path("/dev/null");
    std::optional<std::string> quibHome;
    if (fs::exists(base.string() + ".home"))
      quibHome = Trimmed(testkit::ReadFile(base.string() + ".home"));
    const testkit::TempDir root;
    const ScriptResult run = RunScript(m_folder.Path(), name + ".qb", input, quibHome, root.Path());
    EXPECT_EQ(run.out, testkit::ReadFile(base.string() + ".out"));
    EXPECT_EQ(run.err, testkit::ReadFile(base.string() + ".err"));
    ASSERT_TRUE(run.status.has_value()) << "the program did not end";
    EXPECT_EQ(std::to_string(*run.status), Trimmed(testkit::ReadFile(base.string() + ".status")));
  }
}

TEST_F(ScriptRun, ScriptTextsAreWindowsBytes) {
  const std::string text = testkit::ReadFile(m_folder.Path() / "cp1252.qb");
  EXPECT_NE(text.find('\xA7'), std::string::npos);
  EXPECT_EQ(text.find('\xC2'), std::string::npos) << "the escape character is one byte";
}

TEST_F(ScriptRun, OutputAndErrorsReachTheRunLog) {
  const testkit::TempDir root;
  const ScriptResult run =
      RunScript(m_folder.Path(), "association.qb", "/dev/null", std::nullopt, root.Path());
  ASSERT_EQ(run.status, 1);
  const std::string logs = RunLogs(root.Path() / "data");
  // Each piece the script printed is a line of its own, without its line feed; the error is
  // logged as one.
  const char* const kLines[] = {
      ":      2.000\r\n", ": z\r\n",
      ": {\r\n",          ":  'z'\r\n",
      ": } \r\n",         ": ERREUR : Quib*21* Exec_Err : Attribute not found in list\r\n",
  };
  for (const char* line : kLines) EXPECT_NE(logs.find(line), std::string::npos) << line << logs;
}

TEST_F(ScriptRun, ExitEndsTheRunThroughItsShutDown) {
  const testkit::TempDir root;
  const ScriptResult run =
      RunScript(m_folder.Path(), "exit-in-include.qb", "/dev/null", std::nullopt, root.Path());
  ASSERT_EQ(run.status, 3);
  // The line printed just before the exit reached the run log: the log was closed, not cut.
  const std::string logs = RunLogs(root.Path() / "data");
  EXPECT_NE(logs.find(": in the included file\r\n"), std::string::npos) << logs;
  EXPECT_EQ(logs.find("after exit"), std::string::npos) << logs;
  EXPECT_EQ(logs.find("not reached"), std::string::npos) << logs;
}

}  // namespace

namespace {

// A script named as the file system allows, in letters Windows-1252 lacks or in the bytes of a
// name written on Windows, runs as any other.
TEST_F(ScriptRun, AScriptNamedOutsideTheCodePageRuns) {
  for (const std::string name : {"\xC5\x81\xC3\xB3" "d\xC5\xBA.quib", "Arriv\xE9" "e.quib"}) {
    SCOPED_TRACE(name);
    testkit::WriteFile(m_folder.Path() / name, "print(\"ran\");\n");
    const testkit::TempDir root;
    const ScriptResult run = RunScript(m_folder.Path(), name, "/dev/null", std::nullopt, root.Path());
    EXPECT_EQ(run.out, "ran\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

}  // namespace
