/*
 * Checks how a script call reaches a C++ handler and how its result comes back. A call's arguments
 * become a row of letters, a lowercase one for a variable and an uppercase one for a value, and
 * that row is matched with the registered signatures to pick an overload or refuse the call.
 * Handlers defined here record what they received in globals, or throw, write into arguments or
 * set their own error, so that each path can be observed. The registry and its limits are tested
 * last. A new QuibCapture leaves the registry empty, so builtins are registered after it.
 */
#include "script/quib_builtins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib.h"
#include "script/quib_state.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The output channel's pieces, each as it was handed over.
std::vector<std::string>& Pieces() {
  // The output callback is a plain function and can carry no state of its own, so the pieces are
  // kept here. A test has to clear them before it prints.
  static std::vector<std::string> pieces;
  return pieces;
}
int KeepPiece(const std::string& text) {
  Pieces().push_back(text);
  return 0;
}

// What the test builtins saw of their last call.
std::string g_letters;
// These globals outlive the call and the test, so a test that expects no call first puts a known
// text into g_letters.
size_t g_count = 0;
QuibValue g_first;

// The first argument is copied because it is examined after the call has ended. The number of
// arguments is the result, which lets a script compute with it.
QuibValue Note(QuibBuiltinCall& call) {
  g_letters = call.letters;
  g_count = call.Count();
  g_first = call.args.empty() ? QuibValue() : call.args[0];
  return QuibValue::Number(static_cast<double>(call.Count()));
}

QuibValue Throws(QuibBuiltinCall&) { throw std::runtime_error("refused"); }

// The result's length comes from the script, so one handler can test both sides of the length
// limit.
QuibValue LongText(QuibBuiltinCall& call) {
  return QuibValue::String(std::string(static_cast<size_t>(call.args[0].dNumber), 'x'));
}

// Writes "abcd" back into its first argument and a number into its second, as `strcpy` and
// `frexp` do.
QuibValue WriteBack(QuibBuiltinCall&) {
  (void)QuibSetArgString(0, "abcd");
  (void)QuibSetArgNumber(1, 7);
  return QuibValue::Number(1);
}

// Writes a number back into its first argument.
QuibValue NumberBack(QuibBuiltinCall&) {
  (void)QuibSetArgNumber(0, 7);
  return QuibValue::Number(1);
}

// This handler reports through the two pointers of the call, and is registered with the extra flag
// set to true.
QuibValue Extended(QuibBuiltinCall& call) {
  *call.pError = 42;
  *call.pMessage = "own words";
  return QuibValue::Number(0);
}

// "tshell" and "TSHELL" differ in case alone and are therefore two overloads of one name, told
// apart by their number of arguments. The lowercase letters in "cC", "cn" and "c" ask for a
// variable, which is what the handlers that write back need.
void RegisterTestBuiltins() {
  const std::string any(1, kQuibAnyArguments);
  ASSERT_EQ(QuibRegisterFunction("anything", Note, any, QuibValueKind::kNumber), 0);
  ASSERT_EQ(QuibRegisterFunction("tcat", Note, "cC", QuibValueKind::kNumber), 0);
  ASSERT_EQ(QuibRegisterFunction("tclose", Note, "P", QuibValueKind::kNumber), 0);
  ASSERT_EQ(QuibRegisterFunction("tone", Note, "N", QuibValueKind::kNumber), 0);
  ASSERT_EQ(QuibRegisterFunction("tshell", Note, "CCCC", QuibValueKind::kNumber), 0);
  ASSERT_EQ(QuibRegisterFunction("TSHELL", Note, "CCCCN", QuibValueKind::kNumber), 0);
  ASSERT_EQ(QuibRegisterFunction("tthrow", Throws, "", QuibValueKind::kNumber), 0);
  ASSERT_EQ(QuibRegisterFunction("tlong", LongText, "N", QuibValueKind::kString), 0);
  ASSERT_EQ(QuibRegisterFunction("tback", WriteBack, "cn", QuibValueKind::kNumber), 0);
  ASSERT_EQ(QuibRegisterFunction("tnumber", NumberBack, "c", QuibValueKind::kNumber), 0);
  ASSERT_EQ(QuibRegisterFunction("text", Extended, "", QuibValueKind::kNumber, true), 0);
}

