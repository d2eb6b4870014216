/*
 * Writes a DIB's header, colour table and pixel rows as one block, and reads such a header back.
 * Fields go out byte by byte through shifts, so neither the machine's byte order nor struct
 * padding reaches the block. Reader and writer must keep the same field order and widths.
 */
#include "platform/packed_dib.h"

namespace platform {

namespace {

void AppendLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  // Lowest byte first: 0x11223344 goes out as 44 33 22 11.
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<uint8_t>(v >> shift));
  }
}

}  // namespace

uint32_t DibNumColors(const BitmapInfoHeader& header) {
  if (header.biClrUsed != 0) {
    return header.biClrUsed;
  }
  switch (header.biBitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

BitmapInfoHeader ParseBitmapInfoHeader(const uint8_t* p) {
  // The caller must provide 40 readable bytes; biSize is taken as stored, not checked.
  BitmapInfoHeader h;
  h.biSize = ReadLe32(p);
  h.biWidth = static_cast<int32_t>(ReadLe32(p + 4));
  // The cast keeps the sign of a top-row-first picture: FE FF FF FF gives -2.
  h.biHeight = static_cast<int32_t>(ReadLe32(p + 8));
  h.biPlanes = ReadLe16(p + 12);
  h.biBitCount = ReadLe16(p + 14);
  h.biCompression = ReadLe32(p + 16);
  h.biSizeImage = ReadLe32(p + 20);
  h.biXPelsPerMeter = static_cast<int32_t>(ReadLe32(p + 24));
  h.biYPelsPerMeter = static_cast<int32_t>(ReadLe32(p + 28));
  h.biClrUsed = ReadLe32(p + 32);
  h.biClrImportant = ReadLe32(p + 36);
  return h;
}

void AppendBitmapInfoHeader(std::vector<uint8_t>& out, const BitmapInfoHeader& h) {
  AppendLe32(out, h.biSize);
  AppendLe32(out, static_cast<uint32_t>(h.biWidth));
  AppendLe32(out, static_cast<uint32_t>(h.biHeight));
  AppendLe16(out, h.biPlanes);
  AppendLe16(out, h.biBitCount);
  AppendLe32(out, h.biCompression);
  AppendLe32(out, h.biSizeImage);
  AppendLe32(out, static_cast<uint32_t>(h.biXPelsPerMeter));
  AppendLe32(out, static_cast<uint32_t>(h.biYPelsPerMeter));
  AppendLe32(out, h.biClrUsed);
  AppendLe32(out, h.biClrImportant);
}

std::vector<uint8_t> PackedDib::Serialize() const {
  std::vector<uint8_t> out;
  out.reserve(kBitmapInfoHeaderSize + colors.size() * 4 + bits.size());
  AppendBitmapInfoHeader(out, header);
  // Writes the entries the table holds, whatever biClrUsed says; the two must agree for a reader
  // to find the pixels. With 256 entries they start at 40 + 1024 = 1064.
  for (const RgbQuad& c : colors) {
    out.push_back(c.rgbBlue);
    out.push_back(c.rgbGreen);
    out.push_back(c.rgbRed);
    out.push_back(c.rgbReserved);
  }
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

}  // namespace platform
