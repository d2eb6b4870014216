/*
 * Checks the one-line text form of a split definition: writing it, reading it back, and what
 * happens with incomplete or foreign texts. Items inside a definition are separated by a backslash
 * and whole definitions by the byte 0xA4, so neither may survive inside a label or another text.
 * Reading either accepts a text or leaves the definition in its reset state, and the list
 * functions at the end build on this to fill a race's slots.
 */
#include "model/tri_classement.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The reset state is not all zeros: the three ranking and display flags are on, the other two off.
void ExpectReset(const CTriClassement& d) {
  EXPECT_EQ(d.m_strLabel, "");
  EXPECT_EQ(d.m_section, CIntermDesc());
  EXPECT_EQ(d.m_bIncludeInRanking, 1);
  EXPECT_EQ(d.m_bShowRunnerRank, 1);
  EXPECT_EQ(d.m_bSpare, 1);
  EXPECT_EQ(d.m_bLogicaActualTime, 0);
  EXPECT_EQ(d.m_bIncludePenalties, 0);
  EXPECT_EQ(d.m_strFedDiscipline, "");
  EXPECT_EQ(d.m_strFedTimeType, "");
}

// Reset turns the three flags on, so they are cleared after it; in the other order the slot would
// not be free.
CTriClassement FreeSlot() {
  CTriClassement d;
  d.Reset("-");
  d.m_bIncludeInRanking = d.m_bShowRunnerRank = d.m_bSpare = 0;
  return d;
}

}  // namespace

TEST(CTriClassement, FreeSlotTextForm) {
  // After the tag come eight items: label, section, three flags, a pair of flags joined by a dash,
  // and two texts in which "<>" stands for empty. A backslash also closes the last item.
  EXPECT_EQ(FreeSlot().ToText(), "201904\\-\\-1,1,-1,1\\N\\N\\N\\N-N\\<>\\<>\\");
}

TEST(CTriClassement, TextFormRoundTrip) {
  CTriClassement d;
  d.Reset("Km 10");
  d.m_section = CIntermDesc(3, 2, -1, 1);
  d.m_bIncludeInRanking = 1;
  // Off between two flags that are on, so reading the three in the wrong order shows up.
  d.m_bShowRunnerRank = 0;
  d.m_bSpare = 1;
  d.m_bLogicaActualTime = 1;
  d.m_bIncludePenalties = 1;
  d.m_strFedDiscipline = "Natation";
  d.m_strFedTimeType = "Temps réel";
  const std::string text = d.ToText();
  EXPECT_EQ(text, "201904\\Km 10\\3,2,-1,1\\Y\\N\\Y\\Y-Y\\Natation\\Temps réel\\");

  CTriClassement back;
  ASSERT_EQ(back.FromText(text), 1);
  EXPECT_EQ(back.m_strLabel, d.m_strLabel);
  EXPECT_EQ(back.m_section, d.m_section);
  EXPECT_EQ(back.m_bIncludeInRanking, 1);
  EXPECT_EQ(back.m_bShowRunnerRank, 0);
  EXPECT_EQ(back.m_bSpare, 1);
  EXPECT_EQ(back.m_bLogicaActualTime, 1);
  EXPECT_EQ(back.m_bIncludePenalties, 1);
  EXPECT_EQ(back.m_strFedDiscipline, "Natation");
  EXPECT_EQ(back.m_strFedTimeType, "Temps réel");

  CTriClassement freeBack;
  ASSERT_EQ(freeBack.FromText(FreeSlot().ToText()), 1);
  EXPECT_EQ(freeBack.m_strLabel, "-");
  EXPECT_EQ(freeBack.m_bIncludeInRanking, 0);
  EXPECT_EQ(freeBack.m_strFedDiscipline, "") << "\"<>\" reads as empty";
}

