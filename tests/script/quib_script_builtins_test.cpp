/*
 * Checks the builtins that run or evaluate script text, mark and release groups of globals, and
 * hand out memory blocks. Scripts go through QuibExecute, and the results are read from globals,
 * from the captured errors and output, or from the handle table. The interpreter keeps its state
 * between calls within a test, so later statements use variables declared earlier and the order of
 * the calls matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib.h"
#include "script/quib_errors.h"
#include "testkit/testkit.h"

namespace {

class QuibScriptBuiltins : public testing::Test {
 protected:
  void SetUp() override { QuibRegisterBuiltins(); }
  QuibCapture m_capture;
};

TEST_F(QuibScriptBuiltins, NestedRunsReportTheirStatusInErrQuib) {
  // A failure inside the nested text is the call's result and the variable's value.
  ASSERT_EQ(QuibExecute("double r; double x; r = qfExecInst(\"x = 1/0\")"), 0);
  // 131072 is 2 * 65536: the number of the runtime error, division by 0, sits above the low 16
  // bits. The outer statement itself succeeds with status 0.
  EXPECT_EQ(QuibGlobalNumber("r"), 131072);
  EXPECT_EQ(QuibGlobalNumber("_errQuib"), 131072);
  EXPECT_NE(QuibCapture::TakeErrors().find("Quib*2* Exec_Err"), std::string::npos);

  ASSERT_EQ(QuibExecute("r = qfExecInst(\"x = 4\")"), 0);
  EXPECT_EQ(QuibGlobalNumber("r"), 0);
  EXPECT_EQ(QuibGlobalNumber("x"), 4);
  // A nested run that succeeds sets the variable back to 0, so it tells about the latest run and
  // not about an earlier failure.
  EXPECT_EQ(QuibGlobalNumber("_errQuib"), 0);

  ASSERT_EQ(QuibExecute("r = qfEvalNumExp(\"2*3\")"), 0);
  EXPECT_EQ(QuibGlobalNumber("r"), 6);
  EXPECT_EQ(QuibGlobalNumber("_errQuib"), 0);
  ASSERT_EQ(QuibExecute("r = qfEvalNumExp(\"1/0\")"), 0);
  // A failed evaluation gives 0, which could also be a real result; only _errQuib tells the two
  // apart.
  EXPECT_EQ(QuibGlobalNumber("r"), 0);
  EXPECT_EQ(QuibGlobalNumber("_errQuib"), 131072);

  // The string form keeps the last text it evaluated through a failure.
  ASSERT_EQ(QuibExecute("string s; s = qfEvalStringExp(\"1/0\")"), 0);
  // No string had been evaluated before this failure, so the kept text is still empty.
  EXPECT_EQ(QuibGlobal("s").text, "");
  ASSERT_EQ(QuibExecute("s = qfEvalStringExp(\"\"\"a\"\" + \"\"b\"\"\")"), 0);
  EXPECT_EQ(QuibGlobal("s").text, "ab");
  EXPECT_EQ(QuibGlobalNumber("_errQuib"), 0);
  ASSERT_EQ(QuibExecute("s = qfEvalStringExp(\"DayofWeek(\"\"1899\"\")\")"), 0);
  EXPECT_EQ(QuibGlobal("s").text, "ab");
  EXPECT_EQ(QuibGlobalNumber("_errQuib"), QuibExecStatus(65));
}

TEST_F(QuibScriptBuiltins, ATextThatRunsItselfEndsWithinTheBound) {
  QuibCapture::TakeErrors();
  // The string holds a call that runs the same string, so every level starts another one until the
  // depth bound raises error 65.
  EXPECT_EQ(QuibExecute("string s; s = \"qfExecInst(s)\"; qfExecInst(s); print(\"next\")"), 0);
  EXPECT_NE(QuibCapture::TakeErrors().find("Quib*65* Exec_Err : EXCEPTION CAUGHT !!!\n"),
            std::string::npos);
  EXPECT_EQ(QuibCapture::TakeOutput(), "next\n");
  // Only the innermost run failed; each run around it ran its statement.
  EXPECT_EQ(QuibGlobalNumber("_errQuib"), 0);
  // The depth must be back at 0 after the failure, or later calls would start closer to the bound.
  EXPECT_EQ(QuibGetState().nCallDepth, 0);
}

TEST_F(QuibScriptBuiltins, ReleasingAContextForgetsWhatCameAfterItsMark) {
  // Marking 1 a second time does not move the mark: `after` was declared between the two calls and
  // is still forgotten on release.
  ASSERT_EQ(QuibExecute("int before; before = 5; qfMarkContext(1); int after; list l; "
                        "defun f return 1 end; pointer p; p = &after; qfMarkContext(1)"),
            0);
  ASSERT_TRUE(QuibIsGlobal("after"));
  // q comes from a later run but also after the mark, so it goes too, while the variable it points
  // to stays.
  ASSERT_EQ(QuibExecute("int *q; q = &before; qfReleaseContext(1)"), 0);
  EXPECT_FALSE(QuibIsGlobal("after"));
  EXPECT_FALSE(QuibIsGlobal("l"));
  EXPECT_FALSE(QuibIsGlobal("q"));
  EXPECT_TRUE(QuibIsGlobal("before"));
  EXPECT_EQ(QuibGlobalNumber("before"), 5);
  QuibCapture::TakeErrors();
  // The names can be declared again, the subroutine's too; the mark is free again.
  ASSERT_EQ(QuibExecute("double after; after = 2; defun f return 3 end; qfReleaseContext(1)"),
            0);
  // The first release used the mark up, so the second finds none and leaves the new `after` alone.
  EXPECT_EQ(QuibGlobalNumber("after"), 2);
  EXPECT_EQ(QuibCapture::TakeErrors(), "");

}

TEST_F(QuibScriptBuiltins, AnAddressOfAReleasedGlobalIsAnIndexError) {
  // k is declared before the mark and outlives the release, while the array it points into does
  // not.
  ASSERT_EQ(QuibExecute("int *k; double v; qfMarkContext(4); int g[2]; g[1] = 9; k = &g[0]; "
                        "v = k[1]"),
            0);
  EXPECT_EQ(QuibGlobalNumber("v"), 9);
  ASSERT_EQ(QuibExecute("qfReleaseContext(4)"), 0);
  QuibCapture::TakeErrors();
  // The stale address must be noticed and give an index error instead of reading memory that is
  // gone.
  EXPECT_EQ(QuibExecute("v = k[1]"), QuibExecStatus(kQuibErrIndex));
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*3* Exec_Err : Index out of range\n");
}

TEST_F(QuibScriptBuiltins, MarksOutsideTheirRangeChangeNothing) {
  // Were the mark -1 kept, releasing -1 would forget `a`. Mark 7 was never set.
  ASSERT_EQ(QuibExecute("qfMarkContext(-1); int a; qfReleaseContext(-1); qfReleaseContext(7)"),
            0);
  EXPECT_TRUE(QuibIsGlobal("a"));
  // Ten slots: the eleventh mark is not kept.
  for (int i = 0; i < 11; ++i) {
    // Marks 10 to 19 fill the ten slots, so 20 is dropped. Releasing 20 then leaves `b`, and
    // releasing 19 forgets it.
    ASSERT_EQ(QuibExecute("qfMarkContext(" + std::to_string(10 + i) + ")"), 0);
  }
  ASSERT_EQ(QuibExecute("int b; qfReleaseContext(20)"), 0);
  EXPECT_TRUE(QuibIsGlobal("b"));
  ASSERT_EQ(QuibExecute("qfReleaseContext(19)"), 0);
  EXPECT_FALSE(QuibIsGlobal("b"));
}

TEST_F(QuibScriptBuiltins, MemoryBlocksThroughTheHandleTable) {
  // Eight bytes hold two ints, so p[0] and p[1] are inside the block and p[2] below is the first
  // index outside.
  ASSERT_EQ(QuibExecute("int *p; double v; p = malloc(8); v = p[0]; p[1] = 7; v = v + p[1]"), 0);
  EXPECT_EQ(QuibGlobalNumber("v"), 7) << "a new block is zero-filled";
  QuibCapture::TakeErrors();
  EXPECT_EQ(QuibExecute("p[2] = 1"), QuibExecStatus(kQuibErrIndex));
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*3* Exec_Err : Index out of range\n");

  struct Case {
    const char* statement;
    int status;
    const char* errors;
  };
  // The rows share p and run in order: the second free sees the value that the first one has just
  // made invalid, and the last row takes a new block.
  const Case kCases[] = {
      {"free(p)", 0, ""},
      {"free(p)", 44, "Attempt to free an invalid pointer\n"},
      {"free(0)", 44, "Attempt to free a NULL pointer\n"},
      {"free(&v)", 44, "Attempt to free an invalid pointer\n"},
      {"free(123456789)", 44, "Attempt to free an invalid pointer\n"},
      {"p = malloc(8); v = p[1]; free(p)", 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(QuibExecute(c.statement), c.status);
    EXPECT_EQ(QuibCapture::TakeErrors(), c.errors);
  }
  // 67108865 is 64 * 1024 * 1024 + 1. Like a zero or negative size, it gives a null pointer while
  // the statement itself succeeds.
  ASSERT_EQ(QuibExecute("pointer a; pointer b; pointer c; a = malloc(0); b = malloc(-3); "
                        "c = malloc(67108865)"),
            0);
  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(QuibGlobal(name).nPointer, 0u);
  }

  // What the script left allocated goes with the interpreter.
  ASSERT_EQ(QuibExecute("p = malloc(16)"), 0);
  // The handle is copied out first, so it can be looked up after QuibTerm without going through
  // the global.
  const uint32_t left = QuibGlobal("p").nPointer;
  ASSERT_NE(QuibGetState().handles.Find(left), nullptr);
  EXPECT_EQ(QuibTerm(), 0);
  EXPECT_EQ(QuibGetState().handles.Find(left), nullptr);
}

TEST_F(QuibScriptBuiltins, NestedRunInAnIncludedFileKeepsItsReadingPlace) {
  const testkit::TempDir folder;
  const std::filesystem::path file = folder.Path() / "nested.qb";
  // The sum shows that the lines after the nested run were still read: 1 + 10 + 100 = 111. Losing
  // the place in the file would skip the last addition or the print.
  testkit::WriteFile(file, "double a; a = 1;\nqfExecInst(\"a = a + 10\");\na = a + 100;\n"
                           "print(a);\n");
  ASSERT_EQ(QuibExecute("include " + QuibStringLiteral(file.string())), 0);
  EXPECT_EQ(QuibGlobalNumber("a"), 111);
  EXPECT_EQ(QuibCapture::TakeOutput(), "   111.000\n");
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
}

}  // namespace
