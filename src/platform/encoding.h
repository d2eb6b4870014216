#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Conversions at the edges of the programs. Inside, every text is Windows-1252 bytes.

namespace platform {

/// Unicode code point of a Windows-1252 byte. The five bytes that code page leaves undefined
/// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same value, as Windows
/// does, so that every byte survives a round trip.
char32_t Cp1252ToCodePoint(unsigned char byte);
/// Windows-1252 byte of a code point, or -1 when the code page has none.
int CodePointToCp1252(char32_t cp);

/// Appends the UTF-8 form of a code point (U+FFFD for a value that is no scalar value).
void AppendUtf8(std::string& out, char32_t cp);

/// Reads one UTF-8 sequence at `pos` strictly (no overlong forms, no surrogates, nothing above
/// U+10FFFF). Returns false, leaving `pos` unchanged, when the bytes there are no such sequence.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& cp);

std::string Cp1252ToUtf8(std::string_view text);
/// UTF-8 to Windows-1252: characters without a Windows-1252 form and malformed bytes become
/// `replacement`; `lossy` (when given) tells whether that happened.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?', bool* lossy = nullptr);

std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view text, char replacement = '?', bool* lossy = nullptr);
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

/// UTF-16 code units from raw file bytes, little- or big-endian (an odd last byte is dropped).
std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian);
/// Raw file bytes of UTF-16 code units.
std::string Utf16ToBytes(std::u16string_view text, bool bigEndian);

}  // namespace platform
