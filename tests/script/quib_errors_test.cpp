/*
 * Checks how error numbers and statuses become message texts, and how recorded errors wait until
 * they are written out. The texts come from a built-in set when QuibHOME has no value, and
 * otherwise from Quib.dat in the folder it names. The tests work on the one interpreter state
 * behind QuibGetState, so each opens with a QuibCapture, which also collects what is written.
 * QuibRecordError adds to a pending list; QuibWritePendingErrors then picks from that list, writes
 * and empties it.
 */
#include "script/quib_errors.h"

#include <gtest/gtest.h>

#include "script/quib_capture.h"
#include "testkit/testkit.h"

namespace {

// Copies the fixture message file into a fresh folder named by $QuibHOME.
class MessageHome {
 public:
  MessageHome() : m_env("QuibHOME", m_dir.Path().string()) {
    testkit::WriteFile(m_dir / "Quib.dat",
                       testkit::ReadFile(testkit::DataDir() / "script/home/Quib.dat"));
  }
  const std::filesystem::path& Path() const { return m_dir.Path(); }

 private:
  // Must stay declared before m_env: members are constructed in this order, and m_env takes its
  // value from m_dir's path. Destruction runs the other way, so the variable is dealt with before
  // the folder object goes.
  testkit::TempDir m_dir;
  testkit::ScopedEnv m_env;
};

}  // namespace

