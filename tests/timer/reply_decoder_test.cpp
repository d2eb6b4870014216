/*
 * Checks how one reply line from the server becomes traces, a result code and, for result records,
 * a row in CSummaryRows, and then how those rows are purged and drawn. Records in the different
 * layouts are built from one list of nineteen fields, so the same row can be expected from each.
 * The fixture directs the program-wide trace window and log to objects of its own. Its Decode
 * helper empties the traces before each line but leaves the rows, which add up until a test clears
 * them.
 */
#include "timer/reply_decoder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "timer/trace_list.h"
#include "timer/trace_log.h"
#include "ui/recording_surface.h"

namespace {

using namespace vantorix;

using timer_test::TraceList;

// The nineteen fields of a result record, numbered from 1; `changes` replaces some.
std::vector<std::string> ReplyDecoderFields(const std::map<int, std::string>& changes = {}) {
  // The fields that show in a row are 3 passage, 7 overall rank, 8 category rank, 9 rank by sex,
  // 10 bib, 11 and 12 the names, 13 sex, 14 category, 15 the text used without a rank, 17 time and
  // 19 status.
  std::vector<std::string> fields = {"07",       "x",   "1",        "12.5",     "a",
                                     "b",      "12",  "3",        "1",        "42",
                                     "MARTIN", "Léa", "F",        "SEF",      "sans rang",
                                     "c",      "00:41:12", "A",   "3"};
  // Keys count from 1 and must lie between 1 and 19; another number would write outside the
  // vector.
  for (const auto& [field, text] : changes) fields[static_cast<size_t>(field - 1)] = text;
  return fields;
}

// Puts a backslash between fields, and one after the last field if endSeparator is set. The head
// goes in front without a separator of its own.
std::string Join(std::string head, const std::vector<std::string>& fields, bool endSeparator) {
  for (size_t i = 0; i < fields.size(); ++i) {
    head += fields[i];
    if (i + 1 < fields.size() || endSeparator) head += "\\";
  }
  return head;
}

// A record in the "RES:1" layout as the server writes it (a separator after every field).
std::string Res(const std::map<int, std::string>& changes = {}) {
  return Join("RES:1 ", ReplyDecoderFields(changes), true);
}

// A record in an older layout: the tag and the fields it carries.
std::string Older(const std::string& tag, const std::vector<int>& numbers,
                  const std::map<int, std::string>& changes = {}) {
  // The changes are applied before the fields are picked, so a test names a field by the same
  // number in every layout. The tag then becomes the first piece of the line.
  const auto all = ReplyDecoderFields(changes);
  std::vector<std::string> fields{tag};
  for (int n : numbers) fields.push_back(all[static_cast<size_t>(n - 1)]);
  return Join("", fields, false);
}

// The trace window, log file and levels are shared by the whole program, so the constructor sets
// them and the destructor puts them back for the next test.
class ReplyDecoderTest : public ::testing::Test {
 protected:
  ReplyDecoderTest() {
    SetLogFile((m_dir.Path() / "Vantorix.log").string());
    SetTraceWindow(&m_traces);
    // Set high so that the traces under test are not filtered out by the default levels.
    SetLogWinLevel(100);
    SetLogFileLevel(100);
  }
  ~ReplyDecoderTest() override {
    // Must come before the members go: m_traces is destroyed after this body, and the program
    // would otherwise keep a pointer to it.
    SetTraceWindow(nullptr);
    SetLogFile({});
    SetLogWinLevel(kDefaultLogWinLevel);
    SetLogFileLevel(kDefaultLogFileLevel);
  }
  // The traces of one decoded line.
  std::vector<std::string> Decode(const std::string& line, int32_t* result = nullptr) {
    // Without this, the count of traces checked by the callers would include those of earlier
    // lines.
    m_traces.lines.clear();
    const int32_t got = DecodeReplyLine(line, &m_rows);
    if (result) *result = got;
    return m_traces.lines;
  }
  // Compares the end alone, so whatever a trace carries before its message plays no part.
  static bool Ends(const std::string& line, const std::string& end) {
    return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
  }

