/*
 * Exercises the binary archive by comparing stored bytes with hand-written sequences and by
 * reading them back through a second archive. A default-constructed Archive stores, while one
 * built from bytes, or from a source and its size, loads. Failures arrive as ArchiveError, and
 * ReadError turns them into codes that can be compared. Object tests use a small hierarchy, Thing
 * with SpecialThing derived from it and Other apart from both, whose class records Resolve finds
 * by the name in the stream. Fields carry no type marks, so each reader must extract them in the
 * order they were stored.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using platform::Archive;
using platform::ArchiveError;

// Takes ints so that character literals and values above 127 can share one list. Appending one
// byte at a time keeps zeros, which would end a C string.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Runs a reader and returns the error code it stopped with (nullopt when it did not fail).
std::optional<ArchiveError::Code> ReadError(const std::function<void()>& read) {
  // Only ArchiveError is turned into a code; any other exception goes on to the test framework and
  // fails the test. Callers compare the optional directly with a code, so a read that wrongly
  // succeeds gives nullopt and fails the comparison.
  try {
    read();
  } catch (const ArchiveError& e) {
    return e.GetCode();
  }
  return std::nullopt;
}

// A small serialisable class of the test's own, so that the object stream is tested
// without the data model.
class Thing : public platform::SerialObject {
 public:
  // The tests identify a class by the address of this record, so there must be exactly one per
  // class.
  static const platform::SerialClass classThing;
  const platform::SerialClass& GetRuntimeClass() const override { return classThing; }
  // One method serves both directions and must handle the same fields in the same order in each.
  // It stores just the four bytes of value; the class tag before them comes from WriteObject.
  void Serialize(Archive& ar) override {
    if (ar.IsStoring()) {
      ar << value;
    } else {
      ar >> value;
    }
  }
  int32_t value = 0;
};

// Inherits Serialize, so its data are the same four bytes as a Thing's and only the class record
// in the stream tells them apart.
class SpecialThing : public Thing {
 public:
  static const platform::SerialClass classSpecialThing;
  const platform::SerialClass& GetRuntimeClass() const override { return classSpecialThing; }
};

// Shares only SerialObject with Thing and has no data, which makes it the known but unrelated
// class of the malformed-stream test.
class Other : public platform::SerialObject {
 public:
  static const platform::SerialClass classOther;
  const platform::SerialClass& GetRuntimeClass() const override { return classOther; }
  void Serialize(Archive&) override {}
};

// The name and the number 7 both go into the stream: a new class is written with 7, 0 as its
// schema word. Changing either breaks the expected bytes in the object tests.
const platform::SerialClass Thing::classThing{
    "Thing", 7, [] { return std::unique_ptr<platform::SerialObject>(new Thing); }, nullptr};
// The last member links to the base record. Through it a SpecialThing is accepted where a Thing is
// asked for. Only the address is taken, so the order in which the records are initialised does not
// matter.
const platform::SerialClass SpecialThing::classSpecialThing{
    "SpecialThing", 8, [] { return std::unique_ptr<platform::SerialObject>(new SpecialThing); },
    &Thing::classThing};
const platform::SerialClass Other::classOther{
    "Other", 1, [] { return std::unique_ptr<platform::SerialObject>(new Other); }, nullptr};

// Passed to ReadObject to turn a stored class name into its record. A name it does not know, such
// as "Thong", gives nullptr, which the reader reports as BadClass. A new test class must be added
// to this list before it can be read.
const platform::SerialClass* Resolve(std::string_view name) {
  for (const platform::SerialClass* c :
       {&Thing::classThing, &SpecialThing::classSpecialThing, &Other::classOther}) {
    if (name == c->name) return c;
  }
  return nullptr;
}

TEST(Archive, WritesFixedWidthFieldsLittleEndian) {
  Archive ar;
  ar << uint8_t{0x12} << uint16_t{0x3456} << int16_t{-2} << uint32_t{0x89ABCDEF} << int32_t{-1}
     << 1.5;
  // The fields follow each other without padding, 1 + 2 + 2 + 4 + 4 + 8 = 21 bytes. The word
  // 0x3456 becomes 56 34, -2 becomes FE FF, and 1.5 is the IEEE double 0x3FF8000000000000 with its
  // lowest byte first.
  EXPECT_EQ(ar.GetBytes(), Bytes({0x12, 0x56, 0x34, 0xFE, 0xFF, 0xEF, 0xCD, 0xAB, 0x89, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0,    0,    0,    0,    0,    0,    0xF8, 0x3F}));

  Archive in(ar.GetBytes());
  uint8_t b = 0;
  uint16_t w = 0;
  int16_t s = 0;
  uint32_t u = 0;
  int32_t i = 0;
  double d = 0;
  in >> b >> w >> s >> u >> i >> d;
  EXPECT_EQ(b, 0x12);
  EXPECT_EQ(w, 0x3456);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(u, 0x89ABCDEFu);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(d, 1.5);
  EXPECT_TRUE(in.IsAtEnd());
}

TEST(Archive, TextLengthPrefixes) {
  struct Case {
    size_t length;
    std::string prefix;
    const char* why;
  };
  // The cases sit on both sides of each change of prefix. The word 0xFFFE cannot serve as a length
  // because it announces wide text, so 0xFFFD is the last word length and 0xFFFE already needs 32
  // bits. 70000 is 0x11170, stored as 70 11 01 00.
  const Case kCases[] = {
      {0, Bytes({0}), "empty text: one zero byte"},
      {254, Bytes({0xFE}), "longest one-byte prefix"},
      {255, Bytes({0xFF, 0xFF, 0x00}), "0xFF then a word"},
      {0xFFFD, Bytes({0xFF, 0xFD, 0xFF}), "longest word prefix"},
      {0xFFFE, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0}), "0xFF, 0xFFFF, then 32 bits"},
      {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}), "beyond 16 bits"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string text(c.length, 'x');
    Archive ar;
    ar << text;
    // Stops the test on a wrong size, before the prefix and the text are compared.
    ASSERT_EQ(ar.GetBytes().size(), c.prefix.size() + c.length);
    EXPECT_EQ(ar.GetBytes().substr(0, c.prefix.size()), c.prefix);
    Archive in(ar.GetBytes());
    std::string back;
    in >> back;
    EXPECT_EQ(back, text);
    EXPECT_TRUE(in.IsAtEnd());
  }
}

TEST(Archive, TextsKeepWindows1252Bytes) {
  Archive ar;
  ar << "Compétition ¤§µ";
  // The prefix 15 counts stored bytes, one for each character including the accented letter and
  // the signs.
  EXPECT_EQ(ar.GetBytes(), Bytes({15, 'C', 'o', 'm', 'p', 0xE9, 't', 'i', 't', 'i', 'o', 'n', ' ',
                                  0xA4, 0xA7, 0xB5}));
  Archive in(ar.GetBytes());
  std::string back;
  in >> back;
  EXPECT_EQ(back, "Compétition ¤§µ");
}

TEST(Archive, ReadsWideTextAsWindows1252) {
  // 0xFF 0xFFFE announces UTF-16; then the length prefix in characters.
  Archive in(Bytes({0xFF, 0xFE, 0xFF, 3, 'E', 0, 0xE9, 0, 0xAC, 0x20}));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "Eé€");
}

TEST(Archive, EveryTruncationOfAStreamFailsCleanly) {
  Archive ar;
  // The mix covers fixed-width fields, a text of 300 with a word-length prefix, a short text and
  // an object, so that cuts fall inside every one of these forms.
  ar << uint16_t{0xEF80} << int32_t{42} << std::string(300, 'a') << 2.25 << "fin";
  Thing thing;
  thing.value = 7;
  ar.WriteObject(&thing);
  const std::string full = ar.GetBytes();

  auto readAll = [](const std::string& bytes) {
    Archive in(bytes);
    uint16_t w = 0;
    int32_t i = 0;
    std::string a, b;
    double d = 0;
    in >> w >> i >> a >> d >> b;
    auto object = in.ReadObject(&Thing::classThing, &Resolve);
    return object;
  };
  // The whole stream has to load first; otherwise the failures expected below could come from
  // something other than the cut.
  ASSERT_NE(readAll(full), nullptr);
  // The object's value ends the stream, so even the longest cut, one byte short, leaves a field
  // incomplete. The cut at 0 covers empty input.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    EXPECT_EQ(ReadError([&] { readAll(full.substr(0, cut)); }), ArchiveError::Code::EndOfFile);
  }
}

// A source that hands the bytes over a few at a time, as a file read in pieces may.
Archive::Source PiecesOf(const std::string& bytes, size_t piece) {
  return [&bytes, piece, at = size_t{0}](char* into, size_t room) mutable {
    const size_t n = std::min({piece, room, bytes.size() - at});
    bytes.copy(into, n, at);
    at += n;
    return n;
  };
}

TEST(Archive, ReadsFromASourceInPiecesAsFromItsBytes) {
  // Texts longer than the reading buffer, and small fields across its boundaries.
  Archive ar;
  ar << uint16_t{0xEF80} << std::string(3'000'001, 'x') << int32_t{-5} << 2.25;
  // Each round takes 1 + 4 + 5 = 10 bytes, the text having a one-byte prefix. The largest product,
  // 149999 * 7919 = 1187842081, still fits in int32_t.
  for (int i = 0; i < 150000; ++i) ar << static_cast<uint8_t>(i) << int32_t{i * 7919} << "club";
  ar << std::string(70'000, 'y') << uint32_t{0xDEADBEEF};
  const std::string bytes = ar.GetBytes();

  // One byte at a time splits every wider field, and 7 does not divide the 10-byte rounds, so the
  // splits move from round to round.
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 22}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Archive in(PiecesOf(bytes, piece), bytes.size());
    uint16_t w = 0;
    std::string big, club, tail;
    int32_t i = 0;
    double d = 0;
    in >> w >> big >> i >> d;
    EXPECT_EQ(w, 0xEF80);
    EXPECT_EQ(big, std::string(3'000'001, 'x'));
    EXPECT_EQ(i, -5);
    EXPECT_EQ(d, 2.25);
    for (int k = 0; k < 150000; ++k) {
      uint8_t b = 0;
      in >> b >> i >> club;
      // The stored byte wraps at 256, so k is narrowed the same way here. ASSERT ends the test at
      // the first mismatch, since one wrong offset would spoil all the rounds after it.
      ASSERT_EQ(b, static_cast<uint8_t>(k));
      ASSERT_EQ(i, k * 7919);
      ASSERT_EQ(club, "club");
    }
    uint32_t last = 0;
    in >> tail >> last;
    EXPECT_EQ(tail.size(), 70'000u);
    EXPECT_EQ(last, 0xDEADBEEFu);
    EXPECT_EQ(in.GetPosition(), bytes.size());
    EXPECT_TRUE(in.IsAtEnd());
    // Reading past the end must give the same error from a source as from bytes held in memory.
    uint8_t beyond = 0;
    EXPECT_EQ(ReadError([&] { in >> beyond; }), ArchiveError::Code::EndOfFile);
  }
}

TEST(Archive, ASourceShorterThanItsSizeFailsAtTheOffsetReached) {
  Archive ar;
  ar << std::string(2'000'000, 'a') << int32_t{1} << int32_t{2};
  const std::string bytes = ar.GetBytes();
  const std::string cut = bytes.substr(0, bytes.size() - 2);
  // The file said it was whole, then ended: the second number is cut.
  Archive in(PiecesOf(cut, 65536), bytes.size());
  std::string text;
  int32_t first = 0, second = 0;
  in >> text >> first;
  EXPECT_EQ(first, 1);
  try {
    in >> second;
    ADD_FAILURE() << "read past the end of the source";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.GetCode(), ArchiveError::Code::EndOfFile);
    EXPECT_NE(std::string(e.what()).find("offset " + std::to_string(bytes.size() - 4)),
              std::string::npos)
        << e.what();
  }
  // A length beyond the size announced is refused before any room is made for it.
  const std::string huge = Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F, 'a'});
  Archive hugeIn(PiecesOf(huge, 3), huge.size());
  EXPECT_EQ(ReadError([&] { hugeIn >> text; }), ArchiveError::Code::EndOfFile);
}

TEST(Archive, HugeTextLengthFailsWithoutAllocating) {
  struct Case {
    std::string bytes;
    ArchiveError::Code code;
    const char* why;
  };
  // The code depends on what is wrong: a valid length with too few bytes after it is EndOfFile,
  // while a prefix that can never be valid is BadText. In the first case the length is 0x7FFFFFFE.
  const Case kCases[] = {
      {Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F, 'a'}), ArchiveError::Code::EndOfFile,
       "2 GB announced, one byte present"},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), ArchiveError::Code::BadText,
       "the 32-bit length has no room for a longer prefix"},
      {Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF}), ArchiveError::Code::BadText,
       "a wide marker after a wide marker"},
      {Bytes({0x05, 'a', 'b'}), ArchiveError::Code::EndOfFile, "short text"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Archive in(c.bytes);
    std::string text;
    EXPECT_EQ(ReadError([&] { in >> text; }), c.code);
  }
}

TEST(Archive, RefusesTheWrongDirection) {
  Archive store;
  int32_t i = 0;
  EXPECT_EQ(ReadError([&] { store >> i; }), ArchiveError::Code::WrongMode);
  // Four bytes are present, enough for an int32_t, so lack of data cannot be the cause of the
  // error.
  Archive load(std::string(4, '\0'));
  EXPECT_EQ(ReadError([&] { load << int32_t{1}; }), ArchiveError::Code::WrongMode);
}

TEST(Archive, ObjectsCarryClassNameOnceThenAClassReference) {
  Archive ar;
  Thing a, b;
  a.value = 1;
  b.value = 2;
  SpecialThing c;
  c.value = 3;
  ar.WriteObject(nullptr);
  ar.WriteObject(&a);                           // class index 1, object index 2
  ar.WriteObject(&b);                           // class reference 0x8001, object index 3
  ar.WriteObject(&c);                           // new class at index 4, object index 5
  ar.WriteObject(&c);                           // written whole again: class reference 0x8004
  // A new class is written as 0xFFFF, its schema word, the length of its name as a word and the
  // name, followed by the object's data. A known class is 0x8000 plus its index. Classes and
  // objects share one numbering from 1, and null takes no number, which is why SpecialThing gets
  // 4.
  const std::string expected = Bytes({0, 0}) +  // null
                               Bytes({0xFF, 0xFF, 7, 0, 5, 0}) + "Thing" +
                               Bytes({1, 0, 0, 0}) +                        // new class
                               Bytes({0x01, 0x80}) + Bytes({2, 0, 0, 0}) +  // class ref
                               Bytes({0xFF, 0xFF, 8, 0, 12, 0}) + "SpecialThing" +
                               Bytes({3, 0, 0, 0}) + Bytes({0x04, 0x80}) + Bytes({3, 0, 0, 0});
  EXPECT_EQ(ar.GetBytes(), expected);

  Archive in(ar.GetBytes());
  EXPECT_EQ(in.ReadObject(&Thing::classThing, &Resolve), nullptr);
  std::vector<int32_t> values;
  for (int i = 0; i < 4; ++i) {
    auto object = in.ReadObject(&Thing::classThing, &Resolve);
    ASSERT_NE(object, nullptr);
    // The cast relies on the stream holding only Thing and SpecialThing, and on ReadObject having
    // been asked for a Thing.
    values.push_back(static_cast<Thing&>(*object).value);
    EXPECT_EQ(&object->GetRuntimeClass(),
              i < 2 ? &Thing::classThing : &SpecialThing::classSpecialThing);
  }
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3, 3}));
  EXPECT_TRUE(in.IsAtEnd());
}

TEST(Archive, MalformedObjectStreamsFailWithTheirReason) {
  const std::string thing = Bytes({0xFF, 0xFF, 7, 0, 5, 0}) + "Thing" + Bytes({1, 0, 0, 0});
  struct Case {
    std::string bytes;
    const platform::SerialClass* required;
    ArchiveError::Code code;
    const char* why;
  };
  // The strings for an unknown name and for a wrong schema stop right after the name. Their codes
  // therefore also show that the class is refused before any object data are read, which would end
  // in EndOfFile.
  const Case kCases[] = {
      {Bytes({0xFF, 0xFF, 7, 0, 5, 0}) + "Thong", nullptr, ArchiveError::Code::BadClass,
       "unknown class name"},
      {Bytes({0xFF, 0xFF, 9, 0, 5, 0}) + "Thing", nullptr, ArchiveError::Code::BadSchema,
       "known class, other schema"},
      {Bytes({0xFF, 0xFF, 1, 0, 5, 0}) + "Other", &Thing::classThing, ArchiveError::Code::BadClass,
       "not derived from the class asked for"},
      {thing, &SpecialThing::classSpecialThing, ArchiveError::Code::BadClass,
       "a base where the derived class is asked for"},
      {Bytes({0x01, 0x80}), nullptr, ArchiveError::Code::BadIndex,
       "class reference before any class"},
      {thing + Bytes({0x02, 0x80}), nullptr, ArchiveError::Code::BadIndex,
       "class reference to an object's index"},
      {thing + Bytes({0x02, 0x00}), nullptr, ArchiveError::Code::BadIndex,
       "reference back to an object read earlier"},
      {Bytes({0xFF, 0x7F, 0x09, 0, 0, 0x80}), nullptr, ArchiveError::Code::BadIndex,
       "big class reference out of range"},
      {Bytes({0xFF, 0xFF, 7, 0, 64, 0}) + std::string(64, 'x'), nullptr,
       ArchiveError::Code::BadClass, "class name of 64 characters"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Archive in(c.bytes);
    // Two reads serve every case. Those starting with a valid Thing must get through the first,
    // which assigns index 1 to the class and 2 to the object, and fail on the second. In the
    // others the first read throws and the second never runs.
    EXPECT_EQ(ReadError([&] {
                in.ReadObject(c.required, &Resolve);
                in.ReadObject(c.required, &Resolve);
              }),
              c.code);
  }
}

}  // namespace
