/*
 * Turns the interpreter's line buffer into tokens, one for each call to QuibNextToken. Characters
 * come through NextChar, which steps along the current line and fetches another from the line
 * source once the line feed has been given out. Position, current character and token live in the
 * shared state; a reader leaves the character after its token as the current one, or marks it
 * unread, and the next call starts there. A name that is a macro has its text spliced into the
 * line and reading resumes at that text. QuibSetInputText replaces the buffer with a text that
 * carries its own end.
 */
#include "script/quib_lexer.h"

#include "script/quib_errors.h"
#include "script/quib_state.h"

namespace {

// Stands in nChar when no character has been read yet, so that the next look at it reads one. It
// lies outside the byte values 0 to 255, so no input byte can be mistaken for it.
constexpr int kNotRead = -2;

bool QuibLexerIsDigit(int c) { return c >= '0' && c <= '9'; }
bool QuibLexerIsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameStart(int c) { return QuibLexerIsLetter(c) || c == '_' || c == '$'; }
bool IsNamePart(int c) { return IsNameStart(c) || QuibLexerIsDigit(c); }
// Used for the words opened by a single quote. Slash and star belong to them, so 'a//b is one word
// and no comment starts inside it.
bool IsWordPart(int c) {
  return IsNamePart(c) || c == '/' || c == '.' || c == '-' || c == '*';
}
// The -1 for any other character is what ends the digit loops of hexadecimal numbers and
// addresses.
int HexDigit(int c) {
  if (QuibLexerIsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The next line from the line source; the current one becomes the previous line.
bool FetchLine(QuibState& s) {
  if (!s.pSource) return false;
  std::optional<std::string> line = s.pSource->ReadLine();
  if (!line) return false;
  // Reached only when a line was obtained: at the end of the source both the current and the
  // previous line stay as they were.
  s.previousLine = std::move(s.input.line);
  s.input.line = std::move(*line);
  s.input.nPos = 0;
  // The allowance for inserted macro text is counted per line, so it starts again here.
  s.input.nMacroBytes = 0;
  // At include depth 2 the line x=1 is echoed as "INC**> x=1".
  if (s.bEcho && !s.pSource->IsConsole()) {
    QuibWriteOutput("INC" + std::string(static_cast<size_t>(s.nIncludeDepth), '*') + "> " +
                    s.input.line + "\n");
  }
  return true;
}

// Advances one character: a line's end yields a line feed, the end of input stays there.
int NextChar(QuibState& s) {
  QuibInputState& in = s.input;
  // A negative position means the line feed was already handed out. Fetching waits until a
  // character is asked for, so nothing is taken from the source early. After a failed fetch the
  // position stays negative.
  if (in.nPos < 0 && !FetchLine(s)) return in.nChar = kQuibEndOfInput;
  if (in.nPos >= static_cast<int32_t>(in.line.size())) {
    in.nPos = -1;
    return in.nChar = '\n';
  }
  // Without the unsigned cast a byte above 127 could turn negative where char is signed: 0xFE
  // would become -2, which is kNotRead, and the escape byte 0xA7 would never match.
  const int c = static_cast<unsigned char>(in.line[static_cast<size_t>(in.nPos)]);
  // The position does not move past this byte, so each further call gives the end of input again,
  // even if text follows it in the line.
  if (c == kQuibEndOfInput) return in.nChar = kQuibEndOfInput;
  ++in.nPos;
  return in.nChar = c;
}

int QuibLexerCurrent(QuibState& s) {
  if (s.input.nChar == kNotRead) NextChar(s);
  return s.input.nChar;
}

// The character after the current one, without moving.
int Following(const QuibState& s) {
  const QuibInputState& in = s.input;
  // What comes next would need a fetch, and a peek must not replace the line.
  if (in.nPos < 0) return kNotRead;
  if (in.nPos >= static_cast<int32_t>(in.line.size())) return '\n';
  return static_cast<unsigned char>(in.line[static_cast<size_t>(in.nPos)]);
}

// A macro's text goes in front of the rest of the line, before the character already read.
void InsertText(QuibState& s, const std::string& text) {
  QuibInputState& in = s.input;
  // The name ran up to the line's end, whose line feed is the current character. The text is
  // appended and the position reopened, so that line feed is given out again after it.
  if (in.nPos < 0) {
    in.nPos = static_cast<int32_t>(in.line.size());
    in.line += text;
  } else {
    // The character that ended the name was read already; stepping back puts the text before it.
    // With N standing for 5, "N+1" has position 2 at the plus sign, goes back to 1 and becomes
    // "N5+1", read on from the 5. The end-of-input character never advanced the position, so it
    // needs no step back.
    if (in.nChar != kNotRead && in.nChar != kQuibEndOfInput && in.nPos > 0) --in.nPos;
    in.line.insert(static_cast<size_t>(in.nPos), text);
  }
  in.nChar = kNotRead;
}

void SetKind(QuibToken& token, QuibTokenKind kind, const char* text) {
  token.kind = kind;
  token.text = text;
}

// Entered with the opening quote as the current character. Whatever was collected before a
// premature end is still stored as the token's text.
void ReadString(QuibState& s, QuibToken& token) {
  token.kind = QuibTokenKind::kString;
  std::string value;
  int c = NextChar(s);
  for (;;) {
    if (c == kQuibEndOfInput) {
      QuibLexicalError(0);
      break;
    }
    if (c == '\n') {
      // The string ends here; the line feed is read again as what follows it.
      QuibLexicalError(1);
      break;
    }
    // Two quotes in a row stand for one quote in the value, so the string closes only when the
    // character after a quote is something else: "a""b" gives a"b.
    if (c == '"') {
      c = NextChar(s);
      if (c != '"') break;
      value += '"';
      c = NextChar(s);
      continue;
    }
    if (c == kQuibEscape) {
      c = NextChar(s);
      switch (c) {
        case 'n':
          value += '\n';
          break;
        case 'r':
          value += '\r';
          break;
        case 't':
          value += '\t';
          break;
        case kQuibEscape:
          value += static_cast<char>(kQuibEscape);
          break;
        // The escape byte is kept as an ordinary character, and the loop continues without reading
        // on, so that its checks at the top see the line feed or the end of input.
        case '\n':
        case kQuibEndOfInput:
          value += static_cast<char>(kQuibEscape);
          continue;
        // An unknown escape keeps both characters. This includes an escaped quote, which therefore
        // does not close the string.
        default:
          value += static_cast<char>(kQuibEscape);
          value += static_cast<char>(c);
          break;
      }
      c = NextChar(s);
      continue;
    }
    value += static_cast<char>(c);
    c = NextChar(s);
  }
  token.text = std::move(value);
}

// Reads an unsigned literal; a minus sign is a token of its own. Integers wrap at 32 bits, so
// 4294967297 gives 1. An exponent is looked for only after a decimal point: 1e5 is the integer 1
// followed by the name e5.
void QuibLexerReadNumber(QuibState& s, QuibToken& token) {
  std::string digits;
  uint32_t integer = 0;
  int c = QuibLexerCurrent(s);
  while (QuibLexerIsDigit(c)) {
    integer = integer * 10u + static_cast<uint32_t>(c - '0');
    digits += static_cast<char>(c);
    c = NextChar(s);
  }
  // Digits before the x stay in the text but do not count in the value: both 0x1F and 12x1F give
  // 31.
  if (c == 'x') {
    token.text = digits + "x";
    integer = 0;
    c = NextChar(s);
    while (HexDigit(c) >= 0) {
      integer = integer * 16u + static_cast<uint32_t>(HexDigit(c));
      token.text += static_cast<char>(c);
      c = NextChar(s);
    }
    token.kind = QuibTokenKind::kInteger;
    token.nInteger = static_cast<int32_t>(integer);
    return;
  }
  if (c != '.') {
    token.kind = QuibTokenKind::kInteger;
    token.text = digits;
    token.nInteger = static_cast<int32_t>(integer);
    return;
  }
  token.kind = QuibTokenKind::kReal;
  token.text = digits + ".";
  double value = 0;
  // Rebuilt from the digits because the 32-bit integer may have wrapped.
  for (char d : digits) value = value * 10 + (d - '0');
  // Each fraction digit is weighted by a power of one tenth held at single precision: scripts
  // have always read 0.1 as 0.10000000149011612.
  float weight = 1.0f;
  c = NextChar(s);
  while (QuibLexerIsDigit(c)) {
    weight /= 10.0f;
    value += (c - '0') * static_cast<double>(weight);
    token.text += static_cast<char>(c);
    c = NextChar(s);
  }
  if (c == 'e' || c == 'E') {
    token.text += static_cast<char>(c);
    c = NextChar(s);
    bool negative = false;
    if (c == '+' || c == '-') {
      negative = c == '-';
      token.text += static_cast<char>(c);
      c = NextChar(s);
    }
    uint32_t exponent = 0;
    while (QuibLexerIsDigit(c)) {
      // Past a few hundred steps every number has reached infinity or zero.
      if (exponent < 100000) exponent = exponent * 10 + static_cast<uint32_t>(c - '0');
      token.text += static_cast<char>(c);
      c = NextChar(s);
    }
    // Bounds the loop below, which does one step per unit of the exponent.
    if (exponent > 1000) exponent = 1000;
    for (uint32_t i = 0; i < exponent; ++i) value = negative ? value / 10 : value * 10;
  }
  token.dReal = value;
}

// A name is looked up; a macro's text takes its place in the input.
void QuibLexerReadName(QuibState& s, QuibToken& token) {
  std::string name;
  int c = QuibLexerCurrent(s);
  while (IsNamePart(c)) {
    name += static_cast<char>(c);
    c = NextChar(s);
  }
  if (!s.bMacrosOff) {
    // The macro is barred while the first token of its text is read, so a macro whose text begins
    // with its own name does not expand again there. A barred macro, or one that would exceed the
    // line's allowance, records error 47 and its name is then treated as an ordinary one.
    if (QuibMacro* macro = QuibFindMacro(name)) {
      if (macro->bAvailable &&
          s.input.nMacroBytes + macro->text.size() <= kQuibMaxMacroBytes) {
        // Copied because the macro pointer may no longer be valid after the nested read.
        const std::string macroName = macro->name;
        macro->bAvailable = false;
        s.input.nMacroBytes += macro->text.size();
        InsertText(s, macro->text);
        // The nested call fills the same token of the state, so there is nothing left to set
        // afterwards.
        QuibNextToken();
        // The table may have changed while the token was read; the macro is found again.
        if (QuibMacro* again = QuibFindMacro(macroName)) again->bAvailable = true;
        return;
      }
      QuibRecordError(QuibErrorClass::kSyntax, 47, name);
    }
  }
  token.kind = QuibTokenKind::kName;
  token.text = std::move(name);
  const QuibNameLookup found = QuibLookupName(token.text);
  token.nameClass = found.nameClass;
  token.nIndex = found.nIndex;
  token.bLocal = found.bLocal;
}

// `first` alone, or `second` when the next character is `next`.
void OneOrTwo(QuibState& s, QuibToken& token, QuibTokenKind first, const char* firstText,
              int next, QuibTokenKind second, const char* secondText) {
  if (NextChar(s) == next) {
    NextChar(s);
    SetKind(token, second, secondText);
  } else {
    SetKind(token, first, firstText);
  }
}

}  // namespace

void QuibSetInputText(std::string_view text) {
  QuibState& s = QuibGetState();
  s.input.line.assign(text);
  // The closing end-of-input character keeps NextChar from ever reaching the line's end, so no
  // line is fetched from a source after this text.
  s.input.line += static_cast<char>(kQuibEndOfInput);
  s.input.nPos = 0;
  s.input.nChar = kNotRead;
  s.input.nMacroBytes = 0;
}

void QuibNextToken() {
  QuibState& s = QuibGetState();
  QuibToken& token = s.input.token;
  // Clears the fields of the previous token, since the readers set only those of their own kind.
  token = QuibToken();
  for (;;) {
    const int c = QuibLexerCurrent(s);
    // A carriage return is skipped only right before a line feed; elsewhere it is refused as an
    // invalid character.
    if (c == ' ' || c == '\t' || (c == '\r' && Following(s) == '\n')) {
      NextChar(s);
      continue;
    }
    if (c == '\n') {
      if (s.bLineFeedEnds) {
        // The next line is fetched only when a token is asked of it: the statement ended
        // here runs first.
        s.input.nChar = kNotRead;
        SetKind(token, QuibTokenKind::kStatementEnd, "");
        return;
      }
      NextChar(s);
      continue;
    }
    if (c == '/') {
      const int next = NextChar(s);
      if (next == '/') {
        // Stops on the line feed without passing it, so that it can still end the statement.
        int skip = NextChar(s);
        while (skip != '\n' && skip != kQuibEndOfInput) skip = NextChar(s);
        continue;
      }
      if (next == '*') {
        int previous = 0;
        int inside = NextChar(s);
        while (inside != kQuibEndOfInput && !(previous == '*' && inside == '/')) {
          previous = inside;
          inside = NextChar(s);
        }
        if (inside == kQuibEndOfInput) {
          QuibLexicalError(0);
          SetKind(token, QuibTokenKind::kEndOfInput, "");
          return;
        }
        NextChar(s);
        continue;
      }
      SetKind(token, QuibTokenKind::kDivide, "/");
      return;
    }
    break;
  }

  const int c = QuibLexerCurrent(s);
  if (c == kQuibEndOfInput) {
    SetKind(token, QuibTokenKind::kEndOfInput, "");
    return;
  }
  if (QuibLexerIsDigit(c)) {
    QuibLexerReadNumber(s, token);
    return;
  }
  if (IsNameStart(c)) {
    QuibLexerReadName(s, token);
    return;
  }
  switch (c) {
    case '"':
      ReadString(s, token);
      return;
    // A word without a closing quote: 'dir/a.txt gives the string dir/a.txt and stops at the first
    // character outside IsWordPart.
    case '\'': {
      token.kind = QuibTokenKind::kString;
      int w = NextChar(s);
      while (IsWordPart(w)) {
        token.text += static_cast<char>(w);
        w = NextChar(s);
      }
      return;
    }
    // Gives the code of the character that follows, so `A is the integer 65.
    case '`': {
      const int code = NextChar(s);
      token.kind = QuibTokenKind::kInteger;
      token.nInteger = code;
      token.text = "`";
      if (code != kQuibEndOfInput) {
        token.text += static_cast<char>(code);
        NextChar(s);
      }
      return;
    }
    // Hexadecimal without a prefix: @1F gives 31, and @ alone gives 0. More than eight digits wrap
    // at 32 bits.
    case '@': {
      token.kind = QuibTokenKind::kAddress;
      token.text = "@";
      uint32_t address = 0;
      int h = NextChar(s);
      while (HexDigit(h) >= 0) {
        address = address * 16u + static_cast<uint32_t>(HexDigit(h));
        token.text += static_cast<char>(h);
        h = NextChar(s);
      }
      token.nAddress = address;
      return;
    }
    case '[': NextChar(s); SetKind(token, QuibTokenKind::kLBracket, "["); return;
    case ']': NextChar(s); SetKind(token, QuibTokenKind::kRBracket, "]"); return;
    case '(': NextChar(s); SetKind(token, QuibTokenKind::kLParen, "("); return;
    case ')': NextChar(s); SetKind(token, QuibTokenKind::kRParen, ")"); return;
    case '{': NextChar(s); SetKind(token, QuibTokenKind::kLBrace, "{"); return;
    case '}': NextChar(s); SetKind(token, QuibTokenKind::kRBrace, "}"); return;
    case ',': NextChar(s); SetKind(token, QuibTokenKind::kComma, ","); return;
    case '?': NextChar(s); SetKind(token, QuibTokenKind::kQuestion, "?"); return;
    case '.': NextChar(s); SetKind(token, QuibTokenKind::kDot, "."); return;
    case ';': NextChar(s); SetKind(token, QuibTokenKind::kStatementEnd, ";"); return;
    case '+': NextChar(s); SetKind(token, QuibTokenKind::kPlus, "+"); return;
    case '-': NextChar(s); SetKind(token, QuibTokenKind::kMinus, "-"); return;
    case '*': NextChar(s); SetKind(token, QuibTokenKind::kTimes, "*"); return;
    case '=':
      OneOrTwo(s, token, QuibTokenKind::kAssign, "=", '=', QuibTokenKind::kEqual, "==");
      return;
    case '!':
      OneOrTwo(s, token, QuibTokenKind::kNot, "!", '=', QuibTokenKind::kNotEqual, "!=");
      return;
    case '<':
      OneOrTwo(s, token, QuibTokenKind::kLess, "<", '=', QuibTokenKind::kLessEqual, "<=");
      return;
    case '>':
      OneOrTwo(s, token, QuibTokenKind::kGreater, ">", '=', QuibTokenKind::kGreaterEqual, ">=");
      return;
    case '&':
      OneOrTwo(s, token, QuibTokenKind::kAmpersand, "&", '&', QuibTokenKind::kAnd, "&&");
      return;
    case ':':
      OneOrTwo(s, token, QuibTokenKind::kColon, ":", ':', QuibTokenKind::kAssociation, "::");
      return;
    case '|':
      // A single bar is no operator of the language; it is refused without a message.
      OneOrTwo(s, token, QuibTokenKind::kInvalid, "", '|', QuibTokenKind::kOr, "||");
      return;
    case '~':
      if (NextChar(s) == '=') {
        NextChar(s);
        SetKind(token, QuibTokenKind::kMatch, "~=");
        return;
      }
      // The test above already moved past the tilde, so no further step is needed.
      QuibLexicalError(2, '~');
      SetKind(token, QuibTokenKind::kInvalid, "");
      return;
    default:
      QuibLexicalError(2, static_cast<unsigned char>(c));
      // Steps past the refused character; otherwise the next call would meet it again and never
      // get on.
      NextChar(s);
      SetKind(token, QuibTokenKind::kInvalid, "");
      return;
  }
}

// A string shows its value without quotes. A statement ended by a line feed has no text and shows
// as <lex_32>, so the order of QuibTokenKind is visible in messages.
std::string QuibTokenText(const QuibToken& token) {
  if (!token.text.empty() && token.kind != QuibTokenKind::kInvalid &&
      token.kind != QuibTokenKind::kEndOfInput) {
    return token.text;
  }
  return "<lex_" + std::to_string(static_cast<int>(token.kind)) + ">";
}
