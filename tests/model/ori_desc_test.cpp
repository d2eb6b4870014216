/*
 * Checks how a COriDesc joins its label, default and allowed values into one text with the section
 * sign, byte A7, and splits it again. A text that is missing or empty at the end leaves the field
 * as it was.
 */
#include "model/ori_desc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

COriDesc Desc(std::string label, std::string def, std::string allowed) {
  COriDesc desc;
  desc.m_strLabel = std::move(label);
  desc.m_strDefault = std::move(def);
  desc.m_strAllowed = std::move(allowed);
  return desc;
}

void ExpectDesc(const COriDesc& desc, const std::string& label, const std::string& def,
                const std::string& allowed) {
  EXPECT_EQ(desc.m_strLabel, label);
  EXPECT_EQ(desc.m_strDefault, def);
  EXPECT_EQ(desc.m_strAllowed, allowed);
}

TEST(OriDescTest, EmptyTextsGiveTwoSectionSignsAndReadBack) {
  const std::string text = Desc("", "", "").ToString();
  EXPECT_EQ(text, "\xA7\xA7");
  // A trailing "§" gives no third text: a new descriptor's stays empty.
  COriDesc read;
  read.FromString(text);
  ExpectDesc(read, "", "", "");
}

TEST(OriDescTest, CommasAreOrdinaryCharacters) {
  const COriDesc desc = Desc("Taille, T-shirt", "M", "S,M,L,XL");
  EXPECT_EQ(desc.ToString(), "Taille, T-shirt\xA7M\xA7S,M,L,XL");
  COriDesc read;
  read.FromString(desc.ToString());
  ExpectDesc(read, "Taille, T-shirt", "M", "S,M,L,XL");
}

TEST(OriDescTest, ASectionSignInsideATextIsWrittenAsABlank) {
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  const COriDesc desc = Desc("Art. \xA7 3", "a\xA7" "b", "c");
  // The sign becomes a blank between two blanks, hence three; the original sign does not come back
  // on reading.
  EXPECT_EQ(desc.ToString(), "Art.   3\xA7" "a b\xA7" "c");
  COriDesc read;
  read.FromString(desc.ToString());
  ExpectDesc(read, "Art.   3", "a b", "c");
}

TEST(OriDescTest, MissingTextsKeepTheirValues) {
  COriDesc labelOnly = Desc("old", "def", "allowed");
  labelOnly.FromString("Club");
  ExpectDesc(labelOnly, "Club", "def", "allowed");

  COriDesc trailing = Desc("old", "def", "allowed");
  // The last sign is followed by nothing, so the allowed values keep their old content instead of
  // being emptied.
  trailing.FromString("Taille\xA7M\xA7");
  ExpectDesc(trailing, "Taille", "M", "allowed");
}

}  // namespace
