/*
 * Checks the JSON export of races both as text from MakeRacesJson and through ExportJsonRaces,
 * which goes from the race chooser to the file chooser to a closing message. The fixture puts a
 * recording double in place of the race chooser, and the headless backend answers the rest from
 * its queues, filled before the call. Whole files are compared character by character, blanks
 * included. As that cannot prove the text is valid JSON, a separate reader parses it and gives
 * back the decoded strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_fixture.h"
#include "model/doz_detector.h"
#include "document/document_host.h"
#include "model/tri_classement.h"
#include "operations/races_json.h"
#include "services/text_encoding.h"

namespace {

using optest::Hms;

// A small strict JSON reader: true when the whole text is one JSON value; the string values
// and keys met, decoded, go to `strings` in order.
class JsonReader {
 public:
  // Keeps a view and not a copy, so the text has to outlive the reader.
  explicit JsonReader(std::string_view text) : m_text(text) {}
  // Parses one value and accepts nothing but blanks after it. The position is not reset, so a
  // reader serves for one call.
  bool Read() {
    if (!Value()) return false;
    Blanks();
    return m_at == m_text.size();
  }
  std::vector<std::string> strings;

 private:
  void Blanks() {
    while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                    m_text[m_at] == '\r' || m_text[m_at] == '\n'))
      ++m_at;
  }
  // Blanks are skipped even when `c` is not found; beyond them the position moves only on a match,
  // so a caller can try one character and then another.
  bool Eat(char c) {
    Blanks();
    if (m_at < m_text.size() && m_text[m_at] == c) {
      ++m_at;
      return true;
    }
    return false;
  }
  // substr stops at the end of the text, so a word cut short compares unequal instead of reading
  // past the end.
  bool Word(std::string_view word) {
    if (m_text.substr(m_at, word.size()) != word) return false;
    m_at += word.size();
    return true;
  }
  // Blanks are allowed before the opening quote; after it every character counts. Text that ends
  // before the closing quote is an error, and nothing is added to `strings`.
  bool String() {
    if (!Eat('"')) return false;
    std::string out;
    while (m_at < m_text.size()) {
      const char c = m_text[m_at++];
      if (c == '"') {
        strings.push_back(out);
        return true;
      }
      // JSON wants characters below 0x20 escaped. The cast matters where char is signed: the bytes
      // of an accented letter would be negative and fail this test.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last character has nothing to escape.
      if (m_at >= m_text.size()) return false;
      const char e = m_text[m_at++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (m_at + 4 > m_text.size()) return false;
          const unsigned long code = std::stoul(std::string(m_text.substr(m_at, 4)), nullptr, 16);
          m_at += 4;
          if (code >= 0x80) return false;  // the writer escapes control characters only
          // Below 0x80 a code is a single byte in UTF-8, so it can be added as it is.
          out += static_cast<char>(code);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  // Takes an optional minus, then digits and points, and fails when nothing was taken.
  bool Number() {
    const size_t from = m_at;
    if (m_at < m_text.size() && m_text[m_at] == '-') ++m_at;
    while (m_at < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_at])) ||
                                    m_text[m_at] == '.'))
      ++m_at;
    return m_at > from;
  }
  // Calls itself for the members of objects and the elements of arrays. The first character that
  // is not a blank decides the kind of value.
  bool Value() {
    Blanks();
    if (m_at >= m_text.size()) return false;
    const char c = m_text[m_at];
    if (c == '{') {
      ++m_at;
      // The empty object is settled here, because the loop below demands at least one member.
      // After a comma it demands another, so a comma before the closing brace is an error.
      if (Eat('}')) return true;
      do {
        if (!String() || !Eat(':') || !Value()) return false;
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++m_at;
      if (Eat(']')) return true;
      // As with objects, a comma has to be followed by a value: at "]" the call of Value ends in
      // Number, which takes nothing and fails. A separator written after the last detector or
      // split would be caught here.
      do {
        if (!Value()) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') return String();
    if (c == 't') return Word("true");
    if (c == 'f') return Word("false");
    // Whatever matched nothing above ends here, so an unknown letter fails because no digit is
    // found.
    return Number();
  }
  std::string_view m_text;
  // Each step forward is checked against the end first, so this stays at or below the size of the
  // text.
  size_t m_at = 0;
};

// The race chooser answers as the test says.
class RacesJsonChooserDialogs : public IObjectDialogs {
 public:
  // `choice.selected` works both ways: it brings the races proposed and takes back the answer. The
  // proposal is therefore saved before it is replaced, and on Cancel it is left untouched.
  bool SelectRace(CRimboDoc&, const std::vector<CCourse*>& races, RaceChoice& choice) override {
    ++asked;
    offered = races;
    multiple = choice.multiple;
    allRaces = choice.allRacesEntry;
    proposed = choice.selected;
    if (cancel) return false;
    choice.selected = selected;
    return true;
  }
  // Counts cancelled calls too, since it is raised before `cancel` is looked at.
  int asked = 0;
  bool cancel = false;
  bool multiple = false;
  // Starts as the opposite of what the test expects, as `multiple` does, so the check can pass
  // only if the chooser was really called.
  bool allRaces = true;
  std::vector<CCourse*> offered;
  std::vector<CCourse*> proposed;
  std::vector<CCourse*> selected;
};

// Takes the race's next free detector, so detectors are numbered from 0 in the order of the calls;
// SetSplit refers to them by these numbers.
CDozDetector& AddDetector(CCourse& race, const std::string& id, uint16_t role, double first,
                          int32_t maxPassings, int32_t laps, std::vector<double> others) {
  CDozDetector& detector = race.GetDetector(race.m_wDetectorCount++);
  detector.m_strId = id;
  detector.m_wRole = role;
  detector.m_dFirstDistance = first;
  detector.m_nMaxPassings = maxPassings;
  // A detector limited to some passings needs at least one; with a limit of 0 the minimum is 0
  // too.
  detector.m_nMinPassings = maxPassings > 0 ? 1 : 0;
  detector.m_bHaveLaps = laps;
  detector.m_otherDistances = std::move(others);
  return detector;
}

// `from` and `to` are detector numbers. As the expected text shows, -1 in `from` is written as an
// empty id and -1 in `to` as the arrival detector's.
void SetSplit(CCourse& race, int slot, const std::string& label, int32_t from, int32_t fromPass,
              int32_t to, int32_t toPass) {
  CTriClassement& split = race.m_splits[static_cast<size_t>(slot)];
  split.m_strLabel = label;
  split.m_section = CIntermDesc(from, fromPass, to, toPass);
  // Shown in the rankings unless the test clears it afterwards, as it does for slot 6.
  split.m_bIncludeInRanking = 1;
}

class RacesJsonTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    m_doc.SetObjectDialogs(&m_dialogs);
  }
  void TearDown() override {
    // The dialogs belong to this class and the document to its base. Members of the derived class
    // are destroyed first, so the document must let go of the pointer here.
    m_doc.SetObjectDialogs(nullptr);
    ExportTest::TearDown();
  }
  RacesJsonChooserDialogs m_dialogs;
};

// Every line of the document ends with CR LF.
std::string Crlf(std::string_view text) {
  // Puts a CR before each LF, so the expected texts have to be written with LF alone.
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A race without detectors or splits still has both lists, opened and closed on lines of their
// own. The blanks before most line ends belong to the format and are compared too.
const char* const kEmptyRace =
    "{\n"
    "  \"races\" : [ \n"
    "    { \n"
    "      \"name\" : \"Dix km\", \n"
    "      \"type\" : \"REGULAR\", \n"
    "      \"distance\" : 10.000, \n"
    "      \"departureTime\" : \"00:00:00.00\", \n"
    "      \"detectors\" : [ \n"
    "      ], \n"
    "      \"splitTimes\" : [ \n"
    "      ] \n"
    "    } \n"
    "  ] \n"
    "} \n";

TEST_F(RacesJsonTest, OnlyRaceIsWrittenWithoutChooserAndATxtNameIsKept) {
  // An empty start time, which the file shows as "00:00:00.00" instead of leaving the field out.
  CCourse* race = AddRace("Dix km", CChrono());
  race->m_dDistance = 10.0;
  m_ui.QueueFile(PathOf("courses.txt"));
  m_ui.QueueAnswer(ui::IDOK, "Export JSON terminé");
  ExportJsonRaces(m_doc);
  EXPECT_EQ(m_dialogs.asked, 0);
  ASSERT_EQ(m_ui.FileChoosers().size(), 1u);
  EXPECT_EQ(m_ui.FileChoosers()[0].title, "Exporter sous...");
  // The name of a single race goes into the proposed file name; when two races are exported, a
  // later test expects just "Races-.json".
  EXPECT_EQ(m_ui.FileChoosers()[0].fileName, "Races--Dix km.json");
  EXPECT_EQ(Read("courses.txt"), Crlf(kEmptyRace));
  // Exporting reads the document and must not mark it as changed.
  EXPECT_FALSE(m_doc.IsModified());

  // A name without extension gets ".json".
  m_ui.QueueFile(PathOf("courses"));
  m_ui.QueueAnswer(ui::IDOK, "Export JSON terminé");
  ExportJsonRaces(m_doc);
  EXPECT_EQ(Read("courses.json"), Crlf(kEmptyRace));
}

TEST_F(RacesJsonTest, DetectorsAndSplitsAreWrittenByTheirRules) {
  // With this off, times have two decimals, cut and not rounded: the 678 milliseconds of the start
  // become ".67".
  g_bUseMilliIO = false;
  CCourse* race = AddRace("Trail", Hms(9, 30, 5, 678));
  race->m_dDistance = 2.1234;
  race->m_nRaceType = CCourse::kBackyard;
  // One entry of "otherDistances" is expected with laps on, and with laps off one fewer than the
  // passings allowed, but at least one. A missing entry is written as 0.000, as for this empty
  // table.
  AddDetector(*race, "DEP", CDozDetector::kRoleStart, 0.0, 1, 1, {});
  // Laps off, three passings: entries 0 and 1 of the table.
  AddDetector(*race, "I1", CDozDetector::kRoleIntermediate, 1.23456, 3, 0, {1.8, 2.0, 9.9});
  // Laps on: entry 0 only.
  AddDetector(*race, "I2", CDozDetector::kRoleIntermediate, 1.5, 3, 1, {0.5, 7.0});
  // No limit of passings, and still the first entry, 3.25, is written. This is the one detector
  // with the three options set, so their "true" can be told from the "false" of the others.
  CDozDetector& arrival = AddDetector(*race, "ARR", CDozDetector::kRoleArrival, 0.0, 0, 0, {3.25});
  arrival.m_bUseFirstPassingAsStart = 1;
  arrival.m_bUseLastPassingAsArrival = 1;
  arrival.m_bIgnoreExtraPassings = 1;
  // Two roles at once, one passing, an empty table.
  AddDetector(*race, "MIX", CDozDetector::kRoleStart | CDozDetector::kRoleArrival, 0.0, 1, 0, {});
  SetSplit(*race, 0, "Total", -1, 1, -1, 1);
  SetSplit(*race, 1, "-", -1, 1, 1, 1);  // not in use
  // Slots 2 and 5 are left as the race made them and give no entry; the others appear in the order
  // of their slots.
  SetSplit(*race, 3, "Km 1.2", -1, 1, 1, 1);
  // From I1 at 1.23456 to the arrival at 2.1234: the split is the difference, 0.88884, and the
  // cumulated distance is that of its end, 2.12340.
  SetSplit(*race, 4, "Fin", 1, 1, -1, 1);
  // The second passing of "DEP" has no distance in its empty table and counts as 0, so the split
  // to I2 measures the full 1.5. It is expected with three decimals, where 2.1234 needs five.
  SetSplit(*race, 6, "Tour", 0, 2, 2, 1);
  race->m_splits[6].m_bIncludeInRanking = 0;
  race->m_splits[6].m_bLogicaActualTime = 1;
  // The race has five detectors, 0 to 4, so 9 names none: the id is written empty and both
  // distances as 0.000, and the entry stays in the list.
  SetSplit(*race, 7, "Trop loin", 0, 1, 9, 1);
  CCourse* relay = AddRace("Relais", CChrono());
  relay->m_nRaceType = CCourse::kRelay;
  // Expected as 1.000: the double nearest to 1.0005 lies just below it, so three decimals round
  // down.
  relay->m_dDistance = 1.0005;

  // Written with LF and converted by Crlf for the comparison. The comma between two entries stands
  // on a line of its own, and a detector with two roles gets "error" as its role.
  const std::string expected =
      "{\n"
      "  \"races\" : [ \n"
      "    { \n"
      "      \"name\" : \"Trail\", \n"
      "      \"type\" : \"BACKYARD\", \n"
      "      \"distance\" : 2.123, \n"
      "      \"departureTime\" : \"09:30:05.67\", \n"
      "      \"detectors\" : [ \n"
      "          { \n"
      "            \"id\" : \"DEP\", \n"
      "            \"role\" : \"START\", \n"
      "            \"firstDistance\" : 0.000, \n"
      "            \"haveLaps\" : true, \n"
      "            \"otherDistances\" : [ 0.000 ],\n"
      "            \"minPassings\" : 1, \n"
      "            \"maxPassings\" : 1, \n"
      "            \"useFirstPassingAsStart\" : false, \n"
      "            \"useLastPassingAsArrival\" : false, \n"
      "            \"ignoreExtraPassings\" : false \n"
      "          } \n"
      "          , \n"
      "          { \n"
      "            \"id\" : \"I1\", \n"
      "            \"role\" : \"INTERM\", \n"
      "            \"firstDistance\" : 1.235, \n"
      "            \"haveLaps\" : false, \n"
      "            \"otherDistances\" : [ 1.800, 2.000 ],\n"
      "            \"minPassings\" : 1, \n"
      "            \"maxPassings\" : 3, \n"
      "            \"useFirstPassingAsStart\" : false, \n"
      "            \"useLastPassingAsArrival\" : false, \n"
      "            \"ignoreExtraPassings\" : false \n"
      "          } \n"
      "          , \n"
      "          { \n"
      "            \"id\" : \"I2\", \n"
      "            \"role\" : \"INTERM\", \n"
      "            \"firstDistance\" : 1.500, \n"
      "            \"haveLaps\" : true, \n"
      "            \"otherDistances\" : [ 0.500 ],\n"
      "            \"minPassings\" : 1, \n"
      "            \"maxPassings\" : 3, \n"
      "            \"useFirstPassingAsStart\" : false, \n"
      "            \"useLastPassingAsArrival\" : false, \n"
      "            \"ignoreExtraPassings\" : false \n"
      "          } \n"
      "          , \n"
      "          { \n"
      "            \"id\" : \"ARR\", \n"
      "            \"role\" : \"ARRIVAL\", \n"
      "            \"firstDistance\" : 0.000, \n"
      "            \"haveLaps\" : false, \n"
      "            \"otherDistances\" : [ 3.250 ],\n"
      "            \"minPassings\" : 0, \n"
      "            \"maxPassings\" : 0, \n"
      "            \"useFirstPassingAsStart\" : true, \n"
      "            \"useLastPassingAsArrival\" : true, \n"
      "            \"ignoreExtraPassings\" : true \n"
      "          } \n"
      "          , \n"
      "          { \n"
      "            \"id\" : \"MIX\", \n"
      "            \"role\" : \"error\", \n"
      "            \"firstDistance\" : 0.000, \n"
      "            \"haveLaps\" : false, \n"
      "            \"otherDistances\" : [ 0.000 ],\n"
      "            \"minPassings\" : 1, \n"
      "            \"maxPassings\" : 1, \n"
      "            \"useFirstPassingAsStart\" : false, \n"
      "            \"useLastPassingAsArrival\" : false, \n"
      "            \"ignoreExtraPassings\" : false \n"
      "          } \n"
      "      ], \n"
      "      \"splitTimes\" : [ \n"
      "          { \n"
      "            \"label\" : \"Total\", \n"
      "            \"idFrom\" : \"\", \n"
      "            \"passFrom\" : 1, \n"
      "            \"idTo\" : \"ARR\", \n"
      "            \"passTo\" : 1, \n"
      "            \"splitDistance\" : 2.12340, \n"
      "            \"cumulatedDistance\" : 2.12340, \n"
      "            \"displayInRankings\" : true, \n"
      "            \"isLogicaActualTime\" : false \n"
      "          } \n"
      "          , \n"
      "          { \n"
      "            \"label\" : \"Km 1.2\", \n"
      "            \"idFrom\" : \"\", \n"
      "            \"passFrom\" : 1, \n"
      "            \"idTo\" : \"I1\", \n"
      "            \"passTo\" : 1, \n"
      "            \"splitDistance\" : 1.23456, \n"
      "            \"cumulatedDistance\" : 1.23456, \n"
      "            \"displayInRankings\" : true, \n"
      "            \"isLogicaActualTime\" : false \n"
      "          } \n"
      "          , \n"
      "          { \n"
      "            \"label\" : \"Fin\", \n"
      "            \"idFrom\" : \"I1\", \n"
      "            \"passFrom\" : 1, \n"
      "            \"idTo\" : \"ARR\", \n"
      "            \"passTo\" : 1, \n"
      "            \"splitDistance\" : 0.88884, \n"
      "            \"cumulatedDistance\" : 2.12340, \n"
      "            \"displayInRankings\" : true, \n"
      "            \"isLogicaActualTime\" : false \n"
      "          } \n"
      "          , \n"
      "          { \n"
      "            \"label\" : \"Tour\", \n"
      "            \"idFrom\" : \"DEP\", \n"
      "            \"passFrom\" : 2, \n"
      "            \"idTo\" : \"I2\", \n"
      "            \"passTo\" : 1, \n"
      "            \"splitDistance\" : 1.500, \n"
      "            \"cumulatedDistance\" : 1.500, \n"
      "            \"displayInRankings\" : false, \n"
      "            \"isLogicaActualTime\" : true \n"
      "          } \n"
      "          , \n"
      "          { \n"
      "            \"label\" : \"Trop loin\", \n"
      "            \"idFrom\" : \"DEP\", \n"
      "            \"passFrom\" : 1, \n"
      "            \"idTo\" : \"\", \n"
      "            \"passTo\" : 1, \n"
      "            \"splitDistance\" : 0.000, \n"
      "            \"cumulatedDistance\" : 0.000, \n"
      "            \"displayInRankings\" : true, \n"
      "            \"isLogicaActualTime\" : false \n"
      "          } \n"
      "      ] \n"
      "    } \n"
      "    , \n"
      "    { \n"
      "      \"name\" : \"Relais\", \n"
      "      \"type\" : \"RELAY\", \n"
      "      \"distance\" : 1.000, \n"
      "      \"departureTime\" : \"00:00:00.00\", \n"
      "      \"detectors\" : [ \n"
      "      ], \n"
      "      \"splitTimes\" : [ \n"
      "      ] \n"
      "    } \n"
      "  ] \n"
      "} \n";

  // Both races chosen, the relay first in the list the chooser gives back.
  CCourse* other = AddRace("Autre");
  // Two of the three races are chosen. "Autre" is offered by the chooser but must not appear in
  // the file.
  m_dialogs.selected = {race, relay};
  m_ui.QueueFile(PathOf("races.json"));
  m_ui.QueueAnswer(ui::IDOK, "Export JSON terminé");
  ExportJsonRaces(m_doc);
  EXPECT_EQ(m_dialogs.asked, 1);
  EXPECT_TRUE(m_dialogs.multiple);
  EXPECT_FALSE(m_dialogs.allRaces);
  EXPECT_EQ(m_dialogs.offered, (std::vector<CCourse*>{race, relay, other}));
  // No race filter in the main window: the first race is proposed.
  EXPECT_EQ(m_dialogs.proposed, std::vector<CCourse*>{race});
  ASSERT_EQ(m_ui.FileChoosers().size(), 1u);
  EXPECT_EQ(m_ui.FileChoosers()[0].fileName, "Races-.json");
  const std::string written = Read("races.json");
  EXPECT_EQ(written, Crlf(expected));
  // The expected text was typed by hand and could itself be wrong JSON, so what was written is
  // parsed as well.
  JsonReader reader(written);
  EXPECT_TRUE(reader.Read());
}

TEST_F(RacesJsonTest, MillisecondsFollowTheSetting) {
  g_bUseMilliIO = true;
  CCourse* race = AddRace("Trail", Hms(9, 30, 5, 678));
  const std::string text = MakeRacesJson({race});
  // The wanted part ends in a bare LF, so MakeRacesJson gives lines without CR; the CR LF pairs
  // checked elsewhere belong to the file.
  EXPECT_NE(text.find("\"departureTime\" : \"09:30:05.678\", \n"), std::string::npos) << text;
}

TEST_F(RacesJsonTest, AnyNameGivesValidUtf8Json) {
  // A quote, a backslash, a tab, a line end, another control character and an accented letter.
  const std::string name = "Le \"Grand\" \\ Trail\tdes Crêtes\r\n\x01 été";
  CCourse* race = AddRace(name);
  // The id and the label below carry a quote and a backslash, so the escaping is tested on
  // detectors and splits and not just on the race's name.
  AddDetector(*race, "A\"B", CDozDetector::kRoleArrival, 0.0, 1, 0, {});
  SetSplit(*race, 0, "Côte\\Sommet", -1, 1, -1, 1);
  const std::string text = MakeRacesJson({race});
  EXPECT_NE(text.find("\"name\" : \"Le \\\"Grand\\\" \\\\ Trail\\tdes Cr\xC3\xAAtes\\r\\n\\u0001 "
                      "\xC3\xA9t\xC3\xA9\", \n"),
            std::string::npos)
      << text;
  // Checked apart from the parsing, because the reader passes bytes from 0x80 up through
  // unexamined.
  EXPECT_TRUE(IsValidUtf8(text));
  JsonReader reader(text);
  ASSERT_TRUE(reader.Read()) << text;
  std::string utf8Name;
  // The decoded text is UTF-8 while the name in memory is not, so the name is converted before the
  // two are compared.
  AnsiToUtf8(name, utf8Name);
  // `strings` holds the keys among the values, so the test searches the list instead of counting
  // positions.
  const auto has = [&](const std::string& s) {
    return std::find(reader.strings.begin(), reader.strings.end(), s) != reader.strings.end();
  };
  EXPECT_TRUE(has(utf8Name));
  EXPECT_TRUE(has("A\"B"));
  EXPECT_TRUE(has("C\xC3\xB4te\\Sommet"));
}

TEST_F(RacesJsonTest, CancelAndEmptyChoiceWriteNothing) {
  // Two races, because a single one would be exported without asking the chooser.
  AddRace("A");
  AddRace("B");
  m_dialogs.cancel = true;
  ExportJsonRaces(m_doc);
  m_dialogs.cancel = false;
  // The chooser is confirmed this time, but with no race ticked; the command has to stop as it
  // does on Cancel.
  m_dialogs.selected = {};
  ExportJsonRaces(m_doc);
  EXPECT_EQ(m_ui.FileChoosers().size(), 0u);
  // Cancel in the file chooser.
  m_dialogs.selected = {m_doc.GetCourseList().front().get()};
  // An empty optional plays Cancel in the file chooser, which this third run does reach.
  m_ui.QueueFile(std::nullopt);
  ExportJsonRaces(m_doc);
  EXPECT_EQ(m_dialogs.asked, 3);
  // No race: nothing asked.
  m_doc.GetCourseList().clear();
  // With no race left the command ends before the chooser, so the count stays at the three runs
  // above.
  ExportJsonRaces(m_doc);
  EXPECT_EQ(m_dialogs.asked, 3);
}

TEST_F(RacesJsonTest, FileThatCannotBeCreatedIsReported) {
  AddRace("Dix km");
  // The folder is not there, so creating the file fails after the name was chosen, and the user
  // has to be told by a message.
  const std::string path = PathOf("missing-folder/races.json");
  m_ui.QueueFile(path);
  m_ui.QueueAnswer(ui::IDOK, "Erreur création de fichier");
  ExportJsonRaces(m_doc);
}

TEST(RacesJsonNames, RolesAndTypes) {
  // The roles are single bits. Combinations such as 5, which is 1 and 4 together, no bit at all
  // and the unknown bit 16 give "error", the text expected for the detector "MIX" above.
  const struct {
    uint16_t role;
    const char* name;
  } roles[] = {{1, "START"}, {2, "INTERM"}, {4, "ARRIVAL"}, {8, "START_MARK"},
               {0, "error"}, {5, "error"},  {3, "error"},   {16, "error"}};
  for (const auto& c : roles) EXPECT_EQ(DetectorRoleJsonName(c.role), c.name) << c.role;
  EXPECT_EQ(RaceTypeJsonName(1), "RELAY");
  EXPECT_EQ(RaceTypeJsonName(3), "BACKYARD");
  // Types 0 and 2 share one name, so the type cannot be told back from "REGULAR".
  EXPECT_EQ(RaceTypeJsonName(0), "REGULAR");
  EXPECT_EQ(RaceTypeJsonName(2), "REGULAR");
}

}  // namespace
