/*
 * Runs whole scripts through QuibRunText and checks what the statements leave behind: globals read
 * back by name, error messages, and listings on the output. Declarations stay in the interpreter
 * from one run to the next, so many tests declare variables first and run the statement under test
 * later. Tables whose rows need a clean interpreter create a new QuibCapture for each row. A run
 * can return 0 although syntax errors were written, so the tests judge a script by its error text
 * and by the globals rather than by that result.
 */
#include "script/quib_statements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib.h"
#include "script/quib_state.h"

namespace {

using testing::HasSubstr;

TEST(QuibStatements, RunsControlFlow) {
  QuibCapture capture;
  struct Case {
    const char* text;
    double n;
    const char* why;
  };
  // The switch rows build n digit by digit to show which cases ran and in what order. With the
  // value 2, case 2 makes n 0 * 10 + 2 = 2 and the fall through into case 3 makes it 23; had case
  // 1 run as well, n would be 123. The clikeoff rows switch to blocks closed by `end`, where line
  // feeds count, and switch back before they finish.
  const Case kCases[] = {
      {"if (0.0005) n = 1 else n = 2", 2, "a condition below the tolerance is false"},
      {"if (1) n = 1; else n = 2", 1, "one ';' before else"},
      {"while (n < 5) { n = n + 1; break; n = 9 }", 1, "break on the first run"},
      {"while (n < 5) { n = n + 1; continue; n = 9 }", 5, "continue skips the rest"},
      {"switch (2) { case 1: n = n * 10 + 1 case 2: n = n * 10 + 2 case 3: n = n * 10 + 3 }", 23,
       "falls through the following cases"},
      {"switch (2) { case 1: n = n * 10 + 1 case 2: n = n * 10 + 2; break case 3: n = 9 }", 2,
       "break leaves the switch"},
      {"switch (5) { case 1: n = 1 default: n = 4 case 6: n = n + 1 }", 5,
       "default matches where it stands and falls through"},
      {"switch (\"b\") { case \"a\": n = 1 case \"b\": n = 2 }", 2, "strings match exactly"},
      {"switch (7) { case 1: n = 1 }", 0, "no match"},
      {"clikeoff\nif 1\nn = 3\nelse\nn = 4\nend\nclikeon", 3, "blocks closed by end and else"},
      {"clikeoff\nwhile n < 2\nn = n + 1\nend\nclikeon", 2, "a loop closed by end"},
      {"clikeoff\nswitch 2\ncase 1: n = 1\ncase 2: n = 5\nend\nclikeon", 5,
       "a switch closed by end"},
      {"clikeon; if (1)\n{\nn = 6\n}\nclikeoff; clikeon", 6, "line feeds are blanks"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.text);
    // A new capture for each row lets `double n` be declared again and start from 0, which the "no
    // match" row relies on.
    QuibCapture fresh;
    ASSERT_EQ(QuibRunText("double n;"), 0);
    ASSERT_EQ(QuibRunText(c.text), 0);
    EXPECT_EQ(QuibGlobalNumber("n"), c.n);
    EXPECT_EQ(QuibCapture::TakeErrors(), "");
  }
}

TEST(QuibStatements, ContinueInASwitchGoesOnWithTheLoop) {
  QuibCapture capture;
  // For i = 1 and i = 3 the default adds a hit. For i = 2 the continue has to leave the switch and
  // go on with the while; if it did not, case 2 would fall through into the default and hits would
  // be 3.
  ASSERT_EQ(QuibRunText("int i; int hits;\n"
                        "while (i < 3) { i = i + 1; switch (i) { case 2: continue; default: "
                        "hits = hits + 1 } }"),
            0);
  EXPECT_EQ(QuibGlobalNumber("i"), 3);
  EXPECT_EQ(QuibGlobalNumber("hits"), 2);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
}

TEST(QuibStatements, ChecksSwitchKinds) {
  QuibCapture capture;
  (void)QuibRunText("int n; switch (\"a\") { case 1: n = 1 }");
  // Both kinds are known from the literals, so the conflict is found while the text is parsed and
  // is a syntax error.
  EXPECT_THAT(QuibCapture::TakeErrors(), HasSubstr("Quib*45* Synt_Err : Type conflit"));
  // The case's kind is known only when it runs.
  (void)QuibRunText("var u; if (1) { u = 1; switch (\"a\") { case u: n = 1 } }");
  // A `var` has no fixed kind, so the parser lets `case u` pass. u holds a number by the time the
  // switch runs on a string, and the conflict becomes a runtime error.
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "Quib*15* Exec_Err : Type conflict between 'switch' and 'case'\n");
  // Neither case body ran. The declaration before the faulty switch did take effect, as an unknown
  // name would read as NaN.
  EXPECT_EQ(QuibGlobalNumber("n"), 0);
}

