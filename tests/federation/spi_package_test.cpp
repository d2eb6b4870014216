/*
 * Builds registration packages in memory, writes them to a temporary folder and runs them through
 * InitCompetitionFromSpiFile, then checks the document, the fake race box and the messages shown.
 * Most cases start from one complete package text and change a line or two, so a failure points at
 * the rule that line exercises. The fixture supplies a document, its windows and a scripted
 * message backend; answers are queued before the call that asks for them, and the teardown fails
 * on an unused answer or a leftover work folder. Refusals are checked from both sides: the
 * message, and a document left untouched. The lower-level pieces, reading without applying,
 * unpacking one entry and the work folder's lifetime, are also tested directly.
 */
#include "federation/spi_package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "federation/spi_testkit.h"
#include "model/course.h"
#include "services/globals.h"
#include "services/temp_files.h"
#include "services/zip_files.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// At namespace scope, so it is constructed before main starts the first test and destroyed after
// the last one.
const fedtest::ProgramTempFolder g_tempFolder;

using fedtest::ZipEntry;

// A package as the service writes it; the cases change a line or two.
const std::string kPackage =
    "[Provider]\n"
    "Name=Sport-Info\n"
    "[Sport-Info]\n"
    "VersionFichier=2.1\n"
    "Identifiant=C-77\n"
    "URL=https://127.0.0.1/insc.zip\n"
    "Email=insc@example.org\n"
    "SujetMail=Inscriptions C-77\n"
    "NomFichierExport=export.upd\n"
    "PostInscURL=https://127.0.0.1/post\n"
    "PostInscParamNB=1\n"
    "PostInscParam1name=token\n"
    "PostInscParam1value=abc\n"
    "[Competition]\n"
    "Nom=Foulées du Lac\n"
    "Name=Lake Run\n"
    "FFTRI.CleManifestation=EV-1\n"
    "Date=20260412\n"
    "Ville=Annecy\n"
    "CodePostal=74000\n"
    "Courses=3\n"
    "[Course1]\n"
    "Label=10 \"km\" du lac\n"
    "Distance=10.5\n"
    "BibOffset=1000\n"
    "FFTRI.CleEpreuve=EP-1\n"
    "FFTRI.CodeDistance=S\n"
    "[Course3]\n"
    "Label=Relais\n"
    "Distance=42.195\n";

// Replaces only the first occurrence. When `from` is absent the text comes back unchanged and the
// test is marked failed, so a row whose search string no longer matches kPackage can't pass by
// testing the unmodified package. EXPECT is used because gtest's ASSERT macros need a function
// returning void.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Expects text with bare LF line ends: a CR LF already present would come out as CR CR LF.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

class SpiPackageTest : public ::testing::Test {
 protected:
  // The language is a process-wide global, so it is set before each test; the expected messages
  // ("refusé", "négatif", "plus de 1000 courses") are the French ones.
  void SetUp() override {
    g_bLangFR = true;
    m_doc.SetWindows(&m_windows);
  }
  // Runs even when an ASSERT ends the test early. The answer check makes a missing message a
  // failure: a refusal that asks nothing leaves its queued answer behind. The work folder check
  // covers refused packages as well as accepted ones.
  void TearDown() override {
    m_doc.SetWindows(nullptr);
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    EXPECT_EQ(fedtest::LeftWorkFolders(), std::vector<std::string>{}) << "work folder left";
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    testkit::WriteFile(m_dir / name, bytes);
    return (m_dir / name).string();
  }
  // Texts of the questions asked since the test began, oldest first; the list is not reset between
  // calls, so an empty result after two calls vouches for both.
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& q : m_ui.Questions()) texts.push_back(q.text);
    return texts;
  }

  // Declaration order matters, since members are destroyed in reverse: the document goes before
  // the windows it was given, and the scoped backend before the backend it refers to.
  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  fedtest::SpiWindows m_windows;
  CRimboDoc m_doc;
};

