/*
 * Turns error numbers and statuses into message text, and either queues the result in the shared
 * interpreter state or writes it at once. A recorded error is counted, given its text and its
 * source context while the current line is still at hand, then held in a bounded list until the
 * pending errors are written. Syntax texts come from the built-in table or, when QuibHOME is set,
 * from a message file searched by number; execution texts come from switches. Lexical errors and
 * immediate syntax errors are counted too but bypass the list.
 */
#include "script/quib_errors.h"

#include <array>
#include <climits>
#include <optional>

#include "platform/files.h"
#include "script/quib_state.h"

namespace {

// Longest message text a queued entry keeps, prefix included; AddEntry cuts the rest. The file
// name and the context lines are stored apart and are not cut by it.
constexpr size_t kMaxErrorText = 2046;

// Takes the bare error number, not the packed status. A number with no row, such as 19, gives
// null, and QuibExecErrorText then builds a fallback text.
const char* ExecText(int error) {
  switch (error) {
    case 1: return "empty expression evaluation";
    case 2: return "Attempt to divide by 0 (but Quib is watching)";
    case 3: return "Index out of range";
    case 4: return "empty instruction evaluation";
    case 5: return "Too much embedded 'include' file";
    case 6: return "Include file not found";
    case 7: return "Type conflict in assignment";
    case 8: return "Invalid argument number";
    case 9: return "Invalid 'interrupt' number";
    case 10: return "Incorrect expression type";
    case 11: return "String overflow in assignment";
    case 12: return "String overflow during evaluation";
    case 13: return "Invalid argument list";
    case 14: return "Invalid 'return' type";
    case 15: return "Type conflict between 'switch' and 'case'";
    case 16: return "Variable type is undefined";
    case 17: return "Unknown function";
    case 18: return "Argument cannot be assigned";
    case 20: return "Incorrect list structure for pointed expression";
    case 21: return "Attribute not found in list";
    case 65: return "EXCEPTION CAUGHT !!!";
    default: return nullptr;
  }
}

// Negative statuses are control flow rather than errors, so they are matched whole, without the
// division by 65536 that error statuses get.
const char* ControlText(int status) {
  switch (status) {
    case kQuibStatusContinue: return "Invalid 'continue'";
    case kQuibStatusReturn: return "Invalid 'return'";
    case kQuibStatusBreak: return "Invalid 'break'";
    case kQuibStatusEnd: return "Invalid 'quit'";
    default: return nullptr;
  }
}

// The built-in syntax texts, numbers 1 to 59.
constexpr std::array<const char*, 60> kSyntaxTexts = {
    nullptr,
    "Too much embedded 'include' files",
    "Include file not found",
    "'%s' found, not expected.",
    "'[' expected, not found",
    "String length is mandatory",
    "':' expected, not found",
    "';' expected, not found",
    "Expression type should be numeric",
    "Unknown type",
    "Invalid index",
    "String too long",
    "Invalid identifier ",
    "')' expected, not found",
    "'%s' : Incomplete parameter list",
    "'%s' : Invalid parameter list",
    "End of File found, not expected.",
    "Invalid 'return' argument",
    "Invalid 'listvar/listfn' argument",
    "Invalid function identifier : 'noname' assumed",
    "Embedded functions not allowed.",
    "Invalid 'include' argument",
    "Invalid evaluation of 'return' argument",
    "Invalid evaluation of 'listvar/listfn' argument",
    "Invalid argument in Quib function call",
    "Invalid argument in external function call",
    "Invalid expression",
    "Expression for 'if/while' should be numeric",
    "Invalid condition for 'if/while'",
    "Type conflict in assignment",
    "Right assignement part is invalid.",
    "'=' expected, not found.",
    "']' expected, not found.",
    "Invalid index in assignement",
    "Variable '%s' should be indexed",
    "']' expected, not found.",
    "Variable '%s' should be indexed",
    "Bad index evaluation",
    "Invalid function call",
    "Numeric expression expected",
    "Bad evaluation of 'include' argument",
    "Function '%s' is not valid, presently",
    "Invalid expression in 'switch'",
    "'case' or 'default' expected, not found",
    "Invalid expression for 'case'",
    "Type conflit between 'case' and 'switch'",
    "unknown or out of context identifier '%s'",
    "Recursive 'define' definition for '%s'",
    "Invalid 'define' identifier",
    "Invalid string expression for 'define'",
    "Invalid 'interrupt' number",
    "'When' expected, not found",
    "Invalid 'interrupt' condition",
    "Illegal variable name",
    "'default' met more than once in 'switch'",
    "Illegal assignment : untyped pointer",
    "Illegal pointer reference : untyped pointer ",
    "Invalid list expression",
    "Expression type should be string",
    "Left assignement part is invalid",
};

// Prefix(3, "Exec_Err") gives "Quib*3* Exec_Err : ".
std::string Prefix(int number, const char* kind) {
  return "Quib*" + std::to_string(number) + "* " + kind + " : ";
}

// A message text takes the error's argument only when its one conversion is "%s" (with any
// "%%" beside it); any other text, from the user's message file above all, is written as it
// stands and never used as a format.
std::string WithArgument(std::string_view text, std::string_view argument) {
  // The first pass only checks: each '%' must begin "%%" or "%s". A lone '%', even as the last
  // character, returns the text untouched.
  int strings = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == 's') {
      ++strings;
      ++i;
    } else {
      return std::string(text);
    }
  }
  // Without exactly one "%s" the text goes out as it stands, so a "%%" in it stays doubled.
  if (strings != 1) return std::string(text);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Reading text[i + 1] stays in range because the first pass proved that every '%' has a
    // character after it. "50%% of '%s'" with argument x becomes "50% of 'x'". The argument is
    // appended whole and not scanned, so a '%' inside it has no effect.
    if (text[i] == '%' && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (text[i] == '%') {
      out += argument;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The lines of the message file as a 2047-byte line buffer reads them: a line of more than
// 2046 characters comes in pieces, each read as a line of its own.
class MessageLines {
 public:
  explicit MessageLines(std::string_view path) : m_file(path) {}
  // A path that opens but is not a regular file, such as a directory, counts as not open, and
  // FileMessage reports it as not found.
  bool IsOpen() const { return m_file.IsOpen() && m_file.IsRegular(); }
  // Returns the next line with its line feed, or nothing at the end of the file. A last line
  // without a line feed is still returned. When the length bound stops the loop, the rest of the
  // line stays buffered and begins the next call's result.
  std::optional<std::string> Next() {
    std::string line;
    while (line.size() < kQuibMaxLine) {
      if (m_nPos == m_nFill) {
        m_nFill = m_file.Read(m_buffer.data(), m_buffer.size());
        m_nPos = 0;
        if (m_nFill == 0) break;
      }
      const char c = m_buffer[m_nPos++];
      line += c;
      if (c == '\n') break;
    }
    if (line.empty()) return std::nullopt;
    return line;
  }

 private:
  platform::FileSource m_file;
  std::array<char, 4096> m_buffer{};
  // Bytes from m_nPos up to m_nFill are read but not yet handed out. Both start equal, which makes
  // the first Next() fill the buffer.
  size_t m_nPos = 0;
  size_t m_nFill = 0;
};

// Scans from the top of the file on each call. Lines must be in ascending order of number, since
// the scan stops at the first larger one; of two lines with the same number the first wins.
std::string FileMessage(int number, std::string_view argument, const std::string& path) {
  MessageLines lines(path);
  if (!lines.IsOpen()) {
    // The path is the user's text: it is written, never used as a format.
    return Prefix(number, "ERR_INTERNAL") + "Error file <" + path + "> not found";
  }
  while (std::optional<std::string> line = lines.Next()) {
    const std::string& text = *line;
    size_t pos = 0;
    int64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Growth stops once the value passes INT_MAX, so a long run of digits cannot overflow the
      // 64-bit value, yet it still compares greater than any int. The remaining digits are skipped
      // all the same.
      if (value <= INT_MAX) value = value * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == 0) continue;  // no number: a comment or a blank line
    if (value < number) continue;
    if (value > number) break;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    std::string message = text.substr(pos);
    // The text keeps its line feed; a line written on Windows keeps it without the CR.
    if (message.size() >= 2 && message.compare(message.size() - 2, 2, "\r\n") == 0) {
      message.erase(message.size() - 2, 1);
    }
    return Prefix(number, "Synt_Err") + WithArgument(message, argument);
  }
  return Prefix(number, "ERR_INTERNAL") + "Message not found for this error...";
}

// When the list is full the new entry is dropped and the older ones stay, which suits a writer
// that reports the first of each kind.
void AddEntry(QuibErrorEntry entry) {
  QuibState& s = QuibGetState();
  if (s.errors.size() >= kQuibMaxPendingErrors) return;
  if (entry.text.size() > kMaxErrorText) entry.text.resize(kMaxErrorText);
  s.errors.push_back(std::move(entry));
}

}  // namespace

