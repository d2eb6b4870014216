#include "reports/qr_bitmap.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <new>

#include "platform/encoding.h"
#include "platform/files.h"

namespace {

struct QrDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

struct InputDeleter {
  void operator()(QRinput* input) const { QRinput_free(input); }
};

// The ECI designator that tells a reader the bytes are UTF-8.
constexpr unsigned int kUtf8Eci = 26;

// The symbol of the program's 8-bit text (up to a zero byte). A plain ASCII text is encoded as
// it stands. A text with other characters is encoded as UTF-8 and says so: bytes without that
// designator are read as ISO-8859-1 by some readers and as Shift JIS by others, so the "°" of a
// bib text or the "€" of a price would come out as other characters.
QRcode* EncodeText(std::string_view text) {
  const std::string zeroEnded(text.substr(0, text.find('\0')));
  const bool ascii = std::all_of(zeroEnded.begin(), zeroEnded.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return QRcode_encodeString(zeroEnded.c_str(), 0, QR_ECLEVEL_H, QR_MODE_8, 1);
  const std::string utf8 = platform::Cp1252ToUtf8(zeroEnded);
  std::unique_ptr<QRinput, InputDeleter> input(QRinput_new2(0, QR_ECLEVEL_H));
  if (!input || QRinput_appendECIheader(input.get(), kUtf8Eci) != 0 ||
      QRinput_append(input.get(), QR_MODE_8, static_cast<int>(utf8.size()),
                     reinterpret_cast<const unsigned char*>(utf8.data())) != 0)
    return nullptr;
  return QRcode_encodeInput(input.get());
}

}  // namespace

int32_t MakeQrCodeBitmap(std::string_view text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::unique_ptr<QRcode, QrDeleter> code(EncodeText(text));
  if (!code || code->width <= 0) return kQrNotEncoded;
  const uint32_t n = static_cast<uint32_t>(code->width);
  const uint32_t side = n * kQrModulePixels;
  const uint32_t rowBytes = (side * 3 + 3) / 4 * 4;
  const uint32_t pixelBytes = rowBytes * side;
  try {
    bytes.reserve(54 + pixelBytes);
    // File header.
    bytes.push_back('B');
    bytes.push_back('M');
    PutLe32(bytes, 54 + pixelBytes);
    PutLe16(bytes, 0);
    PutLe16(bytes, 0);
    PutLe32(bytes, 54);
    // Information header.
    PutLe32(bytes, 40);
    PutLe32(bytes, side);
    PutLe32(bytes, side);  // positive: bottom row first
    PutLe16(bytes, 1);
    PutLe16(bytes, 24);
    for (int i = 0; i < 6; ++i) PutLe32(bytes, 0);
    bytes.resize(54 + pixelBytes, 255);
  } catch (const std::bad_alloc&) {
    bytes.clear();
    return kQrNotWritten;
  }
  uint8_t* pixels = bytes.data() + 54;
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      if (!(code->data[y * n + x] & 1)) continue;
      for (uint32_t k = y * kQrModulePixels; k < (y + 1) * kQrModulePixels; ++k) {
        uint8_t* row = pixels + static_cast<size_t>(side - 1 - k) * rowBytes;
        for (uint32_t c = x * kQrModulePixels * 3; c < (x + 1) * kQrModulePixels * 3; ++c)
          row[c] = 0;
      }
    }
  }
  return kQrWritten;
}

int32_t WriteQrCodeBitmap(std::string_view text, const std::string& path) {
  std::vector<uint8_t> bytes;
  const int32_t result = MakeQrCodeBitmap(text, bytes);
  if (result != kQrWritten) return result;
  platform::ReplacementFile file(path);
  if (!file.IsOpen()) return kQrNotWritten;
  if (!file.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) ||
      !file.Commit())
    return kQrNotWritten;
  return kQrWritten;
}
