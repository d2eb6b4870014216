/*
 * Checks the file names the document proposes for exports and its search for a race by split
 * label. Each test fills the document through AddRace, which hands the course to the document's
 * list and returns a plain pointer for the calls under test. The name cases share one document, so
 * each sets the path and empties the list before adding its race.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "testkit/testkit.h"

namespace {

class ExportNamesTest : public ::testing::Test {
 protected:
  CCourse* AddRace(const std::string& name) {
    m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
    m_doc.GetCourseList().back()->m_strName = name;
    return m_doc.GetCourseList().back().get();
  }

  testkit::DataRoot m_root;
  CRimboDoc m_doc;
};

TEST_F(ExportNamesTest, PrefixTitleAndRaceWithUnsafeCharactersReplaced) {
  struct Case {
    const char* path;
    const char* race;
    const char* extension;
    const char* expected;
  };
  // The title is what stands between the last separator, of either kind, and the extension:
  // /x/Trail.zel gives Trail. A path without a folder gives an empty title, hence the double dash.
  // Angle brackets become square ones, other unsafe characters underscores.
  const Case cases[] = {
      {"C:\\Courses\\Trail 2026.zel", "Trail <42km>", ".txt", "ITRA-Trail 2026-Trail [42km].txt"},
      {"/home/chrono/Trail 2026.zel", "Trail <42km>", "txt", "ITRA-Trail 2026-Trail [42km].txt"},
      {"", "Trail <42km>", "..txt", "ITRA--Trail [42km].txt"},
      {"Trail.zel", "10 km?*", "txt", "ITRA--10 km__.txt"},
      // A race name never leads out of the export folder.
      {"/x/Trail.zel", "../../etc/passwd", "txt", "ITRA-Trail-.._.._etc_passwd.txt"},
      {"/x/Trail.zel", "C:\\Windows\\x", "txt", "ITRA-Trail-C__Windows_x.txt"},
      {"/x/Trail.zel", "Semi\tfin\n", "txt", "ITRA-Trail-Semi_fin_.txt"},
  };
  for (const Case& c : cases) {
    m_doc.SetPathName(c.path);
    m_doc.GetCourseList().clear();
    EXPECT_EQ(m_doc.MakeExportFileName(AddRace(c.race), "ITRA", c.extension), c.expected)
        << c.path << " " << c.race;
  }
}

TEST_F(ExportNamesTest, RacesFileNameFromNoneOneOrSeveralRaces) {
  m_doc.SetPathName("/data/Trail 2026.zel");
  CCourse* first = AddRace("Trail <42km>");
  CCourse* second = AddRace("10 km");
  EXPECT_EQ(m_doc.MakeRacesExportFileName({}, "Races", "json"), "");
  EXPECT_EQ(m_doc.MakeRacesExportFileName({first}, "Races", "json"),
            "Races-Trail 2026-Trail [42km].json");
  EXPECT_EQ(m_doc.MakeRacesExportFileName({first, second}, "Races", ".json"),
            "Races-Trail 2026.json");
}

TEST_F(ExportNamesTest, RaceFoundBySplitLabelInAnyCase) {
  AddRace("Marathon");
  CCourse* trail = AddRace("Trail");
  // The label sits on the second race, so the search has to go past the first.
  trail->m_splits[3].m_strLabel = "KM 10";
  EXPECT_EQ(m_doc.FindRaceBySplitLabel("km 10"), trail);
  EXPECT_EQ(m_doc.FindRaceBySplitLabel(""), nullptr);
  EXPECT_EQ(m_doc.FindRaceBySplitLabel("-"), nullptr);
  EXPECT_EQ(m_doc.FindRaceBySplitLabel("km 20"), nullptr);
}

}  // namespace
