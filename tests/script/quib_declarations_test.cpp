/*
 * Runs script text that declares variables and stores into them, then checks the error channel,
 * the stored values and the table of globals. Statements take effect one after another, and the
 * refused ones checked here are reported on the error channel while QuibRunText still returns 0,
 * so a zero return alone proves little. The largest tables cover updates of a variable from
 * itself, `l = l + x`, `l = cdr(l)` and `s = s + x`: done in place, they must leave what copying
 * first and storing the result would leave. Two further tests count handler runs to hold appends
 * to the same rule.
 */
#include "script/quib_declarations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib_errors.h"
#include "script/quib_state.h"

namespace {

using testing::HasSubstr;

TEST(QuibDeclarations, RefusesFaultyDeclarationsAndAssignments) {
  QuibCapture capture;
  struct Case {
    const char* text;
    const char* error;
  };
  const Case kCases[] = {
      {"int x; int x;", "Quib*12* Synt_Err : Invalid identifier \n"},
      {"char s;", "Quib*5* Synt_Err : String length is mandatory\n"},
      {"int n; n = \"x\"", "Quib*29* Synt_Err : Type conflict in assignment\n"},
      {"int z[0];", "Quib*10* Synt_Err : Invalid index\n"},
      {"int z[2;", "Quib*4* Synt_Err : '[' expected, not found\n"},
      {"int z[];", "Quib*39* Synt_Err : Numeric expression expected\n"},
      {"int z[\"a\"];", "Quib*37* Synt_Err : Bad index evaluation\n"},
      {"var z[2];", "Quib*12* Synt_Err : Invalid identifier \n"},
      {"int if;", "Quib*12* Synt_Err : Invalid identifier \n"},
      {"param int p;", "Quib*1005* ERR_INTERNAL : You've certainly made conneries somewhere\n"},
      {"unsigned z;", "Quib*9* Synt_Err : Unknown type\n"},
      {"int k; k + 1 = 2", "Quib*59* Synt_Err : Left assignement part is invalid\n"},
      {"int k; k 2", "Quib*31* Synt_Err : '=' expected, not found.\n"},
      {"int k; k = - -1", "Quib*30* Synt_Err : Right assignement part is invalid.\n"},
      {"int k; k = \"x\" * 2", "Quib*30* Synt_Err : Right assignement part is invalid.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Resets the interpreter for each case, so that one case's variables, such as k, can be
    // declared again by the next.
    QuibCapture fresh;
    ASSERT_EQ(QuibRunText(c.text), 0);
    EXPECT_EQ(QuibCapture::TakeErrors(), c.error);
  }
}

TEST(QuibDeclarations, DeclaresEveryType) {
  QuibCapture capture;
  // Mixes plain variables, pointers and arrays in one declaration, and spreads the text over two
  // lines.
  ASSERT_EQ(QuibRunText("unsigned int a; unsigned short b; unsigned long c; char s[3][5];\n"
                        "double *pd; pointer p; int e, f, g[4]; string t[2];"),
            0);
  ASSERT_EQ(QuibCapture::TakeErrors(), "");
  struct Case {
    const char* name;
    QuibStorageType type;
    int32_t highIndex;
    uint32_t capacity;
  };
  // The high index is the element count less one, and 0 for a plain variable: s[3][5] is three
  // texts of five bytes, so 2 and 5. A string is a char variable with capacity 2046, so t[2] gives
  // 1 and 2046.
  const Case kCases[] = {
      {"a", QuibStorageType::kUInt, 0, 0},     {"b", QuibStorageType::kUShort, 0, 0},
      {"c", QuibStorageType::kULong, 0, 0},    {"s", QuibStorageType::kChar, 2, 5},
      {"pd", QuibStorageType::kPointer, 0, 0}, {"p", QuibStorageType::kPointer, 0, 0},
      {"g", QuibStorageType::kInt, 3, 0},      {"t", QuibStorageType::kChar, 1, 2046},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Must stop the test on failure, since the next line uses the name's index to reach into the
    // globals.
    ASSERT_TRUE(QuibIsGlobal(c.name));
    const QuibVariable& v = *QuibGetState().globals[QuibLookupName(c.name).nIndex];
    EXPECT_EQ(v.GetType(), c.type);
    EXPECT_EQ(v.GetHighIndex(), c.highIndex);
    EXPECT_EQ(v.GetCapacity(), c.capacity);
  }
  EXPECT_EQ(QuibGetState().globals[QuibLookupName("pd").nIndex]->GetPointedType(),
            QuibStorageType::kDouble);
  EXPECT_TRUE(QuibIsGlobal("e") && QuibIsGlobal("f"));
  // Storing -1 in an unsigned int wraps to 2^32 - 1. "abcd" fills four of the five bytes of s[2],
  // while "abcde" leaves no room for the terminator, so the store into s[1] fails.
  ASSERT_EQ(QuibRunText("a = -1; s[2] = \"abcd\"; s[1] = \"abcde\""), 0);
  EXPECT_EQ(QuibGlobalNumber("a"), 4294967295.0);
  EXPECT_EQ(QuibGlobal("s", 2).text, "abcd");
  EXPECT_THAT(QuibCapture::TakeErrors(), HasSubstr("Quib*11* Exec_Err"));
}

TEST(QuibDeclarations, DeclaresWhileParsedEvenInAnUntakenBranch) {
  QuibCapture capture;
  // The size is evaluated when the parser reaches the declaration, and by then n = 3 has already
  // run, so hidden gets indexes 0 to 2 although its branch is not taken.
  ASSERT_EQ(QuibRunText("int n; n = 3; if (0) { int hidden[n]; }"), 0);
  ASSERT_TRUE(QuibIsGlobal("hidden"));
  EXPECT_EQ(QuibGetState().globals[QuibLookupName("hidden").nIndex]->GetHighIndex(), 2);
}

TEST(QuibDeclarations, StoresIntoArrayElements) {
  QuibCapture capture;
  // Three elements have indexes 0 to 2, so 3 is the first one refused.
  ASSERT_EQ(QuibRunText("int a[3]; a[3] = 1"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*3* Exec_Err : Index out of range\n");
  // An int element keeps the whole part: 1.9 is stored as 1, and a[0] becomes 1 + 1 = 2.
  ASSERT_EQ(QuibRunText("a[2] = 1.9; a[0] = a[2] + 1"), 0);
  EXPECT_EQ(QuibGlobalNumber("a", 2), 1);
  EXPECT_EQ(QuibGlobalNumber("a", 0), 2);
  ASSERT_EQ(QuibRunText("a = 1"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*36* Synt_Err : Variable 'a' should be indexed\n");
}

TEST(QuibDeclarations, RefusesDeclarationsTooBigToHold) {
  QuibCapture capture;
  // All three are refused in one run, so a failed declaration does not stop those after it. For s
  // it is the product that counts: 100000 texts of 2000 bytes are 200 million bytes, though
  // neither number is as large as the size of big.
  ASSERT_EQ(QuibRunText("int big[100000000]; list lists[10000000]; char s[100000][2000]"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "Quib*10* Synt_Err : Invalid index\n"
            "Quib*10* Synt_Err : Invalid index\n"
            "Quib*10* Synt_Err : Invalid index\n");
  EXPECT_FALSE(QuibIsGlobal("big"));
  EXPECT_FALSE(QuibIsGlobal("lists"));
  EXPECT_FALSE(QuibIsGlobal("s"));
  // A million elements are still accepted, and the store into the last one shows that the whole
  // range can be used.
  ASSERT_EQ(QuibRunText("int fits[1000000]; fits[999999] = 4"), 0);
  EXPECT_EQ(QuibGlobalNumber("fits", 999999), 4);
}

// `l = l + {...}` joins the new elements to the list where it lies; whatever the right side
// does, the result is the one of the list copied first and the sum stored.
TEST(QuibDeclarations, AppendingToAListGivesWhatTheSumGives) {
  struct Case {
    const char* script;
    const char* list;    // l afterwards, in brace form
    int status;          // of the last statement
    const char* why;
  };
  // Where the right side itself changes l, the sum still starts from the list as it was before.
  // With f, l is {1}, f stores {9} and returns 5, and the result is {1, 5}: neither 9 nor a
  // mixture survives. An implementation that joins in place has to notice such a change and fall
  // back on the old contents.
  const Case kCases[] = {
      {"l = l + {2}; l = l + {3, \"a\"}", "{ 1.000,  2.000,  3.000,  'a'} ", 0, "appends"},
      {"l = l + l", "{ 1.000,  1.000} ", 0, "the right side reads the list"},
      {"l = l + {GetListCount(l)}", "{ 1.000,  1.000} ", 0, "a builtin reads the list"},
      {"defun f l = {9}; return 5 end\nl = l + {f()}", "{ 1.000,  5.000} ", 0,
       "a subroutine changes the list: the list as it was before"},
      {"defun g l = l + {7}; return 5 end\nl = l + {g()}", "{ 1.000,  5.000} ", 0,
       "an append inside the right side is lost, as the sum's copy loses it"},
      {"l = l + {PopListTest(&l)}", "{ 1.000,  1.000} ", 0, "changed through its address"},
      {"l = l + {1 / 0}", "{ 1.000} ", QuibExecStatus(2), "a failing right side stores nothing"},
      {"defun k param x; l = l + x end\nk(\"s\")", "{ 1.000} ", QuibExecStatus(10),
       "a text is no list"},
      {"defun h varam list a; a = a + {7} end\nh(l)", "{ 1.000,  7.000} ", 0,
       "through a parameter that stands for the list"},
      {"defun m list k; k = k + {4}; k = k + {5}; return k end\nl = m()",
       "{ 4.000,  5.000} ", 0, "a subroutine's own list"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.script);
    QuibCapture capture;
    // Has to follow the capture, whose constructor resets the interpreter; the scripts call
    // builtins such as GetListCount.
    QuibRegisterBuiltins();
    ASSERT_EQ(QuibRunText("list l; l = {1};"), 0);
    // Starts at -1 so that a run which never reports a status cannot pass for success.
    int first = -1;
    (void)QuibRunText(c.script, &first);
    EXPECT_EQ(first, c.status);
    EXPECT_EQ(QuibListText(QuibGlobal("l").list), c.list);
  }
}

// `l = cdr(l)` drops the first element where the list lies, and car, null and atom read it
// there: a walk down the list, and whatever comes between its steps, see the list a copy
// would give.
TEST(QuibDeclarations, WalkingDownAListGivesWhatCopiesGive) {
  struct Case {
    const char* script;
    const char* list;    // l afterwards, in brace form
    const char* walked;  // w afterwards
    const char* why;
  };
  // Steps are mixed with reads, appends and calls because a list whose first elements were dropped
  // in place must look like a fresh shorter list to each of them. After one step, for example, the
  // count is 4 and an append lands behind 5. Past the end, cdr of an empty list stays empty, null
  // gives 1 and car gives an empty list. atom gives 1 for the list with one element left and 0 for
  // the one with four.
  const Case kCases[] = {
      {"while (!null(l)) { w = w + {car(l)}; l = cdr(l) }", "{} ",
       "{ 1.000,  2.000,  3.000,  4.000,  5.000} ", "the worked example's walk"},
      {"l = cdr(l); l = cdr(l); w = l", "{ 3.000,  4.000,  5.000} ",
       "{ 3.000,  4.000,  5.000} ", "the list read whole after two steps"},
      {"l = cdr(l); l = l + {6}; w = {car(l)}", "{ 2.000,  3.000,  4.000,  5.000,  6.000} ",
       "{ 2.000} ", "an append after a step"},
      {"l = cdr(l); w = {GetListCount(l), atom(l), null(l)}", "{ 2.000,  3.000,  4.000,  5.000} ",
       "{ 4.000,  0.000,  0.000} ", "a builtin and the keywords after a step"},
      {"l = cdr(l); l = cdr(l); l = cdr(l); l = cdr(l); w = {atom(l), car(l)}", "{ 5.000} ",
       "{ 1.000,  5.000} ", "one element left"},
      {"while (!null(l)) l = cdr(l); l = cdr(l); w = {null(l), car(l)}", "{} ", "{ 1.000, {} } ",
       "past the end"},
      {"l = cdr(l); w = cdr(l); l = cdr(l)", "{ 3.000,  4.000,  5.000} ",
       "{ 3.000,  4.000,  5.000} ", "cdr into another variable copies"},
      {"defun d varam list a; a = cdr(a) end\nd(l); d(l)", "{ 3.000,  4.000,  5.000} ", "{} ",
       "through a parameter that stands for the list"},
      {"defun f l = cdr(l); return 9 end\nl = l + {f()}", "{ 1.000,  2.000,  3.000,  4.000,  5.000,  9.000} ",
       "{} ", "a step inside an append's right side is lost, as the sum's copy loses it"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.script);
    QuibCapture capture;
    QuibRegisterBuiltins();
    // w starts empty, so cases that never store into it expect "{}".
    ASSERT_EQ(QuibRunText("list l; list w; l = {1, 2, 3, 4, 5};"), 0);
    int first = -1;
    EXPECT_EQ(QuibRunText(c.script, &first), 0);
    EXPECT_EQ(QuibListText(QuibGlobal("l").list), c.list);
    EXPECT_EQ(QuibListText(QuibGlobal("w").list), c.walked);
  }
}

// `s = s + a + b` joins the parts to the text where it lies; the text, the status and the
// handlers that run are those of the sum made and then stored.
TEST(QuibDeclarations, AppendingToATextGivesWhatTheSumGives) {
  struct Case {
    const char* script;
    const char* name;  // the text appended to
    const char* text;  // what it holds afterwards ("" for the longest text)
    int status;        // the first failing status of the run
    const char* why;
  };
  // 2045 characters is the longest text a script can hold; one more is an error.
  const std::string longest(2045, 'z');
  // Numbers join as their whole part: x, 3, 4.7, "-" and 2 give "x34-2". A failing part stores
  // nothing, so "x" plus "a" plus a list leaves "x", not "xa". Two limits are told apart: a sum
  // past 2045 characters gives status 12, while a text too long for its variable gives the
  // overflow status, as with "abcde" in the five bytes of c. The var v takes its capacity from
  // "a", so it cannot grow to "ab"; the run goes on and s receives the old "a".
  const Case kCases[] = {
      {"s = s + \"ab\"; s = s + \"c\" + \"\"", "s", "xabc", 0, "literals, an empty one"},
      {"s = s + 3 + n + \"-\" + m", "s", "x34-2", 0, "numbers as their whole part"},
      {"s = s + t + u", "s", "xtu-", 0, "other texts"},
      {"s = s + s", "s", "xx", 0, "the text itself"},
      {"s = s + (t + u)", "s", "xtu-", 0, "a sum on the right"},
      {"defun k param x; s = s + x end\nk({1})", "s", "x",
       QuibExecStatus(kQuibErrExpressionType), "a list"},
      {"defun k param x; s = s + \"a\" + x end\nk({1})", "s", "x",
       QuibExecStatus(kQuibErrExpressionType), "a list after a text: nothing stored"},
      {"defun k param x; s = s + x + \"b\" end\nk(\"a\")", "s", "xab", 0, "a parameter"},
      {"c = c + \"cd\"", "c", "abcd", 0, "c holds four bytes"},
      {"c = c + \"cde\"", "c", "ab", QuibExecStatus(kQuibErrStringOverflow), "c overflows"},
      {"s = w; s = s + \"y\"", "s", "", QuibExecStatus(12), "past the longest text"},
      {"s = w; s = s + \"\"", "s", "", 0, "the longest text and nothing more"},
      {"defun f string k; k = \"a\"; k = k + \"b\" + 1; return k end\ns = s + f()", "s",
       "xab1", 0, "a subroutine's own text"},
      {"var v; v = \"a\"; v = v + \"b\"; s = v", "s", "a",
       QuibExecStatus(kQuibErrStringOverflow), "a variable typed by its first store holds its length"},
      {"char a[2][5]; a[1] = \"q\"; a[1] = a[1] + \"r\"; s = a[1]", "s", "qr", 0,
       "an element of an array"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.script);
    QuibCapture capture;
    QuibRegisterBuiltins();
    // Fresh values for each case: n is 4.7 to show that the fraction is dropped, and c has room
    // for four characters and a terminator.
    ASSERT_EQ(QuibRunText("string s; string t; string u; string w; char c[5]; double n; int m; "
                          "list l; s = \"x\"; t = \"t\"; u = \"u-\"; n = 4.7; m = 2; "
                          "c = \"ab\"; l = {1}; w = \"" + longest + "\";"),
              0);
    int first = -1;
    (void)QuibRunText(c.script, &first);
    EXPECT_EQ(first, c.status);
    // An empty expected text stands for the longest one, which is built at run time and so cannot
    // be written in the table.
    EXPECT_EQ(QuibGlobal(c.name).text, *c.text != 0 ? std::string(c.text) : longest);
  }
}

TEST(QuibDeclarations, AppendingToATextRunsTheHandlersAsAStoreDoes) {
  QuibCapture capture;
  // One write is counted for each statement, however many parts it joins, so the two appends give
  // 2.
  ASSERT_EQ(QuibRunText("string s; string t; int writes; int reads; int others;\n"
                        "onwrite s writes = writes + 1 end\n"
                        "s = s + \"a\"; s = s + \"b\" + 1"),
            0);
  EXPECT_EQ(QuibGlobalNumber("writes"), 2);
  // Only reads of t are counted here: the store into t adds nothing, and the two uses on the right
  // side give 2. The append to s brings writes to 3.
  ASSERT_EQ(QuibRunText("onread t others = others + 1 end\nt = \"t\"; s = s + t + t"), 0);
  EXPECT_EQ(QuibGlobalNumber("others"), 2) << "each part read as a sum reads it";
  // The read handler for s is installed only now, so the earlier appends do not count. This one
  // adds one read and the fourth write.
  ASSERT_EQ(QuibRunText("onread s reads = reads + 1 end\ns = s + \"c\""), 0);
  EXPECT_EQ(QuibGlobalNumber("reads"), 1) << "the text was read once, as a sum reads it";
  EXPECT_EQ(QuibGlobalNumber("writes"), 4);
  EXPECT_EQ(QuibGlobal("s").text, "ab1ttc");
}

TEST(QuibDeclarations, AppendingToAListRunsItsHandlersAsAStoreDoes) {
  QuibCapture capture;
  ASSERT_EQ(QuibRunText("list l; int writes; int reads;\n"
                        "onwrite l writes = writes + 1 end\n"
                        "l = l + {1}; l = l + {2}"),
            0);
  EXPECT_EQ(QuibGlobalNumber("writes"), 2);
  // Again the read handler comes last: one append gives one read, and the writes go from 2 to 3.
  ASSERT_EQ(QuibRunText("onread l reads = reads + 1 end\nl = l + {3}"), 0);
  EXPECT_EQ(QuibGlobalNumber("reads"), 1) << "the list was read once, as a sum reads it";
  EXPECT_EQ(QuibGlobalNumber("writes"), 3);
  EXPECT_EQ(QuibListText(QuibGlobal("l").list), "{ 1.000,  2.000,  3.000} ");
  // A list whose variable goes while the right side runs is not written to.
  int first = -1;
  (void)QuibRunText("qfMarkContext(1); list t; t = t + {qfReleaseContext(1)}", &first);
  EXPECT_NE(first, 0);
}

TEST(QuibDeclarations, StoresThroughAssociations) {
  QuibCapture capture;
  // The list alternates keys and values, and `::` selects the value after a key. Storing "z"
  // replaces the number 1, so the new value may be of another type. The first store into l comes
  // before the handler exists, which leaves one write to count.
  ASSERT_EQ(QuibRunText("list l; l = {\"a\", 1, \"b\", {\"c\", 2}}; int writes;\n"
                        "onwrite l writes = writes + 1 end\n"
                        "l :: \"a\" = \"z\"; string got; got = l :: \"a\""),
            0);
  EXPECT_EQ(QuibGlobal("got").text, "z");
  EXPECT_EQ(QuibGlobalNumber("writes"), 1);
  // A chain of keys goes down into the nested list, yet the handler that runs is the one of l, the
  // variable that holds it all.
  ASSERT_EQ(QuibRunText("l :: \"b\" :: \"c\" = 3"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  EXPECT_EQ(QuibListText(QuibGlobal("l").list), "{ 'a',  'z',  'b', { 'c',  3.000} } ");
  EXPECT_EQ(QuibGlobalNumber("writes"), 2);

  // A key that is neither a number nor a string selects nothing, reading or storing.
  ASSERT_EQ(QuibRunText("var k; k = {1}; var x; x = l :: k"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*10* Exec_Err : Incorrect expression type\n");
  ASSERT_EQ(QuibRunText("l :: k = 2"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*10* Exec_Err : Incorrect expression type\n");
  struct Case {
    const char* text;
    const char* error;
  };
  // The three ways to miss: a key that is not in the list, a second key applied to the text 'z',
  // and a key applied to a plain number.
  const Case kCases[] = {
      {"l :: \"q\" = 2", "Quib*21* Exec_Err : Attribute not found in list\n"},
      {"l :: \"a\" :: \"c\" = 2",
       "Quib*20* Exec_Err : Incorrect list structure for pointed expression\n"},
      {"writes :: 1 = 2", "Quib*20* Exec_Err : Incorrect list structure for pointed expression\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(QuibRunText(c.text), 0);
    EXPECT_EQ(QuibCapture::TakeErrors(), c.error);
  }
  // The refused stores neither changed the list nor ran its handler, so the count is still the 2
  // of the successful ones.
  EXPECT_EQ(QuibListText(QuibGlobal("l").list), "{ 'a',  'z',  'b', { 'c',  3.000} } ");
  EXPECT_EQ(QuibGlobalNumber("writes"), 2);
}

}  // namespace
