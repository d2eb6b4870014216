/*
 * Checks how numbered texts are looked up, overridden and used as printf-style formats, and tests
 * the language formatters and sound calls beside them. A lookup tries the overrides read from a
 * file, then the built-in table, then the caller's default. An override used as a format must also
 * ask for the same arguments as the built-in text. Overrides, language flag and sound output are
 * global state, so a fixture and small guard objects reset them when a test ends.
 */
#include "services/res_strings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "services/globals.h"
#include "services/logging.h"
#include "services/res_table.h"
#include "services/sounds.h"
#include "testkit/testkit.h"

namespace {

// Sets the global language flag for one scope. The exchange stores the new value and hands back
// the old one in a single step, and the destructor restores it even when a failed assertion leaves
// the test early.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(bool french) : m_old(g_bLangFR.exchange(french)) {}
  ~ScopedLanguage() { g_bLangFR = m_old; }

 private:
  bool m_old;
};

class StringOverrides : public ::testing::Test {
 protected:
  void TearDown() override { FreeStringOverrides(); }
  // Each call has to replace the whole table, not add to it. The loops below load the same number
  // again and again, and leftover entries could answer with the text of an earlier case.
  void Load(const std::string& bytes) {
    testkit::WriteFile(m_dir / "RimboLoc.dat", bytes);
    LoadStringOverrides((m_dir / "RimboLoc.dat").string());
  }
  testkit::TempDir m_dir;
};

}  // namespace

TEST(BuiltInStrings, EveryNumberOnceAndTextsInWindows1252) {
  std::set<int32_t> seen;
  for (const BuiltInString& s : GetBuiltInStrings()) {
    SCOPED_TRACE(s.nID);
    EXPECT_TRUE(seen.insert(s.nID).second) << "number listed twice";
  }
  EXPECT_EQ(LoadResString(32979, ""),
            "Janvier-Février-Mars-Avril-Mai-Juin-Juillet-Août-Septembre-Octobre-Novembre-Décembre");
  EXPECT_EQ(LoadResString(33380, ""), "n°") << "two bytes at run time, one per character";
  // In UTF-8 this text would take three bytes, one for n and two for the degree sign. The
  // comparison above therefore holds only while the literals of this test are compiled to
  // Windows-1252 as well.
  EXPECT_EQ(LoadResString(33380, "").size(), 2u);
  EXPECT_EQ(LoadResString(33216, ""), "Erreur de décodage fichier\n%s");
}

TEST_F(StringOverrides, OverrideThenBuiltInThenDefault) {
  Load("33053\tYes\n");
  EXPECT_EQ(LoadResString(33053, "default"), "Yes") << "override";
  EXPECT_EQ(LoadResString(33054, "default"), "Non") << "built-in";
  EXPECT_EQ(LoadResString(12345, "default"), "default") << "no such string";
  FreeStringOverrides();
  EXPECT_EQ(LoadResString(33053, "default"), "Oui");
}

