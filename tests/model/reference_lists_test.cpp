#include "model/reference_lists.h"

#include <gtest/gtest.h>

#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

std::string FixturePath(const char* name) { return (testkit::DataDir() / "model" / name).string(); }

class LanguageScope {
 public:
  explicit LanguageScope(bool french) : m_old(g_bLangFR) { g_bLangFR = french; }
  ~LanguageScope() { g_bLangFR = m_old; }

 private:
  bool m_old;
};

}  // namespace

TEST(CNationItem, ParsesLabelAndCode) {
  struct Case {
    const char* line;
    bool ok;
    const char* label;
    const char* code;
    const char* why;
  };
  const Case kCases[] = {
      {"Great Britain\tGBR", true, "Great Britain", "GBR", "label with blanks, code after the tab"},
      {"Great Britain GBR", false, "", "", "no tab: the whole line is the label, no code"},
      {"France\t  FRA trailing", true, "France", "FRA", "the code is the next word only"},
      {"\tFRA", false, "", "", "an empty label is refused"},
      {"France\t", false, "", "", "a missing code is refused"},
      {"", false, "", "", "a blank line is discarded"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CNationItem item;
    EXPECT_EQ(item.ParseLine(c.line), c.ok);
    if (c.ok) {
      EXPECT_EQ(item.m_strLabel, c.label);
      EXPECT_EQ(item.m_strCode, c.code);
    }
  }
}

TEST(LoadNationsFile, ReadsNationsAndHeaderLines) {
  ASSERT_EQ(LoadNationsFile(FixturePath("nations-with-headers.txt"), true), 4);
  const auto& list = GetNationList();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]->m_strLabel, "France");
  EXPECT_EQ(list[1]->m_strCode, "GBR");
  EXPECT_EQ(list[2]->m_strLabel, "Côte d'Ivoire");
  EXPECT_EQ(list[2]->m_strCode, "CIV");
  EXPECT_EQ(list[3]->m_strLabel, "Suède");
  EXPECT_EQ(list[3]->m_strCode, "SWE");
  EXPECT_EQ(GetNationsListText(), "Choisissez une nation");
  EXPECT_EQ(GetDefaultNation(), "NOR");
  EXPECT_EQ(GetNationsShortLabel(), "Pays");
  EXPECT_EQ(GetMaxNationLabelLength(), 15);  // "Grande-Bretagne"

  ClearNationList();
  EXPECT_TRUE(GetNationList().empty());
  EXPECT_EQ(GetDefaultNation(), "NOR") << "emptying the list keeps the texts";
}

TEST(LoadNationsFile, DefaultLineAloneGivesNoNation) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "Nations.txt", "#default FRA\n");
  EXPECT_EQ(LoadNationsFile((dir / "Nations.txt").string(), true), 0);
  EXPECT_EQ(GetDefaultNation(), "FRA");
  EXPECT_EQ(GetMaxNationLabelLength(), 0);
}

TEST(LoadNationsFile, LabelsSurviveAFileWithoutThemButListAndDefaultDoNot) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "a.txt",
                     "#list Nations\n#default BEL\n#longLabel Nation\nBelgique\tBEL\n");
  testkit::WriteFile(dir / "b.txt", "Suisse\tSUI\n");
  ASSERT_EQ(LoadNationsFile((dir / "a.txt").string(), true), 1);
  ASSERT_EQ(LoadNationsFile((dir / "b.txt").string(), true), 1);
  EXPECT_EQ(GetNationsListText(), "");
  EXPECT_EQ(GetDefaultNation(), "");
  EXPECT_EQ(GetNationsLongLabel(), "Nation");
  EXPECT_EQ(GetNationList()[0]->m_strCode, "SUI");
}

TEST(LoadNationsFile, MissingFileEmptiesTheList) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "a.txt", "Belgique\tBEL\n");
  ASSERT_EQ(LoadNationsFile((dir / "a.txt").string(), true), 1);
  EXPECT_EQ(LoadNationsFile((dir / "missing.txt").string(), true), 0);
  EXPECT_TRUE(GetNationList().empty());
}

