#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Competition files built byte by byte from the format's tables, independently of the program's
// own writer: each field is appended as the tables give it, and the offset where each block
// starts is noted, so that a test can damage the file in any block.
namespace zelfixture {

class Bytes {
 public:
  Bytes& U8(uint8_t v) {
    m_s.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(static_cast<uint8_t>(v >> 8)); }
  Bytes& I32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return U16(u & 0xFFFF).U16(static_cast<uint16_t>(u >> 16));
  }
  Bytes& F64(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(bits >> (8 * i)));
    return *this;
  }
  /// A counted text: one length byte below 255, else 0xFF and a 16-bit length.
  Bytes& Text(std::string_view t) {
    if (t.size() < 255) {
      U8(static_cast<uint8_t>(t.size()));
    } else {
      U8(0xFF).U16(static_cast<uint16_t>(t.size()));
    }
    m_s.append(t);
    return *this;
  }
  /// A time record: seconds, milliseconds, two zero words, day count.
  Bytes& Time(int32_t seconds, uint16_t ms = 0, uint16_t days = 0) {
    return I32(seconds).U16(ms).U16(0).U16(0).U16(days);
  }
  /// R(a,b,c): a zero words, b zero longs, c empty texts.
  Bytes& R(int words, int longs, int texts) {
    for (int i = 0; i < words; ++i) U16(0);
    for (int i = 0; i < longs; ++i) I32(0);
    for (int i = 0; i < texts; ++i) U8(0);
    return *this;
  }
  Bytes& Raw(std::string_view raw) {
    m_s.append(raw);
    return *this;
  }
  size_t Size() const { return m_s.size(); }
  const std::string& Str() const { return m_s; }

 private:
  std::string m_s;
};

/// A fixture file and where each of its blocks starts.
struct Fixture {
  std::string bytes;
  std::vector<std::pair<std::string, size_t>> blocks;

  size_t Offset(std::string_view name) const {
    for (const auto& [block, offset] : blocks) {
      if (block == name) return offset;
    }
    return std::string::npos;
  }
};

inline void Detector(Bytes& b, std::string_view id, uint16_t role, double first, int32_t points,
                     int32_t maxPassings, bool laps, const std::vector<double>& distances,
                     int32_t minPassings, uint8_t firstAsStart, uint8_t flags) {
  b.Text(id).U16(role).F64(first).Time(0);
  b.Text("DetPoints:" + std::to_string(points)).I32(maxPassings).U8(laps ? 1 : 0);
  for (double d : distances) b.F64(d);
  b.I32(minPassings).U8(firstAsStart).U8(flags);
}

inline void DefaultDetector(Bytes& b) { Detector(b, "ID", 2, 0.0, 0, 1, true, {}, 1, 0, 0); }

/// One split definition in its binary form.
inline void Split(Bytes& b, std::string_view label, int32_t a, int32_t p, int32_t c, int32_t q,
                  uint8_t display, uint8_t second, uint8_t bits) {
  b.Text(label).I32(a).I32(p).I32(c).I32(q).U8(display).U8(second).U8(bits);
}

inline void Race(Bytes& b, std::string_view name, double distance, int32_t start,
                 double minInterval, std::string_view splitsText, int32_t splitCount) {
  b.Text(name).F64(distance).Time(start);
  b.U16(2).U16(0).U16(0).U16(1);                 // relay numbering, chip mode, ignore, forbid
  b.R(6, 0, 0).I32(0).I32(100).R(0, 8, 0);       // type, bib offset
  b.Text("C:\\Relais\\members.txt");              // relay file
  b.Text(splitsText);                             // split definitions, text form
  b.Text("09:00").Text("");                       // two further texts
  b.Text("01:00:00\\Dernier\\Temps");            // backyard loop
  b.Text("0|1=1|2");                              // timed section
  b.Text("KEY").Text("D1\\ignored");             // two further texts
  b.R(0, 0, 2).Text("1-9");                       // excluded bibs
  b.F64(minInterval).U16(2);                      // detectors in use
  Detector(b, "START", 1, 0.0, 3, 1, true, {}, 1, 1, 0x02);
  Detector(b, "LAP", 2, 5.0, 7, 3, false, {21.1, 35.0}, 2, 0, 0x11);
  for (int i = 2; i < 50; ++i) DefaultDetector(b);
  b.U8(255).U16(0).I32(splitCount);
  for (int i = 0; i < splitCount; ++i) {
    if (i == 0) {
      Split(b, "Semi", 0, 1, 1, 2, 1, 0, 0x31);
    } else {
      Split(b, "-", -1, 1, -1, 1, 1, 1, 0x01);
    }
  }
  b.R(3, 0, 0).U16(9);
  for (int i = 0; i < 75; ++i) b.Time(i == 4 ? 3600 : 0);
  b.U16(0);  // no own categories
}