// An override is outside text: as a format it is taken only when it asks for the arguments the
// built-in text asks for, in the same order; otherwise the built-in text is used and the log
// says which override was ignored.
TEST_F(StringOverrides, OverrideUsedAsFormatMustTakeTheSameArguments) {
  testkit::DataRoot root;
  // A log left open by an earlier test could take the messages elsewhere, and the file read at the
  // end would lack them.
  CloseLogFile();
  const std::string builtIn = LoadBuiltInResString(33336, "");
  ASSERT_NE(builtIn.find("%s"), std::string::npos);
  struct Case {
    const char* text;
    bool accepted;
    const char* why;
  };
  // The built-in text asks for one string, so an override passes only with exactly one string
  // field. Flags, a fixed width and %% take no argument and do no harm, whereas the star in "%*s"
  // takes an extra integer ahead of the string. A refused override gives way to the built-in text,
  // not to the caller's default.
  const Case kCases[] = {
      {"Another session of %s is running.", true, "a translation with the same field"},
      {"%-20s already runs (100%%)", true, "flags, width and a literal percent are harmless"},
      {"Session %p", false, "a pointer would show memory"},
      {"%s %s %s %s %s %s", false, "fields beyond the arguments read the stack"},
      {"%s wrote %n", false, "%n writes to memory"},
      {"%d sessions", false, "another kind of argument"},
      {"%*s", false, "a width taken from the arguments"},
      {"%2$s %1$s", false, "positional arguments"},
      {"%s at 100%", false, "a lone percent at the end"},
      {"No field at all", false, "the argument goes unused: the fields differ from the built-in text"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Load(std::string("33336\t") + c.text + "\n");
    EXPECT_EQ(LoadResFormat(33336, "default"), c.accepted ? c.text : builtIn);
    EXPECT_EQ(LoadResString(33336, "default"), c.text) << "as plain text the override stays";
  }
  const std::string log = testkit::ReadFile(GetLogFileName());
  EXPECT_NE(log.find("33336"), std::string::npos) << log;
  CloseLogFile();
}

TEST_F(StringOverrides, FileFormat) {
  // The text begins at the first character after the number that is not white space, so "33054 \t
  // spaced text" gives "spaced text" and "33211Fin" gives "Fin". A number alone is ignored, which
  // is why an empty text needs <void>. The line without a number is skipped and does not end the
  // load, as 33211 after it is still read. The doubled backslashes put a backslash and a letter in
  // the file, which the loader converts.
  Load(
      "33115\t<void>\r\n"
      "33053\n"
      "33054 \t  spaced text\n"
      "33078\tfirst\n"
      "33078\tsecond\n"
      "33079\ttwo\\nlines\\tand tab\n"
      "not a number\tx\n"
      "33211Fin\n");
  struct Case {
    int nID;
    const char* expected;
    const char* why;
  };
  const Case kCases[] = {
      {33115, "", "<void> stands for an empty text (CR LF line end)"},
      {33053, "Oui", "a number alone is ignored: the built-in text stays"},
      {33054, "spaced text", "white space before the text is dropped"},
      {33078, "first", "the first line of a number wins"},
      {33079, "two\nlines\tand tab", "backslash-n and backslash-t"},
      {33211, "Fin", "no separator needed between number and text"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(LoadResString(c.nID, "default"), c.expected);
  }
  std::string text;
  // Shows that the "Oui" above came from the built-in table and that the bare number left no entry
  // behind.
  EXPECT_FALSE(FindStringOverride(33053, text));
}

TEST_F(StringOverrides, LongLineCountsAsSeveralPieces) {
  // The number and the tab take 6 characters, which with 2041 letters makes a first piece of 2047.
  // The next piece then starts exactly at 33054. With one letter more it would start with an "a"
  // and no longer read as an entry.
  Load("33053\t" + std::string(2041, 'a') + "33054\tpiece\n");
  EXPECT_EQ(LoadResString(33053, ""), std::string(2041, 'a'));
  EXPECT_EQ(LoadResString(33054, ""), "piece") << "the rest of the line reads as a line";
}

TEST_F(StringOverrides, MissingFileEmptiesTheTable) {
  Load("33053\tYes\n");
  // A load that fails does not keep the earlier overrides, so "Yes" gives way to the built-in
  // "Oui".
  LoadStringOverrides((m_dir / "missing.dat").string());
  EXPECT_EQ(LoadResString(33053, ""), "Oui");
}

TEST(LanguageFormatters, OrdinalsFollowTheLanguage) {
  struct Case {
    bool french;
    int n;
    int feminine;
    const char* expected;
  };
  // The feminine form needs the argument to be 1: a value of 2 still gives "1er". It matters only
  // for the number 1, and zero gives an empty text in French. In English the number stands without
  // a suffix.
  const Case kCases[] = {{true, 1, 1, "1ère"}, {true, 1, 0, "1er"}, {true, 21, 0, "21ème"},
                         {true, 0, 0, ""},     {false, 1, 1, "1"},  {false, 1, 0, "1"},
                         {false, 21, 0, "21"}, {true, 1, 2, "1er"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.n) + (c.french ? " fr" : " en"));
    ScopedLanguage lang(c.french);
    EXPECT_EQ(FormatOrdinal(c.n, c.feminine), c.expected);
  }
  ScopedLanguage fr(true);
  EXPECT_EQ(GetFrenchOrdinalSuffix("1", "F"), "ère");
  EXPECT_EQ(GetFrenchOrdinalSuffix("1", "M"), "er");
  EXPECT_EQ(GetFrenchOrdinalSuffix("12", "F"), "ème");
  EXPECT_EQ(GetFrenchOrdinalSuffix("", "F"), "");
  // This guard lies inside the life of the French one. It is destroyed first and restores French,
  // then the outer guard restores the value from before the test.
  ScopedLanguage en(false);
  EXPECT_EQ(GetFrenchOrdinalSuffix("1", "F"), "");
}

TEST(LanguageFormatters, Percentages) {
  struct Case {
    int part, total;
    const char* expected;
  };
  // Results are rounded to the nearest whole number, 66.7 to 67, and kept within 0 and 100: 12 of
  // 10 would be 120 and -3 of 10 would be -30. A zero total cannot be divided by and gives 100%.
  const Case kCases[] = {{1, 3, "33%"}, {2, 3, "67%"},    {5, 0, "100%"},
                         {0, 10, "0%"}, {12, 10, "100%"}, {-3, 10, "0%"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.part) + "/" + std::to_string(c.total));
    EXPECT_EQ(FormatPercent(c.part, c.total), c.expected);
  }
}

