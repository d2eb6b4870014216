#include "script/quib_handles.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "script/quib_capture.h"
#include "script/quib_errors.h"
#include "script/quib_values.h"

namespace {

const int kOutOfRange = QuibExecStatus(kQuibErrIndex);

// `int a[3]` holding 10, 20, 30, and `int *p`.
struct ArrayAndPointer {
  QuibVariable a{"a", QuibStorageType::kInt, 2};
  QuibVariable p{"p", QuibStorageType::kPointer, 0, 0, QuibStorageType::kInt};
  ArrayAndPointer() {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(QuibStoreVariable(a, i, std::nullopt, QuibValue::Number(10.0 * (i + 1))), 0);
    }
  }
  uint32_t AddressOf(double index) {
    uint32_t id = 0;
    EXPECT_EQ(QuibAddressOf(a, index, std::nullopt, id), 0);
    return id;
  }
  void PointAt(uint32_t id) {
    ASSERT_EQ(QuibStoreVariable(p, 0, std::nullopt, QuibValue::Pointer(id)), 0);
  }
  int ReadThrough(double k, QuibValue& value) { return QuibReadVariable(p, 0, k, value); }
  int StoreThrough(double k, double number) {
    return QuibStoreVariable(p, 0, k, QuibValue::Number(number));
  }
};

}  // namespace

TEST(QuibHandleTable, PointerIndexStaysInsideTheBlockFromItsElement) {
  QuibCapture capture;
  ArrayAndPointer v;
  v.PointAt(v.AddressOf(1));
  QuibValue value;
  ASSERT_EQ(v.ReadThrough(1, value), 0);
  EXPECT_EQ(value.dNumber, 30);  // index 1 from a[1] is a[2]
  ASSERT_EQ(v.StoreThrough(1, 33), 0);
  ASSERT_EQ(QuibReadVariable(v.a, 2, std::nullopt, value), 0);
  EXPECT_EQ(value.dNumber, 33);
  ASSERT_EQ(v.StoreThrough(0, 22), 0);
  ASSERT_EQ(QuibReadVariable(v.a, 1, std::nullopt, value), 0);
  EXPECT_EQ(value.dNumber, 22);

  // Past the block, before it, far away: reads are bounded as well as stores.
  for (double k : {2.0, -1.0, 100000.0, 1e300}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(v.ReadThrough(k, value), kOutOfRange);
    EXPECT_EQ(v.StoreThrough(k, 1), kOutOfRange);
  }
  // A wider element read from the last int runs past the block too.
  QuibVariable d("d", QuibStorageType::kPointer, 0, 0, QuibStorageType::kDouble);
  ASSERT_EQ(QuibStoreVariable(d, 0, std::nullopt, QuibValue::Pointer(v.AddressOf(2))), 0);
  EXPECT_EQ(QuibReadVariable(d, 0, 0.0, value), kOutOfRange);
  ASSERT_EQ(QuibStoreVariable(d, 0, std::nullopt, QuibValue::Pointer(v.AddressOf(1))), 0);
  EXPECT_EQ(QuibReadVariable(d, 0, 0.0, value), 0);
}

TEST(QuibHandleTable, SameElementGivesTheSameIdEveryTime) {
  QuibCapture capture;
  ArrayAndPointer v;
  const uint32_t first = v.AddressOf(1);
  v.PointAt(first);
  QuibValue p;
  ASSERT_EQ(QuibReadVariable(v.p, 0, std::nullopt, p), 0);
  EXPECT_EQ(p.kind, QuibValueKind::kPointer);
  EXPECT_EQ(p.nPointer, v.AddressOf(1));  // so `p == &a[1]` holds
  EXPECT_NE(v.AddressOf(0), v.AddressOf(1));

  for (int run = 0; run < 1000; ++run) {
    for (int i = 0; i <= 2; ++i) (void)v.AddressOf(i);
  }
  EXPECT_LE(QuibGetState().handles.CountEntries(&v.a), 3u);

  // The address of a pointed element is found the same way.
  uint32_t inside = 0;
  ASSERT_EQ(QuibAddressOf(v.p, 0, 1.0, inside), 0);
  EXPECT_EQ(inside, v.AddressOf(2));
}

