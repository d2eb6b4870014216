#include <gtest/gtest.h>

#include <vector>

#include "app/program_dialogs.h"
#include "document/rimbo_doc.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

// The runner sheet dialog prints through the document: the program installs the printing run
// there at start-up.
TEST(RunnerSheetHook, TheDocumentReachesThePrintingRun) {
  testkit::DataRoot root;
  testkit::TempDir dir;
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  CRimboDoc doc;
  InstallProgramDialogs(doc);
  backend.QueueAnswer(ui::IDOK, "Modèle non trouvé...");
  doc.PrintRunnersWithModel({}, (dir / "diplome.rtf").string());
  EXPECT_EQ(backend.UnusedAnswers(), "");
  CRimboDoc::SetRunnerSheetPrinter({});
}