class QuibBuiltinsTest : public testing::Test {
 protected:
  void SetUp() override {
    QuibRegisterBuiltins();
    RegisterTestBuiltins();
  }
  QuibCapture m_capture;
};

TEST_F(QuibBuiltinsTest, PrintHandsItsPiecesToTheOutputChannelInOrder) {
  Pieces().clear();
  (void)QuibSetOutputCallback(&KeepPiece);
  // The braces and the final line feed are pieces of their own. A top-level number fills ten
  // characters and a number in a list has one leading blank, as the fprint builtin writes them
  // too.
  EXPECT_EQ(QuibExecute("print(\"a\", 1, {2})"), 0);
  EXPECT_THAT(Pieces(), ElementsAre("a", "     1.000", "{", " 2.000", "} ", "\n"));
  Pieces().clear();
  EXPECT_EQ(QuibExecute("printHexa(255); prints(0.1, \"x\"); print()"), 0);
  // printHexa and print close with a line feed and prints does not, so the empty print() supplies
  // the last one here.
  EXPECT_THAT(Pieces(), ElementsAre("0xFF", "\n", "     0.100", "x", "\n"));
  Pieces().clear();
  // A pointer prints as its id; numbers at single precision.
  EXPECT_EQ(QuibExecute("print(@1F, 100000000.7)"), 0);
  // Near 100 million a single-precision number moves in steps of 8, so the .7 is lost. The text
  // has 13 characters, more than the usual ten, and is not cut.
  EXPECT_THAT(Pieces(), ElementsAre("0x1F", "100000000.000", "\n"));
}

