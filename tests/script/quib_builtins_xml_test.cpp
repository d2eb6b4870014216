/*
 * Runs short scripts against the XML builtins and checks their answers, both as script values and
 * as files on disk. Each test starts from a reset interpreter with the builtins registered, and a
 * script's globals outlive the run that declared them, so later runs go on with the same
 * documents. Failure shows in two ways: a load or save that cannot be made answers 0 while the run
 * keeps status 0, but a bad document id or an overlong value gives the run an error status.
 */
#include <gtest/gtest.h>

#include <string>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib.h"
#include "script/quib_builtins.h"
#include "script/quib_errors.h"
#include "testkit/testkit.h"

namespace {

class QuibXmlBuiltins : public testing::Test {
 protected:
  // The members are built before this runs, so registration comes after QuibCapture has reset the
  // interpreter.
  void SetUp() override { QuibRegisterBuiltins(); }
  int Run(const std::string& text) { return QuibExecute(text); }
  std::string Path(const char* name) const { return (m_folder / name).string(); }
  QuibCapture m_capture;
  testkit::TempDir m_folder;
};

TEST_F(QuibXmlBuiltins, SavesTheTextWithOneLineFeedAndLoadsItBack) {
  const std::string path = Path("runners.xml");
  ASSERT_EQ(Run("pointer d; double n; d = XMLCreate(); XMLAddElem(d, \"r\");"
                "XMLAddChildElem(d, \"c\", \"a<b&c\"); n = XMLSaveFile(d, \"" + path + "\")"),
            0);
  EXPECT_EQ(QuibGlobalNumber("n"), 1);
  // The document's own lines end in CR LF and the save adds a single LF after the last; "<" and
  // "&" are written as entities.
  EXPECT_EQ(testkit::ReadFile(path), "<r>\r\n<c>a&lt;b&amp;c</c>\r\n</r>\r\n\n");
  ASSERT_EQ(Run("string s; pointer e; e = XMLCreate(); n = XMLLoadFile(e, \"" + path +
                "\"); XMLFindChildElem(e); s = XMLGetChildData(e)"),
            0);
  EXPECT_EQ(QuibGlobalNumber("n"), 1);
  EXPECT_EQ(QuibGlobal("s").text, "a<b&c");
}

TEST_F(QuibXmlBuiltins, AFileThatCannotBeReadLeavesTheDocumentAsItWas) {
  const std::string folder = m_folder.Path().string();
  ASSERT_EQ(Run("pointer d; double n, m; string s; d = XMLCreate(); XMLAddElem(d, \"r\", \"kept\");"
                "n = XMLLoadFile(d, \"" + folder + "\"); m = XMLLoadFile(d, \"" + folder +
                "/missing.xml\"); s = XMLGetData(d)"),
            0);
  EXPECT_EQ(QuibGlobalNumber("n"), 0) << "a folder is no file";
  EXPECT_EQ(QuibGlobalNumber("m"), 0);
  EXPECT_EQ(QuibGlobal("s").text, "kept");
  // A save that cannot be made answers 0 and leaves what was there.
  testkit::WriteFile(m_folder / "old.xml", "old");
  // d, n and m are still there from the run above. One target is a folder, the other lies in a
  // folder that was never made.
  ASSERT_EQ(Run("n = XMLSaveFile(d, \"" + folder + "\"); m = XMLSaveFile(d, \"" + folder +
                "/none/x.xml\")"),
            0);
  EXPECT_EQ(QuibGlobalNumber("n"), 0);
  EXPECT_EQ(QuibGlobalNumber("m"), 0);
  EXPECT_EQ(testkit::ReadFile(m_folder / "old.xml"), "old");
}

TEST_F(QuibXmlBuiltins, OnlyALiveDocumentIdIsADocument) {
  struct Case {
    const char* text;
    int status;
    const char* why;
  };
  const Case kCases[] = {
      {"XMLGetData(12345)", QuibExecStatus(65), "a made-up number"},
      {"XMLFindElem(d)", QuibExecStatus(65), "a deleted document"},
      {"XMLDelete(d)", QuibExecStatus(65), "deleted twice"},
      {"XMLResetPos(b)", QuibExecStatus(65), "a variable's storage"},
      {"XMLDelete(0)", 0, "the null pointer is ignored"},
      {"XMLFindElem(k)", 0, "a live document"},
  };
  // k stays alive beside the deleted d for the last case, and b holds an address that belongs to
  // no document.
  ASSERT_EQ(Run("pointer d, k, b; d = XMLCreate(); k = XMLCreate(); int a[2]; b = &a[0];"
                "XMLDelete(d)"),
            0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Run(c.text), c.status);
    (void)QuibCapture::TakeErrors();
  }
}

TEST_F(QuibXmlBuiltins, FindAnswersWhetherAnElementWasFound) {
  // A named search goes forward from the current child: finding y passes over x, so the search for
  // x fails and the position stays on y, whose data is "2". After the reset, a search without a
  // name takes the first child.
  ASSERT_EQ(Run("pointer d; double a, b, c, e; string s; d = XMLCreate();"
                "XMLAddElem(d, \"r\"); XMLAddChildElem(d, \"x\", \"1\");"
                "XMLAddChildElem(d, \"y\", \"2\"); XMLResetPos(d);"
                "a = XMLFindElem(d, \"r\"); b = XMLFindChildElem(d, \"y\");"
                "c = XMLFindChildElem(d, \"x\"); s = XMLGetChildData(d);"
                "XMLResetChildPos(d); e = XMLFindChildElem(d)"),
            0);
  EXPECT_EQ(QuibGlobalNumber("a"), 1);
  EXPECT_EQ(QuibGlobalNumber("b"), 1);
  EXPECT_EQ(QuibGlobalNumber("c"), 0) << "x lies before y";
  EXPECT_EQ(QuibGlobal("s").text, "2") << "a failed find keeps the child position";
  EXPECT_EQ(QuibGlobalNumber("e"), 1);
}

TEST_F(QuibXmlBuiltins, AValueOverTheStringLimitIsAnError) {
  // Only a loaded file holds data that long: a script's own strings stay shorter.
  testkit::WriteFile(m_folder / "fits.xml", "<r>&gt;" + std::string(2045, 'v') + "&lt;</r>");
  // Each entity decodes to one character, so the data is 2047 characters long in the first file
  // and 2048 here. XMLGetValue leaves out the enclosing ">" and "<", giving 2045, which fits, and
  // 2046, which does not; XMLGetData keeps them and fails already on the first file.
  testkit::WriteFile(m_folder / "long.xml", "<r>&gt;" + std::string(2046, 'v') + "&lt;</r>");
  ASSERT_EQ(Run("pointer d; string s; d = XMLCreate(); XMLLoadFile(d, \"" + Path("fits.xml") +
                "\"); XMLFindElem(d); s = XMLGetValue(d)"),
            0);
  EXPECT_EQ(QuibGlobal("s").text, std::string(2045, 'v'));
  EXPECT_EQ(Run("s = XMLGetData(d)"), QuibExecStatus(12));
  (void)QuibCapture::TakeErrors();
  ASSERT_EQ(Run("XMLLoadFile(d, \"" + Path("long.xml") + "\"); XMLFindElem(d)"), 0);
  EXPECT_EQ(Run("s = XMLGetValue(d)"), QuibExecStatus(12));
}

}  // namespace
