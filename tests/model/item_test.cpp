/*
 * Checks what a plain CItem answers as a list row and how items pass through an archive. The row
 * tests fill the output arguments beforehand to see which ones a refusing method touches. The
 * archive tests compare exact bytes, then read them back, including a null item, an object of
 * another class and the registry that finds classes by name.
 */
#include "model/item.h"

#include <gtest/gtest.h>

#include "model/chrono.h"
#include "model/serial_classes.h"

namespace {

std::string ItemBytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// A record of the test's own: a race-kind item with a text, as the derived records are.
class TestRecord : public CItem {
 public:
  TestRecord() : CItem(CItem::kRace) {}
};

TEST(CItem, BareItemShowsNothingOfItsOwn) {
  CItem item;
  TestRecord other;
  const CAppListItemData& row = item;
  EXPECT_TRUE(row.IsEnabled());
  // The 7 must survive: a false return leaves the check value alone.
  int32_t check = 7;
  EXPECT_FALSE(row.GetCheck(0, check));
  EXPECT_EQ(check, 7);
  const MaskedBitmap* image = nullptr;
  platform::Size size{3, 4};
  EXPECT_FALSE(row.GetCellImage(0, image, size));
  // Unlike the other outputs, the text is emptied even though the method returns false.
  std::string text = "old";
  EXPECT_FALSE(row.GetCellText(5, text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(row.Compare(other, 5, true), 0);
  EXPECT_EQ(row.Compare(other, 5, false), 0);
  uint32_t textColor = 0x112233, backColor = 0x445566;
  EXPECT_FALSE(row.GetCellColors(1, 5, false, textColor, backColor));
  EXPECT_EQ(textColor, 0x112233u);
  EXPECT_EQ(backColor, 0x445566u);
  EXPECT_EQ(other.GetItemKind(), CItem::kRace);
}

TEST(CItem, ItemKindIsOneUnsignedWord) {
  platform::Archive out;
  class Team : public CItem {
   public:
    Team() : CItem(CItem::kTeam) {}
  } team;
  team.Serialize(out);
  EXPECT_EQ(out.GetBytes(), ItemBytes({0x02, 0x00}));

  // Two items in a row show that each one reads exactly two bytes.
  platform::Archive in(ItemBytes({0x02, 0x00, 0xFF, 0xFF}));
  CItem a, b;
  a.Serialize(in);
  b.Serialize(in);
  EXPECT_EQ(a.GetItemKind(), 2);
  EXPECT_EQ(b.GetItemKind(), 65535);  // zero-extended, not -1

  platform::Archive truncated(ItemBytes({0x02}));
  EXPECT_THROW(a.Serialize(truncated), platform::ArchiveError);
}

TEST(CItem, ExtractionGivesTheRecordOrNull) {
  platform::Archive out;
  TestRecord record;
  // The casts give both operands the pointer type the inserter takes; a bare nullptr has no class.
  out << static_cast<const CItem*>(&record) << static_cast<const CItem*>(nullptr);
  // A new-class tag FF FF, schema 75, name length 5 and the name come first, then the kind 01 00.
  // The closing 00 00 is the null item. TestRecord is stored under the name CItem, as it declares
  // no runtime class of its own.
  EXPECT_EQ(out.GetBytes(),
            ItemBytes({0xFF, 0xFF, 75, 0, 5, 0}) + "CItem" + ItemBytes({0x01, 0x00, 0x00, 0x00}));

  platform::Archive in(out.GetBytes());
  std::unique_ptr<CItem> back;
  // It starts with an item, so that reading a null has to clear it.
  std::unique_ptr<CItem> none = std::make_unique<CItem>();
  in >> back >> none;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetItemKind(), CItem::kRace);
  EXPECT_EQ(&back->GetRuntimeClass(), &CItem::classCItem);
  EXPECT_EQ(none, nullptr);
}

TEST(CItem, ExtractionRefusesAnotherClass) {
  platform::Archive out;
  const CChronoObject chrono;
  out.WriteObject(&chrono);
  platform::Archive in(out.GetBytes());
  std::unique_ptr<CItem> item;
  try {
    in >> item;
    FAIL() << "a time value read as a record";
  } catch (const platform::ArchiveError& e) {
    EXPECT_EQ(e.GetCode(), platform::ArchiveError::Code::BadClass);
  }
  EXPECT_EQ(item, nullptr);
}

TEST(SerialClasses, RegisteredNamesAndSchemas) {
  struct Case {
    const char* name;
    uint16_t schema;
  };
  for (const Case& c : {Case{"CItem", 75}, Case{"CChrono", 85}}) {
    SCOPED_TRACE(c.name);
    const platform::SerialClass* cls = FindSerialClass(c.name);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->schema, c.schema);
    std::unique_ptr<platform::SerialObject> made = cls->create();
    ASSERT_NE(made, nullptr);
    // The addresses are compared: the object made must refer to the registered entry itself, not
    // to an equal one.
    EXPECT_EQ(&made->GetRuntimeClass(), cls);
  }
  EXPECT_EQ(FindSerialClass("CRunnerX"), nullptr);
  // Names are matched with regard to case.
  EXPECT_EQ(FindSerialClass("citem"), nullptr);
}

}  // namespace