struct RunnerSpec {
  std::string last = "DUPONT";
  std::string first = "Jean";
  int32_t bib = 1;
  std::string club = "Club A";
  std::string race = "10 km";
  std::string marker;
  std::string sponsor;
  int32_t passings = 1;
  /// Passings kept without counting: after the others, the detector's second text "<NotCounted>".
  int32_t notCounted = 0;
  /// The word after the publication word: 1 when the runner refuses detections.
  uint16_t refusesDetections = 1;
  /// The two bytes after the runner identifier: the spare flag, then the qualified mark.
  uint8_t spareFlag = 1;
  uint8_t qualifiedMark = 0;
};

inline void Runner(Bytes& b, const RunnerSpec& r) {
  b.Text(r.last).Text(r.first).U16(1).I32(r.bib).U16(40 + 3).Text("LIC1").U16(1980);
  b.Text("1 rue").Text("").Text("75001").Text("Paris").Time(36000, 120);
  b.U16(1225).U16(1).U16(r.refusesDetections).R(7, 10, 0);
  b.Text("v1\xB5v2\xB5");
  b.Text("00:00:10.00\\00:00:05.00");
  b.R(0, 0, 8).Text("COMP").Text("ST").Text("FR").Text("0102");
  b.Text("Marathon 2019");
  b.U8(1).U8(1).U8(0).U8(0).Time(30);
  b.I32(r.passings + r.notCounted);
  for (int i = 0; i < r.passings; ++i) b.Text("LAP").Text("LAP").I32(r.bib).Time(36000 + 60 * i);
  for (int i = 0; i < r.notCounted; ++i)
    b.Text("KM5").Text("<NotCounted>").I32(r.bib).Time(35000 + 60 * i);
  b.U16(3).U16(2).U16(1);
  b.Text(r.club).Text(r.race).U8(1).Text(r.marker).Text(r.sponsor);
  b.Text("a@b.fr").Text("PASS").R(0, 0, 4).U8(1).U8(0).Text("BEL");
  b.Text("t1").Text("t2").Text("t3").Text("RID").U8(r.spareFlag).U8(r.qualifiedMark);
  b.I32(76);
  for (int i = 0; i < 76; ++i) b.Time(i == 0 ? 4000 : 0).I32(i == 0 ? 12 : 0).I32(i == 0 ? 2 : 0);
}

/// What the fixture may vary.
struct Options {
  uint16_t version = 0xEF80;
  std::vector<std::string> clubs = {"Club\\A ", "AC Sud"};
  std::vector<RunnerSpec> runners = {RunnerSpec{}};
  int32_t splitCount = 75;
};

