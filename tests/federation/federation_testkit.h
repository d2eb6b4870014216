#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "federation/federation_files.h"
#include "federation/ffa_team.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/temp_files.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace fedtest {

/// The committed fixture's bytes.
inline std::string Fixture(const std::string& name) {
  return testkit::ReadFile(testkit::DataDir() / "federation" / name);
}

/// Folders "7z-..." that extractions left in the owner-only temporary folder.
inline size_t ExtractionFolders() {
  size_t n = 0;
  const std::filesystem::path base(GetTempBaseFolder());
  if (!std::filesystem::exists(base)) return 0;
  for (const auto& entry : std::filesystem::directory_iterator(base))
    n += entry.path().filename().string().starts_with("7z-");
  return n;
}

/// A data root, a window system that refuses what nobody answered, and the two folders the
/// federation files are looked for in (the common data folder and a stand-in program folder).
class FederationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeFederationClubs();
    g_bLangFR = true;
    m_folders.common = GetCommonDataFolder();
    m_folders.program = (m_program.Path()).string();
  }
  void TearDown() override {
    FreeFederationClubs();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    g_bLangFR = true;
  }

  std::filesystem::path Common(const std::string& name) const {
    return std::filesystem::path(m_folders.common) / name;
  }
  std::filesystem::path Program(const std::string& name) const { return m_program / name; }
  /// Questions shown so far, one text each.
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& q : m_ui.Questions()) texts.push_back(q.text);
    return texts;
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_program;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  FederationFolders m_folders;
};

}  // namespace fedtest
