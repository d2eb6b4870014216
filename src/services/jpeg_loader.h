#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/packed_dib.h"

// JPEG pictures (nation flags, certificate pictures, template backgrounds) decoded by libjpeg
// into device-independent bitmaps. Paths are Windows-1252 text.

/// True when the file is a JPEG picture that the loader can start decoding: its start-of-image
/// marker lies within its first 20 bytes (up to 18 bytes of anything may precede it), its
/// header reads and decompression starts.
[[nodiscard]] bool IsJpegFile(const std::string& path);

/// Decodes a JPEG file: greyscale gives an 8-bit DIB with a 256-entry grey table, colour and
/// CMYK give a 24-bit DIB. Null on any failure; a truncated or oversized picture is refused.
/// One decode runs at a time in the whole process; a second caller waits for the first.
[[nodiscard]] platform::DibHandle JpegFileToDib(const std::string& path);
/// The same for a picture held in memory (a picture inside a rich-text file); it starts with
/// its start-of-image marker.
[[nodiscard]] platform::DibHandle JpegBytesToDib(std::string_view bytes);

/// CMYK samples to blue, green, red. Files with the Adobe marker store their samples inverted.
void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, uint32_t width, bool adobeInverted);
/// Red, green, blue samples to blue, green, red.
void RgbRowToBgr(const uint8_t* rgb, uint8_t* bgr, uint32_t width);
/// Grey samples copied as they are.
void GreyRowCopy(const uint8_t* grey, uint8_t* dest, uint32_t width);