TEST_F(QuibBuiltinsTest, UnifiesArgumentLettersWithSignatures) {
  const std::string any(1, kQuibAnyArguments);
  struct Case {
    std::string signature;
    const char* letters;
    bool fits;
    const char* why;
  };
  const Case kCases[] = {
      {any, "", true, "any takes none"},
      {any, "N", true, "any takes one"},
      {any, "CnLP", true, "any takes a mix, variables included"},
      {any, "I", false, "an unknown name fits nothing"},
      {"cC", "CC", false, "a literal is no variable"},
      {"cC", "cC", true, "a variable and a string"},
      {"cC", "cc", true, "a string variable is a string"},
      {"P", "N", true, "a number is an address"},
      {"P", "n", false, "a number variable is not"},
      {"N", "", false, "too few"},
      {"N", "NN", false, "too many"},
      {"P" + any, "PNC", true, "a file, then any"},
      {"", "", true, "no argument"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Set back for each row, since the matcher receives it by reference and a value from the row
    // before must not count.
    size_t furthest = 0;
    EXPECT_EQ(qcGrammarUnify(c.signature, c.letters, furthest), c.fits);
  }
  size_t furthest = 0;
  std::string matched;
  // The optional last argument receives the letters of the signature side. The variable n was
  // taken by an N, so "nC" is reported as "NC", and this is how a handler comes to see a plain
  // value.
  ASSERT_TRUE(qcGrammarUnify(any, "nC", furthest, &matched));
  EXPECT_EQ(matched, "NC") << "the macros' letters took the arguments";
}

TEST_F(QuibBuiltinsTest, BindsCallsOrRefusesThem) {
  struct Case {
    const char* text;
    const char* letters;  // what the handler saw; null when the call was refused
    const char* error;
    const char* why;
  };
  // Too few arguments give error 14; an unsuitable argument gives 15. With tshell the number of
  // arguments decides, whatever case the name is written in.
  const Case kCases[] = {
      {"anything()", "", "", "any takes none"},
      {"anything(1)", "N", "", "any takes a number"},
      {"anything(\"a\", n, {1}, @1)", "CNLP", "",
       "a variable taken by an uppercase letter is passed as a value"},
      {"tcat(s, \"x\")", "cC", "", "a string variable for 'c'"},
      {"tcat(\"a\", \"x\")", nullptr, "Quib*15* Synt_Err : 'tcat' : Invalid parameter list\n",
       "a literal for 'c'"},
      {"tclose(3)", "P", "", "a number for 'P' is passed as an address"},
      {"tone(1, nosuch)", nullptr, "Quib*15* Synt_Err : 'tone' : Invalid parameter list\n",
       "an unknown name"},
      {"tone()", nullptr, "Quib*14* Synt_Err : 'tone' : Incomplete parameter list\n",
       "too few arguments"},
      {"tshell(\"a\", \"b\", \"c\", \"d\")", "CCCC", "", "four arguments pick their overload"},
      {"TShell(\"a\", \"b\", \"c\", \"d\", 1)", "CCCCN", "", "five pick the twin, any case"},
      {"tone(v)", "N", "", "an untyped variable binds when the call runs"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.text);
    // This capture empties the registry that SetUp filled, so both groups of builtins are
    // registered once more. Each row can then declare n, s and v anew.
    QuibCapture fresh;
    QuibRegisterBuiltins();
    RegisterTestBuiltins();
    ASSERT_EQ(QuibExecute("double n; string s; var v; v = 2;"), 0);
    // A call without arguments records an empty text, so a refused call needs a different mark to
    // be recognised.
    g_letters = "(not called)";
    (void)QuibExecute(c.text);
    EXPECT_EQ(g_letters, c.letters ? c.letters : "(not called)");
    EXPECT_EQ(QuibCapture::TakeErrors(), c.error);
  }
  // g_first still holds the argument of the last row, tone(v) with v = 2. That row has to stay
  // last for these two checks.
  EXPECT_EQ(g_first.kind, QuibValueKind::kNumber);
  EXPECT_EQ(g_first.dNumber, 2) << "the variable's value reached the handler";
}

TEST_F(QuibBuiltinsTest, FcallCallsABuiltinByItsNameInAnyCase) {
  EXPECT_EQ(QuibExecute("fcall(\"PRINT\", \"x\")"), 0);
  EXPECT_EQ(QuibCapture::TakeOutput(), "x\n");
  // The handler counts 2 arguments, so the function's name is not among them, and 2 + 1 gives 3.
  EXPECT_EQ(QuibExecute("double n; n = fcall(\"anything\", 1, 2) + 1"), 0);
  EXPECT_EQ(QuibGlobalNumber("n"), 3);
  // An unknown function name ends the statement with status 17, while unsuitable arguments below
  // print their error and leave the status at 0.
  EXPECT_EQ(QuibExecute("fcall(\"nosuch\")"), QuibExecStatus(17));
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*17* Exec_Err : Unknown function\n");
  EXPECT_EQ(QuibExecute("fcall(\"anything\", nosuch)"), 0) << "an unknown name fits nothing";
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "Quib*15* Synt_Err : 'anything' : Invalid parameter list\n");
  EXPECT_EQ(QuibExecute("fcall(\"tone\", \"x\")"), 0) << "refused when it runs, no value";
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*15* Synt_Err : 'tone' : Invalid parameter list\n");
}

TEST_F(QuibBuiltinsTest, RefusesWhatTheCallingConventionCannotCarry) {
  // One argument from the start and forty from the loop make 41, one more than a call can carry.
  std::string fortyOne = "anything(1";
  for (int i = 1; i < 41; ++i) fortyOne += ", 1";
  fortyOne += ")";
  g_letters.clear();
  (void)QuibExecute(fortyOne);
  EXPECT_EQ(g_letters, "");
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*38* Synt_Err : Invalid function call\n");
  (void)QuibExecute(fortyOne.substr(0, fortyOne.size() - 4) + ")");
  // Cutting the last four characters, ", 1)", and closing the bracket again has left exactly forty
  // arguments.
  EXPECT_EQ(g_count, 40u) << "forty arguments are fine";

  // A string result as long as a string value may be, and one longer.
  EXPECT_EQ(QuibExecute("string s; s = tlong(2045)"), 0);
  // 2045 characters is the longest text a string result may have. One more gives status 12 before
  // the assignment, so the older text remains.
  EXPECT_EQ(QuibGlobal("s").text.size(), 2045u);
  EXPECT_EQ(QuibExecute("s = tlong(2046)"), QuibExecStatus(12));
  EXPECT_EQ(QuibGlobal("s").text.size(), 2045u) << "the variable keeps its text";
  QuibCapture::TakeErrors();

  // A handler that throws ends its statement; the next one runs.
  EXPECT_EQ(QuibExecute("tthrow(); print(\"next\")"), QuibExecStatus(65));
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*65* Exec_Err : EXCEPTION CAUGHT !!!\n");
  EXPECT_EQ(QuibCapture::TakeOutput(), "next\n");

  // An extended handler's own code and message.
  EXPECT_EQ(QuibExecute("text()"), 42);
  EXPECT_EQ(QuibCapture::TakeErrors(), "own words\n");
}