TEST(QuibStatements, ReportsControlStatusesAtTheTopLevel) {
  QuibCapture capture;
  (void)QuibRunText("break; int n; n = 1");
  // The control status -1 shows up as the error number. The break is reported and the statements
  // after it still run, which sets n to 1.
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*-1* Exec_Err : Invalid 'break'\n");
  EXPECT_EQ(QuibGlobalNumber("n"), 1);
  (void)QuibRunText("n = 2; quit; n = 3");
  // quit ends the text at once, so n keeps 2 and the last assignment is not reached.
  EXPECT_EQ(QuibGlobalNumber("n"), 2);
}

TEST(QuibStatements, EvaluatesBothSidesOfAndAndOrButOneBranch) {
  QuibCapture capture;
  // The read handler counts how often v is evaluated. Both `0 && v` and `1 || v` read it although
  // the left side already decides the result, which makes 2 reads.
  ASSERT_EQ(QuibRunText("int v; int reads; int x; int y;\n"
                        "onread v reads = reads + 1 end\n"
                        "x = 0 && v; y = 1 || v"),
            0);
  EXPECT_EQ(QuibGlobalNumber("reads"), 2);
  EXPECT_EQ(QuibGlobalNumber("x"), 0);
  EXPECT_EQ(QuibGlobalNumber("y"), 1);
  ASSERT_EQ(QuibRunText("x = 1 ? 5 : v; x = 0 ? v : 6"), 0);
  // The conditional operator evaluates the chosen side only: v stands in the branch not taken both
  // times, so the count stays at 2.
  EXPECT_EQ(QuibGlobalNumber("reads"), 2);
  EXPECT_EQ(QuibGlobalNumber("x"), 6);
  ASSERT_EQ(QuibRunText("x = 1 ? v : 6"), 0);
  EXPECT_EQ(QuibGlobalNumber("reads"), 3);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
}

TEST(QuibStatements, HandlerWritingItsOwnVariableDoesNotRecurse) {
  QuibCapture capture;
  // The store of 5 starts the handler, which makes w 6. That inner store must not start the
  // handler again, or it would never end; runs counts a single pass.
  ASSERT_EQ(QuibRunText("int w; int runs;\nonwrite w w = w + 1; runs = runs + 1 end\nw = 5"), 0);
  EXPECT_EQ(QuibGlobalNumber("w"), 6);
  EXPECT_EQ(QuibGlobalNumber("runs"), 1);
  ASSERT_EQ(QuibRunText("onwrite w runs = runs + 10 end"), 0);
  EXPECT_EQ(QuibCapture::TakeOutput(), "Redefinition interruption sur variable\n");
  ASSERT_EQ(QuibRunText("w = 1"), 0);
  // The second onwrite replaces the first body instead of adding to it: 1 + 10 = 11, where both
  // bodies together would give 12.
  EXPECT_EQ(QuibGlobalNumber("runs"), 11);
}

