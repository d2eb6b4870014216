/*
 * Checks a replayed detection file from a single text line up to what the window says about it.
 * Lines are parsed into CDetection records, a whole file is loaded, sorted by time and cleared of
 * doubles, and a count, a selection and a playing state are turned into texts and button states.
 * The tests build on one another: the file tests read their results back through the list text
 * that an earlier test checks on its own.
 */
#include "timer/replay_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

using vantorix::CChrono;
using vantorix::CDetection;

TEST(ReplayDetection, ReadsTheLinesOfEveryLayoutAndRefusesTheOthers) {
  // One character more than a word may have. The last case takes substr(1), which leaves 255, so
  // the two cases sit on either side of the limit.
  const std::string longWord(256, '4');
  struct Case {
    std::string line;
    bool ok;
    const char* source;
    const char* bib;
    CChrono time;
    const char* why;
  };
  // The number of words decides where the fields lie. With five or more, source, bib and time are
  // words 2, 3 and 5; with four they are words 2, 3 and 4; with three they are words 1, 2 and 3.
  // Times become seconds and milliseconds: 23:58:10.20 is 82800 + 3480 + 10 = 86290 s and 200 ms.
  const Case kCases[] = {
      {"3\t31\t12\t1\t23:58:10.20", true, "31", "12", CChrono(86290, 200), "a run file's line"},
      {"2\tZIEL\t012\t1\t10:15:23.05\t2\r", true, "ZIEL", "012", CChrono(36923, 50),
       "an export line: the sixth word is not read, CR is a blank"},
      {"7 31 5 10:00:00", true, "31", "5", CChrono(36000, 0), "four words: number first"},
      {"  A 9 1:02:03.4", true, "A", "9", CChrono(3723, 400), "three words, blanks before"},
      {"A 9 0:00:00.5", true, "A", "9", CChrono(0, 500), "\".5\" is half a second"},
      {"31 12", false, "", "", CChrono(), "two words"},
      {"", false, "", "", CChrono(), "an empty line"},
      {"1\t31\t12\t1\t10:61:00.00", false, "", "", CChrono(), "minutes of 61"},
      {"1\t31\t12\t1\tdix heures", false, "", "", CChrono(), "five words, no time at the fifth"},
      {"1\t31\t" + longWord + "\t1\t10:00:00.00", false, "", "", CChrono(), "a 256-character bib"},
      {"1\t31\t" + longWord.substr(1) + "\t1\t10:00:00.00", true, "31", "", CChrono(36000, 0),
       "255 characters are kept"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CDetection d;
    // A value no line contains, so that a refused line which had already stored its source would
    // show.
    d.m_strSource = "before";
    ASSERT_EQ(d.Parse(c.line), c.ok);
    if (!c.ok) {
      EXPECT_EQ(d.m_strSource, "before") << "a refused line leaves the record";
      continue;
    }
    EXPECT_EQ(d.m_strSource, c.source);
    // An empty bib in the table stands for the 255-character word, which is built at run time and
    // has no literal to compare with.
    if (*c.bib != 0) EXPECT_EQ(d.m_strBib, c.bib);
    else EXPECT_EQ(d.m_strBib, longWord.substr(1));
    EXPECT_EQ(d.m_time, c.time);
  }
}

// The command begins with 1 even for a line numbered 3, and a three-word line gets the same frame.
// Hours are not wrapped at 24, and a fraction of .5 is written with two digits as .50.
TEST(ReplayDetection, CommandAndListTextCarryTheTimeAsWritten) {
  CDetection d;
  ASSERT_TRUE(d.Parse("3\t31\t12\t1\t25:03:07.45"));
  EXPECT_EQ(d.FormatCommand(), "AddDozClock(1\t31\t12\t1\t25:03:07.45)");
  EXPECT_EQ(d.FormatListText(7), "0007\t31\t12\t25:03:07.45");
  ASSERT_TRUE(d.Parse("A 9 0:00:01.5"));
  EXPECT_EQ(d.FormatCommand(), "AddDozClock(1\tA\t9\t1\t00:00:01.50)");
}

// Run-file and export lines, a duplicate, lines out of order, a line of 3000 characters whose
// end read on its own would be a detection of bib 77, and a bad time.
TEST(ReplayDetectionFile, ListsEachPassingOnceInTimeOrder) {
  testkit::TempDir dir;
  const std::string longLine =
      std::string(2047, ' ') + "9\t31\t77\t1\t10:00:07.00" + std::string(3000 - 2047 - 21, ' ');
  ASSERT_EQ(longLine.size(), 3000u);
  const std::string bytes = "1\t31\t5\t1\t10:00:05.00\n"
                            "2\t31\t3\t1\t10:00:03.00\t1\r\n"
                            "3\t31\t5\t1\t10:00:05.00\t2\r\n" +
                            longLine + "\n" +
                            "4\t31\t8\t1\t10:00:01.50\n"
                            "5\t31\t9\t1\t10:0x:00.00\n"
                            "\n"
                            "6\t32\t5\t1\t10:00:05.00";
  testkit::WriteFile(dir / "replay.doz", bytes);
  std::vector<std::string> told;
  vantorix::CReplayLoad load = vantorix::LoadDetectionFile(
      (dir / "replay.doz").string(), [&](const std::string& text) { told.push_back(text); });
  ASSERT_TRUE(load.m_bOpened);
  EXPECT_EQ(load.m_nAccepted, 5);
  std::vector<std::string> listed;
  int32_t position = 1;
  for (const auto& record : load.m_records) listed.push_back(record->FormatListText(position++));
  // Sources 31 and 32 saw bib 5 at the same time; they are two detections, so the source takes
  // part in the comparison.
  EXPECT_EQ(listed, (std::vector<std::string>{"0001\t31\t8\t10:00:01.50",
                                              "0002\t31\t3\t10:00:03.00",
                                              "0003\t31\t5\t10:00:05.00",
                                              "0004\t32\t5\t10:00:05.00"}));
  EXPECT_EQ(told, (std::vector<std::string>{"Tri\n5 détections",
                                            "Elimination\ndes doublons\n5 détections",
                                            "Remplissage\nde la liste\n5 détections"}));

  const vantorix::CReplayLoad missing =
      vantorix::LoadDetectionFile((dir / "missing.doz").string());
  EXPECT_FALSE(missing.m_bOpened);
  EXPECT_TRUE(missing.m_records.empty());
}

// Doubles lie apart when the sort leaves equal times in any order: every one still goes.
TEST(ReplayDetectionFile, DoublesAmongEqualTimesAllGo) {
  // Three of A 1 and two of B 2 share 10:00:00 and are interleaved, so comparing neighbours alone
  // could miss some. One of each stays, plus A 1 at 9:00:00, which makes three.
  vantorix::CDetectionList records;
  for (const char* line : {"A 1 10:00:00", "B 2 10:00:00", "A 1 10:00:00", "B 2 10:00:00",
                           "A 1 9:00:00", "A 1 10:00:00"}) {
    records.push_back(std::make_unique<CDetection>());
    ASSERT_TRUE(records.back()->Parse(line));
  }
  vantorix::SortAndDeduplicate(records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]->m_time, CChrono(32400, 0));
  for (size_t i = 1; i < records.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(*records[i] == *records[j]);
}

TEST(ReplayStatus, TextsAndButtonsOfEachSituation) {
  struct Case {
    int32_t count, selection;
    bool playing;
    std::string text;
    // Without a value the button is to be left as it is, which differs from false, where it is
    // disabled.
    std::optional<bool> play;
    bool sendNext, pause, rewind;
    std::optional<bool> frequencyAndList;
    const char* why;
  };
  // Selection is a zero-based index and -1 means no line. Selection 1 of 4 reads 2/4 while
  // playing, the line about to go, but 1/4 when stopped, the number already sent.
  const Case kCases[] = {
      {0, -1, false, "Aucune détecction chargée", false, false, false, false, std::nullopt,
       "nothing loaded"},
      {4, 1, true, "4 détections chargées\n\nPrêt à envoyer\n2/4", false, false, true, false, false,
       "playing, a line to send"},
      {4, -1, true, "4 détections chargées\n\nTerminé : 4/4", false, false, false, true, true,
       "playing, past the last line"},
      {4, 1, false, "4 détections chargées\n\nEnvoyé : 1/4", true, true, false, true, true,
       "stopped, a line selected"},
      {4, -1, false, "4 détections chargées\n\nTerminé : 4/4", std::nullopt, false, false, true,
       true, "stopped past the last line: Jouer as it was"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const vantorix::CReplayStatus s = vantorix::GetReplayStatus(c.count, c.selection, c.playing);
    EXPECT_EQ(s.m_strText, c.text);
    EXPECT_EQ(s.m_bPlay, c.play);
    EXPECT_EQ(s.m_bSendNext, c.sendNext);
    EXPECT_EQ(s.m_bPause, c.pause);
    EXPECT_EQ(s.m_bRewind, c.rewind);
    EXPECT_EQ(s.m_bFrequencyAndList, c.frequencyAndList);
  }
}

}  // namespace
