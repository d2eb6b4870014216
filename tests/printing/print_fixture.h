#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "platform/files.h"
#include "platform/process.h"
#include "printing/page_model.h"
#include "printing/print_columns_panel.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace printtest {

/// A .bmp file of `width` by `height` pixels, 24 bits, all of one colour, byte by byte as the
/// format's tables give it.
inline std::string MakeBmp(int32_t width, int32_t height, uint8_t r = 200, uint8_t g = 0,
                           uint8_t b = 0) {
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
  const uint32_t image = rowBytes * static_cast<uint32_t>(height);
  std::string out;
  const auto le16 = [&out](uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  const auto le32 = [&](uint32_t v) {
    le16(v & 0xFFFF);
    le16(v >> 16);
  };
  out += "BM";
  le32(14 + 40 + image);
  le32(0);
  le32(14 + 40);
  le32(40);
  le32(static_cast<uint32_t>(width));
  le32(static_cast<uint32_t>(height));
  le16(1);
  le16(24);
  le32(0);
  le32(image);
  le32(2835);
  le32(2835);
  le32(0);
  le32(0);
  for (int32_t y = 0; y < height; ++y) {
    std::string row;
    for (int32_t x = 0; x < width; ++x) {
      row += static_cast<char>(b);
      row += static_cast<char>(g);
      row += static_cast<char>(r);
    }
    row.resize(rowBytes, '\0');
    out += row;
  }
  return out;
}

/// The text of a PDF as `pdftotext -raw -enc UTF-8` reads it, each run of blanks made one
/// blank; nothing when it cannot be read.
inline std::optional<std::string> PdfText(const std::filesystem::path& pdf) {
  const std::filesystem::path text = pdf.string() + ".txt";
  int exitCode = -1;
  // The process's arguments are Windows-1252 text, as the program's own: a print named with
  // accents ("Classement Général") is passed as such.
  if (platform::SpawnProcess({"pdftotext", "-raw", "-enc", "UTF-8", platform::FromFsPath(pdf),
                              platform::FromFsPath(text)},
                             true, &exitCode) != 0 ||
      exitCode != 0) {
    return std::nullopt;
  }
  std::string collapsed;
  for (char ch : testkit::ReadFile(text)) {
    const bool blank = ch == ' ' || ch == '\t';
    if (blank && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed += blank ? ' ' : ch;
  }
  return collapsed;
}

/// The first page of a PDF as a picture in the artifacts folder, for a look.
inline void SavePageArtifact(const std::filesystem::path& pdf, const std::string& name) {
  const std::filesystem::path artifacts = std::filesystem::current_path() / "artifacts";
  std::filesystem::create_directories(artifacts);
  int exitCode = -1;
  EXPECT_EQ(platform::SpawnProcess({"pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1",
                                    platform::FromFsPath(pdf),
                                    platform::FromFsPath(artifacts / name)},
                                   true, &exitCode),
            0);
  EXPECT_EQ(exitCode, 0);
}

/// Two categories of each sex, as the ranking prints show them: "Espoir" (ES) ranked before
/// "Senior" (SE), the lower index first.
inline constexpr uint16_t kEspoir = 2;
inline constexpr uint16_t kSenior = 3;
inline void AddEspoirAndSenior(CCategoryTable& table) {
  for (const uint16_t sex : {0, 1}) {
    table.SetName(sex, kEspoir, "Espoir");
    table.SetAbbreviation(sex, kEspoir, "ES");
    table.SetName(sex, kSenior, "Senior");
    table.SetAbbreviation(sex, kSenior, "SE");
  }
}

/// How a runner's race ended.
enum class RaceEnd { kFinished, kGaveUp, kDisqualified, kNotStarted };
/// The runner's flags as that end leaves them.
inline void SetRaceEnd(CRunner& runner, RaceEnd end) {
  runner.m_bStopped = end == RaceEnd::kGaveUp ? 1 : 0;
  runner.m_bDisqualified = end == RaceEnd::kDisqualified ? 1 : 0;
  runner.m_bStarted = end == RaceEnd::kNotStarted ? 0 : 1;
}

/// A competition in memory, a fresh data root and settings, the window system answering from
/// the test's queue.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bLangFR = true;
    FreeStringOverrides();
    GetPageModel() = CPageModel();
    GetPageModel().SetFlagsFolder((m_dir / "Flags").string());
    m_doc.m_strCompetitionName = "Foulées d'Hiver";
  }
  void TearDown() override {
    // A preview of a list with columns leaves the columns panel over this test's competition.
    DestroyPrintColumnsPanel();
    FreeStringOverrides();
    GetPageModel() = CPageModel();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  static void Set(const char* key, const std::string& value) {
    ASSERT_TRUE(WriteSettingString("Settings", key, value));
  }

  CCourse* AddRace(const std::string& name, double km = 10.0) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    CCourse* race = m_doc.GetRaceList().back().get();
    race->m_strName = name;
    race->m_dDistance = km;
    return race;
  }

  CRunner* AddRunner(CCourse* race, int32_t bib, CTeam* club = nullptr) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner* runner = m_doc.GetRunnerList().back().get();
    runner->m_pCourse = race;
    runner->m_nBib = bib;
    runner->m_strLastName = "Coureur" + std::to_string(bib);
    runner->m_pTeam = club;
    return runner;
  }

  CTeam* AddClub(const std::string& name, const std::string& code = "") {
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    CTeam* team = m_doc.GetTeamList().back().get();
    team->m_strName = name;
    team->m_strFedCode = code;
    return team;
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_backend{m_ui};
  CRimboDoc m_doc;
};

}  // namespace printtest