TEST(QuibHandleTable, DeadAndMadeUpIdsReachNothing) {
  QuibCapture capture;
  QuibVariable p("p", QuibStorageType::kPointer, 0, 0, QuibStorageType::kInt);
  QuibValue value;
  const auto expectDead = [&](uint32_t id, const char* why) {
    SCOPED_TRACE(why);
    EXPECT_EQ(QuibGetState().handles.Find(id), nullptr);
    ASSERT_EQ(QuibStoreVariable(p, 0, std::nullopt, QuibValue::Pointer(id)), 0);
    EXPECT_EQ(QuibReadVariable(p, 0, 0.0, value), kOutOfRange);
    EXPECT_EQ(QuibStoreVariable(p, 0, 0.0, QuibValue::Number(1)), kOutOfRange);
  };
  expectDead(0, "the null pointer");
  expectDead(12345, "a number that never was an id");

  auto a = std::make_unique<QuibVariable>("a", QuibStorageType::kInt, 2);
  uint32_t id = 0;
  ASSERT_EQ(QuibAddressOf(*a, 1, std::nullopt, id), 0);
  a.reset();
  expectDead(id, "the id of a released variable");
  // A new variable may take the same storage: the old id still reaches nothing.
  auto b = std::make_unique<QuibVariable>("b", QuibStorageType::kInt, 2);
  uint32_t newId = 0;
  ASSERT_EQ(QuibAddressOf(*b, 1, std::nullopt, newId), 0);
  EXPECT_NE(newId, id);
  expectDead(id, "the old id once a new variable is there");

  // A number stored in a pointer is only a number: 32 bits of it, never an address.
  ASSERT_EQ(QuibStoreVariable(p, 0, std::nullopt, QuibValue::Number(double(newId) + 4)), 0);
  EXPECT_EQ(QuibReadVariable(p, 0, 0.0, value), kOutOfRange);
  ASSERT_EQ(QuibStoreVariable(p, 0, std::nullopt, QuibValue::Number(newId)), 0);
  EXPECT_EQ(QuibReadVariable(p, 0, 0.0, value), 0);
}

TEST(QuibHandleTable, ReleasedIdsNeverComeBack) {
  QuibCapture capture;
  QuibHandleTable& handles = QuibGetState().handles;
  std::set<uint32_t> seen;
  for (int i = 0; i < 10000; ++i) {
    const uint32_t id = handles.AllocateBlock(8);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(seen.insert(id).second);
    ASSERT_TRUE(handles.FreeBlock(id));
    EXPECT_EQ(handles.Find(id), nullptr);
    EXPECT_FALSE(handles.FreeBlock(id));
  }
  // A block is bytes that pointers of any element type reach inside its size.
  const uint32_t block = handles.AllocateBlock(6);
  QuibVariable p("p", QuibStorageType::kPointer, 0, 0, QuibStorageType::kUShort);
  ASSERT_EQ(QuibStoreVariable(p, 0, std::nullopt, QuibValue::Pointer(block)), 0);
  EXPECT_EQ(QuibStoreVariable(p, 0, 2.0, QuibValue::Number(0xBEEF)), 0);
  EXPECT_EQ(QuibStoreVariable(p, 0, 3.0, QuibValue::Number(1)), kOutOfRange);
  const QuibHandleEntry* entry = handles.Find(block);
  ASSERT_NE(entry, nullptr);
  std::span<uint8_t> bytes = handles.BlockBytes(entry->pObject);
  EXPECT_EQ(bytes[4], 0xEF);
  EXPECT_EQ(bytes[5], 0xBE);
  // Starting the interpreter afresh kills every id.
  QuibResetState();
  EXPECT_EQ(handles.Find(block), nullptr);
}

TEST(QuibHandleTable, StringAndListPointersReachWholeElements) {
  QuibCapture capture;
  QuibVariable s("s", QuibStorageType::kChar, 1, 4);
  uint32_t id = 0;
  ASSERT_EQ(QuibAddressOf(s, 0, std::nullopt, id), 0);
  QuibVariable p("p", QuibStorageType::kPointer, 0, 0, QuibStorageType::kChar);
  ASSERT_EQ(QuibStoreVariable(p, 0, std::nullopt, QuibValue::Pointer(id)), 0);
  EXPECT_EQ(QuibStoreVariable(p, 0, 1.0, QuibValue::String("abc")), 0);
  // The pointed string keeps its own capacity.
  EXPECT_EQ(QuibStoreVariable(p, 0, 1.0, QuibValue::String("abcd")),
            QuibExecStatus(kQuibErrStringOverflow));
  EXPECT_EQ(QuibStoreVariable(p, 0, 2.0, QuibValue::String("a")), kOutOfRange);
  QuibValue value;
  ASSERT_EQ(QuibReadVariable(s, 1, std::nullopt, value), 0);
  EXPECT_EQ(value.text, "abc");
  // Bytes of another type are not a string element, nor the reverse.
  QuibVariable n("n", QuibStorageType::kInt, 3);
  ASSERT_EQ(QuibAddressOf(n, 0, std::nullopt, id), 0);
  ASSERT_EQ(QuibStoreVariable(p, 0, std::nullopt, QuibValue::Pointer(id)), 0);
  EXPECT_EQ(QuibReadVariable(p, 0, 0.0, value), kOutOfRange);
}