  testkit::TempDir m_dir;
  TraceList m_traces;
  CSummaryRows m_rows;
};

// An ERR line returns its own code and shows the text known for that code, not the words sent with
// it. Information lines return 105, and so does an ERR whose code is no number. A line without any
// separator is taken for a record with one field, hence ret=1 and -20, the same value that ERR:-20
// gives.
TEST_F(ReplyDecoderTest, InformationAndErrorLinesBecomeTraces) {
  const struct {
    std::string line;
    int32_t result;
    std::string trace;
  } cases[] = {
      {"NFO:5 Course des rois", 105, "$$$ Nom de la compétition: Course des rois"},
      {"NFO:24 DODORAVO", 105, "$$$ Application: DODORAVO"},
      {"NFO:27", 105, "$$$ Version"},
      {"NFO:99 x", 105, "$$$ Commande inconnue: x"},
      {"ERR:202 Coureur 12 inconnu : AddDozClock(1)", 202, "$$$ Coureur inconnu"},
      {"ERR:-20 x", -20, "$$$ Mode dégradé (perf)"},
      {"ERR:555", 555, "$$$ Status inconnu"},
      {"ERR:abc", 105, "$$$ Can't decode ERR:abc"},
      // Control characters from the wire are shown, never passed on.
      {"NFO:5 a\x1b[2Jb\x07", 105, "$$$ Nom de la compétition: a<1B>[2Jb<07>"},
      // A text from the wire is never a format.
      {"NFO:5 %s%n%d", 105, "$$$ Nom de la compétition: %s%n%d"},
      {"mots sans separateur", -20, "$$$ Erreur décodage réponse Rimbo: (ret=1)"},
  };
  for (const auto& c : cases) {
    int32_t result = 0;
    const auto traces = Decode(c.line, &result);
    EXPECT_EQ(result, c.result) << c.line;
    ASSERT_EQ(traces.size(), 1u) << c.line;
    EXPECT_TRUE(Ends(traces[0], c.trace)) << traces[0];
  }
  EXPECT_EQ(m_rows.GetCount(), 0u);
}

// Ranks are written overall, by sex, by category. An overall rank of 0 gives the sex and field 15
// instead, and status 4 or -5 replaces the ranks with its own text and sets the flag. Passage 1
// shows as a dot and 2 as p2, a time of 00:00:00 becomes eight blanks, and a bib that is no number
// becomes 0.
TEST_F(ReplyDecoderTest, ResultRecordsBecomeRowsInEveryLayout) {
  const std::string ranks = "12ème - 1ère F - 3ème SEF";
  const struct {
    std::string line;
    int32_t bib;
    std::string time, passage, text;
    int32_t flag;
  } cases[] = {
      {Res(), 42, "00:41:12", ".", ranks, 0},
      {Res({{3, "2"}, {17, "00:00:00"}}), 42, "        ", "p2", ranks, 0},
      {Res({{7, "0"}}), 42, "00:41:12", ".", "F - sans rang", 0},
      {Res({{19, "4"}}), 42, "00:41:12", ".", "Coureur marqué comme ayant pris le départ", 1},
      {Res({{10, "x"}, {19, "-5"}}), 0, "00:41:12", ".", "Coureur inconnu", 1},
      {Res({{13, "M"}, {9, "1"}}), 42, "00:41:12", ".", "12ème - 1er M - 3ème SEF", 0},
      {Older("tk04", {3, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}), 42, "00:41:12", ".",
       ranks, 0},
      {Older("tk05", {3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}), 42,
       "00:41:12", ".", ranks, 0},
      {Older("tk06", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}), 42,
       "00:41:12", ".", ranks, 0},
  };
  for (const auto& c : cases) {
    // Each case expects its record at index 0, so the row of the case before has to go.
    m_rows.Clear();
    Decode(c.line);
    ASSERT_EQ(m_rows.GetCount(), 1u) << c.line;
    const CSummaryItem& row = m_rows.GetRow(0);
    EXPECT_EQ(row.m_nBib, c.bib) << c.line;
    // The name is padded to 30 characters, not bytes: the ten characters of this name get 20
    // blanks, although the accented letter takes two bytes in UTF-8.
    EXPECT_EQ(row.m_strName, std::string("Léa MARTIN") + std::string(20, ' ')) << c.line;
    EXPECT_EQ(row.m_strTime, c.time) << c.line;
    EXPECT_EQ(row.m_strPassage, c.passage) << c.line;
    EXPECT_EQ(row.m_strText, c.text) << c.line;
    EXPECT_EQ(row.m_nFlag, c.flag) << c.line;
  }
}