// Every form of package and every rule of its keys, each row from the package the service
// writes with one change.
TEST_F(SpiPackageTest, PackagesInitialiseTheCompetition) {
  using Check = std::function<void(const CRimboDoc&, const fedtest::SpiWindows&)>;
  struct Case {
    const char* why;
    std::string bytes;
    Check check;
  };
  // The full expectation for an unchanged kPackage, shared by the rows that differ only in line
  // ends or container, so each form must give the same competition.
  const Check whole = [](const CRimboDoc& doc, const fedtest::SpiWindows& windows) {
    const auto& s = doc.m_platformSettings;
    EXPECT_EQ(s[kSpiProvider], "Sport-Info");
    EXPECT_EQ(s[kSpiFileVersion], "2.1");
    EXPECT_EQ(s[kSpiIdentifier], "C-77");
    EXPECT_EQ(s[kSpiDownloadUrl], "https://127.0.0.1/insc.zip");
    EXPECT_EQ(s[kSpiEmail], "insc@example.org");
    EXPECT_EQ(s[kSpiMailSubject], "Inscriptions C-77");
    EXPECT_EQ(s[kSpiExportFileName], "export.upd");
    // The post keys are flattened into one string of key=value fields joined by "|": the address,
    // the count, then the name and value of each parameter. This is why a "|" inside a value can't
    // be accepted.
    EXPECT_EQ(s[kSpiRegistrationsPost],
              "PostInscURL=https://127.0.0.1/post|PostInscParamNB=1|PostInscParam1name=token|"
              "PostInscParam1value=abc");
    // kPackage has no PostResult keys, so the results text stays empty.
    EXPECT_EQ(s[kSpiResultsPost], "");
    EXPECT_EQ(doc.m_strCompetitionName, "Foulées du Lac");
    // The package gives 20260412, year first; the document holds it day first with slashes.
    EXPECT_EQ(doc.m_strCompetitionDate, "12/04/2026");
    EXPECT_EQ(doc.m_strTown, "Annecy");
    EXPECT_EQ(doc.m_strPostalCode, "74000");
    EXPECT_EQ(doc.m_strFftriEventKey, "EV-1");
    const auto& races = doc.GetRaceList();
    // Courses=3 decides the number of races, not the sections found: only [Course1] and [Course3]
    // exist. Sections count from 1 and the list from 0, so [Course3] is races[2]. The ASSERT
    // leaves this lambda before the indexing below could run past a shorter list.
    ASSERT_EQ(races.size(), 3u);
    EXPECT_EQ(races[0]->m_strName, "10 km du lac") << "quotes removed";
    EXPECT_DOUBLE_EQ(races[0]->m_dDistance, 10.5);
    EXPECT_EQ(races[0]->m_nBibOffset, 1000);
    EXPECT_EQ(races[0]->m_strSpare1, "EP-1");
    EXPECT_EQ(races[0]->m_strSpare2, "S");
    EXPECT_EQ(races[1]->m_strName, "") << "race 2 has no section";
    EXPECT_DOUBLE_EQ(races[1]->m_dDistance, 0.0);
    EXPECT_EQ(races[2]->m_strName, "Relais");
    // Race 2, which has no section, is marked for online registration too.
    for (const auto& race : races) EXPECT_EQ(race->m_bOnlineRegistration, 1);
    ASSERT_EQ(windows.selector.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      // Compares addresses: a row of the race box must point at the very object the document owns,
      // not at a copy.
      EXPECT_EQ(windows.selector[i].race, races[i].get());
      EXPECT_EQ(windows.selector[i].text, races[i]->m_strName);
    }
  };
  // Makes a check for one text member of the document, passed as a pointer to member. The lambda
  // keeps only the `value` pointer, so callers pass string literals, which live as long as the
  // program.
  const auto field = [](std::string CRimboDoc::*member, const char* value) {
    return Check([member, value](const CRimboDoc& doc, const fedtest::SpiWindows&) {
      EXPECT_EQ(doc.*member, value);
    });
  };
  // The same for one entry of the platform settings, chosen by its kSpi index.
  const auto setting = [](int index, const char* value) {
    return Check([index, value](const CRimboDoc& doc, const fedtest::SpiWindows&) {
      EXPECT_EQ(doc.m_platformSettings[index], value);
    });
  };
  // The keys under the provider's name; a section of the default name is not read.
  const std::string otherProvider = Edit(kPackage, "Name=Sport-Info\n[Sport-Info]\n",
                                         "Name=Inscrivez\n[Sport-Info]\nURL=https://wrong\n"
                                         "[Inscrivez]\n");
  // The decoys in the zip row carry values that would show up: reading ".hidden" would give 9
  // races, "second.ini" 7, and "notes/readme.txt" the provider "Faux", where `whole` wants 3 races
  // and "Sport-Info". The short date has seven digits, 2026041, and must give an empty date, not a
  // partly filled one.
  const std::vector<Case> kCases = {
      {"a plain .ini with CRLF lines", Crlf(kPackage), whole},
      {"a plain .ini with LF lines", kPackage, whole},
      {"a gzip file", fedtest::GzipBytes(Crlf(kPackage)), whole},
      {"a zip whose folder and hidden file come before the settings file",
       fedtest::ZipBytes({{"notes/", ""},
                          {"notes/readme.txt", "[Provider]\nName=Faux\n"},
                          {".hidden", "[Competition]\nCourses=9\n"},
                          {"package.ini", Crlf(kPackage)},
                          {"second.ini", "[Competition]\nCourses=7\n"}}),
       whole},
      {"a date day first", Edit(kPackage, "Date=20260412", "Date=12042026"),
       field(&CRimboDoc::m_strCompetitionDate, "12/04/2026")},
      {"an empty date stays empty, never \"//\"", Edit(kPackage, "Date=20260412", "Date="),
       field(&CRimboDoc::m_strCompetitionDate, "")},
      {"a short date is no date", Edit(kPackage, "Date=20260412", "Date=2026041"),
       field(&CRimboDoc::m_strCompetitionDate, "")},
      {"\"Name\" when \"Nom\" is empty", Edit(kPackage, "Nom=Foulées du Lac", "Nom="),
       field(&CRimboDoc::m_strCompetitionName, "Lake Run")},
      {"\"Ville\" missing: \"Town\"", Edit(kPackage, "Ville=Annecy", "Town=Annecy-le-Vieux"),
       field(&CRimboDoc::m_strTown, "Annecy-le-Vieux")},
      {"the provider's own section", otherProvider,
       [](const CRimboDoc& doc, const fedtest::SpiWindows&) {
         EXPECT_EQ(doc.m_platformSettings[kSpiProvider], "Inscrivez");
         EXPECT_EQ(doc.m_platformSettings[kSpiDownloadUrl], "https://127.0.0.1/insc.zip");
         EXPECT_TRUE(doc.m_platformSettings[kSpiRegistrationsPost].starts_with("PostInscURL="));
       }},
      {"no post address: no post text, whatever the count",
       Edit(Edit(kPackage, "PostInscURL=https://127.0.0.1/post", "PostInscURL="),
            "PostInscParamNB=1", "PostInscParamNB=2"),
       setting(kSpiRegistrationsPost, "")},
  };
  // Each row gets its own data root, windows and document, because a document that already has
  // races refuses a package: with m_doc, the second row would fail on the races of the first.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testkit::DataRoot root;
    fedtest::SpiWindows windows;
    CRimboDoc doc;
    doc.SetWindows(&windows);
    const std::string path = Write("pkg.spi", c.bytes);
    EXPECT_TRUE(InitCompetitionFromSpiFile(doc, path));
    c.check(doc, windows);
    // TearDown detaches only m_doc, so the local document is detached here.
    doc.SetWindows(nullptr);
    // Checked inside the loop so that the trace names the row that left a folder; TearDown could
    // only name the test.
    EXPECT_EQ(fedtest::LeftWorkFolders(), std::vector<std::string>{});
  }
}