// Expects either a negative control status or an error number already divided out of its status.
std::string QuibExecErrorText(int error) {
  const char* text = error < 0 ? ControlText(error) : ExecText(error);
  if (text) return text;
  return "Message not found for error " + std::to_string(error);
}

std::string QuibExecMessage(int status) {
  if (status < 0) return Prefix(-1, "Exec_Err") + QuibExecErrorText(status);
  // The error number sits above the low 16 bits of the status: 196608 / 65536 = 3, "Index out of
  // range".
  const int error = status / 65536;
  return Prefix(error, "Exec_Err") + QuibExecErrorText(error);
}

std::string QuibSyntaxMessage(int number, std::string_view argument) {
  // Numbers from 1001 up, such as the 1005 and 1006 of a misplaced `param` or `varam`, get this
  // text whether or not QuibHOME is set, and the argument is not used.
  if (number >= 1001) {
    return Prefix(number, "ERR_INTERNAL") + "You've certainly made conneries somewhere";
  }
  const std::optional<std::string> home = platform::GetEnvText("QuibHOME");
  QuibState& s = QuibGetState();
  if (!home) {
    // Entry 0 of the table is null, so the lower bound is 1; this check must come before the
    // indexing below.
    if (number < 1 || number >= static_cast<int>(kSyntaxTexts.size())) {
      return Prefix(number, "Synt_Err") + "Message not found for this error...";
    }
    return Prefix(number, "Synt_Err") + WithArgument(kSyntaxTexts[number], argument);
  }
  // The path is built once and kept in the state, so a later change of QuibHOME to another
  // directory does not move it. If the file cannot be opened the message says so; the built-in
  // table is not consulted.
  if (!s.messageFilePath) s.messageFilePath = *home + "/Quib.dat";
  return FileMessage(number, argument, *s.messageFilePath);
}

