#pragma once

#include <gtest/gtest.h>

#include <string>

#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/runner.h"
#include "services/globals.h"
#include "testkit/testkit.h"

// Tests of the competition file: each gets its own data root, and the program-wide values that a
// read changes (and the current document) are put back.
class ZelTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bLangFR = false;
    ResetProcessValues();
  }
  void TearDown() override {
    g_pCurrentDoc = nullptr;
    g_bLangFR = true;
    ResetProcessValues();
  }

  static void ResetProcessValues() {
    g_dMinDetectionDelta = 60.0;
    g_bAveragesAsPace = 0;
    g_wDefaultChipBib = 0;
    ResetOriDescs();
  }

  bool Read(CRimboDoc& doc, const std::string& bytes, std::string& error,
            ZelReadNotes* notes = nullptr) {
    return ReadCompetitionBytes(doc, bytes, m_root.Path().string(), error, notes);
  }

  testkit::DataRoot m_root;
};
