#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "zel_fixture.h"

// Competition files of the older format versions, built byte by byte from the format's tables
// of which version added which field: a field is appended only when the fixture's version has
// it. Written independently of the program's reader, with distinctive values, so that a test
// tells a value read from the file from the default the reader gives to a missing field.
namespace zelold {

using zelfixture::Bytes;

/// The versions the program ever wrote, newest first.
inline const std::vector<uint16_t>& KnownVersions() {
  static const std::vector<uint16_t> versions = [] {
    std::vector<uint16_t> v = {0xEF80, 0xEF78, 0xEF77, 0xEF76, 0xEF75, 0xEF74, 0xEF73,
                               0xEF72, 0xEF71, 0xEF70};
    for (int x = 0xEF69; x >= 0xEF60; --x) v.push_back(static_cast<uint16_t>(x));
    for (int x = 0xEF59; x >= 0xEF50; --x) v.push_back(static_cast<uint16_t>(x));
    for (int x : {0xEF42, 0xEF41, 0xEF40}) v.push_back(static_cast<uint16_t>(x));
    for (int x = 0xEF27; x >= 0xEF20; --x) v.push_back(static_cast<uint16_t>(x));
    for (int x = 0xEF15; x >= 0xEF10; --x) v.push_back(static_cast<uint16_t>(x));
    for (int x = 0xEF0F; x >= 0xEF02; --x) v.push_back(static_cast<uint16_t>(x));
    return v;
  }();
  return versions;
}

/// What the fixture may vary.
struct Options {
  uint16_t version = 0xEF50;
  /// Item 14 of block 5, the legacy team-order byte.
  uint8_t teamOrderByte = 0;
  /// Block 5, item 23: the competition uses detectors.
  uint8_t hasDetectors = 1;
  /// Detectors in use in the race.
  uint16_t detectorsInUse = 4;
  /// Before passings were stored: the runner's time at this detector place (-1: none).
  int timePlace = 3;
  /// Passings of the runner (from 0xEF50): these identifier texts.
  std::vector<std::string> passings = {"DET2", ">>3"};
  /// First of the three words after the race's split-time definitions.
  uint16_t againstClock = 0;
};

class Builder {
 public:
  explicit Builder(const Options& o) : m_o(o) {
    const auto& known = KnownVersions();
    m_listed = std::find(known.begin(), known.end(), o.version) != known.end();
  }

  /// Whether the file's version holds a field present from version `v`. A version word in a
  /// gap of the list holds only the fields every version has.
  bool From(uint16_t v) const { return m_listed && m_o.version >= v; }