// The replies of rimbo32's own detection server to five detections, captured byte for byte
// (tests/data/timer/server-replies.txt says how): the layout the decoder meets at a race.
TEST_F(ReplyDecoderTest, RepliesOfTheRealServerBecomeTheirRowsAndTraces) {
  const std::string bytes = testkit::ReadFile(testkit::DataDir() / "timer/server-replies.dat");
  std::vector<std::string> lines;
  // Cuts at each CR LF and drops the pair; bytes after the last pair would not become a line.
  for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  const struct {
    int32_t result;
    int32_t rows;  // rows after the line
    std::string lastTrace;
    const char* why;
  } cases[] = {
      {3, 1, "%%%% Temps pris en compte pour le coureur", "bib 1 at 10:00:00"},
      {3, 2, "%%%% Temps pris en compte pour le coureur", "bib 2, whole seconds"},
      {3, 3, "%%%% Temps pris en compte pour le coureur", "unknown bib 99, made a runner"},
      {0, 4, "------------------------ Temps du coureur inchangé", "the same detection again"},
      {201, 4, "$$$ Détecteur inconnu", "detector B is no detector of the race"},
  };
  // Has to stop the test on a mismatch, as the loop uses one index for both lists.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i].why);
    int32_t result = 0;
    const auto traces = Decode(lines[i], &result);
    EXPECT_EQ(result, cases[i].result);
    ASSERT_FALSE(traces.empty());
    EXPECT_TRUE(Ends(traces.back(), cases[i].lastTrace)) << traces.back();
    // The rows are not cleared between replies, so this is a running total. The repeated detection
    // adds a fourth row, while the error reply adds none.
    EXPECT_EQ(m_rows.GetCount(), static_cast<size_t>(cases[i].rows));
  }
  const struct {
    int32_t bib;
    std::string name, time, passage, text;
    int32_t flag;
  } rows[] = {
      {1, "Anne DURAND", "10:00:00", ".", "M - -", 0},
      {2, "Anne DURAND", "10:41:13", ".", "M - -", 0},
      {99, "#99 ?Dossard", "10:45:00", ".", "M - -", 0},
      {2, "Anne DURAND", "10:41:13", ".", "Temps du coureur inchangé", 1},
  };
  ASSERT_EQ(m_rows.GetCount(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const CSummaryItem& row = m_rows.GetRow(i);
    EXPECT_EQ(row.m_nBib, rows[i].bib);
    // Padding by size() works here because these names are plain ASCII, with one byte for each
    // character.
    EXPECT_EQ(row.m_strName, rows[i].name + std::string(30 - rows[i].name.size(), ' '));
    EXPECT_EQ(row.m_strTime, rows[i].time);
    EXPECT_EQ(row.m_strPassage, rows[i].passage);
    EXPECT_EQ(row.m_strText, rows[i].text);
    EXPECT_EQ(row.m_nFlag, rows[i].flag);
  }
}

// The result is the record's status, field 19. Status 3 leaves one trace, and status 4 adds a
// second one with its text after dashes. Status -8, a control time, is traced but gets no row.
TEST_F(ReplyDecoderTest, StatusLinesOfARecord) {
  int32_t result = 0;
  auto traces = Decode(Res(), &result);
  EXPECT_EQ(result, 3);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_TRUE(Ends(traces[0], "%%%% Temps pris en compte pour le coureur"));

  traces = Decode(Res({{19, "4"}}));
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_TRUE(Ends(traces[1], "------------------------ Coureur marqué comme ayant pris le départ"));

  // Removes the rows of the two records above, so that the final count of 0 speaks for the -8
  // record alone.
  m_rows.Clear();
  traces = Decode(Res({{19, "-8"}}), &result);
  EXPECT_EQ(result, -8);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_TRUE(Ends(traces[0], "%%%% Temps de contrôle"));
  EXPECT_EQ(m_rows.GetCount(), 0u);
}