TEST(QuibStatements, FiresInterrupts) {
  QuibCapture capture;
  // c passes through 3 once on its way from 0 to 6, so the statements run once.
  ASSERT_EQ(QuibRunText("int c; int fired;\n"
                        "interrupt 1 when c == 3 fired = fired + 1 end\n"
                        "while (c < 6) c = c + 1"),
            0);
  EXPECT_EQ(QuibGlobalNumber("fired"), 1);
  // A masked interrupt stays defined but does not run, so the same loop leaves the count at 1
  // until activate brings it back.
  ASSERT_EQ(QuibRunText("mask 1; c = 0; while (c < 6) c = c + 1"), 0);
  EXPECT_EQ(QuibGlobalNumber("fired"), 1);
  ASSERT_EQ(QuibRunText("activate 1; c = 0; while (c < 6) c = c + 1"), 0);
  EXPECT_EQ(QuibGlobalNumber("fired"), 2);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  (void)QuibRunText("mask 7");
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*9* Exec_Err : Invalid 'interrupt' number\n");

  // This notice goes to the process's standard output, unlike the one for a redefined handler, so
  // it is caught with the test framework's own capture.
  testing::internal::CaptureStdout();
  ASSERT_EQ(QuibRunText("interrupt 1 when c == 2 fired = 0 end"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Redefinition interruption\n");
  // The new definition has taken over both parts: c == 2 is the new condition, and the new
  // statement sets the count from 2 to 0.
  ASSERT_EQ(QuibRunText("c = 2"), 0);
  EXPECT_EQ(QuibGlobalNumber("fired"), 0);
}

TEST(QuibStatements, EveryFailureAnywhereIsCountedAndWritten) {
  struct Case {
    const char* script;
    const char* written;
    const char* why;
  };
  // In each row the failure sits somewhere inside another construct, such as a body, a handler, a
  // condition or a nested run, where it could be lost on the way out. The error count and the text
  // are therefore both checked, and the print added after the script shows that the run goes on.
  const Case kCases[] = {
      {"int x; defun f print(\"a\"); x = ; end\nf()",
       "Quib*30* Synt_Err : Right assignement part is invalid.", "a subroutine's body"},
      {"int i; int x; while (i < 2) { i = i + 1; x = ; }",
       "Quib*30* Synt_Err : Right assignement part is invalid.", "a loop's body"},
      {"if (1) { print(\"a\"); print(\"b\" }", "Quib*13* Synt_Err : ')' expected, not found",
       "an if's branch"},
      {"int w; int z; onwrite w z = 1 / 0 end\nw = 1",
       "Quib*2* Exec_Err : Attempt to divide by 0", "a write handler"},
      {"int r; int z; onread r z = 1 / 0 end\nz = r + 1",
       "Quib*2* Exec_Err : Attempt to divide by 0", "a read handler"},
      {"int c; int z; interrupt 1 when c == 1 z = 1 / 0 end\nc = 1",
       "Quib*2* Exec_Err : Attempt to divide by 0", "an interrupt's statements"},
      {"int c; interrupt 2 when c / 0 print(\"x\") end\nc = 1",
       "Quib*2* Exec_Err : Attempt to divide by 0", "an interrupt's condition"},
      {"int w; onwrite w break end\nw = 1", "Quib*-1* Exec_Err : Invalid 'break'",
       "a break that leaves a handler"},
      {"int x; x = 1 # 2", "--> ERR_LEX : Caractere inconnu", "a lexical error"},
      {"double x; x = qfExecInst(\"x = 1/0\")", "Quib*2* Exec_Err : Attempt to divide by 0",
       "a text run by a builtin"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.script);
    // The capture is made inside the loop so that a row's error count owes nothing to the row
    // before it.
    QuibCapture capture;
    QuibRegisterBuiltins();
    (void)QuibRunText(std::string(c.script) + "\nprint(\"after\")");
    EXPECT_GT(QuibErrorCount(), 0);
    EXPECT_THAT(QuibCapture::TakeErrors(), HasSubstr(c.written));
    EXPECT_THAT(QuibCapture::TakeOutput(), HasSubstr("after")) << "the script went on";
  }
  // What runs beside a statement keeps that statement's status, as before.
  QuibCapture capture;
  // The value -1 tells a status that was never written from the 0 expected below.
  int first = -1;
  (void)QuibRunText("int w; int z; onwrite w z = 1 / 0 end\nw = 1", &first);
  EXPECT_EQ(first, 0);
  // The store is done although its handler failed.
  EXPECT_EQ(QuibGlobalNumber("w"), 1);
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "Quib*2* Exec_Err : Attempt to divide by 0 (but Quib is watching)\n");

  // This second capture starts the count over; the division by 0 above would otherwise still be in
  // it. The script ends with quit to show that quitting does not count as an error.
  QuibCapture clean;
  QuibRegisterBuiltins();
  (void)QuibRunText("int i; while (i < 3) { if (i == 1) print(\"one\"); i = i + 1 }; quit");
  EXPECT_EQ(QuibErrorCount(), 0) << "a script without an error counts none";
}

TEST(QuibStatements, NestsInterruptsWithoutReenteringOne) {
  QuibCapture capture;
  // The first interrupt's condition stays true while it runs, until its last statement: it must
  // not start itself again after the others. Its store to b starts the second one inside it.
  ASSERT_EQ(QuibRunText("int a; int b; int n1; int n2; int order;\n"
                        "interrupt 1 when a == 1 n1 = n1 + 1; b = 1; order = order * 10 + 1; "
                        "a = 0 end\n"
                        "interrupt 2 when b == 1 b = 0; n2 = n2 + 1; order = order * 10 + 2 end\n"
                        "a = 1"),
            0);
  EXPECT_EQ(QuibGlobalNumber("n1"), 1);
  EXPECT_EQ(QuibGlobalNumber("n2"), 1);
  // The digits give the order in which the two finished. The store to b runs the second interrupt
  // at once, inside the first, so order becomes 2, and the first then makes it 2 * 10 + 1 = 21.
  // Had the second waited for the first to end, it would be 12.
  EXPECT_EQ(QuibGlobalNumber("order"), 21);
}

TEST(QuibStatements, DefinesMacrosFromStrings) {
  QuibCapture capture;
  // Only a string makes a macro: `define D 5` is accepted without an error but defines nothing
  // that QuibFindMacro can find.
  ASSERT_EQ(QuibRunText("int n; define D 5; define S \"n = 7\""), 0);
  EXPECT_EQ(QuibFindMacro("D"), nullptr);
  // The macro's text is read as script in place of its name, so it can be a whole statement.
  ASSERT_EQ(QuibRunText("S"), 0);
  EXPECT_EQ(QuibGlobalNumber("n"), 7);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  ASSERT_EQ(QuibRunText("define M \"M + 1\"; n = M"), 0);
  EXPECT_THAT(QuibCapture::TakeErrors(),
              HasSubstr("Quib*47* Synt_Err : Recursive 'define' definition for 'M'"));
  // The assignment that used the refused macro is dropped, so n keeps the 7 set through S.
  EXPECT_EQ(QuibGlobalNumber("n"), 7);

  // Each use of a macro that names itself twice expands again once its first name has been
  // refused: the line it grows is bounded, and the statements after it run.
  ASSERT_EQ(QuibRunText("define T \"T T\"; T; n = 8"), 0);
  EXPECT_THAT(QuibCapture::TakeErrors(),
              HasSubstr("Quib*47* Synt_Err : Recursive 'define' definition for 'T'"));
  EXPECT_EQ(QuibGlobalNumber("n"), 8);
}

TEST(QuibStatements, SkipsUnknownNamesInsideABlock) {
  QuibCapture capture;
  // Inside a block an unknown name costs only its own statement: error 46 is written, and m = 2
  // after it still runs.
  ASSERT_EQ(QuibRunText("int n; int m; if (1) { n = 1; bogus; m = 2 }"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "Quib*46* Synt_Err : unknown or out of context identifier 'bogus'\n");
  EXPECT_EQ(QuibGlobalNumber("n"), 1);
  EXPECT_EQ(QuibGlobalNumber("m"), 2);
  // The same name at the top level takes another path and gives error 3 instead, but the statement
  // after the `;` runs here too.
  ASSERT_EQ(QuibRunText("bogus; n = 3"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*3* Synt_Err : 'bogus' found, not expected.\n");
  EXPECT_EQ(QuibGlobalNumber("n"), 3);
}

TEST(QuibStatements, EndsTooDeepATextWithAnExceptionAndGoesOn) {
  QuibCapture capture;
  struct Case {
    std::string text;
    const char* why;
  };
  std::string chain = "1";
  for (int i = 0; i < 5000; ++i) chain += "+1";
  std::string ifs;
  for (int i = 0; i < 100000; ++i) ifs += "if (1) ";
  // The parentheses, braces and blocks are never closed. The depth bound has to stop them long
  // before the missing ends matter, so error 65 is expected and the program's own stack must hold.
  // The chain of 5000 additions is well formed and reaches the bound by its length alone.
  const Case kCases[] = {
      {"x = " + std::string(100000, '('), "parentheses"},
      {"x = " + std::string(100000, '{'), "list literals"},
      {"x = " + chain, "a chain of operators, which the parser reads without recursion"},
      {ifs + "x = 1", "blocks"},
  };
  ASSERT_EQ(QuibRunText("int x; int n;"), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    QuibCapture::TakeErrors();
    // The added statement counts the rows after which the run went on, so n must be 4 after the
    // four rows.
    ASSERT_EQ(QuibRunText(c.text + "; n = n + 1"), 0);
    EXPECT_THAT(QuibCapture::TakeErrors(), HasSubstr("Quib*65* Exec_Err : EXCEPTION CAUGHT !!!\n"));
    // The depth must be unwound after the exception, or the next text would start part of the way
    // to the bound and fail too early.
    EXPECT_EQ(QuibGetState().nNestingDepth, 0);
  }
  EXPECT_EQ(QuibGlobalNumber("n"), 4);
  // None of the refused texts got as far as storing to x.
  EXPECT_EQ(QuibGlobalNumber("x"), 0);
  // Nearly a thousand levels still run.
  ASSERT_EQ(QuibRunText("x = " + std::string(990, '(') + "4" + std::string(990, ')')), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  EXPECT_EQ(QuibGlobalNumber("x"), 4);
  // The same number of levels is tried with nested blocks, since statements nest apart from
  // expressions.
  std::string blocks;
  for (int i = 0; i < 990; ++i) blocks += "if (1) { ";
  blocks += "x = 5";
  for (int i = 0; i < 990; ++i) blocks += " }";
  ASSERT_EQ(QuibRunText(blocks), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  EXPECT_EQ(QuibGlobalNumber("x"), 5);
}

TEST(QuibStatements, ListsVariablesAndMacros) {
  QuibCapture capture;
  // Some values are chosen to overflow their type and show what is really stored: 40000 in a short
  // is 40000 - 65536 = -25536, and 70000 in a ushort is 70000 - 65536 = 4464.
  ASSERT_EQ(QuibRunText("int i; short sh; long lo; uchar uc; uint ui; ulong ul; ushort us;\n"
                        "float f; double d; char c[8]; string st; list l; pointer p; var v;\n"
                        "int arr[2];\n"
                        "i = -5; sh = 40000; lo = 7; uc = 65; ui = 7; ul = 3; us = 70000;\n"
                        "f = 1.5; d = 2.25; c = \"abc\"; st = \"x y\"; l = {1, \"a\", {2}};\n"
                        "arr[1] = 9;"),
            0);
  ASSERT_EQ(QuibCapture::TakeErrors(), "");
  ASSERT_EQ(QuibRunText("listvar"), 0);
  // The whole listing is compared, so column widths, blanks and declaration order all count. A
  // uchar also shows its character, an unset `var` has an empty value, and an array takes one line
  // for each element with the index before its type.
  EXPECT_EQ(
      QuibCapture::TakeOutput(),
      "Var                           Type                          Value                   "
      "      \n"
      "***                           ****                          *****                   "
      "      \n"
      "i                             int                           -5\n"
      "sh                            short                         -25536\n"
      "lo                            long                          7\n"
      "uc                            uchar                         65   (A)\n"
      "ui                            uint                          7\n"
      "ul                            ulong                         3\n"
      "us                            ushort                        4464\n"
      "f                             float                         1.500000\n"
      "d                             double                        2.250000\n"
      "c                             string                        'abc'\n"
      "st                            string                        'x y'\n"
      "l                             list                          { 1.000,  'a', { 2.000} } \n"
      "p                             pointer                       @0\n"
      "v                             undefined                     \n"
      "arr                           0         int                           0\n"
      "arr                           1         int                           9\n"
      "\n");
  // The listing also holds _qfInclude, which the test did not define, so the interpreter brings it
  // along.
  ASSERT_EQ(QuibRunText("define G \"hello\"; listdef"), 0);
  EXPECT_EQ(QuibCapture::TakeOutput(),
            "Define                                  Value               \n"
            "******                                  *****               \n"
            "G                                       'hello'\n"
            "_qfInclude                              'Yes'\n"
            "\n");
}

TEST(QuibStatements, ListsOnlyMatchingNames) {
  QuibCapture capture;
  // The pattern ignores case, so "a*" finds both alpha and Apple.
  ASSERT_EQ(QuibRunText("int alpha; int Apple; int beta; listvar \"a*\""), 0);
  const std::string listing = QuibCapture::TakeOutput();
  // The blank after the name ties the match to a full name in the first column.
  EXPECT_THAT(listing, HasSubstr("alpha "));
  EXPECT_THAT(listing, HasSubstr("Apple "));
  EXPECT_EQ(listing.find("beta"), std::string::npos);
}

}  // namespace

namespace {

TEST(QuibStatements, RefusesFaultyStatementsWithTheirSyntaxErrors) {
  struct Case {
    const char* text;
    const char* error;  // the first message written
  };
  // Each row spoils one part of a statement: a missing or wrongly typed expression, a missing
  // keyword, or text that ends too soon. A list such as {1} is neither a number nor a string, so
  // it can serve neither as a condition nor as a case.
  const Case kCases[] = {
      {"if (\"a\") n = 1", "Quib*27* Synt_Err : Expression for 'if/while' should be numeric"},
      {"while ({1}) n = 1", "Quib*27* Synt_Err : Expression for 'if/while' should be numeric"},
      {"if () n = 1", "Quib*28* Synt_Err : Invalid condition for 'if/while'"},
      {"if (1) {", "Quib*16* Synt_Err : End of File found, not expected."},
      {"switch () { }", "Quib*42* Synt_Err : Invalid expression in 'switch'"},
      {"switch (1) { n = 1 }", "Quib*43* Synt_Err : 'case' or 'default' expected, not found"},
      {"switch (1) { case : n = 1 }", "Quib*44* Synt_Err : Invalid expression for 'case'"},
      {"switch (1) { case {1}: n = 1 }", "Quib*45* Synt_Err : Type conflit"},
      {"switch (1) { default: n = 1 default: n = 2 }",
       "Quib*54* Synt_Err : 'default' met more than once in 'switch'"},
      {"switch (1) { case 1 n = 1 }", "Quib*6* Synt_Err : ':' expected, not found"},
      {"define 5", "Quib*48* Synt_Err : Invalid 'define' identifier"},
      {"define n 1", "Quib*48* Synt_Err : Invalid 'define' identifier"},
      {"define X ]", "Quib*49* Synt_Err : Invalid string expression for 'define'"},
      {"interrupt when 1 end", "Quib*50* Synt_Err : Invalid 'interrupt' number"},
      {"interrupt \"a\" when 1 end", "Quib*8* Synt_Err : Expression type should be numeric"},
      {"interrupt 1 if 1 end", "Quib*51* Synt_Err : 'When' expected, not found"},
      {"interrupt 1 when end", "Quib*52* Synt_Err : Invalid 'interrupt' condition"},
      {"interrupt 1 when 1 n = 1", "Quib*16* Synt_Err : End of File found, not expected."},
      {"onread 5 end", "Quib*53* Synt_Err : Illegal variable name"},
      {"onwrite _qfVersion end", "Quib*53* Synt_Err : Illegal variable name"},
      {"mask", "Quib*1003* ERR_INTERNAL"},
      {"activate \"a\"", "Quib*1004* ERR_INTERNAL"},
      {"listvar 5", "Quib*23* Synt_Err : Invalid evaluation of 'listvar/listfn' argument"},
      {"end", "Quib*3* Synt_Err : 'end' found, not expected."},
      {"n == 1", "Quib*59* Synt_Err : Left assignement part is invalid"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // A new capture per row lets n be declared again and start at 0.
    QuibCapture capture;
    ASSERT_EQ(QuibRunText("int n;"), 0);
    ASSERT_EQ(QuibRunText(c.text), 0);
    const std::string errors = QuibCapture::TakeErrors();
    // Only the start is compared, because one fault can lead to further messages after the first.
    // The full text is printed when the check fails.
    EXPECT_EQ(errors.substr(0, std::string(c.error).size()), c.error) << errors;
    // A refused statement must not run in part: many rows would set n if their body were executed.
    EXPECT_EQ(QuibGlobalNumber("n"), 0);
  }
}

TEST(QuibStatements, ListsEverythingWhenThePatternFailsToEvaluate) {
  QuibCapture capture;
  // u has no value yet, so it cannot serve as a pattern. The error is written, but the listing
  // goes on without a filter and the run still returns 0.
  ASSERT_EQ(QuibRunText("var u; int b; listvar u"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*18* Synt_Err : Invalid 'listvar/listfn' argument\n");
  // The line feed before the name makes sure that b starts a line of the listing and is not just a
  // letter inside another word.
  EXPECT_THAT(QuibCapture::TakeOutput(), HasSubstr("\nb "));
}

}  // namespace
