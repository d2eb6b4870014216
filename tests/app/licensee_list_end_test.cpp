#include <gtest/gtest.h>

#include <memory>

#include "app/program_dialogs.h"
#include "document/rimbo_doc.h"
#include "federation/licensee_list.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

// The federation licensees loaded for the licensee list go when the program's document does:
// the program installs that at start-up.
TEST(LicenseeListEnd, TheDocumentsDestructionEmptiesTheList) {
  testkit::DataRoot root;
  testkit::TempDir dir;
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  auto doc = std::make_unique<CRimboDoc>();
  InstallProgramDialogs(*doc);
  testkit::WriteFile(dir / "flist35.fhs", "A1\tDupont\tAnne\tF\t85\t35001\tAC RENNES\n"
                                          "A2\tMartin\tLuc\tM\t90\t35001\tAC RENNES\n");
  CLicenseeList& list = GetLicenseeList();
  list.LoadRunnerFile((dir / "flist35.fhs").string(), *doc);
  ASSERT_EQ(list.GetCount(), 2u);
  doc.reset();
  EXPECT_EQ(list.GetCount(), 0u);
  CRimboDoc::SetDocumentEndCall({});
}