TEST(LanguageFormatters, LongDates) {
  struct Case {
    const char* text;
    const char* expected;
    const char* why;
  };
  // Slashes select the day/month/year reading; without them the text is read as YYYYMMDD. For
  // month 13 the name is empty but the spaces on both sides of it stay, hence the two spaces in
  // "01  2024".
  const Case kCases[] = {
      {"20240501", "01 Mai 2024", "YYYYMMDD"},
      {"01/05/2024", "01 Mai 2024", "day/month/year"},
      {"0", "", "zero"},
      {"", "", "empty"},
      {"20241301", "01  2024", "a month out of range has no name"},
      {"ab/cd/efgh", "", "slashes but no numbers"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FormatDateLong(c.text), c.expected);
  }
}

TEST(LanguageFormatters, SpacedOutText) {
  EXPECT_EQ(SpaceOutText("ABC"), "A B C");
  EXPECT_EQ(SpaceOutText("A"), "A");
  EXPECT_EQ(SpaceOutText(""), "");
}

namespace {

// Records what it is asked to play and makes no sound. Setting playable to false makes
// PlayWaveMemory alone report failure, which is how the test reaches the beep.
struct RecordingSound : ISoundOutput {
  bool PlayWaveFile(const std::string& path) override {
    files.push_back(path);
    return true;
  }
  bool PlayWaveMemory(const unsigned char* data, size_t size) override {
    // The size is passed along because wave data can hold zero bytes, which would cut short a
    // string built from the pointer alone.
    waves.emplace_back(reinterpret_cast<const char*>(data), size);
    return playable;
  }
  void ErrorBeep() override { ++beeps; }
  std::vector<std::string> files;
  std::vector<std::string> waves;
  int beeps = 0;
  bool playable = true;
};

// Borrows the output without owning it. Declare the output before the guard, so that the guard is
// destroyed first and no pointer to a dead object stays installed. The destructor sets null, not
// the output installed before.
struct ScopedSoundOutput {
  explicit ScopedSoundOutput(ISoundOutput* o) { SetSoundOutput(o); }
  ~ScopedSoundOutput() { SetSoundOutput(nullptr); }
};

}  // namespace