TEST_F(QuibBuiltinsTest, WritesResultsBackIntoVariables) {
  // Both arguments have to be variables, because the handler stores into them by position: 0 is s
  // and 1 is d.
  ASSERT_EQ(QuibExecute("char s[10]; double d; tback(s, d)"), 0);
  EXPECT_EQ(QuibGlobal("s").text, "abcd");
  EXPECT_EQ(QuibGlobalNumber("d"), 7);
  // A text that does not fit: the call ends with the store's status, the variable unchanged.
  ASSERT_EQ(QuibExecute("char t[3]; t = \"ok\""), 0);
  EXPECT_EQ(QuibExecute("tback(t, d)"), QuibExecStatus(11));
  EXPECT_EQ(QuibGlobal("t").text, "ok");
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*11* Exec_Err : String overflow in assignment\n");
  // A number into a string variable.
  EXPECT_EQ(QuibExecute("tnumber(s)"), QuibExecStatus(7));
  EXPECT_EQ(QuibGlobal("s").text, "abcd");
  QuibCapture::TakeErrors();
  // Outside a call there is nothing to write into.
  EXPECT_EQ(QuibSetArgNumber(0, 1), QuibExecStatus(8));
}

TEST_F(QuibBuiltinsTest, ListsOverloadsNewestFirst) {
  // The pattern ignores no overload: both are listed, the one registered last on top. The twin
  // registered as "TSHELL" appears under the spelling that came first.
  EXPECT_EQ(QuibExecute("listfn \"tsh*\""), 0);
  EXPECT_EQ(QuibCapture::TakeOutput(),
            "Function                      Parameters                    \n"
            "********                      **********                    \n"
            "tshell                         <C> <C> <C> <C> <N>\n"
            "tshell                         <C> <C> <C> <C>\n"
            "\n");
}

TEST_F(QuibBuiltinsTest, RegistryLimits) {
  // Without this capture the builtins from SetUp would already take up places, and fewer than 1024
  // new names would fit.
  QuibCapture fresh;
  for (int i = 0; i < 1024; ++i) {
    ASSERT_EQ(QuibRegisterFunction("f" + std::to_string(i), Note, "", QuibValueKind::kNumber), 0);
  }
  EXPECT_EQ(QuibCapture::TakeOutput(), "");
  // Going over a limit gives -1 and a message on the output channel, not on the error channel.
  EXPECT_EQ(QuibRegisterFunction("one_more", Note, "", QuibValueKind::kNumber), -1);
  EXPECT_EQ(QuibCapture::TakeOutput(),
            "Quib*Config_Err : Nombre maximum de fonctions atteint : 1024\n");
  // The limit counts names, not signatures. "F7" is the same name as "f7", so it needs no new
  // place even with the registry full.
  EXPECT_EQ(QuibRegisterFunction("F7", Note, "N", QuibValueKind::kNumber), 0)
      << "another overload of a name already there";
  // A name of exactly 128 characters is refused already, although the message gives 128 as the
  // maximum.
  EXPECT_EQ(QuibRegisterFunction(std::string(128, 'a'), Note, "", QuibValueKind::kNumber), -1);
  EXPECT_EQ(QuibCapture::TakeOutput(), "Quib*Config_Err : Identificateur " + std::string(128, 'a') +
                                           " trop long (max = 128)\n");
  // The letter N is no hexadecimal digit, so the escape ends before it and the macro is the byte 1
  // followed by N. All 255 places are free here because the capture above started afresh.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(QuibAddGrammarMacro("\x01N"), 0);
  EXPECT_EQ(QuibAddGrammarMacro("\x01N"), -1);
  EXPECT_EQ(QuibCapture::TakeOutput(),
            "Quib*Config_Err : Nombre maximum de macros atteint : 255\n");
}

}  // namespace
