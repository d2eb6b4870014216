// What the runner dialog's checks read, without the dialog: the bibs a race excludes and the
// bibs other runners wear.
#include "dialogs/runner_checks.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/rimbo_doc.h"
#include "model/runner.h"
#include "testkit/testkit.h"

// Each entry of the text is read on its own: an entry without a number excludes nothing, bib 0
// only when a range starts at 0.
TEST(RunnerChecks, ExcludedBibs) {
  struct Case {
    const char* text;
    int32_t bib;
    bool excluded;
    const char* why;
  };
  const Case kCases[] = {{"12/101-150/200", 12, true, "a single bib"},
                         {"12/101-150/200", 101, true, "first bib of a range"},
                         {"12/101-150/200", 150, true, "last bib of a range"},
                         {"12/101-150/200", 151, false, "after a range"},
                         {"12,200;300", 300, true, "commas and semicolons apart too"},
                         {"0-2/100", 0, true, "a range from 0 holds bib 0"},
                         {"100", 0, false, "bib 0 is no single entry's"},
                         {"", 0, false, "no text, nothing excluded"},
                         {"abc//", 0, false, "entries without a number exclude nothing"},
                         {"abc/7", 7, true, "an entry without a number beside one that has one"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(IsBibExcluded(c.text, c.bib), c.excluded);
  }
}

// The bib of the runner edited is his own; bib 0 is nobody's.
TEST(RunnerChecks, BibOfAnotherRunner) {
  const testkit::DataRoot root;
  CRimboDoc doc;
  for (const int32_t bib : {0, 7}) {
    doc.AddRunner(std::make_unique<CRunner>(true));
    doc.GetRunnerList().back()->m_nBib = bib;
  }
  const CRunner* seven = doc.GetRunnerList().back().get();
  EXPECT_TRUE(HasOtherRunnerWithBib(doc, 7, nullptr));
  EXPECT_FALSE(HasOtherRunnerWithBib(doc, 7, seven));
  EXPECT_FALSE(HasOtherRunnerWithBib(doc, 8, nullptr));
  EXPECT_FALSE(HasOtherRunnerWithBib(doc, 0, nullptr));
}