TEST(Sounds, EmbeddedWavesAndTheErrorSound) {
  EXPECT_EQ(PlayWaveResource(228), 0) << "silent without an output";

  RecordingSound out;
  ScopedSoundOutput installed(&out);
  for (int n : {228, 273, 274, 315, 323}) {
    SCOPED_TRACE(n);
    EXPECT_NE(PlayWaveResource(n), 0);
    ASSERT_FALSE(out.waves.empty());
    // A RIFF file opens with its tag and a four-byte size, so the form type WAVE stands at offset
    // 8.
    EXPECT_EQ(out.waves.back().substr(0, 4), "RIFF");
    EXPECT_EQ(out.waves.back().substr(8, 4), "WAVE");
  }
  EXPECT_EQ(PlayWaveResource(999), 0);

  out.waves.clear();
  // The error sound has three stages: a wave file beside the program, the embedded sound, then the
  // beep. It stops at the first that works, so here there is one wave and no beep.
  PlayErrorSound();
  ASSERT_EQ(out.waves.size(), 1u) << "no vqzerr.wav beside the tests: the embedded sound 228";
  EXPECT_TRUE(out.files.empty());
  EXPECT_EQ(out.beeps, 0);

  out.playable = false;
  PlayErrorSound();
  EXPECT_EQ(out.beeps, 1) << "the beep when the sound cannot be played";
}

// An override file that turns every text with fields into "%n" and "%p" traps (the one that
// crashed the runner import among them): every format comes out as the built-in text, filled.
TEST_F(StringOverrides, TrapsInEveryFormatGiveTheBuiltInTexts) {
  testkit::DataRoot root;
  CloseLogFile();
  std::string file;
  std::vector<int32_t> withFields;
  for (const BuiltInString& s : GetBuiltInStrings()) {
    const std::string text = s.text;
    if (text.find('%') == std::string::npos) continue;
    withFields.push_back(s.nID);
    file += std::to_string(s.nID) + "\t%n %p %s%s%s%s%s%s%s%s%s%s%n\n";
  }
  // Makes sure that 33133 is overridden whether or not the loop listed it. If it did, the first
  // line wins, and that one must be refused too.
  file += "33133\t%s%s%s%s%s%s%s%s%s%s%n\n";
  // Without this check an empty list would let the loop below pass without testing anything.
  ASSERT_FALSE(withFields.empty());
  Load(file);
  for (const int32_t id : withFields) {
    SCOPED_TRACE(id);
    EXPECT_EQ(LoadResFormat(id, "default"), LoadBuiltInResString(id, "default"));
  }
  // The texts the program fills, each as its caller fills it.
  EXPECT_EQ(FormatResString(33133, "Numéro de dossard invalide (%s)\nCoureur %s Ligne %d", "x1",
                            "Dupont", 12),
            "Numéro de dossard invalide (x1)\nCoureur Dupont Ligne 12");
  // The expected text is filled in by hand, so that it does not depend on the formatter being
  // tested.
  std::string session = LoadBuiltInResString(33336, "");
  session.replace(session.find("%s"), 2, "Rimbo");
  EXPECT_EQ(FormatResString(33336, "Une autre session de %s est déjà active.", "Rimbo"), session)
      << "the built-in text, longer than the caller's, with the same field";
  EXPECT_EQ(FormatResString(33132, "Erreur ouverture fichier\n%s", "/data/a.txt"),
            "Erreur ouverture fichier\n/data/a.txt");
  CloseLogFile();
}

// A built-in text whose fields are not those the caller fills is not used as its format.
TEST(FormatResString, CallersTextWhenTheBuiltInFieldsDiffer) {
  EXPECT_EQ(FormatResString(-1, "%d runners", 3), "3 runners") << "no such number";
  // This number exists, but using its text as the format would lose the argument, so the caller's
  // own text is filled instead.
  EXPECT_EQ(FormatResString(33251, "%d runners", 3), "3 runners") << "\"FR\" has no field";
}
