#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// QR codes as 24-bit bitmaps: each module a square of 8 by 8 pixels, black on white, no quiet
// zone; level H, 8-bit mode, the smallest version that holds the text, case kept. The text is
// the program's Windows-1252: beyond ASCII it goes into the symbol as UTF-8, marked as such.

inline constexpr int32_t kQrWritten = 0;
inline constexpr int32_t kQrNotEncoded = -1;  ///< the text could not be encoded
inline constexpr int32_t kQrNotWritten = -2;  ///< no memory, or the file could not be written

/// Pixels per module side.
inline constexpr int32_t kQrModulePixels = 8;

/// The bytes of the .bmp file of the text's QR code: file header, 40-byte information header
/// and the rows, bottom row first. 0, or kQrNotEncoded (`bytes` then empty).
int32_t MakeQrCodeBitmap(std::string_view text, std::vector<uint8_t>& bytes);
/// Writes that file (replacing one that is there). 0, kQrNotEncoded, or kQrNotWritten with no
/// file left behind.
int32_t WriteQrCodeBitmap(std::string_view text, const std::string& path);