  std::string Build() {
    Bytes& b = m_b;
    b.U16(m_o.version);
    if (From(0xEF73)) Header();
    // Block 5, items 11 onward.
    if (From(0xEF24)) b.U8(1);
    if (From(0xEF26)) b.Text("F1").Text("F2");
    if (From(0xEF22)) b.Text("Lyon").Text("69000").Text("01/05/2026");
    if (From(0xEF21)) b.U8(m_o.teamOrderByte);
    if (From(0xEF67)) b.U16(0x0104);  // sort kind 4, tie-break 1
    if (From(0xEF12)) b.U16(5);
    if (From(0xEF10)) b.U8(0);
    if (From(0xEF14)) b.Text("20260420-MARK").Text("RUNNERID\xB5");
    if (From(0xEF0F)) b.R(0, 0, 2).U8(0);  // round up to the second: off
    if (From(0xEF40)) b.U8(1);
    if (From(0xEF15)) b.Text("BEL");
    if (From(0xEF20)) b.U8(m_o.hasDetectors);

    // Block 6: one custom print selecting men and women, neither starters bit.
    if (From(0xEF08)) {
      b.U16(1).Text("Podium").I32(0x3);
      if (From(0xEF40)) b.Text(" ORG1 ");
      if (From(0xEF67)) b.Text("SPON");
      if (From(0xEF69)) b.Text("START").Text("LAP").I32(2).I32(3);
      if (From(0xEF73)) {
        b.U16(8559).U16(3).U16(1).R(7, 10, 0).Text("+10").Text("COLS").R(0, 0, 8);
      }
    }

    // Block 7.
    if (From(0xEF05)) Time(7200);
    if (From(0xEF02)) b.Text("Foul\xE9" "es").U16(4);
    if (From(0xEF06)) b.U16(3).U16(2);
    if (From(0xEF75)) b.U16(6);
    // Block 8.
    if (From(0xEF06)) b.U8(0x01);  // separate sexes, a page break between them
    if (From(0xEF71)) b.U8(1);
    if (From(0xEF06)) b.U8(2);
    if (From(0xEF69)) b.U8(1);

    Categories();
    Clubs();
    if (From(0xEF73)) {
      b.U16(1).Text("M1");
      for (int i = 0; i < 7; ++i) b.Text("");
      b.U16(1).Text("").R(10, 10, 10);
    }
    b.U16(1);
    Race();
    b.U16(2);
    Runner(1, "Club A", "10 km", true);
    Runner(2, "AC Sud", "10 km", false);

    // Blocks 14 to 17.
    b.U16(2);
    Time(100);
    if (From(0xEF0E)) b.U16(7);
    Time(200);
    if (From(0xEF0E)) b.U16(8);
    if (From(0xEF0B)) b.U16(1).U16(1).U16(12);
    if (From(0xEF0C)) b.U16(4).U16(0);
    if (From(0xEF64)) {
      for (int i = 0; i < 9; ++i) b.Text("P" + std::to_string(i));
      b.Text("").I32(2).R(0, 4, 0);
    }
    return b.Str();
  }

 private:
  /// A time record: seconds, milliseconds, two zero words, and the day count from 0xEF10.
  void Time(int32_t seconds, uint16_t ms = 0) {
    m_b.I32(seconds).U16(ms).U16(0).U16(0);
    if (From(0xEF10)) m_b.U16(0);
  }
  /// A distance: a 4-byte float before 0xEF80.
  void Real(double value) {
    if (From(0xEF80)) {
      m_b.F64(value);
      return;
    }
    const float f = static_cast<float>(value);
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    m_b.I32(static_cast<int32_t>(bits));
  }

  void Header() {
    Bytes& b = m_b;
    b.U16(500).U16(1).U16(3000).U16(10).U16(1).U16(90 | 0x8000).U16(0x01).U16(0).U16(0).U16(0);
    b.I32(1).I32(120).I32(0).I32(0);
    b.I32(0);  // no stage-cumulation entries
    b.I32(0x00C0FFEE).R(0, 4, 0).Text("C:\\export.txt").Text("Taille\xA7M\xA7S,M,L\xB5");
    b.Text("2\xA7" "3\xA7" "NOM;TEMPS\xB5").Text("FFTRI-1").Text("C:\\import").Text("Notes");
    b.R(0, 0, 4).U8(1);
  }

  int CategoryCount() const { return From(0xEF66) ? 25 : 12; }

  /// One category; from 0xEF75 with its ranking word (category 1 joins category 0's ranking).
  void CategoryEntry(int index, const std::string& name, const std::string& abbreviation,
                     uint16_t from, uint16_t to) {
    m_b.Text(name).Text(abbreviation);
    if (From(0xEF06)) m_b.U16(from).U16(to);
    if (From(0xEF75)) {
      m_b.U16(index == 1 ? 1 : 0).R(9, 10, 10);
    } else if (From(0xEF73)) {
      m_b.R(10, 10, 10);
    }
  }