TEST(QuibErrors, BuiltInMessagesWithoutAMessageFile) {
  QuibCapture capture;
  testkit::ScopedEnv home("QuibHOME", std::nullopt);
  struct Case {
    int number;
    const char* argument;
    const char* text;
  };
  // The argument goes in as plain text, so "%n%s" comes out unchanged and is not taken as a
  // format. Numbers without a text of their own, here 60 and 0, share one fallback that leaves the
  // argument out.
  const Case kCases[] = {
      {3, "foo", "Quib*3* Synt_Err : 'foo' found, not expected."},
      {3, "%n%s", "Quib*3* Synt_Err : '%n%s' found, not expected."},
      {45, "", "Quib*45* Synt_Err : Type conflit between 'case' and 'switch'"},
      {59, "", "Quib*59* Synt_Err : Left assignement part is invalid"},
      {60, "x", "Quib*60* Synt_Err : Message not found for this error..."},
      {0, "x", "Quib*0* Synt_Err : Message not found for this error..."},
      {1002, "", "Quib*1002* ERR_INTERNAL : You've certainly made conneries somewhere"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(QuibSyntaxMessage(c.number, c.argument), c.text);
  }
}

TEST(QuibErrors, ExecutionMessagesByStatus) {
  QuibCapture capture;
  struct Case {
    int status;
    const char* text;
  };
  // 131072 is 2 * 65536 and is written as number 2. The statuses -3, -5 and -1 keep separate texts
  // but are all written as number -1, which is what an arithmetic shift right by 16 gives for
  // each.
  const Case kCases[] = {
      {131072, "Quib*2* Exec_Err : Attempt to divide by 0 (but Quib is watching)"},
      {QuibExecStatus(65), "Quib*65* Exec_Err : EXCEPTION CAUGHT !!!"},
      {QuibExecStatus(19), "Quib*19* Exec_Err : Message not found for error 19"},
      {-3, "Quib*-1* Exec_Err : Invalid 'break'"},
      {-5, "Quib*-1* Exec_Err : Invalid 'continue'"},
      {-1, "Quib*-1* Exec_Err : Invalid 'quit'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(QuibExecMessage(c.status), c.text);
  }
  EXPECT_EQ(QuibExecErrorText(19), "Message not found for error 19");
}

TEST(QuibErrors, MessagesFromTheUsersMessageFile) {
  QuibCapture capture;
  MessageHome home;
  struct Case {
    int number;
    const char* argument;
    std::string text;
    const char* why;
  };
  // With a message file in use, a number it lacks is tagged ERR_INTERNAL, while the built-in set
  // tags such a number Synt_Err.
  const Case kCases[] = {
      {3, "foo", "Quib*3* Synt_Err : Unexpected 'foo' here\n", "its text with its line feed"},
      {4, "foo", "Quib*4* ERR_INTERNAL : Message not found for this error...",
       "a greater number ends the search"},
      {7, "foo", "Quib*7* Synt_Err : %d%n%s\n", "a text with other conversions stands as it is"},
      {9, "x", "Quib*9* Synt_Err : 100% sure: 'x'\n", "one %s beside %% takes the argument"},
      {10, "x", "Quib*10* ERR_INTERNAL : Message not found for this error...",
       "past the last line"},
      {1001, "", "Quib*1001* ERR_INTERNAL : You've certainly made conneries somewhere",
       "internal numbers never reach the file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(QuibSyntaxMessage(c.number, c.argument), c.text);
  }
}

TEST(QuibErrors, MessageFileLinesAreReadInPiecesAndKeptPathIsForgottenByInit) {
  QuibCapture capture;
  MessageHome home;
  // A line far longer than the line buffer: its first piece is the text, the rest is read as
  // lines of its own that start with no number.
  testkit::WriteFile(home.Path() / "Quib.dat",
                     "2 " + std::string(5000, 'x') + "\r\n3 after %s\r\n");
  // The first piece holds 2046 characters: the "2", the blank and 2044 of the x's. It was cut
  // before the line's end, so this text has no line feed.
  EXPECT_EQ(QuibSyntaxMessage(2, ""), "Quib*2* Synt_Err : " + std::string(2044, 'x'));
  // Reaching number 3 means the search passed over the leftover pieces of x's. The "\r\n" of the
  // file arrives as a single line feed.
  EXPECT_EQ(QuibSyntaxMessage(3, "it"), "Quib*3* Synt_Err : after it\n");

  // The path is kept from the first lookup, whatever the variable says later...
  testkit::TempDir empty;
  {
    // The new value must still be in force when the state is reset below, because the next lookup
    // after the reset reads the variable again.
    testkit::ScopedEnv moved("QuibHOME", empty.Path().string());
    EXPECT_EQ(QuibSyntaxMessage(3, "it"), "Quib*3* Synt_Err : after it\n");
    // ...until the interpreter starts afresh.
    QuibResetState();
    const std::string path = empty.Path().string() + "/Quib.dat";
    EXPECT_EQ(QuibSyntaxMessage(3, "it"),
              "Quib*3* ERR_INTERNAL : Error file <" + path + "> not found");
  }
}

TEST(QuibErrors, AFolderWithoutTheFileNamesThePathAsItStands) {
  QuibCapture capture;
  testkit::TempDir dir;
  // The folder's name holds conversions on purpose: the path has to reach the message as text,
  // never as part of a format.
  const std::filesystem::path folder = dir / "100%s %n";
  std::filesystem::create_directories(folder);
  testkit::ScopedEnv home("QuibHOME", folder.string());
  EXPECT_EQ(QuibSyntaxMessage(3, "foo"),
            "Quib*3* ERR_INTERNAL : Error file <" + folder.string() + "/Quib.dat> not found");
}

TEST(QuibErrors, WriteOutGivesTheFirstSyntaxAndTheFirstExecutionErrorOnly) {
  QuibCapture capture;
  testkit::ScopedEnv home("QuibHOME", std::nullopt);
  // The execution error is recorded first, yet the syntax error is written first: the order of the
  // classes decides, not the order of recording. Within a class the earliest wins, so "second" and
  // status 3 are dropped.
  QuibRecordError(QuibErrorClass::kExecution, QuibExecStatus(2));
  QuibRecordError(QuibErrorClass::kSyntax, 3, "first");
  QuibRecordError(QuibErrorClass::kSyntax, 3, "second");
  QuibRecordError(QuibErrorClass::kExecution, QuibExecStatus(3));
  QuibWritePendingErrors();
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "Quib*3* Synt_Err : 'first' found, not expected.\n"
            "Quib*2* Exec_Err : Attempt to divide by 0 (but Quib is watching)\n");
  EXPECT_TRUE(QuibGetState().errors.empty());

  // The empty instruction is never written, and it hides the execution errors after it.
  QuibRecordError(QuibErrorClass::kExecution, QuibExecStatus(kQuibErrEmptyInstruction));
  QuibRecordError(QuibErrorClass::kExecution, QuibExecStatus(3));
  QuibWritePendingErrors();
  EXPECT_EQ(QuibCapture::TakeErrors(), "");

  // An external call's message is its own, as it is.
  QuibRecordError(QuibErrorClass::kExternal, 44, "Attempt to free a NULL pointer %s");
  QuibWritePendingErrors();
  EXPECT_EQ(QuibCapture::TakeErrors(), "Attempt to free a NULL pointer %s\n");
}

TEST(QuibErrors, PendingListKeepsTwentyErrors) {
  QuibCapture capture;
  // Errors 21 to 25 find the list full and are dropped, so the last one kept is number 20 and the
  // earliest errors survive.
  for (int i = 1; i <= 25; ++i) QuibRecordError(QuibErrorClass::kExecution, QuibExecStatus(i));
  ASSERT_EQ(QuibGetState().errors.size(), kQuibMaxPendingErrors);
  EXPECT_EQ(QuibGetState().errors.back().nCode, QuibExecStatus(20));
  // Once written out, the list takes errors again.
  QuibWritePendingErrors();
  QuibRecordError(QuibErrorClass::kExecution, QuibExecStatus(21));
  EXPECT_EQ(QuibGetState().errors.size(), 1u);
}

TEST(QuibErrors, SyntaxErrorInAnIncludedFileShowsItsContext) {
  QuibCapture capture;
  testkit::ScopedEnv home("QuibHOME", std::nullopt);
  // A source with a name but no lines is enough to make the state look as if an included file were
  // being read.
  struct File : QuibLineSource {
    std::optional<std::string> ReadLine() override { return std::nullopt; }
    std::string Name() const override { return "race.qb"; }
  } file;
  QuibState& s = QuibGetState();
  s.pSource = &file;
  s.previousLine = "int a;";
  s.input.line = "b = ;";
  // Error 30 only waits in the list while 33 is written at once, so 33 comes out ahead of it. The
  // file name and the two lines of context appear once for both, and in the ordinary output, not
  // among the errors.
  QuibRecordError(QuibErrorClass::kSyntax, 30);
  QuibWriteErrorNow(33);
  // The state holds a bare pointer to the local `file`, which ends with this test, so it has to be
  // cleared before then.
  s.pSource = nullptr;
  QuibWritePendingErrors();
  EXPECT_EQ(QuibCapture::TakeOutput(), "** FILE: race.qb\n>> int a;\n>> b = ;\n");
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "Quib*33* Synt_Err : Invalid index in assignement\n"
            "Quib*30* Synt_Err : Right assignement part is invalid.\n");
}
