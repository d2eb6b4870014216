/*
 * Checks how a CDozDetector starts out, finds the distance of a passing, copies and compares
 * itself, and is stored in an archive. Expected records are built byte by byte with
 * DozDetectorBytes, so a change made alike to writing and reading still fails against the fixed
 * bytes. The version number given to SerializeFileRecord chooses the layout: 0xEF80 stores doubles
 * and the fullest set of fields, while 0xEF50 and 0xEF55 store floats and end earlier.
 */
#include "model/doz_detector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Little-endian fields written by hand, for records of older versions.
struct DozDetectorBytes {
  std::string s;
  DozDetectorBytes& U8(uint8_t v) {
    s.push_back(static_cast<char>(v));
    return *this;
  }
  // The low byte goes first, so 0x1234 becomes 34 12; I32 builds on this and puts its low word
  // first.
  DozDetectorBytes& U16(uint16_t v) { return U8(v & 0xFF).U8(static_cast<uint8_t>(v >> 8)); }
  DozDetectorBytes& I32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return U16(u & 0xFFFF).U16(static_cast<uint16_t>(u >> 16));
  }
  DozDetectorBytes& F32(float v) {
    uint32_t bits = 0;
    // Copying the bits keeps the exact float pattern, where a cast would convert the value to an
    // integer.
    std::memcpy(&bits, &v, sizeof bits);
    return I32(static_cast<int32_t>(bits));
  }
  DozDetectorBytes& F64(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(bits >> (8 * i)));
    return *this;
  }
  DozDetectorBytes& Text(const std::string& t) {
    // One length byte precedes the characters, so a text must stay below 256 characters.
    U8(static_cast<uint8_t>(t.size()));
    s += t;
    return *this;
  }
  // Twelve bytes: the seconds in four, then four zero words.
  DozDetectorBytes& Time(int32_t seconds) { return I32(seconds).U16(0).U16(0).U16(0).U16(0); }
};

TEST(CDozDetector, NewDetectorHasTheDefaults) {
  CDozDetector d;
  EXPECT_EQ(d.m_strId, "ID");
  EXPECT_EQ(d.m_wRole, CDozDetector::kRoleIntermediate);
  EXPECT_EQ(d.m_nMaxPassings, 1);
  EXPECT_EQ(d.m_nMinPassings, 1);
  EXPECT_EQ(d.m_bHaveLaps, 1);
  EXPECT_EQ(d.m_bSendToResultMonitor, 1);
  EXPECT_EQ(d.m_bUseFirstPassingAsStart + d.m_bUseLastPassingAsArrival + d.m_bIgnoreExtraPassings +
                d.m_bHasPassingsMark + d.m_nPoints,
            0);
  EXPECT_FALSE(d.m_referenceTime.IsSet());
}