  void Categories() {
    Bytes& b = m_b;
    if (From(0xEF06)) b.U16(1);
    const int count = CategoryCount();
    auto name = [](int sex, int i) {
      return std::string(sex == 0 ? "Cat" : sex == 1 ? "CatF" : "CatX") + std::to_string(i);
    };
    if (From(0xEF75)) {
      for (int sex = 0; sex < 3; ++sex) {
        if (sex == 1) b.U8(1);
        for (int i = 0; i < count; ++i) {
          if (sex == 1) {
            CategoryEntry(i, name(sex, i), "F" + std::to_string(i),
                          static_cast<uint16_t>(1960 + i), 2001);
          } else {
            CategoryEntry(i, name(sex, i), "A" + std::to_string(i),
                          static_cast<uint16_t>(1950 + i), 2000);
          }
        }
      }
      return;
    }
    int first = 0, end = 0;
    if (From(0xEF40)) {
      end = count;
    } else if (From(0xEF04)) {
      first = 1;
      end = count;
    } else if (From(0xEF03)) {
      end = 8;
    }
    for (int i = first; i < end; ++i) {
      CategoryEntry(i, name(0, i), "A" + std::to_string(i), static_cast<uint16_t>(1950 + i), 2000);
    }
    if (From(0xEF57)) {
      b.U8(1);
      for (int i = 0; i < count; ++i) {
        CategoryEntry(i, name(1, i), "F" + std::to_string(i), static_cast<uint16_t>(1960 + i),
                      2001);
      }
    }
  }

  void Clubs() {
    Bytes& b = m_b;
    b.U16(2);
    for (const char* club : {"Club\\A ", "AC Sud"}) {
      b.Text(club).Text("Resp").Text("Adr").Text("CP").Text("Ville");
      if (From(0xEF73)) b.R(10, 10, 10);
      if (From(0xEF14)) b.Text("FED");
      if (From(0xEF13)) b.Text("01").Text("02");
      if (From(0xEF07)) b.U16(0);
      if (From(0xEF67)) b.Text("club@x.fr").R(0, 0, 5).R(0, 5, 0);
    }
  }

  void Detector(const std::string& id, uint16_t role, double first) {
    Bytes& b = m_b;
    b.Text(id).U16(role);
    Real(first);
    Time(0);
    if (From(0xEF50)) b.Text("DetPoints:4");
    if (From(0xEF51)) {
      b.I32(2).U8(0);
      Real(7.5);
    }
    if (From(0xEF55)) b.I32(1);
    if (From(0xEF70)) b.U8(1);
    if (From(0xEF73)) b.U8(0x02);
  }

  void Race() {
    Bytes& b = m_b;
    b.Text("10 km");
    Real(10.0);
    Time(32400);
    if (From(0xEF73)) {
      b.U16(2).U16(0).U16(0).U16(1).R(6, 0, 0).I32(0).I32(100).R(0, 8, 0);
      b.Text("").Text("").Text("09:00").Text("").Text("01:00:00\\Dernier\\Temps").Text("0|1=1|2");
      b.Text("KEY").Text("D1").R(0, 0, 2);
    }
    if (From(0xEF59)) b.Text("1-9");
    if (From(0xEF42)) Real(12.5);
    if (From(0xEF20)) {
      b.U16(m_o.detectorsInUse);
      const int records = From(0xEF54) ? 50 : 10;
      for (int i = 0; i < records; ++i) {
        Detector(i < 4 ? "DET" + std::to_string(i) : "ID", i == 0 ? 1 : 2, i * 2.5);
      }
      b.U8(255).U16(0);
    }
    if (From(0xEF52)) {
      b.I32(75);
      for (int i = 0; i < 75; ++i) {
        b.Text(i == 0 ? "Semi" : "-").I32(0).I32(1).I32(1).I32(2).U8(1).U8(0);
        if (From(0xEF56)) b.U8(0x30);
      }
    }
    if (From(0xEF05)) b.U16(m_o.againstClock).U16(0);
    if (From(0xEF0A)) b.U16(0);
    if (From(0xEF65)) b.U16(9);
    if (From(0xEF11)) {
      const int tables = From(0xEF75) ? 3 : 2;
      const int first = From(0xEF40) ? 0 : 1;
      const int count = From(0xEF75) ? 25 : CategoryCount();
      for (int i = first; i < count; ++i) {
        for (int t = 0; t < tables; ++t) Time(i == 1 && t == 1 ? 3600 : 0);
      }
    }
    if (From(0xEF68)) {
      b.U16(1).U16(1);
      const int tables = From(0xEF75) ? 3 : 2;
      for (int i = 0; i < 25; ++i) {
        for (int t = 0; t < tables; ++t) {
          b.Text(i == 0 ? (t == 0 ? "Duo" : "DuoF") : "-").Text("-").U16(0).U16(0);
        }
        if (From(0xEF73)) b.U16(0).U16(0).U16(0).R(7, 10, 10);
      }
    }
  }

