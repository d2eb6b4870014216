#include "platform/encoding.h"

#include "platform/system_text.h"

namespace platform {

namespace {

// 0x80..0x9F of Windows-1252; zero marks the undefined bytes.
constexpr char16_t kHighC1[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

constexpr char32_t kReplacement = 0xFFFD;

// U+0081, U+008D, U+008F, U+0090 and U+009D: the code points of the bytes Windows-1252 leaves
// undefined. A system text never holds them as those bytes, which are the kept form's marks.
bool IsUndefinedInCp1252(char32_t cp) { return cp >= 0x80 && cp <= 0x9F && kHighC1[cp - 0x80] == 0; }

bool IsScalar(char32_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

// Reads one code point from UTF-16, pairing surrogates; a lone surrogate gives U+FFFD.
char32_t NextUtf16(std::u16string_view text, size_t& pos) {
  char32_t u = text[pos++];
  if (u >= 0xD800 && u <= 0xDBFF && pos < text.size()) {
    char32_t low = text[pos];
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++pos;
      return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  if (u >= 0xD800 && u <= 0xDFFF) return kReplacement;
  return u;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (!IsScalar(cp)) cp = kReplacement;
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

void AppendCp1252(std::string& out, char32_t cp, char replacement, bool* lossy) {
  int b = CodePointToCp1252(cp);
  if (b < 0) {
    out.push_back(replacement);
    if (lossy) *lossy = true;
  } else {
    out.push_back(static_cast<char>(b));
  }
}

}  // namespace

char32_t Cp1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) {
    char16_t cp = kHighC1[byte - 0x80];
    return cp ? cp : byte;
  }
  return byte;
}

int CodePointToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    char32_t mapped = kHighC1[i] ? kHighC1[i] : static_cast<char32_t>(0x80 + i);
    if (mapped == cp) return 0x80 + i;
  }
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (!IsScalar(cp)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& cp) {
  if (pos >= text.size()) return false;
  const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byteAt(pos);
  size_t len = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    cp = lead;
    ++pos;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return false;
  }
  if (pos + len > text.size()) return false;
  for (size_t i = 1; i < len; ++i) {
    const unsigned char b = byteAt(pos + i);
    if (b < 0x80 || b > 0xBF) return false;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < minimum || !IsScalar(value)) return false;
  cp = value;
  pos += len;
  return true;
}

namespace {

// The one walk over UTF-8 text of every conversion from it: each character to `onCodePoint`,
// each byte that begins no strict UTF-8 sequence to `onBadByte`, the walk going on with the
// next byte.
template <typename OnCodePoint, typename OnBadByte>
void WalkUtf8(std::string_view text, OnCodePoint&& onCodePoint, OnBadByte&& onBadByte) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    if (DecodeUtf8(text, pos, cp)) {
      onCodePoint(cp);
    } else {
      onBadByte(static_cast<unsigned char>(text[pos]));
      ++pos;
    }
  }
}

// A character of a system text that Windows-1252 lacks (or one of the five code points of its
// undefined bytes), kept in the program's text: an undefined byte of the code page, then its code
// point in six upper-case hexadecimal digits; a byte that is no UTF-8 at all: another undefined
// byte and two digits. Every name the system gives thus comes back to exactly its bytes.
constexpr unsigned char kCodePointEscape = 0x81;
constexpr unsigned char kByteEscape = 0x8D;
constexpr size_t kCodePointDigits = 6;
constexpr size_t kByteDigits = 2;

// The value of `count` upper-case hexadecimal digits at `pos`; -1 when they are not there.
int64_t HexAt(std::string_view text, size_t pos, size_t count) {
  if (pos + count > text.size()) return -1;
  int64_t value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

void AppendHex(std::string& out, uint32_t value, size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = count; i-- > 0;) out.push_back(kDigits[(value >> (4 * i)) & 0xF]);
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == kCodePointEscape) {
      const int64_t cp = HexAt(text, i + 1, kCodePointDigits);
      if (cp >= 0 && IsScalar(static_cast<uint32_t>(cp)) &&
          (CodePointToCp1252(static_cast<char32_t>(cp)) < 0 ||
           IsUndefinedInCp1252(static_cast<char32_t>(cp)))) {
        AppendUtf8(out, static_cast<char32_t>(cp));
        i += kCodePointDigits;
        continue;
      }
    } else if (byte == kByteEscape) {
      const int64_t raw = HexAt(text, i + 1, kByteDigits);
      if (raw >= 0x80) {
        out.push_back(static_cast<char>(raw));
        i += kByteDigits;
        continue;
      }
    }
    AppendUtf8(out, Cp1252ToCodePoint(byte));
  }
  return out;
}

std::string SystemTextToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  WalkUtf8(
      text,
      [&out](char32_t cp) {
        const int byte = CodePointToCp1252(cp);
        // The five code points of the undefined bytes are kept in the long form too: as their
        // bytes, "\u008DC3.txt" would come back as the byte C3 and open "\xC3.txt".
        if (byte >= 0 && !IsUndefinedInCp1252(cp)) {
          out.push_back(static_cast<char>(byte));
        } else {
          out.push_back(static_cast<char>(kCodePointEscape));
          AppendHex(out, static_cast<uint32_t>(cp), kCodePointDigits);
        }
      },
      [&out](unsigned char bad) {
        out.push_back(static_cast<char>(kByteEscape));
        AppendHex(out, bad, kByteDigits);
      });
  return out;
}

std::vector<std::string> SystemArguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(SystemTextToCp1252(argv[i]));
  return args;
}

bool FileNameFits(std::string_view name, size_t added) {
  return Cp1252ToUtf8(name).size() + added <= kMaxFileNameBytes;
}

std::string Utf8ToCp1252(std::string_view text, char replacement, bool* lossy) {
  if (lossy) *lossy = false;
  std::string out;
  out.reserve(text.size());
  WalkUtf8(
      text, [&](char32_t cp) { AppendCp1252(out, cp, replacement, lossy); },
      [&](unsigned char /*bad*/) {
        out.push_back(replacement);
        if (lossy) *lossy = true;
      });
  return out;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text)
    out.push_back(static_cast<char16_t>(Cp1252ToCodePoint(static_cast<unsigned char>(c))));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text, char replacement, bool* lossy) {
  if (lossy) *lossy = false;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) AppendCp1252(out, NextUtf16(text, pos), replacement, lossy);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) AppendUtf8(out, NextUtf16(text, pos));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  WalkUtf8(
      text, [&out](char32_t cp) { AppendUtf16(out, cp); },
      [&out](unsigned char /*bad*/) { AppendUtf16(out, kReplacement); });
  return out;
}

std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
  }
  return out;
}

std::string Utf16ToBytes(std::u16string_view text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t u : text) {
    const char hi = static_cast<char>(u >> 8);
    const char lo = static_cast<char>(u & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}

}  // namespace platform