TEST(CDozDetector, PassageDistances) {
  // m_nMaxPassings keeps its default of 1 here, yet pass 3 gives 5.0 + 2 * 2.5 = 10.0: with laps,
  // the most passings do not limit the distance.
  CDozDetector laps;
  laps.m_dFirstDistance = 5.0;
  laps.m_otherDistances = {2.5};
  CDozDetector table;
  table.m_bHaveLaps = 0;
  table.m_nMaxPassings = 3;
  table.m_dFirstDistance = 10.0;
  // The table starts at the second passing, so pass 2 reads entry 0 (21.1) and pass 3 reads entry
  // 1 (35.0).
  table.m_otherDistances = {21.1, 35.0};
  CDozDetector finish;
  finish.m_wRole = CDozDetector::kRoleArrival;
  finish.m_dFirstDistance = 42.0;
  struct Case {
    const CDozDetector* detector;
    int32_t pass;
    double km;
    const char* why;
  };
  const Case cases[] = {
      {&laps, 3, 10.0, "first distance plus two laps"},
      {&laps, 1, 5.0, "the first passing"},
      {&laps, 0, 0.0, "no passing 0"},
      {&table, 2, 21.1, "second passing from the table"},
      {&table, 3, 35.0, "third passing from the table"},
      {&table, 4, 0.0, "beyond the most passings"},
      {&finish, 1, 0.0, "only intermediate detectors have distances"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_DOUBLE_EQ(c.detector->GetPassageDistance(c.pass), c.km);
  }
}

TEST(CDozDetector, CopyFromKeepsUnusedDistancesAndThePassingsMark) {
  CDozDetector target;
  target.m_otherDistances = {1.0, 2.0, 3.0};
  target.m_bHasPassingsMark = 1;
  // With one passing the source uses no further distance, so the copy leaves all three of the
  // target's in place.
  CDozDetector single;
  single.m_strId = "ARR";
  target.CopyFrom(single);
  EXPECT_EQ(target.m_strId, "ARR");
  EXPECT_EQ(target.m_otherDistances, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(target.m_bHasPassingsMark, 1);
  CDozDetector two;
  // Two passings use one further distance: 9.0 replaces 1.0, and 2.0 and 3.0 stay behind it.
  two.m_nMaxPassings = 2;
  two.m_otherDistances = {9.0};
  target.CopyFrom(two);
  EXPECT_EQ(target.m_otherDistances, (std::vector<double>{9.0, 2.0, 3.0}));
  // Equal although the unused distances and the passings mark differ: the comparison passes over
  // what CopyFrom leaves alone.
  EXPECT_TRUE(target.IsSameAs(two));
  two.m_nPoints = 1;
  EXPECT_FALSE(target.IsSameAs(two));
}

TEST(CDozDetector, CurrentRecordRoundTrips) {
  CDozDetector d;
  d.m_strId = "LAP";
  d.m_nPoints = -4;
  d.m_nMaxPassings = 3;
  d.m_bHaveLaps = 0;
  d.m_otherDistances = {21.1, 35.0};
  d.m_bIgnoreExtraPassings = 1;
  d.m_bSendToResultMonitor = 0;
  platform::Archive out;
  d.SerializeFileRecord(out, 0xEF80);
  DozDetectorBytes expected;
  expected.Text("LAP").U16(2).F64(0.0).Time(0).Text("DetPoints:-4").I32(3).U8(0);
  // Three passings store two distances. The last byte is 0 for a detector with default flags; 0x12
  // has two bits set for the two flags changed above, so sending to the result monitor is stored
  // inverted.
  expected.F64(21.1).F64(35.0).I32(1).U8(0).U8(0x12);
  EXPECT_EQ(out.GetBytes(), expected.s);
  platform::Archive in(out.GetBytes());
  CDozDetector back;
  back.SerializeFileRecord(in, 0xEF80);
  EXPECT_TRUE(in.IsAtEnd());
  EXPECT_EQ(back.m_otherDistances, d.m_otherDistances);
  EXPECT_EQ(back.m_nPoints, -4);
  EXPECT_EQ(back.m_bSendToResultMonitor, 0);
  EXPECT_EQ(back.m_bIgnoreExtraPassings, 1);
}

TEST(CDozDetector, OneOrNoPassingStoresNoDistance) {
  // The number of stored distances is one less than the passings, but must not go below zero: 0
  // passings writes none, just as 1 does, and the 7.0 is dropped.
  for (const int32_t passings : {1, 0}) {
    SCOPED_TRACE(passings);
    CDozDetector d;
    d.m_nMaxPassings = passings;
    d.m_otherDistances = {7.0};
    platform::Archive out;
    d.SerializeFileRecord(out, 0xEF80);
    DozDetectorBytes expected;
    expected.Text("ID").U16(2).F64(0.0).Time(0).Text("DetPoints:0").I32(passings).U8(1);
    expected.I32(1).U8(0).U8(0);
    EXPECT_EQ(out.GetBytes(), expected.s);
  }
}

TEST(CDozDetector, OlderRecordsTakeTheDefaultsOfTheirVersion) {
  // 0xEF50: items 1 to 5, reals as floats; the rest keeps the version's defaults.
  DozDetectorBytes old;
  // The record ends after the fifth item. 1.5 has an exact float form, so widening it to double
  // loses nothing.
  old.Text("D1").U16(4).F32(1.5f).Time(0).Text("bad");
  platform::Archive in(old.s);
  CDozDetector d;
  d.SerializeFileRecord(in, 0xEF50);
  EXPECT_TRUE(in.IsAtEnd());
  EXPECT_DOUBLE_EQ(d.m_dFirstDistance, 1.5);
  EXPECT_EQ(d.m_nPoints, 0) << "a text that is not DetPoints gives 0";
  // A record without this field gives 0, unlike a new detector, which starts at 1.
  EXPECT_EQ(d.m_nMinPassings, 0);
  EXPECT_EQ(d.m_bUseLastPassingAsArrival, 0);
  EXPECT_EQ(d.m_bIgnoreExtraPassings, 0);
  EXPECT_EQ(d.m_bSendToResultMonitor, 1);

  DozDetectorBytes withDistances;
  // This version goes on with the most passings, the laps flag, one float distance for the second
  // passing and the fewest passings.
  withDistances.Text("D2").U16(2).F32(1.0f).Time(0).Text("DetPoints:5").I32(2).U8(0).F32(3.0f);
  withDistances.I32(2);
  platform::Archive in2(withDistances.s);
  CDozDetector d2;
  d2.SerializeFileRecord(in2, 0xEF55);
  EXPECT_TRUE(in2.IsAtEnd());
  EXPECT_DOUBLE_EQ(d2.GetPassageDistance(2), 3.0);
  EXPECT_EQ(d2.m_nMinPassings, 2);
}

TEST(CDozDetector, PassingsBeyondTheTableAreRefused) {
  // Even 50 has to fail: it announces 49 distances while eight bytes, one double, are left. The
  // count must be refused as BadCount, not found out by running off the end of the data.
  for (const int32_t passings : {10002, 0x7FFFFFFF, 50}) {
    SCOPED_TRACE(passings);
    DozDetectorBytes b;
    b.Text("X").U16(2).F64(0.0).Time(0).Text("DetPoints:0").I32(passings).U8(0);
    b.F64(1.0);  // far fewer distances than announced
    platform::Archive in(b.s);
    CDozDetector d;
    try {
      d.SerializeFileRecord(in, 0xEF80);
      ADD_FAILURE() << "accepted";
    } catch (const platform::ArchiveError& e) {
      EXPECT_EQ(e.GetCode(), platform::ArchiveError::Code::BadCount);
    }
  }
}

}  // namespace
