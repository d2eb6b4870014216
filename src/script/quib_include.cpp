#include "script/quib_include.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "script/quib.h"
#include "script/quib_errors.h"
#include "script/quib_state.h"

namespace {

// Characters of an input's name kept for messages.
constexpr size_t kMaxInputName = 99;

QuibStopCheck g_stopCheck = nullptr;

// How a script file's bytes become the program's text. The systems scripts come from wrote
// them in Windows-1252, which is the program's own text; Linux editors write UTF-8.
enum class ScriptEncoding : uint8_t { kCp1252, kUtf8, kUtf8Marked };

// A file that starts with the UTF-8 mark is UTF-8; so is one whose bytes are all valid UTF-8
// with at least one that is not plain ASCII. Anything else is Windows-1252, read as it stands.
// The file is read once to tell, then rewound (past the mark).
ScriptEncoding DetectScriptEncoding(std::FILE* file) {
  std::string pending;
  std::array<char, 65536> block{};
  bool first = true;
  bool plainAscii = true;
  ScriptEncoding found = ScriptEncoding::kUtf8;
  size_t n = 0;
  while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) {
    pending.append(block.data(), n);
    if (first) {
      first = false;
      if (pending.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        found = ScriptEncoding::kUtf8Marked;
        break;
      }
    }
    size_t pos = 0;
    while (pos < pending.size()) {
      if (static_cast<unsigned char>(pending[pos]) < 0x80) {
        ++pos;
        continue;
      }
      plainAscii = false;
      char32_t cp = 0;
      if (platform::DecodeUtf8(pending, pos, cp)) continue;
      // A sequence cut by the end of the block is read again with the next block.
      if (pending.size() - pos < 4 && !std::feof(file)) break;
      found = ScriptEncoding::kCp1252;
      break;
    }
    if (found == ScriptEncoding::kCp1252) break;
    pending.erase(0, pos);
  }
  if (found == ScriptEncoding::kUtf8 && (!pending.empty() || plainAscii)) {
    found = ScriptEncoding::kCp1252;
  }
  std::rewind(file);
  if (found == ScriptEncoding::kUtf8Marked) (void)std::fseek(file, 3, SEEK_SET);
  return found;
}

// One open input of the include stack.
class IncludeSource : public QuibLineSource {
 public:
  IncludeSource(std::FILE* file, std::string name, bool console, bool utf8,
                std::string includingLine)
      : m_file(file),
        m_name(std::move(name)),
        m_bConsole(console),
        m_bUtf8(utf8),
        m_previous(std::move(includingLine)) {
    if (m_name.size() > kMaxInputName) m_name.resize(kMaxInputName);
  }
  ~IncludeSource() override {
    if (m_file && !m_bConsole) std::fclose(m_file);
  }
  IncludeSource(const IncludeSource&) = delete;
  IncludeSource& operator=(const IncludeSource&) = delete;

  // The next line the preprocessor keeps, or nothing at the end of the input.
  std::optional<std::string> ReadLine() override {
    for (;;) {
      if (QuibShouldStop()) return std::nullopt;
      if (m_bConsole) QuibWriteOutput("> ");
      std::optional<std::string> line = ReadRawLine();
      if (!line) return std::nullopt;
      m_current = *line;
      const bool keep = QuibPreprocessLine(*line);
      m_previous = std::move(m_current);
      if (keep) return line;
    }
  }
  bool IsConsole() const override { return m_bConsole; }
  std::string Name() const override { return m_name; }
  const std::string& Previous() const { return m_previous; }
  const std::string& Current() const { return m_current; }

