#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Tokens of the Quib language, read one ahead from the interpreter's line buffer.

/// The character that ends the input (also inside a text or a line).
constexpr int kQuibEndOfInput = 26;
/// The escape character of string literals: byte 167, the section sign of Windows-1252.
constexpr unsigned char kQuibEscape = 0xA7;
/// Characters of one input line; a longer line is read in pieces.
constexpr size_t kQuibMaxLine = 2046;
/// Macro text that may be inserted into one line. A macro whose text names it twice would
/// otherwise expand without end: each use expands again once its first token has been read.
constexpr size_t kQuibMaxMacroBytes = 65536;

enum class QuibTokenKind : uint8_t {
  kLBracket, kRBracket, kLParen, kRParen, kLBrace, kRBrace, kComma, kQuestion, kColon, kDot,
  kAssign, kEqual, kNotEqual, kNot, kLess, kLessEqual, kGreater, kGreaterEqual,
  kPlus, kMinus, kTimes, kDivide, kAnd, kOr, kAmpersand, kAssociation, kMatch,
  kInteger, kReal, kString, kAddress, kName,
  kStatementEnd, kEndOfInput, kInvalid,
};

/// What the lookup found a name to be.
enum class QuibNameClass : uint8_t {
  kUnknown, kKeyword, kBuiltin, kSubroutine, kUserType, kVariable, kConstant,
};

/// The token state.
struct QuibToken {
  QuibTokenKind kind = QuibTokenKind::kInvalid;
  std::string text;  // punctuation, operators, literals and names as written; a string's value
  QuibNameClass nameClass = QuibNameClass::kUnknown;
  int32_t nIndex = -1;  // in the table of its class
  bool bLocal = false;  // a local variable of the subroutine being defined
  int32_t nInteger = 0; // integer literal (accumulated in 32 bits, wrapping)
  double dReal = 0;     // real literal
  uint32_t nAddress = 0;
};

/// Where lines come from when the text in the buffer is used up (an included file, the
/// console): ReadLine gives the next line without its line feed, or nothing at the end.
class QuibLineSource {
 public:
  virtual ~QuibLineSource() = default;
  virtual std::optional<std::string> ReadLine() = 0;
  /// The console: no error context, no echo.
  virtual bool IsConsole() const { return false; }
  virtual std::string Name() const = 0;
};

/// Places a text in the line buffer followed by the end of input; the next token is its first.
void QuibSetInputText(std::string_view text);
/// Reads the next token into the token state of the interpreter.
void QuibNextToken();
/// The token as messages show it: punctuation, operators, literals and names as written,
/// anything else "<lex_N>".
std::string QuibTokenText(const QuibToken& token);