inline Fixture Build(const Options& o = Options()) {
  Fixture f;
  Bytes b;
  auto mark = [&](const char* name) { f.blocks.emplace_back(name, b.Size()); };
  mark("version");
  b.U16(o.version);

  mark("header");
  b.U16(500).U16(1).U16(3000).U16(10);
  b.U16(static_cast<uint16_t>(1 | (0 << 1)));          // det. import on, reg. period 0 -> 300
  b.U16(static_cast<uint16_t>(90 | 0x8000));           // det. period 90, reg. import on
  b.U16(0x01 | 0x08 | 0x10 | 0x20);                     // landscape 2 and 1, hide names, sex points
  b.U16(static_cast<uint16_t>((24 << 8) | (24 - 5)));  // after midnight, below 5 h
  b.U16(0).U16(0);

  mark("background export");
  b.I32(1).I32(0).I32(0).I32(0x02 | 0x08 | 0x40);

  mark("stage cumulation");
  b.I32(1).I32(3).I32(7);
  b.Text("C:\\E1.zel").Text("").Text("Etape 1").Text("01/05/2026").Text("NUMBER").Text("E1");
  b.I32(4);

  mark("competition settings");
  b.I32(0x00C0FFEE).R(0, 4, 0).Text("C:\\export.txt");
  b.Text("Taille\xA7M\xA7S,M,L\xB5");
  b.Text("2\xA7" "3\xA7" "NOM;TEMPS\xB5" "9\xA7" "1\xA7X\xB5");
  b.Text("FFTRI-1").Text("C:\\import").Text("Notes");
  b.R(0, 0, 4).U8(1).U8(0).Text("F1").Text("F2").Text("Lyon").Text("69000").Text("01/05/2026");
  b.U8(1).U16(static_cast<uint16_t>(2 | 0x0100)).U16(5).U8(0);
  b.Text("20260420-MARK").Text("RUNNERID\xB5" "NUMBER");
  b.R(0, 0, 2).U8(0).U8(1).Text("BEL").U8(1);

  mark("custom prints");
  b.U16(1).Text("Podium").I32(0x1).Text(" ORG1 ").Text("SPON").Text("START").Text("LAP");
  b.I32(1).I32(2).U16(8559).U16(3).U16(1).R(7, 10, 0).Text("+10").Text("COLS").R(0, 0, 8);

  mark("last export and team sizes");
  b.Time(7200).Text("Foulées").U16(4).U16(3).U16(2).U16(6);

  mark("ranking options");
  b.U8(0x01).U8(1).U8(2).U8(1);

  mark("categories");
  b.U16(1);
  for (int sex = 0; sex < 3; ++sex) {
    if (sex == 1) b.U8(1);
    for (int i = 0; i < 25; ++i) {
      if (i == 0) {
        b.Text(sex == 0 ? "Senior" : "SeniorF").Text("SE").U16(1987).U16(2003).U16(0);
      } else if (i == 1) {
        b.Text("Master").Text("MA").U16(0).U16(1986).U16(1);
      } else {
        b.Text("-").Text("-").U16(0).U16(0).U16(0);
      }
      b.R(9, 10, 10);
    }
  }

  mark("clubs");
  b.U16(static_cast<uint16_t>(o.clubs.size()));
  for (const std::string& club : o.clubs) {
    b.Text(club).Text("Resp").Text("Adr").Text("CP").Text("Ville").R(10, 10, 10);
    b.Text("FED").Text("01").Text("02").U16(1).Text("club@x.fr").R(0, 0, 5).R(0, 5, 0);
  }

  mark("markers");
  b.U16(1).Text("M1").Text("").Text("").Text("").Text("").Text("").Text("").Text("");
  b.U16(0).Text("").R(10, 10, 10);

  mark("races");
  b.U16(1);
  Race(b, "10 km", 10.0, 32400, 15.0, "", o.splitCount);

  mark("runners");
  b.U16(static_cast<uint16_t>(o.runners.size()));
  for (const RunnerSpec& r : o.runners) Runner(b, r);

  mark("pushed times");
  b.U16(2).Time(100).U16(0).Time(200).U16(7);

  mark("reserved times");
  b.U16(2).U16(0).U16(11).U16(9).U16(12);

  mark("exit lanes");
  // Lane count, item count, then each item's ten-byte record: lane, series, bib, place, entered.
  b.U16(4).U16(2);
  b.U16(1).U16(2).U16(3).U16(4).U16(0);
  b.U16(2).U16(2).U16(0xFFFF).U16(0xFFFF).U16(1);

  mark("trailer");
  for (int i = 0; i < 9; ++i) b.Text("P" + std::to_string(i));
  b.Text("").I32(2).R(0, 4, 0);
  f.bytes = b.Str();
  return f;
}

}  // namespace zelfixture
