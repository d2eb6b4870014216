// The printed lists end at their right rule: the last column (the club, 50 units wide on the
// rankings) stops there and its text ends in an ellipsis, whatever the length of the club's
// name. Each list is printed to its PDF, read back as text and rendered to pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"
#include "print_fixture.h"
#include "printing/print_frame.h"
#include "printing/print_option_dialogs.h"
#include "printing/ranking_lists.h"
#include "printing/split_detail_lists.h"
#include "printing/user_defined_print.h"
#include "services/png_loader.h"

namespace {

namespace fs = std::filesystem;

// 80 characters.
constexpr const char* kLongClub =
    "Association Sportive des Coureurs de Fond du Val de Loire et de la Touraine 1921";

// What a page rendered at 150 dots an inch shows of the rule and of what lies right of it.
struct RightEdge {
  int32_t ruleRight = -1;  ///< last column of the longest horizontal rule
  int32_t darkRight = -1;  ///< last column holding a dark pixel, anywhere on the page
};

int32_t Grey(uint32_t argb) {
  return (static_cast<int32_t>((argb >> 16) & 0xFF) + static_cast<int32_t>((argb >> 8) & 0xFF) +
          static_cast<int32_t>(argb & 0xFF)) /
         3;
}

std::optional<RightEdge> MeasureRightEdge(const fs::path& pdf) {
  const std::string png = pdf.string() + "-page";
  int exitCode = -1;
  if (platform::SpawnProcess(
          {"pdftoppm", "-png", "-r", "150", "-singlefile", "-f", "1", "-l", "1", pdf.string(), png},
          true, &exitCode) != 0 ||
      exitCode != 0) {
    return std::nullopt;
  }
  const std::optional<ui::Picture> page = LoadPngFile(png + ".png");
  if (!page) return std::nullopt;
  RightEdge edge;
  int32_t longest = 0;
  for (int32_t y = 0; y < page->height; ++y) {
    int32_t run = 0;
    for (int32_t x = 0; x < page->width; ++x) {
      const int32_t grey = Grey(page->At(x, y));
      // A rule is one printer dot thick: at this resolution a light grey line.
      run = grey < 230 ? run + 1 : 0;
      if (run > longest) {
        longest = run;
        edge.ruleRight = x;
      }
      if (grey < 128) edge.darkRight = std::max(edge.darkRight, x);
    }
  }
  // A rule across the body, not a letter.
  if (longest < page->width / 2) edge.ruleRight = -1;
  return edge;
}

class RightRuleTest : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    InstallRankingLists(m_frame);
    InstallSplitDetailLists(m_frame);
    InstallUserDefinedPrint(m_frame);
    m_frame.SetDocument(&m_doc);
    m_doc.m_strCompetitionName = "Corrida";
    m_race = AddRace("10 km");
    m_race->m_startTime.SetTime(9, 0, 0, 0);
    m_frame.SetPrintRace(m_race);
    CTeam* club = AddClub(kLongClub);
    for (int32_t bib = 1; bib <= 4; ++bib) {
      CRunner* runner = AddRunner(m_race, bib, club);
      runner->m_strFirstName = "Jean";
      runner->m_wSex = static_cast<uint16_t>(bib % 2);
      runner->m_rawTime.SetTime(9, 40, bib, 0);
    }
  }

  void TearDown() override {
    GetUserPrintRun().Reset();
    PrintTest::TearDown();
  }

  fs::path Print(int32_t type, const std::string& name) {
    m_frame.SetDocTitle(name);
    m_frame.PrintType(type);
    return m_root.Path() / "Taluvek" / "Rimbo" / "Prints" / (name + ".pdf");
  }

  CPrintFrame m_frame;
  CCourse* m_race = nullptr;
};

TEST_F(RightRuleTest, TheLastColumnEndsAtTheRuleWithAnEllipsis) {
  ASSERT_EQ(std::string(kLongClub).size(), 80u);
  m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
  CPrPerso& user = *m_doc.GetCustomPrints().back();
  user.m_strTitle = "Clubs";
  struct Case {
    int32_t type;
    const char* name;
  };
  const Case kCases[] = {
      {kPrintGeneralRanking, "general"},
      {kPrintCategoryRanking, "categories"},
      {kPrintSplitDetail, "splits"},
      {kPrintUserDefined, "user"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.type == kPrintSplitDetail) {
      // Four ranked points: the landscape page of the split detail ends within the club.
      for (size_t i = 0; i < 4; ++i) {
        m_race->m_splits[i].m_strLabel = std::to_string(5 * (i + 1)) + " km";
        m_race->m_splits[i].m_bShowRunnerRank = 1;
      }
    }
    if (c.type == kPrintUserDefined) m_frame.SetUserPrint(&user, &user);
    const fs::path pdf = Print(c.type, c.name);
    ASSERT_TRUE(fs::exists(pdf));
    const std::optional<std::string> text = printtest::PdfText(pdf);
    ASSERT_TRUE(text.has_value());
    // The club's name begins in its column and ends in an ellipsis; its end is not printed.
    EXPECT_NE(text->find("Association Sportive des Coureurs"), std::string::npos) << *text;
    EXPECT_NE(text->find("..."), std::string::npos) << *text;
    EXPECT_EQ(text->find("Touraine 1921"), std::string::npos) << *text;
    const std::optional<RightEdge> edge = MeasureRightEdge(pdf);
    ASSERT_TRUE(edge.has_value());
    ASSERT_GT(edge->ruleRight, 0) << "no rule across the page";
    EXPECT_LE(edge->darkRight, edge->ruleRight + 1) << "drawn right of the rule";
    printtest::SavePageArtifact(pdf, std::string("right_rule_") + c.name);
  }
}

}  // namespace