 private:
  // A line of at most kQuibMaxLine characters without its line feed (a longer one comes in
  // pieces); a carriage return before the line feed goes too.
  std::optional<std::string> ReadRawLine() {
    std::string line;
    for (;;) {
      const int c = GetChar();
      if (c == EOF) {
        if (line.empty()) return std::nullopt;
        break;
      }
      if (c == '\n') break;
      line += static_cast<char>(c);
      if (line.size() >= kQuibMaxLine) break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  // The next character of the program's text: a byte, or in a UTF-8 file the Windows-1252
  // byte of the next character ("?" for one the code page has not, or for a broken sequence).
  int GetChar() {
    const int c = std::getc(m_file);
    if (c == EOF || c < 0x80 || !m_bUtf8) return c;
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::string bytes(1, static_cast<char>(c));
    while (bytes.size() < length) {
      const int next = std::getc(m_file);
      if (next == EOF) break;
      if ((next & 0xC0) != 0x80) {
        std::ungetc(next, m_file);
        break;
      }
      bytes += static_cast<char>(next);
    }
    size_t pos = 0;
    char32_t cp = 0;
    if (!platform::DecodeUtf8(bytes, pos, cp) || pos != bytes.size()) return '?';
    const int byte = platform::CodePointToCp1252(cp);
    return byte < 0 ? '?' : byte;
  }

  std::FILE* m_file;
  std::string m_name;
  bool m_bConsole;
  bool m_bUtf8;
  std::string m_previous;
  std::string m_current;
};

std::vector<std::unique_ptr<IncludeSource>>& Inputs() {
  static std::vector<std::unique_ptr<IncludeSource>> inputs;
  return inputs;
}

// One stack of conditional levels for the whole interpreter, not one per file.
std::vector<bool>& Conditionals() {
  static std::vector<bool> levels;
  return levels;
}

bool AllTrue() {
  for (const bool level : Conditionals()) {
    if (!level) return false;
  }
  return true;
}

constexpr const char* kPreprocessorTexts[] = {
    "--> ERR_PPR : #endif error. No #ifdef or #ifndef match\n",
    "--> ERR_PPR : #else  error. No #ifdef or #ifndef match\n",
    "--> ERR_PPR : Unknown preprocessor command\n",
    "--> ERR_PPR : Too much embedded preprocessor directives\n",
};

void PreprocessorError(int number) {
  const QuibState& s = QuibGetState();
  QuibCountError();
  auto* source = static_cast<IncludeSource*>(s.pSource);
  if (!s.bEcho && source && !source->IsConsole()) {
    QuibWriteOutput(">> " + source->Previous() + "\n");
    QuibWriteOutput(">> " + source->Current() + "\n");
  }
  QuibWriteOutput("Quib Precprocessing error : " + std::to_string(number) + " \n" +
                  kPreprocessorTexts[number]);
}

bool QuibIncludeIsBlank(char c) { return c == ' ' || c == '\t'; }

size_t QuibIncludeSkipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && QuibIncludeIsBlank(text[pos])) ++pos;
  return pos;
}

size_t WordEnd(std::string_view text, size_t pos) {
  while (pos < text.size() && !QuibIncludeIsBlank(text[pos])) ++pos;
  return pos;
}

// Restores the input being read when a nested input ends, however it ends.
class SavedInput {
 public:
  SavedInput()
      : m_input(QuibGetState().input),
        m_previousLine(QuibGetState().previousLine),
        m_pSource(QuibGetState().pSource) {}
  ~SavedInput() {
    QuibState& s = QuibGetState();
    s.input = std::move(m_input);
    s.previousLine = std::move(m_previousLine);
    s.pSource = m_pSource;
  }
  SavedInput(const SavedInput&) = delete;
  SavedInput& operator=(const SavedInput&) = delete;

 private:
  QuibInputState m_input;
  std::string m_previousLine;
  QuibLineSource* m_pSource;
};

// Pops the input it pushed, however its statements end.
class PushedInput {
 public:
  explicit PushedInput(std::unique_ptr<IncludeSource> source) {
    QuibState& s = QuibGetState();
    s.pSource = source.get();
    Inputs().push_back(std::move(source));
    s.nIncludeDepth = static_cast<int>(Inputs().size());
  }
  ~PushedInput() {
    Inputs().pop_back();
    QuibGetState().nIncludeDepth = static_cast<int>(Inputs().size());
  }
  PushedInput(const PushedInput&) = delete;
  PushedInput& operator=(const PushedInput&) = delete;
};

// The line being read when a file is included, as the context of an error on the file's first
// line shows it: without the end of a statement text.
std::string IncludingLine() {
  std::string line = QuibGetState().input.line;
  while (!line.empty() && (line.back() == kQuibEndOfInput || line.back() == '\n')) line.pop_back();
  return line;
}

// The file's first line is read next; the including line stays the previous line until then.
int RunInput(std::string includingLine) {
  QuibState& s = QuibGetState();
  s.input.line = std::move(includingLine);
  s.input.nPos = -1;
  s.input.nChar = -2;
  s.input.nMacroBytes = 0;
  QuibNextToken();
  for (;;) {
    int status = QuibParseAndRunStatement();
    if (status == 0 && QuibShouldStop()) status = kQuibStatusEnd;
    if (status != 0) return status;
  }
}