TEST_F(ReplyDecoderTest, ShortOrBrokenRecordsAddNoRow) {
  // Dropping the status leaves eighteen fields, and the record is joined without an end separator
  // so that no empty nineteenth piece appears.
  auto eighteen = ReplyDecoderFields();
  eighteen.pop_back();
  auto older = Older("tk06", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  // The number after ret= tells how many pieces were read. The unknown tag tk07 counts 1 + 17 =
  // 18, and tk06 without its last field 1 + 16 = 17. With field 12 empty, reading stops there: the
  // tag and fields 3 to 11 make 10.
  const struct {
    std::string line;
    std::string trace;
  } cases[] = {
      {Join("RES:1 ", eighteen, false), "(ret=18)"},
      {"RES:1", "(ret=0)"},
      {Older("tk07", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}), "(ret=18)"},
      {older, "(ret=17)"},
      {Older("tk06", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
             {{12, ""}}),
       "(ret=10)"},
  };
  for (const auto& c : cases) {
    int32_t result = 0;
    const auto traces = Decode(c.line, &result);
    EXPECT_EQ(result, -20) << c.line;
    ASSERT_EQ(traces.size(), 1u) << c.line;
    EXPECT_TRUE(Ends(traces[0], "$$$ Erreur décodage réponse Rimbo: " + c.trace)) << traces[0];
  }
  EXPECT_EQ(m_rows.GetCount(), 0u);
}

TEST_F(ReplyDecoderTest, OverlongFieldsAreCutInEveryLayout) {
  const std::string longText(5000, 'z');
  // Field 7 is 0 so that the row text is made of the sex and field 15, both overlong here. The sex
  // begins with F to show that the front of a field is what is kept.
  const std::map<int, std::string> changes = {
      {11, longText}, {12, longText}, {13, "F" + longText}, {14, longText}, {15, longText},
      {17, longText}, {7, "0"}};
  for (const std::string& line :
       {Res(changes),
        Older("tk06", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, changes)}) {
    m_rows.Clear();
    Decode(line);
    ASSERT_EQ(m_rows.GetCount(), 1u);
    const CSummaryItem& row = m_rows.GetRow(0);
    // Each name is cut to 255 characters by itself before they are joined, and the result is past
    // 30, so no padding follows.
    EXPECT_EQ(row.m_strName, std::string(255, 'z') + " " + std::string(255, 'z'));
    EXPECT_EQ(row.m_strTime, std::string(255, 'z'));
    // The limits differ by field: the sex keeps 19 characters, F and 18 more, and the text without
    // rank keeps 49.
    EXPECT_EQ(row.m_strText, "F" + std::string(18, 'z') + " - " + std::string(49, 'z'));
  }
}

// 8000 rows are still allowed. The next one makes the 2000 oldest go, so 8001 - 2000 = 6001 stay,
// with the newest last at index 6000.
TEST_F(ReplyDecoderTest, PurgeAtRow8001Leaves6001) {
  for (int i = 0; i < 8000; ++i) m_rows.AddSummaryRow(std::make_unique<CSummaryItem>());
  EXPECT_EQ(m_rows.GetCount(), 8000u);
  auto last = std::make_unique<CSummaryItem>();
  last->m_nBib = 8001;
  m_rows.AddSummaryRow(std::move(last));
  EXPECT_EQ(m_rows.GetCount(), 6001u);
  EXPECT_EQ(m_rows.GetRow(6000).m_nBib, 8001);
  const std::string log = testkit::ReadFile(m_dir.Path() / "Vantorix.log");
  EXPECT_NE(log.find("Purge Summary Window content..."), std::string::npos);
  EXPECT_NE(log.find("Purge Summary Window done"), std::string::npos);
}