TEST_F(SpiPackageTest, ResultsPostKeepsItsFieldsInOrder) {
  // The keys are inserted just before [Competition], which puts them at the end of the provider's
  // section. Parameter 2 is written before parameter 1, yet the expected text has 1 first: fields
  // follow their number, not their place in the file.
  const std::string package =
      Edit(kPackage, "[Competition]\n",
           "PostResultURL=https://127.0.0.1/res\nPostResultParamNB=2\nPostResultParam2name=b\n"
           "PostResultParam2value=2\nPostResultParam1name=a\nPostResultParam1value=1\n"
           "[Competition]\n");
  ASSERT_TRUE(InitCompetitionFromSpiFile(m_doc, Write("pkg.spi", package)));
  EXPECT_EQ(m_doc.m_platformSettings[kSpiResultsPost],
            "PostResultURL=https://127.0.0.1/res|PostResultParamNB=2|PostResultParam1name=a|"
            "PostResultParam1value=1|PostResultParam2name=b|PostResultParam2value=2");
}

// A value that would add or break a field of the post text, or a text longer than the service
// reads, refuses the whole package, naming the key; the competition stays as it was.
TEST_F(SpiPackageTest, PostTextThatWouldBreakIsRefused) {
  // `key` is the text queued with the answer: the key the message has to name, or just its stem
  // where no single parameter is at fault.
  struct Case {
    const char* why;
    std::string package;
    const char* key;
  };
  // Unrefused, "a|x=1" would read as a value "a" followed by an extra field x=1, and the altered
  // address would slip in a second PostInscParamNB. The 2100 characters exceed the 2047 limit by
  // themselves, without the other fields.
  const std::vector<Case> kCases = {
      {"\"|\" in a field value", Edit(kPackage, "PostInscParam1value=abc", "PostInscParam1value=a|x=1"),
       "PostInscParam1value"},
      {"\"|\" in the address", Edit(kPackage, "PostInscURL=https://127.0.0.1/post", "PostInscURL=https://h/p|PostInscParamNB=5"),
       "PostInscURL"},
      {"a text past 2047 characters",
       Edit(kPackage, "PostInscParam1value=abc", "PostInscParam1value=" + std::string(2100, 'v')),
       "PostInscParam1value"},
      {"a count that never ends", Edit(kPackage, "PostInscParamNB=1", "PostInscParamNB=2000000000"),
       "PostInscParam"},
  };
  // The rows share m_doc. That works only because a refusal leaves it empty, which the checks at
  // the end of the loop confirm before the next row starts.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_ui.QueueAnswer(ui::IDOK, c.key);
    EXPECT_FALSE(InitCompetitionFromSpiFile(m_doc, Write("pkg.spi", c.package)));
    ASSERT_FALSE(m_ui.Questions().empty());
    EXPECT_NE(m_ui.Questions().back().text.find("Paquet d'inscriptions refusé"), std::string::npos);
    EXPECT_TRUE(m_doc.GetRaceList().empty());
    EXPECT_EQ(m_doc.m_platformSettings[kSpiDownloadUrl], "");
    EXPECT_EQ(m_doc.m_strCompetitionName, "");
  }
}

