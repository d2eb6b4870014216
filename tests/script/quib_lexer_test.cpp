/*
 * Feeds short texts to the lexer and compares the tokens' kinds, texts and numbers, and the error
 * text written on the way. The lexer works on one shared state: QuibSetInputText gives it a text,
 * QuibNextToken moves on by one token, and the result is read from QuibGetState().input.token. Two
 * tests read from a line source instead, which takes a set pSource, a reset input, and pSource put
 * back to null before the source is destroyed.
 */
#include "script/quib_lexer.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "script/quib_capture.h"

namespace {

using K = QuibTokenKind;

// What a test expects of one token: its kind, its text, and its number for literals.
struct Expected {
  K kind;
  std::string text;
  double number = 0;
};

// Literals keep their value in a different field for each kind, so the value is widened to double
// for one comparison. Other kinds give 0, which matches the default of Expected::number, so table
// rows can leave the number out.
double NumberOf(const QuibToken& token) {
  switch (token.kind) {
    case K::kInteger:
      return token.nInteger;
    case K::kReal:
      return token.dReal;
    case K::kAddress:
      return token.nAddress;
    default:
      return 0;
  }
}

// Every token of a text up to the end of input.
std::vector<QuibToken> Tokens(std::string_view text) {
  QuibSetInputText(text);
  std::vector<QuibToken> tokens;
  // The bound makes a lexer that never reaches the end of input fail the size check instead of
  // hanging the test.
  for (int guard = 0; guard < 100; ++guard) {
    QuibNextToken();
    // The token is copied, since the next QuibNextToken overwrites the one in the shared state.
    tokens.push_back(QuibGetState().input.token);
    if (tokens.back().kind == K::kEndOfInput) break;
  }
  return tokens;
}

void ExpectTokens(std::string_view text, const std::vector<Expected>& expected) {
  const std::vector<QuibToken> tokens = Tokens(text);
  // The extra one is the end-of-input token, which the tables leave out. This has to be an ASSERT,
  // because the loop below indexes both lists by the expected size.
  ASSERT_EQ(tokens.size(), expected.size() + 1) << text;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tokens[i].kind, expected[i].kind);
    EXPECT_EQ(tokens[i].text, expected[i].text);
    EXPECT_EQ(NumberOf(tokens[i]), expected[i].number);
  }
}

// Lines of an included file, in memory.
class Lines : public QuibLineSource {
 public:
  explicit Lines(std::deque<std::string> lines) : m_lines(std::move(lines)) {}
  std::optional<std::string> ReadLine() override {
    if (m_lines.empty()) return std::nullopt;
    std::string line = m_lines.front();
    m_lines.pop_front();
    return line;
  }
  std::string Name() const override { return "lines.qb"; }

 private:
  std::deque<std::string> m_lines;
};

}  // namespace

