/*
 * Checks the Quib string and list builtins by running script text and comparing what comes back.
 * The table-driven tests evaluate one expression at a time through the helpers, which turn a value
 * of the wrong kind into a marker. The later tests execute whole statements, then read the
 * script's globals and the captured error text. Statements within one test build on each other,
 * since variables declared in one run are used by the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib.h"
#include "script/quib_errors.h"

namespace {

class QuibStringBuiltins : public testing::Test {
 protected:
  void SetUp() override { QuibRegisterBuiltins(); }
  // A member, so it is already constructed when SetUp registers the builtins.
  QuibCapture m_capture;
};

std::string Text(const std::string& expression) {
  const QuibValue value = QuibStatementValue("string", expression);
  return value.kind == QuibValueKind::kString ? value.text : "<none>";
}

// -999 matches none of the numbers in the table, where -1 is an ordinary result for "not found".
double Number(const std::string& expression) {
  const QuibValue value = QuibStatementValue("double", expression);
  return value.kind == QuibValueKind::kNumber ? value.dNumber : -999;
}

// The brace form of a list expression.
std::string ListText(const std::string& expression) {
  const QuibValue value = QuibStatementValue("list", expression);
  return value.kind == QuibValueKind::kList ? QuibListText(value.list) : "<none>";
}

TEST_F(QuibStringBuiltins, TextsCutFoundAndChanged) {
  struct Case {
    const char* expression;
    const char* want;
  };
  // The substr rows differ from strMid: a start outside the text falls back to 0, a missing length
  // takes one character and a length of 0 takes the rest. So substr("abc", 9) gives "a", while
  // strMid("abc", 9, 2) gives "". Replacement goes left to right without overlap, which turns
  // "aaa" into "ba". In urlEncode é becomes the single byte E9.
  const Case kCases[] = {
      {"substr(\"abcdef\", 2, 3)", "cde"},
      {"substr(\"abc\", 9)", "a"},
      {"substr(\"abc\", 1, 0)", "bc"},
      {"substr(\"abc\", -1, 2)", "ab"},
      {"substr(\"abc\", 1, 5)", "bc"},
      {"substr(\"\", 0)", ""},
      {"strLeft(\"abc\", 2)", "ab"},
      {"strLeft(\"abc\", -2)", ""},
      {"strRight(\"abc\", 2)", "bc"},
      {"strRight(\"abc\", 7)", "abc"},
      {"strMid(\"abcdef\", 2)", "cdef"},
      {"strMid(\"abcdef\", 2, 2)", "cd"},
      {"strMid(\"abc\", 9, 2)", ""},
      {"strReplace(\"a-b-c\", \"-\", \"--\")", "a--b--c"},
      {"strReplace(\"aaa\", \"aa\", \"b\")", "ba"},
      {"strReplace(\"abc\", \"\", \"x\")", "abc"},
      {"strTrimLeft(\" §t x \")", "x "},
      {"strTrimRight(\"x..;\", \".;\")", "x"},
      {"strTrimLeft(\"xxay\", \"x\")", "ay"},
      {"strMakeUpper(\"éa\")", "ÉA"},
      {"strMakeLower(\"ÉA\")", "éa"},
      {"strMakeReverse(\"abc\")", "cba"},
      {"urlEncode(\"a b&c\")", "a+b%26c"},
      {"urlEncode(\"é1/\")", "%E91%2F"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(Text(c.expression), c.want);
  }
  struct NumberCase {
    const char* expression;
    double want;
  };
  // Positions count from 0 and é counts as one character. The 98 is the character code of "b", so
  // strReverseFind takes a code as well as a text. strcoll puts "B" before "a", so it heeds case.
  const NumberCase kNumbers[] = {
      {"strlen(\"abé\")", 3},
      {"strFind(\"abcabc\", \"c\")", 2},
      {"strFind(\"abc\", \"x\")", -1},
      {"strReverseFind(\"abcabc\", \"c\")", 5},
      {"strReverseFind(\"abc\", 98)", 1},
      {"strReverseFind(\"abc\", \"x\")", -1},
      {"strcmp(\"b\", \"a\")", 1},
      {"strcmp(\"a\", \"é\")", -1},
      {"strcmp(\"a\", \"a\")", 0},
      {"_stricmp(\"ABC\", \"abc\")", 0},
      {"strcoll(\"B\", \"a\")", -1},
  };
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(Number(c.expression), c.want);
  }
  // By character code "B" would come before "a"; a negative result needs case to be ignored.
  EXPECT_LT(Number("stricoll(\"a\", \"B\")"), 0);
  EXPECT_GT(Number("_stricmp(\"b\", \"A\")"), 0);
}

TEST_F(QuibStringBuiltins, TokensAndSortedLists) {
  // An empty token is kept at the front and in the middle but dropped after a last separator. In "
  // ;" the two characters separate independently.
  EXPECT_EQ(ListText("strtokenize(\",a\", \",\")"), ListText("{\"\", \"a\"}"));
  EXPECT_EQ(ListText("strtokenize(\"a,,b\", \",\")"), ListText("{\"a\", \"\", \"b\"}"));
  EXPECT_EQ(ListText("strtokenize(\"a,\", \",\")"), ListText("{\"a\"}"));
  EXPECT_EQ(ListText("strtokenize(\"\", \",\")"), ListText("{}"));
  EXPECT_EQ(ListText("strtokenize(\"a b;c\", \" ;\")"), ListText("{\"a\", \"b\", \"c\"}"));

  // Ties keep their input order, whichever the direction.
  EXPECT_EQ(ListText("strSortStringList({\"b\", \"A\", \"a\"})"),
            ListText("{\"A\", \"a\", \"b\"}"));
  // With 17 case decides between equal letters, so "A" moves ahead of "a" although it came later
  // in the input.
  EXPECT_EQ(ListText("strSortStringList({\"b\", \"a\", \"A\"}, 17)"),
            ListText("{\"A\", \"a\", \"b\"}"));
  // With 1 the order is ascending and case is ignored: "a" stays before "A" as in the input. With
  // 0 it is descending.
  EXPECT_EQ(ListText("strSortStringList({\"b\", \"a\", \"A\", \"B\"}, 1)"),
            ListText("{\"a\", \"A\", \"b\", \"B\"}"));
  EXPECT_EQ(ListText("strSortStringList({\"b\", \"a\", \"A\", \"B\"}, 0)"),
            ListText("{\"b\", \"B\", \"a\", \"A\"}"));
  // One element that is no string empties the whole result.
  EXPECT_EQ(ListText("strSortStringList({\"b\", 1})"), ListText("{}"));
}

TEST_F(QuibStringBuiltins, StrcatAndStrcpyWriteIntoTheVariable) {
  // Four chars hold three characters and the terminator, so "abc" just fills s.
  ASSERT_EQ(QuibExecute("char s[4]; s = \"ab\"; string r; r = strcat(s, \"c\")"), 0);
  EXPECT_EQ(QuibGlobal("s").text, "abc");
  EXPECT_EQ(QuibGlobal("r").text, "abc");
  ASSERT_EQ(QuibExecute("r = strcpy(s, \"xy\")"), 0);
  EXPECT_EQ(QuibGlobal("s").text, "xy");

  // A result that does not fit is refused, the variable kept as it was.
  ASSERT_EQ(QuibExecute("s = \"abc\""), 0);
  // Drops earlier messages, so that the comparison below sees the overflow alone.
  QuibCapture::TakeErrors();
  EXPECT_EQ(QuibExecute("r = strcat(s, \"x\")"), QuibExecStatus(kQuibErrStringOverflow));
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*11* Exec_Err : String overflow in assignment\n");
  EXPECT_EQ(QuibGlobal("s").text, "abc");
  EXPECT_EQ(QuibExecute("strcpy(s, \"long\")"), QuibExecStatus(kQuibErrStringOverflow));
  EXPECT_EQ(QuibGlobal("s").text, "abc");
}

TEST_F(QuibStringBuiltins, ListsThroughTheirAddress) {
  ASSERT_EQ(QuibExecute("list l; l = {1, 2}; double n; double c; n = PopListTest(&l); "
                        "c = GetListCount(&l)"),
            0);
  EXPECT_EQ(QuibGlobalNumber("n"), 1);
  EXPECT_EQ(QuibGlobalNumber("c"), 1);
  EXPECT_EQ(QuibListText(QuibGlobal("l").list), QuibListText({QuibValue::Number(2)}));
  // n was 1 from the call before, so the 0 shows that popping an empty list does write its result.
  ASSERT_EQ(QuibExecute("l = {}; n = PopListTest(&l)"), 0);
  EXPECT_EQ(QuibGlobalNumber("n"), 0);

  ASSERT_EQ(QuibExecute("list h; l = {\"a\", {3}}; h = RemoveListHead(&l); c = GetListCount(l)"),
            0);
  EXPECT_EQ(QuibGlobalNumber("c"), 1);
  EXPECT_EQ(QuibListText(QuibGlobal("h").list), QuibListText({QuibValue::String("a")}));
  // h still held {"a"}, so an empty h proves that the empty result was assigned. GetListCount
  // takes a list value as well as an address.
  ASSERT_EQ(QuibExecute("l = {}; h = RemoveListHead(&l); c = GetListCount({1, 2, 3})"), 0);
  EXPECT_TRUE(QuibGlobal("h").list.empty());
  EXPECT_EQ(QuibGlobalNumber("c"), 3);

  // An address that leads to anything but a list variable ends the statement.
  QuibCapture::TakeErrors();
  ASSERT_EQ(QuibExecute("double x; pointer p; p = malloc(4)"), 0);
  // In turn: a variable of another type, an allocated block, an arbitrary number and null.
  for (const char* statement : {"c = GetListCount(&x)", "n = PopListTest(p)",
                                "h = RemoveListHead(12345)", "n = PopListTest(0)"}) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(QuibExecute(statement), QuibExecStatus(65));
    EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*65* Exec_Err : EXCEPTION CAUGHT !!!\n");
  }
}

}  // namespace