TEST(CLicenseType, ParsesAndTrims) {
  struct Case {
    const char* line;
    bool ok;
    const char* label;
    const char* code;
    const char* why;
  };
  const Case kCases[] = {
      {"Loisir\tLOI", true, "Loisir", "LOI", "plain line"},
      {"  Loisir  \t  LOI  ", true, "Loisir", "LOI", "blanks cut at both ends"},
      {"Loisir\tLOI\tmore", true, "Loisir", "LOI", "the code stops at the next tab"},
      {"Loisir\t   ", false, "", "", "a code of blanks is empty"},
      {"   \tLOI", false, "", "", "a label of blanks is empty"},
      {"Loisir", false, "", "", "no tab, no code"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CLicenseType type;
    EXPECT_EQ(type.ParseLine(c.line), c.ok);
    if (c.ok) {
      EXPECT_EQ(type.m_strLabel, c.label);
      EXPECT_EQ(type.m_strCode, c.code);
    }
  }
  EXPECT_EQ(CLicenseType(CLicenseType::BuiltIn{nullptr, "X"}).m_strLabel, "<>");
}

TEST(LoadLicenseTypes, BuiltInListAndLabels) {
  LanguageScope french(true);
  SetDefaultLicenseTypes();
  const auto& list = GetLicenseTypes();
  ASSERT_EQ(list.size(), 13u);
  EXPECT_EQ(list[0]->m_strLabel, "<aucun>");
  EXPECT_EQ(list[0]->m_strCode, "");
  EXPECT_EQ(list[12]->m_strCode, "_AUTRE");
  EXPECT_EQ(GetLicenseTypeLabel("COMP"), "Compétition");
  EXPECT_EQ(GetLicenseTypeLabel("XYZ"), "XYZ");
  EXPECT_EQ(GetLicenseTypeLabel(""), "<aucun>");
  EXPECT_EQ(GetLicenseTypeLabel("comp"), "comp") << "codes compare exactly";
  {
    LanguageScope english(false);
    SetDefaultLicenseTypes();
    EXPECT_EQ(GetLicenseTypeLabel(""), "<none>");
  }
  ClearLicenseTypes();
  EXPECT_TRUE(GetLicenseTypes().empty());
}

TEST(LoadLicenseTypes, FileWithOneValidLine) {
  LanguageScope french(true);
  LoadLicenseTypes(FixturePath("license-types-one-valid.dat"));
  const auto& list = GetLicenseTypes();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->m_strLabel, "<aucun>");
  EXPECT_EQ(list[1]->m_strLabel, "Loisir");
  EXPECT_EQ(list[1]->m_strCode, "LOI");
}

TEST(LoadLicenseTypes, FallsBackToBuiltInList) {
  struct Case {
    std::string path;
    const char* why;
  };
  testkit::TempDir dir;
  testkit::WriteFile(dir / "empty.dat", "");
  const Case kCases[] = {
      {FixturePath("license-types-no-valid-line.dat"), "no valid line"},
      {(dir / "empty.dat").string(), "empty file"},
      {(dir / "missing.dat").string(), "file that cannot be opened"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    LoadLicenseTypes(c.path);
    EXPECT_EQ(GetLicenseTypes().size(), 13u);
    EXPECT_EQ(GetLicenseTypeLabel("TP365"), "J'aime courir");
  }
}

TEST(CFirstnameItem, ParsesNameAndSex) {
  CFirstnameItem item;
  EXPECT_EQ(item.m_cSex, 0);
  ASSERT_TRUE(item.ParseLine("Jean-Pierre\t0"));
  EXPECT_EQ(item.m_strName, "Jean-Pierre");
  EXPECT_EQ(item.m_cSex, 0);
  ASSERT_TRUE(item.ParseLine("Hélène\t 1"));
  EXPECT_EQ(item.m_cSex, 1);
  ASSERT_TRUE(item.ParseLine("Camille\t258"));
  EXPECT_EQ(item.m_cSex, 2) << "the sex code is kept in 8 bits";
  EXPECT_FALSE(item.ParseLine("Paul"));
  EXPECT_FALSE(item.ParseLine("Paul\tx"));
  EXPECT_EQ(CFirstnameItem("Anne", 1).m_strName, "Anne");
}

TEST(LoadNationsFile, MissingFileWarnsUnlessQuiet) {
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  testkit::TempDir dir;
  const std::string path = (dir / "Nations.txt").string();
  EXPECT_EQ(LoadNationsFile(path, true), 0);
  EXPECT_TRUE(backend.Questions().empty());
  backend.QueueAnswer(ui::IDOK, "Nation file [" + path + "] not found");
  EXPECT_EQ(LoadNationsFile(path, false), 0);
  ASSERT_EQ(backend.Questions().size(), 1u);
  EXPECT_EQ(backend.Questions()[0].style & ui::MB_ICONMASK, ui::MB_ICONWARNING);
}

TEST(LoadLicenseTypes, StartupReadsTheCustomFolder) {
  LanguageScope french(true);
  testkit::DataRoot root;
  LoadStartupLicenseTypes();
  EXPECT_EQ(GetLicenseTypes().size(), 13u) << "no file: the built-in list";
  testkit::WriteFile(root.Path() / "Taluvek" / "Rimbo" / "Custom" / "LicenseTypes.dat",
                     "Loisir\tLOI\r\n");
  LoadStartupLicenseTypes();
  ASSERT_EQ(GetLicenseTypes().size(), 2u);
  EXPECT_EQ(GetLicenseTypeLabel("LOI"), "Loisir");
}

TEST(LoadNationsFile, FileOfTheDataFolder) {
  testkit::DataRoot root;
  const std::string path = GetNationsFilePath();
  EXPECT_EQ(path, (root.Path() / "Taluvek" / "Rimbo" / "Data" / "Nations.txt").string());
  testkit::WriteFile(path, "Belgique\tBEL\n");
  EXPECT_EQ(LoadNationsFile(path, true), 1);
}
