/*
 * Feeds expression texts through the tokenizer, parser, static kind check and evaluator, and
 * compares the value or status that comes out. Evaluate drives that path on the interpreter's
 * shared input, and Describe turns a value into a short tagged text so that one table can hold
 * numbers, strings and lists. Two tests leave that path: wildcard matching is called directly, and
 * printing stops after the parse.
 */
#include "script/quib_expr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib_errors.h"
#include "script/quib_state.h"

namespace {

// With bParsed false the other fields only hold their defaults, and nStatus is then 0 like a
// success, so bParsed has to be looked at first.
struct Evaluation {
  bool bParsed = false;  // parsed, and its static kind checked
  QuibValueKind staticKind = QuibValueKind::kUndefined;
  int nStatus = 0;
  QuibValue value;
};

// The order is fixed: the text is set, QuibNextToken loads the first token, and the parser starts
// from that token. A text counts as parsed only if a tree came back, nothing is left after it and
// the operand kinds fit; evaluation is not tried otherwise.
Evaluation Evaluate(std::string_view text) {
  Evaluation result;
  QuibSetInputText(text);
  QuibNextToken();
  QuibExprPtr node = QuibParseExpression();
  // A text such as "(1) 2" would give a tree and still leave a token, so the end of the input is
  // checked as well. The null test comes first because QuibStaticKind is given the node.
  if (!node || QuibGetState().input.token.kind != QuibTokenKind::kEndOfInput ||
      QuibStaticKind(node.get(), result.staticKind) != 0) {
    return result;
  }
  result.bParsed = true;
  result.nStatus = qeEvalExp(node.get(), result.value);
  return result;
}

// A value as the table writes it: n:2, s:abc, l:{ 1.000} .
std::string Describe(const QuibValue& value) {
  char buffer[64];
  switch (value.kind) {
    case QuibValueKind::kNumber:
      std::snprintf(buffer, sizeof buffer, "n:%g", value.dNumber);
      return buffer;
    case QuibValueKind::kString:
      return "s:" + value.text;
    case QuibValueKind::kList:
      return "l:" + QuibListText(value.list);
    case QuibValueKind::kPointer:
      return "p:" + std::to_string(value.nPointer);
    // A failed evaluation leaves the value undefined, which is why the rows with an error status
    // expect "none".
    default:
      return "none";
  }
}

TEST(QuibExpr, EvaluatesTextsToValuesOrStatuses) {
  QuibCapture capture;
  struct Case {
    const char* text;
    int status;
    const char* value;
    const char* why;
  };
  // Some rows tell two readings apart. "1 || 0 && 0" would be 0 if || bound closer. "\xE9" is 233
  // as an unsigned byte, above 'z' at 122, but would be negative as a signed one. A lookup with ::
  // walks key and value pairs: in {"a", 1, "b"} the last key has no value, giving status 20, while
  // {"a", 1} runs out of complete pairs, giving 21.
  const Case kCases[] = {
      {"0.0004 == 0", 0, "n:1", "equality within the tolerance"},
      {"0.002 == 0", 0, "n:0", "outside the tolerance"},
      {"0.0004 != 0", 0, "n:0", "!= is the opposite of =="},
      {"!0.0009", 0, "n:1", "truth needs a magnitude of 0.001"},
      {"!0.002", 0, "n:0", "beyond the tolerance is true"},
      {"1 / 0.0005", QuibExecStatus(2), "none", "dividing by near zero"},
      {"7 / 2", 0, "n:3.5", "real division"},
      {"\"abc\" + 12.9", 0, "s:abc12", "a number joins a string as an integer"},
      {"-3.7 + \"x\"", 0, "s:-3x", "truncated toward zero, in operand order"},
      {"\"a\" < \"b\"", 0, "n:1", "bytes in order"},
      {"\"ab\" < \"a\"", 0, "n:0", "the prefix is the smaller"},
      {"\"\xE9\" > \"z\"", 0, "n:1", "bytes compare unsigned"},
      {"\"ABC\" ~= \"a*\"", 0, "n:1", "the right side as the pattern, letters in any case"},
      {"\"x%z\" ~= \"XYZ\"", 0, "n:1", "the left side as the pattern"},
      {"\"abc\" ~= \"a%\"", 0, "n:0", "a pattern ends only with the text"},
      {"2 ~= 2", 0, "n:0", "~= on numbers"},
      {"1 < 2 < 3", 0, "n:1", "comparisons share one level, left to right"},
      {"3 > 2 > 1", 0, "n:0", "(3 > 2) is 1, and 1 > 1 is 0"},
      {"1 + 2 * 3 - 4 / 2", 0, "n:5", "products bind closer than sums"},
      {"1 || 0 && 0", 0, "n:1", "&& binds closer than ||"},
      {"0 ? 1 : (2 ? 3 : 4)", 0, "n:3", "a conditional inside a branch needs parentheses"},
      {"car {}", 0, "l:{} ", "car of the empty list"},
      {"car {{1, 2}, 3}", 0, "l:{ 1.000,  2.000} ", "car keeps the element's kind"},
      {"cdr {1, \"a\"}", 0, "l:{ 'a'} ", "cdr drops the first element"},
      {"atom {1}", 0, "n:1", "one element that is no list"},
      {"atom {{1}}", 0, "n:0", "one element that is a list"},
      {"atom {1, 2}", 0, "n:0", "two elements"},
      {"null {}", 0, "n:1", "the empty list"},
      {"isstring \"a\"", 0, "n:1", "the kind of any operand"},
      {"car 1", QuibExecStatus(10), "none", "car needs a list"},
      {"{1 : 2, {3}}", 0, "l:{ 1.000,  2.000, { 3.000} } ", "':' also separates elements"},
      {"{1} + {2}", 0, "l:{ 1.000,  2.000} ", "lists concatenate"},
      {"{\"a\", 1, \"b\", 2} :: \"b\"", 0, "n:2", "the element after the key"},
      {"{\"a\", 1, \"b\"} :: \"c\"", QuibExecStatus(20), "none", "a key without its value"},
      {"{\"a\", 1} :: \"c\"", QuibExecStatus(21), "none", "no such key"},
      {"{1, \"one\"} :: 1", 0, "s:one", "number keys"},
      {"{\"s\", {\"p\", 8}} :: \"s\" :: \"p\"", 0, "n:8", "a chain looks into the nested list"},
      {"{\"a\", 1} :: {1}", QuibExecStatus(10), "none", "a key is a number or a string"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.text);
    const Evaluation result = Evaluate(c.text);
    // An ASSERT leaves the whole test, so a text that does not parse also keeps the rows after it
    // from running.
    ASSERT_TRUE(result.bParsed);
    EXPECT_EQ(result.nStatus, c.status);
    EXPECT_EQ(Describe(result.value), c.value);
  }
}

TEST(QuibExpr, GivesStaticKinds) {
  QuibCapture capture;
  struct Case {
    const char* text;
    QuibValueKind kind;
  };
  // `::` and car give kUndefined even for constant lists, because the kind depends on the element
  // found at run time. cdr gives a list whatever the elements are.
  const Case kCases[] = {
      {"\"abc\" + 12.9", QuibValueKind::kString}, {"1 < 2", QuibValueKind::kNumber},
      {"{1} + {2}", QuibValueKind::kList},        {"{1} :: 1", QuibValueKind::kUndefined},
      {"car {1}", QuibValueKind::kUndefined},     {"cdr {1}", QuibValueKind::kList},
      {"@1F", QuibValueKind::kPointer},           {"1 ? \"a\" : \"b\"", QuibValueKind::kString},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const Evaluation result = Evaluate(c.text);
    ASSERT_TRUE(result.bParsed);
    EXPECT_EQ(result.staticKind, c.kind);
  }
}

TEST(QuibExpr, RefusesWhenParsed) {
  QuibCapture capture;
  // Evaluate's bParsed covers the parser, the leftover token and the kind check together, so these
  // rows show that a text is refused, not by which step. The last one is the unparenthesized form
  // of a conditional inside a branch.
  for (const char* text : {"- -1", "!-1", "\"x\" * 2", "\"a\" - 1", "{1} < {2}", "1 ? \"a\" : 2",
                           "(1", "{1, }", "&1", "0 ? 1 : 2 ? 3 : 4"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Evaluate(text).bParsed);
  }
}

TEST(QuibExpr, MakesStringsShorterThan2046Characters) {
  QuibCapture capture;
  // 1023 + 1022 gives 2045 characters, the longest result accepted; 1023 + 1023 gives 2046 and
  // fails with status 12. Each half is well below the limit, so it is the joined string that is
  // measured.
  const std::string half(1023, 'a');
  const Evaluation longest = Evaluate("\"" + half + "\" + \"" + half.substr(1) + "\"");
  EXPECT_EQ(longest.nStatus, 0);
  EXPECT_EQ(longest.value.text.size(), 2045u);
  EXPECT_EQ(Evaluate("\"" + half + "\" + \"" + half + "\"").nStatus, QuibExecStatus(12));
}

TEST(QuibExpr, MatchesWildcards) {
  struct Case {
    const char* pattern;
    const char* text;
    int match;
  };
  // '*' may stand for nothing, but '%' needs exactly one character, so "%" fails on an empty text.
  // Letters match in any case only within ASCII: 0xE9 and 0xC9 are the two cases of one letter in
  // Windows-1252 and still differ here.
  const Case kCases[] = {
      {"*", "", 1},          {"a*", "ABC", 1},  {"a*c", "abxxc", 1}, {"a*c", "abxxcd", 0},
      {"%", "", 0},          {"a%c", "abc", 1}, {"*b*", "aaa", 0},   {"**", "", 1},
      {"a*b*c", "aXbYc", 1}, {"", "", 1},       {"", "a", 0},        {"\xE9", "\xC9", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(qfWildcardMatch(c.pattern, c.text), c.match);
  }
  // Many stars against a long text that fails: answered at once, not by trying every split.
  EXPECT_EQ(qfWildcardMatch(std::string(30, '*') + "b", std::string(2000, 'a')), 0);
}

TEST(QuibExpr, PrintsExpressions) {
  QuibCapture capture;
  // Only parsed, never checked for kinds or evaluated, so operands that do not fit together can
  // still be printed. The printed form adds parentheses around the conditional and its compound
  // parts, and writes numbers with six decimals.
  QuibSetInputText("-(1 + \"a\") * {2, @1F} :: 0 ? car {} : 1.5");
  QuibNextToken();
  QuibExprPtr node = QuibParseExpression();
  ASSERT_TRUE(node);
  EXPECT_EQ(QuibExpressionText(node.get()),
            "( (-(1.000000 + \"a\") * {2.000000, @1F} :: 0.000000) ? (car {}) : 1.500000 )");
}

}  // namespace