TEST(CTriClassement, ReadsTheFormsItMeets) {
  struct Case {
    const char* text;
    int result;
    int32_t logica;
    int32_t penalties;
    const char* why;
  };
  // The penalties flag normally follows the dash, and exactly nine items let the last one override
  // it: "N-N" with "Yes" gives 1, "Y-Y" with "N" gives 0. With ten items even the ninth has no
  // effect, so "N-N" followed by two "Y" stays 0.
  const Case kCases[] = {
      {"201904\\A\\1,1,-1,1\\Y\\Y\\Y\\N-Y\\<>\\<>\\", 1, 0, 1, "penalties after the dash"},
      {"201904\\A\\1,1,-1,1\\Y\\Y\\Y\\N-N\\<>\\<>\\Yes\\", 1, 0, 1,
       "a ninth item replaces the penalties flag"},
      {"201904\\A\\1,1,-1,1\\Y\\Y\\Y\\Y-Y\\<>\\<>\\N\\", 1, 1, 0, "a ninth item can clear it too"},
      {"201904\\A\\1,1,-1,1\\Y\\Y\\Y\\Y\\<>\\<>\\", 1, 1, 0, "no dash: penalties clear"},
      {"  201904\\A\\1,1,-1,1\\Y\\Y\\Y\\N-N\\<>\\<>  ", 1, 0, 0,
       "blanks around, no closing backslash"},
      {"201904\\A\\1,1,-1,1\\Y\\Y\\Y\\N-N\\<>\\<>\\Y\\Y\\", 1, 0, 0,
       "more than nine items: the extra ones are ignored"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CTriClassement d;
    ASSERT_EQ(d.FromText(c.text), c.result);
    EXPECT_EQ(d.m_strLabel, "A");
    EXPECT_EQ(d.m_bLogicaActualTime, c.logica);
    EXPECT_EQ(d.m_bIncludePenalties, c.penalties);
  }
}

TEST(CTriClassement, RefusedTextsLeaveTheDefinitionReset) {
  const char* const kTexts[] = {
      "201904\\A\\1,1,-1,1\\Y\\Y\\Y\\N-N\\<>\\",  // seven items after the tag
      "   ",
      "",
      "201903\\A\\1,1,-1,1\\Y\\Y\\Y\\N-N\\<>\\<>\\",  // another tag
      "A\\1\\1\\-1\\1",                               // an older stored form
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    CTriClassement d;
    // Filled with values that differ from the reset ones, so anything left over from before the
    // refused text is noticed.
    d.Reset("Old");
    d.m_section = CIntermDesc(2, 2, 4, 4);
    d.m_bLogicaActualTime = 1;
    EXPECT_EQ(d.FromText(text), 0);
    ExpectReset(d);
  }
}

TEST(CTriClassement, SectionNumbersReadUpToTheFirstFailure) {
  CTriClassement d;
  ASSERT_EQ(d.FromText("201904\\A\\2,3\\Y\\Y\\Y\\N-N\\<>\\<>\\"), 1);
  // The two numbers found replace the first two defaults; the others stay at -1 and 1.
  EXPECT_EQ(d.m_section, CIntermDesc(2, 3, -1, 1));
  ASSERT_EQ(d.FromText("201904\\A\\x\\Y\\Y\\Y\\N-N\\<>\\<>\\"), 1);
  // The definition is used again, so this also shows that 2 and 3 from the previous text do not
  // linger when no number can be read.
  EXPECT_EQ(d.m_section, CIntermDesc());
}

TEST(CTriClassement, ParseYesNo) {
  struct Case {
    const char* text;
    int32_t flag;
    const char* why;
  };
  // No text is an error here: whatever is neither "1" nor begins with a capital Y counts as no.
  const Case kCases[] = {
      {"Y", 1, "upper-case Y"},
      {"Yes", 1, "any text beginning with Y"},
      {"y", 0, "lower case y"},
      {"1", 1, "the whole text 1"},
      {"11", 0, "not exactly 1"},
      {"0", 0, "zero"},
      {"N", 0, "N"},
      {"", 0, "empty"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CTriClassement::ParseYesNo(c.text), c.flag);
  }
}

// A label with the separator used to shift every item after it when read back.
TEST(CTriClassement, SeparatorInALabelDoesNotShiftTheItems) {
  CTriClassement d;
  // SetLabel refuses both separators, the one between items and the one between definitions.
  EXPECT_FALSE(d.SetLabel("Km 5\\Km 10"));
  EXPECT_FALSE(d.SetLabel("Km 5\xA4"));
  EXPECT_TRUE(d.SetLabel("Km 5"));
  EXPECT_EQ(d.m_strLabel, "Km 5");

  d.m_strLabel = "Km 5\\Km 10";  // set without the check
  // The hexadecimal escape ends at 'z' because that is not a hexadecimal digit; a letter from a to
  // f there would be taken into the number.
  d.m_strFedTimeType = "a\xA4z";
  d.m_bShowRunnerRank = 0;
  d.m_bIncludePenalties = 1;
  CTriClassement back;
  ASSERT_EQ(back.FromText(d.ToText()), 1);
  // ToText turns each separator into a blank, so the label comes back changed, but the items after
  // it keep their places.
  EXPECT_EQ(back.m_strLabel, "Km 5 Km 10");
  EXPECT_EQ(back.m_bShowRunnerRank, 0);
  EXPECT_EQ(back.m_bIncludePenalties, 1);
  EXPECT_EQ(back.m_strFedTimeType, "a z");
}

TEST(SplitDefinitionTexts, JoinAndApply) {
  std::array<CTriClassement, 75> race;
  for (CTriClassement& d : race) d = FreeSlot();
  race[0].Reset("Km 5");
  race[0].m_section = CIntermDesc(0, 1, -1, 1);
  race[1].Reset("Km 10");
  race[1].m_section = CIntermDesc(1, 1, -1, 1);
  race[1].m_bIncludePenalties = 1;

  const std::string text = JoinSplitDefinitionTexts(race);
  ASSERT_FALSE(text.empty());
  // The separator stands between definitions, not after the last one; a closing one would look
  // like a further, empty text.
  EXPECT_NE(text.back(), '\xA4');
  EXPECT_EQ(text.substr(0, race[0].ToText().size() + 1), race[0].ToText() + "\xA4");

  std::array<CTriClassement, 75> loaded;
  EXPECT_EQ(ApplySplitDefinitionTexts(text, loaded), 75);
  for (size_t i = 0; i < race.size(); ++i) {
    SCOPED_TRACE(i);
    // Comparing the text forms covers every stored item of the slot at once.
    EXPECT_EQ(loaded[i].ToText(), race[i].ToText());
  }

  // An older text that is not a text form leaves the slot as the file's fields gave it.
  std::array<CTriClassement, 3> few;
  few[1].Reset("From fields");
  // The result counts the texts met, not the slots changed: the second is refused, yet 2 is
  // returned. Refusing a text resets a definition, so the slot keeps "From fields" only if the
  // text is not read straight into it or is checked beforehand.
  EXPECT_EQ(ApplySplitDefinitionTexts(race[0].ToText() + "\xA4old form", few), 2);
  EXPECT_EQ(few[0].m_strLabel, "Km 5");
  EXPECT_EQ(few[1].m_strLabel, "From fields");
  EXPECT_EQ(few[2].m_strLabel, "");
}
