/*
 * Runs script texts that define and call Quib subroutines, then checks the globals they leave, the
 * errors they print and the interpreter state. Script errors show up in the captured text and not
 * in the result of QuibRunText, which is 0 even for faulty scripts, so the two are checked
 * separately. Runs under one capture share globals and subroutines, and many later runs rely on
 * names declared earlier in their test. Taking the errors also clears them for the next
 * comparison.
 */
#include "script/quib_subroutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib_state.h"

namespace {

using testing::HasSubstr;

// Each row is a complete script with the global to inspect, its final value and the exact error
// text, where "" means that nothing may be printed.
TEST(QuibSubroutines, CallsWithParametersLocalsAndReturns) {
  QuibCapture capture;
  struct Case {
    const char* text;
    const char* global;  // with its index after a comma for an array
    double value;
    const char* errors;
    const char* why;
  };
  // Calls work both as "add total 5" and as "add(total, 7)": 1 + 5 + 7 gives 13. In the fact row n
  // is read after the inner call, so a shared n would spoil 10! = 3628800. In the rows with two, 4
  // * 10 + 2 = 42 also proves the order of the arguments. Several error rows end with another
  // assignment to show that the script goes on with the statement after the failed one.
  const Case kCases[] = {
      {"defun fact param int n; if (n <= 1) return 1; return fact(n - 1) * n end\n"
       "double r; r = fact(10)",
       "r", 3628800, "", "each level reads its own n after the deeper call returned"},
      {"defun add varam int acc; param int v; acc = acc + v end\n"
       "int total; total = 1; add total 5; add(total, 7)",
       "total", 13, "", "a varam accumulator adds into the caller's variable"},
      {"int a[3]; defun bump varam int v; v = v + 1 end; bump a[1]; bump(a[1])", "a,1", 2, "",
       "a varam on an array element"},
      {"int g; g = 7; defun h int g; g = 99; return g end; int r; r = h()", "r", 99, "",
       "a local hides a global"},
      {"int g; g = 7; defun h int g; g = 99; return g end; int r; r = h()", "g", 7, "",
       "the hidden global is unchanged"},
      {"float f; f = 2; defun w varam int v; v = 1 end; w f", "f", 2,
       "Quib*7* Exec_Err : Type conflict in assignment\n", "a float is no int"},
      {"int k; defun w varam int v; v = 1 end; w 3; k = 1", "k", 1,
       "Quib*18* Exec_Err : Argument cannot be assigned\n", "a literal is no variable"},
      {"int k; defun w varam int v; v = 1 end; w (k + 1); k = 2", "k", 2,
       "Quib*18* Exec_Err : Argument cannot be assigned\n", "an expression is no variable"},
      {"int k; k = 5; defun none k = 6 end; k = none()", "k", 6,
       "Quib*10* Exec_Err : Incorrect expression type\n", "no return gives no value"},
      {"int k; defun two param a; param b; return a + b end; k = two(1)", "k", 0,
       "Quib*8* Exec_Err : Invalid argument number\n", "too few arguments"},
      {"int k; defun two param a; param b; return a + b end; k = two(1, 2, 3)", "k", 0,
       "Quib*8* Exec_Err : Invalid argument number\n", "too many arguments"},
      {"int k; defun two param a; int between; param b; return a * 10 + b end; k = two(4, 2)", "k",
       42, "", "plain locals between parameters take no argument"},
      {"int k; k = fcall(\"nosuch\")", "k", 0, "Quib*17* Exec_Err : Unknown function\n",
       "fcall of an unknown name"},
      {"int k; defun f param n; k = n end; fcall(\"F\", 3)", "k", 3, "",
       "fcall finds the subroutine in any case"},
      {"int k; defun f param n; return n * 2 end; string s; s = \"f\"; k = fcall(s, 4)", "k", 8,
       "", "fcall by a computed name gives the value"},
      {"int k; defun f return end; k = 1; f; k = 2", "k", 2, "", "return without a value"},
      {"int k; defun f k = 1 end; defun f k = 2 end; f", "k", 2, "",
       "a second definition runs the new body"},
      {"int k; return 3; k = 1", "k", 1, "Quib*-1* Exec_Err : Invalid 'return'\n",
       "return outside a subroutine"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.text);
    // Declared inside the loop, so it is destroyed before the next case starts.
    QuibCapture fresh;
    ASSERT_EQ(QuibRunText(c.text), 0);
    EXPECT_EQ(QuibCapture::TakeErrors(), c.errors);
    const std::string global = c.global;
    // "a,1" splits into the name "a" and the index 1; a name without a comma is read as a plain
    // variable.
    const size_t comma = global.find(',');
    if (comma == std::string::npos) {
      EXPECT_EQ(QuibGlobalNumber(global), c.value);
    } else {
      EXPECT_EQ(QuibGlobalNumber(global.substr(0, comma), std::stod(global.substr(comma + 1))),
                c.value);
    }
    // Holds after failed calls too: whatever way a call ends, its locals must be released and the
    // depth counted back.
    EXPECT_TRUE(QuibGetState().locals.empty());
    EXPECT_EQ(QuibGetState().nCallDepth, 0);
  }
}

TEST(QuibSubroutines, KeepsTheReturnedValueWhileInterruptsCall) {
  QuibCapture capture;
  // The interrupt's condition calls a subroutine after every statement, the `return` too.
  ASSERT_EQ(QuibRunText("defun probe return 0 end; interrupt 1 when probe() end\n"
                        "defun get return 7 end; double x; x = get()"),
            0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  // probe returns 0 while the 7 of get is still on its way to the caller. If the two shared one
  // slot, x would end as 0.
  EXPECT_EQ(QuibGlobalNumber("x"), 7);
}

TEST(QuibSubroutines, UntypedVaramTakesTheCallersType) {
  QuibCapture capture;
  // s has no type of its own, so the same body appends to an unbounded string and to a char array.
  // The array takes "ab!", three characters and the terminator, and refuses "ab!!".
  ASSERT_EQ(QuibRunText("defun app varam s; s = s + \"!\" end; string t; t = \"hi\"; app t;\n"
                        "char small[4]; small = \"ab\"; app small; app small"),
            0);
  EXPECT_EQ(QuibGlobal("t").text, "hi!");
  // The caller's capacity holds: the second "!" would not fit.
  EXPECT_EQ(QuibGlobal("small").text, "ab!");
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*11* Exec_Err : String overflow in assignment\n");
  // A typed string varam takes the smaller of the two capacities.
  ASSERT_EQ(QuibRunText("defun put varam char s[3]; s = \"xyz\" end; string big; put big;\n"
                        "defun put2 varam char s[3]; s = \"xy\" end; put2 big"),
            0);
  // s[3] has room for two characters: "xyz" is refused even though big could hold it, and "xy"
  // passes. One message is therefore expected from the two calls.
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*11* Exec_Err : String overflow in assignment\n");
  EXPECT_EQ(QuibGlobal("big").text, "xy");
  // A list varam works on the caller's list.
  ASSERT_EQ(QuibRunText("defun push varam list l; param v; l = l + {v} end; list q; push q 1;"
                        "push(q, \"a\")"),
            0);
  // Both elements arrived, the number from the call without parentheses and the string from the
  // call with them. The list printer writes numbers with three decimals.
  EXPECT_EQ(QuibListText(QuibGlobal("q").list), "{ 1.000,  'a'} ");
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
}

TEST(QuibSubroutines, VaramThroughAPointerStaysInsideItsBlock) {
  QuibCapture capture;
  // p points into the middle of the array, so a write at the wrong offset would show in a
  // neighbour. The subroutines and p stay defined for the cases below.
  ASSERT_EQ(QuibRunText("int a[3]; pointer p; p = &a[1];\n"
                        "defun set varam int v; v = 9 end; defun wide varam double v; v = 1 end;\n"
                        "set p"),
            0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  // Element 1 alone changes; 0 and 2 guard both sides.
  EXPECT_EQ(QuibGlobalNumber("a", 1), 9);
  EXPECT_EQ(QuibGlobalNumber("a", 0), 0);
  EXPECT_EQ(QuibGlobalNumber("a", 2), 0);
  struct Case {
    const char* text;
    const char* why;
  };
  // The first case has a valid address but too little room: from a[2] there is space for one int,
  // while wide would write a double.
  const Case kCases[] = {
      {"p = &a[2]; wide p", "eight bytes from the last element run past the block"},
      {"p = 12345; set p", "a number that never was an id"},
      {"p = 0; set p", "the null pointer"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(QuibRunText(c.text), 0);
    EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*3* Exec_Err : Index out of range\n");
  }
  // The refused double must not have written even the part that would have fitted.
  EXPECT_EQ(QuibGlobalNumber("a", 2), 0);
  // The id of a released local leads nowhere after its call.
  ASSERT_EQ(QuibRunText("defun leak int loc; pointer q; q = &loc; return q end; p = leak(); set p"),
            0);
  // q outlives loc as a plain number: p receives the id, but the block behind it went with the
  // call.
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*3* Exec_Err : Index out of range\n");
}

// Covers definitions, parameters and calls that are refused with an error, and what remains of a
// definition that was cut short.
TEST(QuibSubroutines, RefusesFaultyDefinitions) {
  QuibCapture capture;
  struct Case {
    const char* text;
    const char* error;
  };
  // Some rows need an earlier statement: x must already be a variable for its name to be refused,
  // and the second "int n" clashes with the first local. The fcall row fails on the type of its
  // argument, before any name is looked up.
  const Case kCases[] = {
      {"defun f param int a[2]; end", "Quib*21* Synt_Err : Invalid 'include' argument\n"},
      {"param int n;", "Quib*1005* ERR_INTERNAL : You've certainly made conneries somewhere\n"},
      {"varam int n;", "Quib*1006* ERR_INTERNAL : You've certainly made conneries somewhere\n"},
      {"defun f\ndefun g\nend", "Quib*20* Synt_Err : Embedded functions not allowed.\n"},
      {"int x; defun x end", "Quib*19* Synt_Err : Invalid function identifier : 'noname' assumed\n"},
      {"defun f int n", "Quib*16* Synt_Err : End of File found, not expected.\n"},
      {"defun f int n; int n; end", "Quib*12* Synt_Err : Invalid identifier \n"},
      {"defun f return - -1; end", "Quib*22* Synt_Err : Invalid evaluation of 'return' argument\n"},
      {"int k; k = fcall(3)", "Quib*58* Synt_Err : Expression type should be string\n"},
      {"defun f param a; end; int k; k = f(1 + \"a\" * 2)",
       "Quib*24* Synt_Err : Invalid argument in Quib function call\n"},
      {"defun f param a; end; f(1", "Quib*13* Synt_Err : ')' expected, not found\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    QuibCapture fresh;
    ASSERT_EQ(QuibRunText(c.text), 0);
    EXPECT_EQ(QuibCapture::TakeErrors(), c.error);
    // A refused definition must not leave the parser inside a body. Otherwise the next text would
    // be read as part of the subroutine, with its locals in sight.
    EXPECT_TRUE(QuibGetState().locals.empty());
    EXPECT_EQ(QuibGetState().pDefining, nullptr);
  }
  // A definition cut by the end of the input keeps an empty body and no parameter.
  QuibCapture fresh;
  ASSERT_EQ(QuibRunText("defun cut param int n"), 0);
  // A result of 0 or more is an index into the list of subroutines.
  ASSERT_GE(QuibFindSubroutine("cut"), 0);
  // Calling cut without an argument raises no complaint because its parameter was dropped; the run
  // then goes on to k = 2.
  ASSERT_EQ(QuibRunText("int k; k = 1; cut; k = 2"), 0);
  EXPECT_EQ(QuibGlobalNumber("k"), 2);
  // "noname" is taken when the name is refused, and the body still reads to its end.
  ASSERT_EQ(QuibRunText("defun k k = 5 end; noname; k = 3"), 0);
  // k is a variable from the run before, which is why a subroutine of that name is refused.
  EXPECT_EQ(QuibGlobalNumber("k"), 3);
}

TEST(QuibSubroutines, LocalsAreOutOfSightAfterTheBody) {
  QuibCapture capture;
  // With C-like syntax a line feed is a blank: the global follows `end` on the next line.
  ASSERT_EQ(QuibRunText("clikeon; int n; defun f param int n; return n end\nn = 5;"
                        "double r; r = f(2)"),
            0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  // Had the parameter n stayed in sight after end, the 5 would have missed the global. The call
  // with 2 must not touch the global either.
  EXPECT_EQ(QuibGlobalNumber("n"), 5);
  EXPECT_EQ(QuibGlobalNumber("r"), 2);
}

// A quit, break or continue inside a subroutine acts on the text or loop that called it, not just
// on the body it stands in.
TEST(QuibSubroutines, PassesQuitAndBreakToTheCaller) {
  QuibCapture capture;
  ASSERT_EQ(QuibRunText("int n; defun q quit end; q; n = 1"), 0);
  // n = 1 comes after the call that quits, so n keeps its initial 0. The next run starts normally.
  EXPECT_EQ(QuibGlobalNumber("n"), 0);
  ASSERT_EQ(QuibRunText("int i; defun b break end; defun c continue end\n"
                        "while (i < 5) { i = i + 1; if (i == 2) b }\n"
                        "int skipped; int j; while (j < 4) { j = j + 1; c; skipped = skipped + 1 }"),
            0);
  // The break inside b ends the loop in the pass where i is 2. The continue inside c lets j reach
  // 4 but jumps over the count on all four passes.
  EXPECT_EQ(QuibGlobalNumber("i"), 2);
  EXPECT_EQ(QuibGlobalNumber("j"), 4);
  EXPECT_EQ(QuibGlobalNumber("skipped"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  // A quit met in a returned expression ends the calling text too.
  ASSERT_EQ(QuibRunText("int m; defun r return q() end; m = r(); m = 4"), 0);
  // Neither the assignment from r() nor m = 4 takes place.
  EXPECT_EQ(QuibGlobalNumber("m"), 0);
}

// Endless recursion must end in a script error and not in a crash of the host. The limit is
// checked with small frames, with large ones and with a legitimate deep recursion.
TEST(QuibSubroutines, BoundsTheDepthOfCalls) {
  QuibCapture capture;
  // One message is expected for the whole chain, not one per level, and k = 1 shows that the
  // script carries on.
  ASSERT_EQ(QuibRunText("defun f f end; f; int k; k = 1"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*65* Exec_Err : EXCEPTION CAUGHT !!!\n");
  EXPECT_EQ(QuibGlobalNumber("k"), 1);
  EXPECT_EQ(QuibGetState().nCallDepth, 0);
  EXPECT_TRUE(QuibGetState().locals.empty());

  // The same through returned values, locals at every level and fcall.
  ASSERT_EQ(QuibRunText("defun g param int n; string s[3]; return g(n + 1) end; k = g(0); k = 2;"
                        "defun h fcall(\"h\") end; h; k = k + 1"),
            0);
  // The first message comes from g and the second from h. After the failed g the script sets k to
  // 2, and after h it adds 1, which gives 3.
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "Quib*65* Exec_Err : EXCEPTION CAUGHT !!!\n"
            "Quib*65* Exec_Err : EXCEPTION CAUGHT !!!\n");
  EXPECT_EQ(QuibGlobalNumber("k"), 3);
  EXPECT_EQ(QuibGetState().nCallDepth, 0);

  // A recursive call inside an expression nested 900 deep takes far more stack at each level.
  std::string deep = "defun e param int n; return ";
  // The 900 opening parentheses must match the 900 closing ones below, or the text would fail as a
  // syntax error before any recursion starts.
  for (int i = 0; i < 900; ++i) deep += "1 + (";
  deep += "e(n + 1)";
  deep += std::string(900, ')');
  deep += " end; k = e(0); k = 5";
  ASSERT_EQ(QuibRunText(deep), 0);
  // A bound on the number of calls alone would have to be very low to cover this case, as the
  // stack used per call depends on the expression around it.
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*65* Exec_Err : EXCEPTION CAUGHT !!!\n");
  EXPECT_EQ(QuibGlobalNumber("k"), 5);
  EXPECT_EQ(QuibGetState().nCallDepth, 0);

  // The lower side of the limit: d(899) down to d(0) is 900 calls open at once, and these must
  // succeed. Each level but the last adds 1, so the result is 899.
  ASSERT_EQ(QuibRunText("defun d param int n; if (n > 0) return d(n - 1) + 1; return 0 end\n"
                        "k = d(899)"),
            0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  EXPECT_EQ(QuibGlobalNumber("k"), 899);
}

TEST(QuibSubroutines, DeclaresUserTypes) {
  QuibCapture capture;
  // The template is kept as a global under the type's name with a leading underscore, and a
  // variable of the type starts as a copy of it. The :: operator reaches the value that follows a
  // key.
  ASSERT_EQ(QuibRunText("type point = {\"x\", 0, \"y\", 0}; point p; p :: \"x\" = 5;\n"
                        "double px; px = p :: \"x\""),
            0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  EXPECT_EQ(QuibGlobalNumber("px"), 5);
  // Setting x in p must leave the template at 0.
  EXPECT_EQ(QuibListText(QuibGlobal("_point").list), "{ 'x',  0.000,  'y',  0.000} ");

  // Arrays are filled by a generated loop, which reads with C-like syntax in either mode.
  ASSERT_EQ(QuibRunText("clikeoff\npoint q[3]\ndouble y\ny = q[2] :: \"y\" + 1\n"
                        "q[1] :: \"x\" = 4\n"
                        "defun arr\npoint pa[2]\npa[0] :: \"y\" = 3\nreturn pa[1] :: \"y\"\nend\n"
                        "double z\nz = arr\nclikeon"),
            0);
  // y is the untouched 0 of q[2] plus 1. z is 0 because the function changed pa[0] and returned
  // pa[1].
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  EXPECT_EQ(QuibGlobalNumber("y"), 1);
  EXPECT_EQ(QuibGlobalNumber("z"), 0);
  // Each element has its own copy: the 4 written to q[1] does not appear in q[0].
  EXPECT_EQ(QuibListText(QuibGlobal("q", 0).list), "{ 'x',  0.000,  'y',  0.000} ");
  EXPECT_EQ(QuibListText(QuibGlobal("q", 1).list), "{ 'x',  4.000,  'y',  0.000} ");

  // Inside a block the copy joins the block.
  ASSERT_EQ(QuibRunText("if (1) { point inner; }; double ix; ix = inner :: \"y\""), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  EXPECT_EQ(QuibGlobalNumber("ix"), 0);

  // A local of the type starts from the template at every call, also the last statement.
  ASSERT_EQ(QuibRunText("defun m point lp; lp :: \"x\" = lp :: \"x\" + 1; return lp :: \"x\" end\n"
                        "defun last point tail; end\n"
                        "double a; double b; a = m(); b = m(); last"),
            0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  // If lp survived between calls, b would be 2.
  EXPECT_EQ(QuibGlobalNumber("a"), 1);
  EXPECT_EQ(QuibGlobalNumber("b"), 1);
  ASSERT_GE(QuibFindSubroutine("last"), 0);
  // The declaration and the copy that fills it count as one statement, even at the end of a body,
  // and no generated text is left waiting.
  EXPECT_EQ(QuibGetState().subroutines[QuibFindSubroutine("last")]->body.size(), 1u);
  EXPECT_TRUE(QuibGetState().generated.empty());

  // A type must be made of a list.
  ASSERT_EQ(QuibRunText("type t = 5; t z"), 0);
  EXPECT_THAT(QuibCapture::TakeErrors(), HasSubstr("Quib*804* "));
  // The failed type leaves neither its name nor its template global behind.
  EXPECT_EQ(QuibLookupName("t").nameClass, QuibNameClass::kUnknown);
  EXPECT_FALSE(QuibIsGlobal("_t"));
  ASSERT_EQ(QuibRunText("type point = {1}"), 0);
  // point is already a type in this test, so its name cannot be declared again.
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*12* Synt_Err : Invalid identifier \n");
}

// The template _point is a global like p and n, yet listvar must leave it out. The others appear
// in the order of their declaration.
TEST(QuibSubroutines, ListsVariablesWithoutTheTypeTemplates) {
  QuibCapture capture;
  ASSERT_EQ(QuibRunText("type point = {\"x\", 1}; point p; int n; n = 4; listvar"), 0);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
  // The header cells are padded to 30 columns, the values are not. The blank after the closing
  // brace comes from the list printer.
  EXPECT_EQ(QuibCapture::TakeOutput(),
            "Var                           Type                          Value                    "
            "     \n"
            "***                           ****                          *****                    "
            "     \n"
            "p                             list                          { 'x',  1.000} \n"
            "n                             int                           4\n"
            "\n");
}

}  // namespace
