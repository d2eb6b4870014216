// The process and environment builtins of the script library. A script is its user's own
// command, and running a command line is what it asks; the line is split into words and the
// program started with them as its arguments, never read by a shell (a script that wants one
// writes `sh -c "..."` itself).
#include "script/quib_builtins_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system_text.h"
#include "script/quib_builtins.h"
#include "script/quib_state.h"

namespace {

// What the start functions of the scripts' systems answer: above 32 started, 2 the file was
// not found, 31 nothing knows how to do that with it.
constexpr int kStarted = 33;
constexpr int kFileNotFound = 2;
constexpr int kNoAssociation = 31;

QuibValue Putenv(QuibBuiltinCall& call) {
  const std::string& text = call.args[0].text;
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return QuibValue::Number(-1);
  const std::string name = platform::Cp1252ToUtf8(text.substr(0, equals));
  const std::string value = platform::Cp1252ToUtf8(text.substr(equals + 1));
  // "NAME=" removes the variable, as it always did.
  const int rc = value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
  return QuibValue::Number(rc == 0 ? 0 : -1);
}

QuibValue Getenv(QuibBuiltinCall& call) {
  const char* value = std::getenv(platform::Cp1252ToUtf8(call.args[0].text).c_str());
  return QuibValue::String(value ? platform::SystemTextToCp1252(value) : std::string());
}

// Ends the script: every include and call unwinds, and the host ends through its own
// shut-down with the code.
QuibValue Exit(QuibBuiltinCall& call) {
  QuibGetState().exitCode = call.Count() > 0 ? QuibNumberToInt32(call.args[0].dNumber) : 0;
  return QuibValue::Number(0);
}

QuibValue WinExec(QuibBuiltinCall& call) {
  const std::vector<std::string> words = QuibSplitCommandLine(call.args[0].text);
  if (words.empty() || platform::SpawnProcess(words, false) != 0) {
    return QuibValue::Number(kFileNotFound);
  }
  return QuibValue::Number(kStarted);
}

// Runs the program name when one is given (the line's words its arguments after the first),
// else the line's first word, and waits for its end: 1 when it ran, 0 when it could not start.
QuibValue CreateProcess(QuibBuiltinCall& call) {
  std::vector<std::string> words = QuibSplitCommandLine(call.args[0].text);
  const std::string& program = call.args[1].text;
  if (!program.empty()) {
    if (words.empty()) words.emplace_back();
    words[0] = program;
  }
  if (words.empty()) return QuibValue::Number(0);
  return QuibValue::Number(platform::SpawnProcess(words, true) == 0 ? 1 : 0);
}

bool IsUrl(const std::string& file) {
  return file.find("://") != std::string::npos || file.rfind("mailto:", 0) == 0;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info{};
  const std::string native = platform::Cp1252ToUtf8(path);
  return stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(native.c_str(), X_OK) == 0;
}

// The program a bare name (no slash) names in PATH, or the empty text.
std::string FindInPath(const std::string& name) {
  const std::optional<std::string> path = platform::GetEnvText("PATH");
  if (!path || name.find('/') != std::string::npos) return {};
  size_t start = 0;
  while (start <= path->size()) {
    size_t end = path->find(':', start);
    if (end == std::string::npos) end = path->size();
    const std::string folder = end > start ? path->substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

// The file a shell start names: as given, else in the folder given.
std::string ResolveFile(const std::string& file, const std::string& folder) {
  if (file.empty() || file[0] == '/' || folder.empty() || platform::FileExists(file) ||
      platform::IsFolder(file)) {
    return file;
  }
  const std::string inFolder = folder + "/" + file;
  return platform::FileExists(inFolder) || platform::IsFolder(inFolder) ? inFolder : file;
}

// ShellExecute and ShellExecuteEx: "open" (or no verb) starts an executable file with the
// parameters in the folder, and hands any other file or an address to the desktop's opener;
// "print" hands the file to the print queue. 33 when started (and, with `wait`, ended), 2 when
// the file is not found, 31 for another verb or when no program takes the file.
int ShellStart(const QuibBuiltinCall& call, bool wait) {
  const std::string& verb = call.args[0].text;
  const std::string& folder = call.args[3].text;
  const std::string file = ResolveFile(call.args[1].text, folder);
  const bool open = verb.empty() || QuibSameName(verb, "open");
  const bool print = QuibSameName(verb, "print");
  if (!open && !print) return kNoAssociation;
  if (file.empty()) return kFileNotFound;
  const bool url = IsUrl(file);
  if (print && url) return kNoAssociation;
  std::string program;
  if (open && !url) {
    if (IsExecutableFile(file)) {
      // Started in another folder, a relative name must still lead to the same file.
      program = file[0] == '/' ? file : platform::FromFsPath(std::filesystem::absolute(
                                            platform::ToFsPath(file)));
    } else if (!platform::FileExists(file) && !platform::IsFolder(file)) {
      program = FindInPath(file);
      if (program.empty()) return kFileNotFound;
    }
  } else if (!url && !platform::FileExists(file) && !platform::IsFolder(file)) {
    return kFileNotFound;
  }
  if (!program.empty()) {
    std::vector<std::string> argv = {program};
    for (std::string& word : QuibSplitCommandLine(call.args[2].text)) argv.push_back(word);
    return platform::SpawnProcessIn(argv, folder, wait) == 0 ? kStarted : kFileNotFound;
  }
  const std::vector<std::string> argv =
      print ? std::vector<std::string>{"lp", "--", file} : std::vector<std::string>{"xdg-open", file};
  return platform::SpawnProcess(argv, wait) == 0 ? kStarted : kNoAssociation;
}

QuibValue ShellExecute(QuibBuiltinCall& call) { return QuibValue::Number(ShellStart(call, false)); }

QuibValue ShellExecuteEx(QuibBuiltinCall& call) {
  return QuibValue::Number(ShellStart(call, true) == kStarted ? 1 : 0);
}

QuibValue Cd(QuibBuiltinCall& call) {
  return QuibValue::Number(chdir(platform::Cp1252ToUtf8(call.args[0].text).c_str()) == 0 ? 1 : 0);
}

QuibValue GetCurrentDir(QuibBuiltinCall&) {
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  return QuibValue::String(ec ? std::string() : platform::FromFsPath(current));
}

}  // namespace

std::vector<std::string> QuibSplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;  // "" is an empty word of its own
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

void QuibRegisterProcessBuiltins() {
  using K = QuibValueKind;
  (void)QuibRegisterFunction("putenv", Putenv, "C", K::kNumber);
  (void)QuibRegisterFunction("getenv", Getenv, "C", K::kString);
  (void)QuibRegisterFunction("exit", Exit, "N", K::kNumber);
  (void)QuibRegisterFunction("exit", Exit, "", K::kNumber);
  (void)QuibRegisterFunction("WinExec", WinExec, "C", K::kNumber);
  (void)QuibRegisterFunction("WinExec", WinExec, "CN", K::kNumber);
  (void)QuibRegisterFunction("CreateProcess", CreateProcess, "CC", K::kNumber);
  (void)QuibRegisterFunction("cd", Cd, "C", K::kNumber);
  (void)QuibRegisterFunction("GetCurrentDir", GetCurrentDir, "", K::kString);
  (void)QuibRegisterFunction("ShellExecute", ShellExecute, "CCCC", K::kNumber);
  (void)QuibRegisterFunction("ShellExecute", ShellExecute, "CCCCN", K::kNumber);
  (void)QuibRegisterFunction("ShellExecuteEx", ShellExecuteEx, "CCCC", K::kNumber);
  (void)QuibRegisterFunction("ShellExecuteEx", ShellExecuteEx, "CCCCN", K::kNumber);
}