int ExecInclude(QuibStatement& statement) {
  QuibValue name;
  if (int status = QuibEvalAs(statement.expr.get(), QuibValueKind::kString, name)) {
    QuibRecordError(QuibErrorClass::kSyntax, 40);
    return status;
  }
  return QuibIncludeFile(name.text);
}

}  // namespace

QuibStatementPtr QuibParseInclude() {
  QuibNextToken();
  if (!QuibCanStartExpression(QuibGetState().input.token)) return QuibFailStatement(21);
  QuibExprPtr name = QuibParseExpression();
  QuibValueKind kind;
  if (!name || QuibStaticKind(name.get(), kind) != 0 ||
      (kind != QuibValueKind::kString && kind != QuibValueKind::kUndefined)) {
    return QuibFailStatement(21);
  }
  auto statement = std::make_unique<QuibStatement>();
  statement->kind = QuibStatementKind::kInclude;
  statement->execute = ExecInclude;
  statement->expr = std::move(name);
  return statement;
}

int QuibIncludeFile(const std::string& name) {
  if (Inputs().size() >= static_cast<size_t>(kQuibMaxIncludes)) {
    QuibRecordError(QuibErrorClass::kSyntax, 1);
    return QuibExecStatus(5);
  }
  const bool console = QuibSameName(name, "keyboard");
  std::FILE* file = console ? stdin : std::fopen(platform::Cp1252ToUtf8(name).c_str(), "r");
  struct stat info{};
  if (file && !console && (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
    // A folder opens here as an empty file; it is no script, as on the systems scripts come from.
    std::fclose(file);
    file = nullptr;
  }
  if (!file) {
    QuibRecordError(QuibErrorClass::kSyntax, 2);
    return QuibExecStatus(6);
  }
  // Only a regular file can be read twice: a script that comes through a pipe is read as it
  // comes, as Windows-1252.
  const bool utf8 = !console && S_ISREG(info.st_mode) &&
                    DetectScriptEncoding(file) != ScriptEncoding::kCp1252;
  SavedInput saved;
  const std::string includingLine = IncludingLine();
  PushedInput pushed(
      std::make_unique<IncludeSource>(file, name, console, utf8, includingLine));
  const int status = RunInput(includingLine);
  if (status == kQuibStatusEnd) return 0;
  QuibRecordError(QuibErrorClass::kExecution, status);
  return status;
}

bool QuibPreprocessLine(const std::string& line) {
  size_t pos = QuibIncludeSkipBlanks(line, 0);
  if (pos >= line.size() || line[pos] != '#') return AllTrue();
  pos = QuibIncludeSkipBlanks(line, pos + 1);
  const size_t wordEnd = WordEnd(line, pos);
  const std::string_view word = std::string_view(line).substr(pos, wordEnd - pos);
  const size_t nameStart = QuibIncludeSkipBlanks(line, wordEnd);
  const size_t nameEnd = WordEnd(line, nameStart);
  const std::string operand = line.substr(nameStart, nameEnd - nameStart);
  auto& levels = Conditionals();
  if (QuibSameName(word, "ifdef") || QuibSameName(word, "ifndef")) {
    if (levels.size() >= kQuibMaxConditionals) {
      PreprocessorError(3);
      return false;
    }
    const bool defined = QuibFindMacro(operand) != nullptr;
    levels.push_back(QuibSameName(word, "ifdef") ? defined : !defined);
  } else if (QuibSameName(word, "else")) {
    if (levels.empty())
      PreprocessorError(1);
    else
      levels.back() = !levels.back();
  } else if (QuibSameName(word, "endif")) {
    if (levels.empty())
      PreprocessorError(0);
    else
      levels.pop_back();
  } else if (QuibSameName(word, "define")) {
    if (AllTrue())
      (void)QuibDefineMacro(operand, line.substr(QuibIncludeSkipBlanks(line, nameEnd)));
  } else if (QuibSameName(word, "undef")) {
    if (AllTrue()) (void)QuibUndefineMacro(operand);
  } else if (QuibSameName(word, "include")) {
    if (AllTrue()) (void)QuibExecute("include " + line.substr(nameStart) + " ; \n");
  } else {
    PreprocessorError(2);
  }
  return false;
}

void QuibCloseIncludes() {
  Inputs().clear();
  Conditionals().clear();
  QuibGetState().nIncludeDepth = 0;
}

void QuibSetStopCheck(QuibStopCheck check) { g_stopCheck = check; }

bool QuibShouldStop() {
  return QuibGetState().exitCode.has_value() || (g_stopCheck && g_stopCheck());
}