  void Runner(int32_t bib, const std::string& club, const std::string& race, bool first) {
    Bytes& b = m_b;
    // Base record: sex word 0 (before 0xEF75 the sexes were coded the other way round).
    b.Text(first ? "DUPONT" : "MARTIN").Text("Jean").U16(0);
    if (From(0xEF67)) {
      b.I32(bib);
    } else {
      b.U16(static_cast<uint16_t>(bib));
    }
    b.U16(40 + 3).Text("LIC1").U16(1980).Text("1 rue").Text("").Text("75001").Text("Paris");
    Time(36000, 120);
    if (From(0xEF73)) {
      b.U16(1225).U16(1).U16(1).R(7, 10, 0).Text("v1\xB5v2\xB5").Text("00:00:10.00\\");
      b.R(0, 0, 8);
    }
    if (From(0xEF74)) b.Text("COMP");
    if (From(0xEF72)) b.Text("ST").Text("FR");
    if (From(0xEF63)) b.Text("0102").Text("Marathon 2019");
    if (From(0xEF60)) b.U8(1);
    if (From(0xEF69)) b.U8(0);
    if (From(0xEF58)) b.U8(1).U8(1);
    if (From(0xEF53)) Time(30);
    if (From(0xEF50)) {
      b.I32(static_cast<int32_t>(m_o.passings.size()));
      for (size_t i = 0; i < m_o.passings.size(); ++i) {
        b.Text(m_o.passings[i]);
        if (From(0xEF62)) b.Text(m_o.passings[i]);
        if (From(0xEF76)) b.I32(bib + 1000);
        Time(36000 + 60 * static_cast<int32_t>(i));
      }
    } else if (From(0xEF20) && m_o.hasDetectors != 0) {
      for (int place = 0; place < 10; ++place) Time(first && place == m_o.timePlace ? 37000 : 0);
    }
    if (From(0xEF09)) b.U16(3).U16(2);
    if (From(0xEF67)) b.U16(1);
    b.Text(club).Text(race);
    if (From(0xEF41)) b.U8(1);
    if (From(0xEF40)) b.Text(first ? "M2" : "");
    if (From(0xEF63)) b.Text("SPON");
    if (From(0xEF66)) b.Text("a@b.fr").Text("PASS").R(0, 0, 4);
    if (From(0xEF0D)) b.U8(1);
    if (From(0xEF14)) b.U8(1);
    if (From(0xEF15)) b.Text("ITA");
    if (From(0xEF23)) b.Text("t1").Text("t2").Text("t3");
    if (From(0xEF62)) b.Text("RID");
    if (From(0xEF25)) b.U8(1);
    if (From(0xEF27)) b.U8(1);
    if (From(0xEF61)) {
      b.I32(76);
      for (int i = 0; i < 76; ++i) {
        Time(i == 0 ? 4000 : 0);
        b.I32(i == 0 ? 12 : 0).I32(i == 0 ? 2 : 0);
      }
    }
  }

  Options m_o;
  bool m_listed = false;
  Bytes m_b;
};

inline std::string Build(const Options& o) { return Builder(o).Build(); }

}  // namespace zelold