TEST(QuibLexer, ReadsTokensToKindsTextsAndValues) {
  QuibCapture capture;
  struct Case {
    const char* text;
    std::vector<Expected> tokens;
  };
  // Some rows pin down surprising rules. An integer wraps at 32 bits, so 4294967297, which is 2^32
  // + 1, gives 1. An exponent needs a decimal point before it, so `1e5` splits into 1 and the name
  // `e5`. An unknown escape such as §x keeps both characters. A line feed inside a block comment
  // ends no statement, while the one after a `//` comment does.
  const Case kCases[] = {
      {"\"a\"\"b\"", {{K::kString, "a\"b"}}},
      {"\"§n\"", {{K::kString, "\n"}}},
      {"\"§§\"", {{K::kString, "\xA7"}}},
      {"\"§x§r§t\"", {{K::kString, "\xA7x\r\t"}}},
      {"0x1F", {{K::kInteger, "0x1F", 31}}},
      {"`A", {{K::kInteger, "`A", 65}}},
      {"@1F", {{K::kAddress, "@1F", 31}}},
      // The fraction's single-precision error goes through the exponent: 250 to six places.
      {"2.5e+2", {{K::kReal, "2.5e+2", 250.00000074505806}}},
      {"2.5E-1", {{K::kReal, "2.5E-1", 0.25000000074505807}}},
      {"3.", {{K::kReal, "3.", 3}}},
      {"0.1", {{K::kReal, "0.1", 0.10000000149011612}}},
      {"1e5", {{K::kInteger, "1", 1}, {K::kName, "e5"}}},
      {"4294967297", {{K::kInteger, "4294967297", 1}}},
      {"'a/b.c-d* x", {{K::kString, "a/b.c-d*"}, {K::kName, "x"}}},
      {"$name_2", {{K::kName, "$name_2"}}},
      {"| ||", {{K::kInvalid, ""}, {K::kOr, "||"}}},
      {"= == ! != < <= > >= & && : :: ~=",
       {{K::kAssign, "="}, {K::kEqual, "=="}, {K::kNot, "!"}, {K::kNotEqual, "!="},
        {K::kLess, "<"}, {K::kLessEqual, "<="}, {K::kGreater, ">"}, {K::kGreaterEqual, ">="},
        {K::kAmpersand, "&"}, {K::kAnd, "&&"}, {K::kColon, ":"}, {K::kAssociation, "::"},
        {K::kMatch, "~="}}},
      {"[](){},?.+-*/;",
       {{K::kLBracket, "["}, {K::kRBracket, "]"}, {K::kLParen, "("}, {K::kRParen, ")"},
        {K::kLBrace, "{"}, {K::kRBrace, "}"}, {K::kComma, ","}, {K::kQuestion, "?"},
        {K::kDot, "."}, {K::kPlus, "+"}, {K::kMinus, "-"}, {K::kTimes, "*"},
        {K::kDivide, "/"}, {K::kStatementEnd, ";"}}},
      {"a /* b\n c */ d // e\r\n",
       {{K::kName, "a"}, {K::kName, "d"}, {K::kStatementEnd, ""}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ExpectTokens(c.text, c.tokens);
  }
  // One check serves the whole table, so it also shows that the single `|` gives an invalid token
  // without writing a message.
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
}

TEST(QuibLexer, WritesLexicalErrors) {
  QuibCapture capture;
  struct Case {
    const char* text;
    std::vector<Expected> tokens;
    const char* message;
  };
  // The number after "Lexical error" goes with the kind of failure, not with a position: 2 for an
  // unknown character, 1 for a string cut by a line end, 0 for input that ends too early. A cut
  // string still comes out as a string token with what was read so far.
  const Case kCases[] = {
      {"#", {{K::kInvalid, ""}},
       "Quib Lexical error : 2 \n--> ERR_LEX : Caractere inconnu C <#> D <35>\n"},
      {"~x", {{K::kInvalid, ""}, {K::kName, "x"}},
       "Quib Lexical error : 2 \n--> ERR_LEX : Caractere inconnu C <~> D <126>\n"},
      {"\"abc\nx", {{K::kString, "abc"}, {K::kStatementEnd, ""}, {K::kName, "x"}},
       "Quib Lexical error : 1 \n--> ERR_LEX : Chaine terminee par fin de ligne\n"},
      {"\"abc", {{K::kString, "abc"}},
       "Quib Lexical error : 0 \n--> ERR_LEX : Fin de fichier prematuree\n"},
      {"a /* open", {{K::kName, "a"}},
       "Quib Lexical error : 0 \n--> ERR_LEX : Fin de fichier prematuree\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ExpectTokens(c.text, c.tokens);
    // Taking the errors empties them, so the next row is compared with its own message alone.
    EXPECT_EQ(QuibCapture::TakeErrors(), c.message);
  }
}

TEST(QuibLexer, LineFeedEndsAStatementOnlyWhenTheModeIsOn) {
  QuibCapture capture;
  const std::vector<Expected> two = {{K::kName, "x"}, {K::kAssign, "="}, {K::kInteger, "1", 1},
                                     {K::kStatementEnd, ""}, {K::kName, "y"}};
  ExpectTokens("x = 1\ny", two);
  // The mode belongs to the shared state and outlasts the QuibSetInputText call inside
  // ExpectTokens.
  QuibGetState().bLineFeedEnds = false;
  ExpectTokens("x = 1\ny", {{K::kName, "x"}, {K::kAssign, "="}, {K::kInteger, "1", 1},
                            {K::kName, "y"}});
}

TEST(QuibLexer, ReadsLinesFromItsSourceAndKeepsThePreviousLine) {
  QuibCapture capture;
  QuibState& s = QuibGetState();
  Lines lines({"a /* spans", "lines */ b", "c #"});
  s.pSource = &lines;
  // An empty input makes the lexer ask the source for its first line; anything left in it would be
  // read before that.
  s.input = QuibInputState();
  std::vector<std::string> names;
  for (int guard = 0; guard < 20; ++guard) {
    QuibNextToken();
    if (s.input.token.kind == K::kEndOfInput) break;
    if (s.input.token.kind == K::kName) names.push_back(s.input.token.text);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  // Running out of lines does not move the previous line on: it is still the one before "c #".
  EXPECT_EQ(s.previousLine, "lines */ b");
  // In an included file the line goes before the lexical error.
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "--> ERR_LEX : c #\n"
            "Quib Lexical error : 2 \n--> ERR_LEX : Caractere inconnu C <#> D <35>\n");
  // `lines` is a local object, so the shared state must not keep its address past this test.
  s.pSource = nullptr;
}

TEST(QuibLexer, EchoesIncludedLinesWhenAsked) {
  QuibCapture capture;
  QuibState& s = QuibGetState();
  Lines lines({"x"});
  s.pSource = &lines;
  s.input = QuibInputState();
  s.bEcho = true;
  s.nIncludeDepth = 2;
  QuibNextToken();
  EXPECT_EQ(QuibCapture::TakeOutput(), "INC**> x\n");
  s.pSource = nullptr;
}

TEST(QuibLexer, LooksNamesUpAndExpandsMacros) {
  QuibCapture capture;
  ASSERT_EQ(QuibDefineMacro("TWO", "2 +"), 0);
  // The result is the new global's index, which the token's nIndex must repeat below.
  ASSERT_EQ(QuibAddGlobal(std::make_unique<QuibVariable>("count", QuibStorageType::kInt, 0)), 1);
  // "Two" finds the macro TWO whatever the case and becomes the tokens 2 and +, so four words give
  // five tokens and the end of input.
  const std::vector<QuibToken> tokens = Tokens("Two count _QFVERSION other");
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_EQ(tokens[0].kind, K::kInteger);
  EXPECT_EQ(tokens[0].nInteger, 2);
  EXPECT_EQ(tokens[1].kind, K::kPlus);
  EXPECT_EQ(tokens[2].nameClass, QuibNameClass::kVariable);
  EXPECT_EQ(tokens[2].nIndex, 1);
  EXPECT_EQ(tokens[3].nameClass, QuibNameClass::kConstant);
  EXPECT_EQ(tokens[4].nameClass, QuibNameClass::kUnknown);

  // A macro used in its own text stops at once with error 47 instead of growing forever.
  ASSERT_EQ(QuibDefineMacro("SELF", "SELF + 1"), 0);
  const std::vector<QuibToken> self = Tokens("SELF");
  ASSERT_GE(self.size(), 2u);
  EXPECT_EQ(self[0].kind, K::kName);
  EXPECT_EQ(self[0].text, "SELF");
  // The macro must be usable again after the refusal, or later uses of it would stay unexpanded.
  EXPECT_TRUE(QuibFindMacro("self")->bAvailable);
  QuibWritePendingErrors();
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "Quib*47* Synt_Err : Recursive 'define' definition for 'SELF'\n");

  // While a `define` is read, names are left alone.
  QuibGetState().bMacrosOff = true;
  EXPECT_EQ(Tokens("TWO")[0].kind, K::kName);
}