void QuibRecordError(QuibErrorClass errorClass, int code, std::string_view argument) {
  QuibState& s = QuibGetState();
  // Counted before the bound is checked, so the error count includes errors whose entry is
  // dropped.
  QuibCountError();
  if (s.errors.size() >= kQuibMaxPendingErrors) return;
  QuibErrorEntry entry;
  entry.errorClass = errorClass;
  entry.nCode = code;
  switch (errorClass) {
    case QuibErrorClass::kSyntax:
      entry.text = QuibSyntaxMessage(code, argument);
      // Context is kept only for input read from a non-console source with echo off. The lines are
      // copied now because the state's current and previous lines move on as reading continues.
      entry.bContext = !s.bEcho && s.pSource && !s.pSource->IsConsole();
      if (entry.bContext) {
        entry.file = s.pSource->Name();
        entry.previousLine = ">> " + s.previousLine + "\n";
        entry.currentLine = ">> " + s.input.line + "\n";
      }
      break;
    case QuibErrorClass::kExecution:
      entry.text = QuibExecMessage(code);
      break;
    case QuibErrorClass::kExternal:
      entry.text = argument;
      break;
  }
  // An external error may keep an empty text, as its wording belongs to the caller.
  if (entry.text.empty() && errorClass != QuibErrorClass::kExternal) entry.text = "???????";
  AddEntry(std::move(entry));
}

// Skips the pending list, so neither its bound nor the text limit applies and no source context is
// written.
void QuibWriteErrorNow(int number, std::string_view argument) {
  QuibCountError();
  QuibWriteError(QuibSyntaxMessage(number, argument) + "\n");
}

// Writes at most one syntax error, then at most one other error, each the earliest of its kind;
// the remaining entries are discarded.
void QuibWritePendingErrors() {
  QuibState& s = QuibGetState();
  std::vector<QuibErrorEntry> errors;
  // The swap empties the state's list before any writing, so an error recorded meanwhile waits for
  // the next call.
  errors.swap(s.errors);
  for (const QuibErrorEntry& entry : errors) {
    if (entry.errorClass != QuibErrorClass::kSyntax) continue;
    if (entry.bContext) {
      QuibWriteOutput("** FILE: " + entry.file + "\n");
      QuibWriteOutput(entry.previousLine);
      QuibWriteOutput(entry.currentLine);
    }
    QuibWriteError(entry.text + "\n");
    break;
  }
  for (const QuibErrorEntry& entry : errors) {
    if (entry.errorClass == QuibErrorClass::kSyntax) continue;
    // An empty-instruction error prints nothing but still ends the loop, so entries after it are
    // not written either.
    if (entry.nCode != QuibExecStatus(kQuibErrEmptyInstruction)) {
      QuibWriteError(entry.text + "\n");
    }
    break;
  }
}

// The character matters only for numbers other than 0 and 1.
void QuibLexicalError(int number, unsigned char character) {
  QuibState& s = QuibGetState();
  QuibCountError();
  if (!s.bEcho && s.pSource && !s.pSource->IsConsole()) {
    QuibWriteError("--> ERR_LEX : " + s.input.line + "\n");
  }
  std::string text = "Quib Lexical error : " + std::to_string(number) + " \n";
  switch (number) {
    case 0:
      text += "--> ERR_LEX : Fin de fichier prematuree\n";
      break;
    case 1:
      text += "--> ERR_LEX : Chaine terminee par fin de ligne\n";
      break;
    default:
      text += "--> ERR_LEX : Caractere inconnu C <";
      text += static_cast<char>(character);
      // The byte is shown as a character and then in decimal, since std::to_string promotes it to
      // int: 'A' gives "C <A> D <65>".
      text += "> D <" + std::to_string(character) + ">\n";
      break;
  }
  QuibWriteError(text);
}