TEST_F(ReplyDecoderTest, RowsAreDrawnInTheirColoursAndColumns) {
  Decode(Res());
  Decode(Res({{19, "4"}, {10, "0"}}));
  ASSERT_EQ(m_rows.GetCount(), 2u);
  ui::LogFont bold;
  bold.weight = 700;
  const std::string name = std::string("Léa MARTIN") + std::string(20, ' ');
  // With characters 7 wide and the row starting at 10, the first column is at 10 + 7 = 17. Each
  // next one adds the width before it and one space: 17 + 42 + 7 = 66, 66 + 175 + 7 = 248, 248 +
  // 84 + 7 = 339, 339 + 28 + 7 = 374. The colour follows the row's flag. A bib that is not drawn
  // leaves the other columns where they are.
  const struct {
    size_t row;
    ui::Color color;
    std::vector<std::string> texts;
    std::vector<int32_t> lefts;
  } cases[] = {
      // One character width of space before each column: 6, 25, 12, 4 and 80 wide.
      {0,
       ui::Rgb(0, 64, 0),
       {"42", name, "00:41:12", ".", "12ème - 1ère F - 3ème SEF"},
       {17, 66, 248, 339, 374}},
      // Bib 0 shows nothing.
      {1,
       ui::Rgb(160, 70, 0),
       {name, "00:41:12", ".", "Coureur marqué comme ayant pris le départ"},
       {66, 248, 339, 374}},
  };
  for (const auto& c : cases) {
    ui::RecordingSurface surface({2000, 100}, 7, 14);
    const platform::Rect row{10, 20, 1500, 36};
    DrawSummaryRow(surface, row, m_rows.GetRow(c.row), bold);
    const auto fills = surface.OpsOf("fill");
    ASSERT_EQ(fills.size(), 1u);
    // The whole row is painted white once, so text left from an earlier drawing cannot show
    // through.
    EXPECT_EQ(fills[0].rect, row);
    EXPECT_EQ(fills[0].color, ui::Rgb(255, 255, 255));
    const auto texts = surface.OpsOf("text");
    ASSERT_EQ(texts.size(), c.texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(texts[i].text, c.texts[i]);
      EXPECT_EQ(texts[i].color, c.color);
      // The weight is 400 although the font handed in has 700, so a row does not take over the
      // weight of that font.
      EXPECT_EQ(texts[i].font.weight, 400);
      EXPECT_EQ(texts[i].rect.left, c.lefts[i]) << i;
      EXPECT_EQ(texts[i].rect.top, 20) << "the row's middle less 8";
      // Each text is clipped from the left edge of its own column.
      ASSERT_TRUE(texts[i].clip.has_value());
      EXPECT_EQ(texts[i].clip->left, c.lefts[i]);
    }
  }
}

TEST(OrdinalTextTest, FrenchAndEnglish) {
  // In French the number 1 alone depends on the sex, so 21 stays 21ème, and a sex other than F or
  // M falls back to ème. In English the last two digits count: 11, 12, 13, 111 and 112 take th,
  // while 21 and 122 take st and nd. A rank of 0 shows a question mark for its number.
  const struct {
    int32_t n;
    const char* sex;
    const char* french;
    const char* english;
  } cases[] = {
      {0, "F", "?ème", "?th"},     {1, "F", "1ère", "1st"},     {1, "M", "1er", "1st"},
      {1, "X", "1ème", "1st"},     {2, "M", "2ème", "2nd"},     {3, "M", "3ème", "3rd"},
      {11, "M", "11ème", "11th"},  {12, "F", "12ème", "12th"},  {13, "F", "13ème", "13th"},
      {21, "F", "21ème", "21st"},  {111, "M", "111ème", "111th"}, {112, "M", "112ème", "112th"},
      {122, "M", "122ème", "122nd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrdinalText(c.n, c.sex, true), c.french) << c.n;
    EXPECT_EQ(OrdinalText(c.n, c.sex, false), c.english) << c.n;
  }
}

}  // namespace