TEST_F(SpiPackageTest, CompetitionWithARaceOrMissingFileIsLeftAsItIs) {
  // One existing race is enough to refuse the package, even though the package itself is valid.
  m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
  m_doc.GetRaceList().back()->m_strName = "Déjà là";
  EXPECT_FALSE(InitCompetitionFromSpiFile(m_doc, Write("pkg.spi", kPackage)));
  EXPECT_EQ(m_doc.GetRaceList().size(), 1u);
  EXPECT_EQ(m_doc.m_strCompetitionName, "");
  // Neither the name nor the settings were filled, so the refusal comes before anything is
  // applied.
  EXPECT_EQ(m_doc.m_platformSettings[kSpiProvider], "");
  EXPECT_TRUE(m_windows.selector.empty());
  EXPECT_TRUE(Shown().empty()) << "the caller says why";

  // With the race gone, the missing file is the only reason left for the next call to fail.
  m_doc.GetRaceList().clear();
  EXPECT_FALSE(InitCompetitionFromSpiFile(m_doc, (m_dir / "none.spi").string()));
  EXPECT_TRUE(Shown().empty());
}

// An archive entry that would land outside the work folder, or a link, makes the archive
// invalid: nothing is written outside, and the work folder goes.
TEST_F(SpiPackageTest, UnsafeArchivesAreInvalid) {
  // An entry is a name, its bytes and an optional mode. For the link row, S_IFLNK in the mode
  // marks a symbolic link, and the bytes are its target, as zip archives store links.
  struct Case {
    const char* why;
    ZipEntry entry;
  };
  const std::vector<Case> kCases = {
      {"a parent folder", {"../x.ini", kPackage}},
      {"an absolute name", {"/tmp/rimbo-abs-x.ini", kPackage}},
      {"a link", {"link.ini", "/etc/passwd", S_IFLNK | 0777}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // A harmless file first: the extraction has begun when the bad entry comes.
    const std::string path =
        Write("bad.spi", fedtest::ZipBytes({{"a.txt", "first"}, c.entry, {"package.ini", kPackage}}));
    m_ui.QueueAnswer(ui::IDOK, "Archive Invalide");
    EXPECT_FALSE(InitCompetitionFromSpiFile(m_doc, path));
    ASSERT_FALSE(m_ui.Questions().empty());
    EXPECT_EQ(m_ui.Questions().back().text, "Err 658424.1\nArchive Invalide");
    // Work folders sit directly under the temp base folder, so "../x.ini" unpacked from one would
    // land exactly here.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(GetTempBaseFolder()) / "x.ini"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/rimbo-abs-x.ini"));
    EXPECT_EQ(fedtest::LeftWorkFolders(), std::vector<std::string>{});
    EXPECT_TRUE(m_doc.GetRaceList().empty());
  }
  // An archive without a usable file at its top.
  m_ui.QueueAnswer(ui::IDOK, "Archive Invalide");
  // Here the archive is well formed, but a folder and a hidden file leave no entry to choose, and
  // the answer queued above expects the same message as for a bad entry.
  EXPECT_FALSE(InitCompetitionFromSpiFile(
      m_doc, Write("empty.spi", fedtest::ZipBytes({{"sub/", ""}, {".hidden", kPackage}}))));
}

// A file that is no whole package, or a package whose race count no competition can hold, is
// refused with a message naming it; the competition stays as it was and no race is made.
TEST_F(SpiPackageTest, WhatIsNoWholePackageIsRefused) {
  // Valid archives of a valid package, so that the rows which cut them short fail for the cut
  // alone.
  const std::string zipped = fedtest::ZipBytes({{"package.ini", kPackage}});
  const std::string gzipped = fedtest::GzipBytes(kPackage);
  struct Case {
    const char* why;
    std::string bytes;
    const char* told;  // part of the message
  };
  // 4294967297 is 2^32 + 1, so a 32-bit reading would see 1 and accept it. The 60 bytes cut from
  // the zip include its 22-byte end record, by which a reader finds the directory; the 12 cut from
  // the gzip file take the 8-byte checksum and length trailer plus 4 bytes before it. The picture
  // passes an explicit length of 16 because its header contains zero bytes, at which a plain
  // literal would stop; it also contains "[Competition]", so finding that section is not enough to
  // accept a file.
  const std::vector<Case> kCases = {
      {"a zip of notes", fedtest::ZipBytes({{"notes.txt", "Acheter des dossards\r\n"}}),
       "ne contient pas de paquet d'inscriptions"},
      {"an empty zip", fedtest::ZipBytes({}), "Archive Invalide"},
      {"a zip cut before its directory", zipped.substr(0, zipped.size() - 60), "Archive Invalide"},
      {"a gzip file cut short", gzipped.substr(0, gzipped.size() - 12), "Archive Invalide"},
      {"a text without the competition", "[Provider]\r\nName=Sport-Info\r\n",
       "ne contient pas de paquet d'inscriptions"},
      {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "[Competition]\n",
       "ne contient pas de paquet d'inscriptions"},
      {"two thousand million races", Edit(kPackage, "Courses=3", "Courses=2000000000"),
       "plus de 1000 courses"},
      {"a count a 32-bit reading wraps to 1", Edit(kPackage, "Courses=3", "Courses=4294967297"),
       "plus de 1000 courses"},
      {"the most races a competition file holds", Edit(kPackage, "Courses=3", "Courses=65535"),
       "plus de 1000 courses"},
      {"one race more than a package may hold", Edit(kPackage, "Courses=3", "Courses=1001"),
       "plus de 1000 courses"},
      {"a negative count", Edit(kPackage, "Courses=3", "Courses=-4"), "négatif"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string path = Write("pkg.spi", c.bytes);
    m_ui.QueueAnswer(ui::IDOK, c.told);
    EXPECT_FALSE(InitCompetitionFromSpiFile(m_doc, path));
    ASSERT_FALSE(m_ui.Questions().empty());
    const std::string shown = m_ui.Questions().back().text;
    EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
    // Only messages that begin with "Paquet" must give the file's path; "Archive Invalide" is
    // checked for its wording alone.
    if (shown.starts_with("Paquet")) {
      EXPECT_NE(shown.find(path), std::string::npos) << shown;
    }
    EXPECT_TRUE(m_doc.GetRaceList().empty());
    EXPECT_TRUE(m_windows.selector.empty());
    EXPECT_EQ(m_doc.m_platformSettings[kSpiProvider], "");
    EXPECT_EQ(m_doc.m_strCompetitionName, "");
  }
  // The most races a package may hold are still read.
  SpiPackage package;
  // Reads without applying, so m_doc plays no part. 1000 passes where 1001 was refused above,
  // which fixes the limit on both sides; the races without a section count too.
  ASSERT_TRUE(ReadSpiPackage(Write("pkg.spi", Edit(kPackage, "Courses=3", "Courses=1000")), package));
  EXPECT_EQ(package.races.size(), 1000u);
}

// A package of the most races it may hold is applied with the race box filled once, after the
// races are made: filled once a race, a package of a thousand races held the competition (and
// with it the detections and the link's commands) for a minute.
TEST_F(SpiPackageTest, PackageOfManyRacesFillsTheRaceBoxOnce) {
  std::string text = Edit(kPackage, "Courses=3", "Courses=1000");
  // Starts at 4 because kPackage already has sections 1 and 3; race 2 stays without one.
  for (int i = 4; i <= 1000; ++i)
    text += "[Course" + std::to_string(i) + "]\nLabel=Course " + std::to_string(i) + "\n";
  const std::string path = Write("many-races.spi", fedtest::ZipBytes({{"package.ini", text}}));
  ASSERT_TRUE(InitCompetitionFromSpiFile(m_doc, path));
  ASSERT_EQ(m_doc.GetRaceList().size(), 1000u);
  EXPECT_EQ(m_windows.selectorFills, 1);
  ASSERT_EQ(m_windows.selector.size(), 1000u);
}

// The registration package's archive is unpacked for its settings file alone: the other entries
// of an archive as large as a package may be are never written (written and synced one by one,
// a thousand of them held the window for seconds), and the settings file is the first regular
// top-level entry whose name does not begin with ".", in the archive's order.
TEST(UnzipFirstTopLevelFile, ExtractsTheSettingsEntryAlone) {
  testkit::DataRoot root;
  testkit::TempDir dir;
  struct Case {
    const char* why;
    std::vector<ZipEntry> entries;
    const char* chosen;  // nullptr: none
  };
  // The settings entry plus 999 others makes 1000 entries, with the wanted one first.
  std::vector<ZipEntry> many = {{"package.ini", "[Competition]\n"}};
  for (int i = 0; i < 999; ++i) many.push_back({"e" + std::to_string(i), "x"});
  const std::vector<Case> kCases = {
      {"a folder, a file in it and a hidden file come first",
       {{"notes/", ""}, {"notes/a.txt", "a"}, {".hidden", "h"}, {"package.ini", "p"},
        {"second.ini", "s"}},
       "package.ini"},
      {"the archive's order, not the alphabet", {{"z.ini", "z"}, {"a.ini", "a"}}, "z.ini"},
      {"nothing at the top", {{"notes/", ""}, {"notes/a.txt", "a"}, {".x", "x"}}, nullptr},
      {"a thousand entries", many, "package.ini"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::filesystem::path zip = dir.Path() / "p.zip";
    testkit::WriteFile(zip, fedtest::ZipBytes(c.entries));
    const std::filesystem::path out = dir.Path() / "out";
    // The rows share the output folder. Without emptying it, files from an earlier row would
    // appear in the listing below and look like extra extracted entries.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::string extracted;
    // Finding no suitable entry is not an error: the call still returns 0, and the empty
    // `extracted` tells the caller that nothing was chosen.
    ASSERT_EQ(UnzipFirstTopLevelFile(zip.string(), out.string(), extracted), 0);
    if (c.chosen == nullptr) {
      EXPECT_EQ(extracted, "");
    } else {
      EXPECT_EQ(extracted, (out / c.chosen).string());
    }
    // Only the chosen entry was written.
    std::vector<std::string> written;
    // Recursive, so that a stray "notes" folder or a file inside it would be listed as well.
    for (const auto& e : std::filesystem::recursive_directory_iterator(out))
      written.push_back(e.path().filename().string());
    EXPECT_EQ(written, c.chosen ? std::vector<std::string>{c.chosen} : std::vector<std::string>{});
  }
}

// An archive of more entries than any package holds is refused before it is unpacked, with the
// package named; an archive within the cap is read.
TEST_F(SpiPackageTest, ArchiveOfTooManyEntriesIsRefused) {
  std::vector<ZipEntry> entries = {{"package.ini", kPackage}};
  // With package.ini already in the list, this loop makes kMaxArchiveEntries + 1 entries, the
  // smallest number that must be refused.
  for (uint64_t i = 0; i < kMaxArchiveEntries; ++i) entries.push_back({"e" + std::to_string(i), ""});
  const std::string path = Write("many.spi", fedtest::ZipBytes(entries));
  m_ui.QueueAnswer(ui::IDOK, "plus de 1000 fichiers");
  EXPECT_FALSE(InitCompetitionFromSpiFile(m_doc, path));
  ASSERT_FALSE(m_ui.Questions().empty());
  EXPECT_NE(m_ui.Questions().back().text.find(path), std::string::npos);
  EXPECT_TRUE(m_doc.GetRaceList().empty());

  // Dropping one entry leaves exactly the cap, which must be accepted. The same document can be
  // used again because the refusal made no race.
  entries.pop_back();
  ASSERT_TRUE(InitCompetitionFromSpiFile(m_doc, Write("many.spi", fedtest::ZipBytes(entries))));
  EXPECT_EQ(m_doc.GetRaceList().size(), 3u);
}

TEST_F(SpiPackageTest, WorkFolderIsTheOwnersAlone) {
  // Declared outside the block so that the path is still known after the folder object has been
  // destroyed.
  std::string path;
  {
    const SpiWorkFolder work;
    path = work.Path();
    ASSERT_FALSE(path.empty());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries; 0700 gives the owner full
    // access, and the group and others none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(GetTempBaseFolder()));
    // A file in a subfolder means the destructor has to remove a whole tree; removing a single
    // empty directory would not do.
    testkit::WriteFile(std::filesystem::path(path) / "sub" / "runners.txt", "x");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SpiPackageTest, ClearSpiDataKeepsTheEventKey) {
  ASSERT_TRUE(InitCompetitionFromSpiFile(m_doc, Write("pkg.spi", kPackage)));
  // Clears the provider settings and takes each race's online registration flag from 1 back to 0.
  // The event key comes from the [Competition] section, not the provider's, and survives.
  ClearSpiData(m_doc);
  for (const std::string& text : m_doc.m_platformSettings) EXPECT_EQ(text, "");
  EXPECT_EQ(m_doc.m_strFftriEventKey, "EV-1");
  for (const auto& race : m_doc.GetRaceList()) EXPECT_EQ(race->m_bOnlineRegistration, 0);
}

}  // namespace
