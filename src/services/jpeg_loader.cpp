#include "services/jpeg_loader.h"

// libjpeg's header needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/stdio_file.h"
#include "services/globals.h"

using platform::DibHandle;
using platform::PackedDib;

namespace {

constexpr size_t kPrefixBytes = 20;

// A few bytes of JPEG can announce a huge picture: a flat progressive picture takes one byte for
// 250 pixels, and a forged one keeps the decoder busy for seconds and hundreds of megabytes. Any
// picture up to 16 megapixels is read; a larger one needs a byte of file for every 64 pixels,
// which photographs have many times over.
constexpr uint64_t kFreePixels = uint64_t{4096} * 4096;
constexpr uint64_t kMaxPixelsPerByte = 64;
// What the library may take for itself (a progressive picture keeps all its coefficients).
constexpr int64_t kMaxDecoderMemory = int64_t{256} << 20;

// The library reports a fatal error by calling error_exit, which must not return: it jumps
// back to the setjmp of the function that called into the library.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);  // kept for a debugger, never shown
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
  // The library finishes a truncated file in grey and calls it a warning: such a picture is
  // refused, not shown half grey on a certificate.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    JpegErrorExit(cinfo);
  }
  if (level < 0) {
    ++cinfo->err->num_warnings;
  }
}

void JpegOutputMessage(j_common_ptr) {}

// Owns a decompression object; destroying one never created is harmless.
struct JpegDecoder {
  jpeg_decompress_struct cinfo{};
  JpegErrorManager err{};

  JpegDecoder() {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.emit_message = JpegEmitMessage;
    err.pub.output_message = JpegOutputMessage;
  }
  ~JpegDecoder() { jpeg_destroy_decompress(&cinfo); }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;
};

// Opens a picture file at its start-of-image marker, looked for in its first 20 bytes.
platform::StdioFile OpenAtJpegMarker(const std::string& path) {
  platform::StdioFile file = platform::OpenFileForReading(path);
  uint8_t prefix[kPrefixBytes];
  if (!file || std::fread(prefix, 1, sizeof(prefix), file.get()) != sizeof(prefix)) {
    return nullptr;
  }
  for (size_t i = 0; i + 1 < kPrefixBytes; ++i) {
    if (prefix[i] == 0xFF && prefix[i + 1] == 0xD8) {
      if (std::fseek(file.get(), static_cast<long>(i), SEEK_SET) != 0) {
        return nullptr;
      }
      return file;
    }
  }
  return nullptr;
}

// Reads the header and starts decompression; false on any error of the library or a picture
// too large to hold. The library's errors jump back here, so nothing with a destructor lives
// in this frame.
// `file` null: the picture is `bytes`, in memory.
bool StartDecompress(JpegDecoder& decoder, std::FILE* file, std::string_view bytes = {}) {
  jpeg_decompress_struct& cinfo = decoder.cinfo;
  const uint64_t fileBytes =
      file != nullptr ? platform::StdioFileSize(file).value_or(0) : bytes.size();
  if (setjmp(decoder.err.jump) != 0) {
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  if (file != nullptr) {
    jpeg_stdio_src(&cinfo, file);
  } else {
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
  }
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    cinfo.out_color_space = JCS_CMYK;
  }
  // Sizes are checked before the library or the loader sizes a buffer from them.
  jpeg_calc_output_dimensions(&cinfo);
  const int c = cinfo.output_components;
  if (cinfo.output_width == 0 || cinfo.output_height == 0 ||
      cinfo.output_width > platform::kMaxDibSide || cinfo.output_height > platform::kMaxDibSide ||
      (c != 1 && c != 3 && c != 4) ||
      platform::DibRowBytes(c == 1 ? 8 : 24, cinfo.output_width) * cinfo.output_height >
          platform::kMaxDibImageBytes) {
    return false;
  }
  const uint64_t pixels = uint64_t{cinfo.output_width} * cinfo.output_height;
  if (pixels > kFreePixels && pixels / kMaxPixelsPerByte > fileBytes) {
    return false;
  }
  return jpeg_start_decompress(&cinfo) == TRUE;
}

// Decodes every row into the DIB's pixel block, bottom row first. As above, the library's
// errors jump back here.
bool ReadRows(JpegDecoder& decoder, PackedDib& dib, uint32_t rowBytes) {
  jpeg_decompress_struct& cinfo = decoder.cinfo;
  if (setjmp(decoder.err.jump) != 0) {
    return false;
  }
  const JDIMENSION width = cinfo.output_width;
  const JDIMENSION height = cinfo.output_height;
  JSAMPARRAY row =
      (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * 4, 1);
  while (cinfo.output_scanline < height) {
    if (jpeg_read_scanlines(&cinfo, row, 1) != 1) {
      return false;
    }
    // The first row decoded is the top row: last in the bottom-up DIB.
    uint8_t* dest = dib.bits.data() + size_t{rowBytes} * (height - cinfo.output_scanline);
    switch (cinfo.output_components) {
      case 4:
        CmykRowToBgr(row[0], dest, width, cinfo.saw_Adobe_marker == TRUE);
        break;
      case 3:
        RgbRowToBgr(row[0], dest, width);
        break;
      default:
        GreyRowCopy(row[0], dest, width);
        break;
    }
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

std::mutex g_jpegLock;

DibHandle DecodeStarted(JpegDecoder& decoder);

// Holds the process's one JPEG decode, g_bJpegBusy showing it.
class JpegBusy {
 public:
  JpegBusy() : m_lock(g_jpegLock) { g_bJpegBusy = true; }
  ~JpegBusy() { g_bJpegBusy = false; }
  JpegBusy(const JpegBusy&) = delete;
  JpegBusy& operator=(const JpegBusy&) = delete;

 private:
  std::scoped_lock<std::mutex> m_lock;
};

}  // namespace

void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, uint32_t width, bool adobeInverted) {
  for (uint32_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!adobeInverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    bgr[0] = static_cast<uint8_t>(y * k / 255);
    bgr[1] = static_cast<uint8_t>(m * k / 255);
    bgr[2] = static_cast<uint8_t>(c * k / 255);
  }
}

void RgbRowToBgr(const uint8_t* rgb, uint8_t* bgr, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, rgb += 3, bgr += 3) {
    bgr[0] = rgb[2];
    bgr[1] = rgb[1];
    bgr[2] = rgb[0];
  }
}

void GreyRowCopy(const uint8_t* grey, uint8_t* dest, uint32_t width) {
  std::memcpy(dest, grey, width);
}

bool IsJpegFile(const std::string& path) {
  platform::StdioFile file = OpenAtJpegMarker(path);
  if (!file) {
    return false;
  }
  JpegDecoder decoder;
  return StartDecompress(decoder, file.get());
}

DibHandle JpegFileToDib(const std::string& path) {
  JpegBusy busy;
  platform::StdioFile file = OpenAtJpegMarker(path);
  if (!file) {
    return nullptr;
  }
  JpegDecoder decoder;
  if (!StartDecompress(decoder, file.get())) {
    return nullptr;
  }
  return DecodeStarted(decoder);
}

DibHandle JpegBytesToDib(std::string_view bytes) {
  if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != 0xFF ||
      static_cast<uint8_t>(bytes[1]) != 0xD8) {
    return nullptr;
  }
  JpegBusy busy;
  JpegDecoder decoder;
  if (!StartDecompress(decoder, nullptr, bytes)) {
    return nullptr;
  }
  return DecodeStarted(decoder);
}

namespace {

DibHandle DecodeStarted(JpegDecoder& decoder) {
  const uint32_t width = decoder.cinfo.output_width;
  const uint32_t height = decoder.cinfo.output_height;
  const bool grey = decoder.cinfo.output_components == 1;

  auto dib = std::make_unique<PackedDib>();
  platform::BitmapInfoHeader& header = dib->header;
  const uint32_t rowBytes = static_cast<uint32_t>(platform::DibRowBytes(grey ? 8 : 24, width));
  header.biWidth = static_cast<int32_t>(width);
  header.biHeight = static_cast<int32_t>(height);
  header.biBitCount = grey ? 8 : 24;
  header.biSizeImage = rowBytes * height;
  if (grey) {
    header.biClrUsed = 256;
    dib->colors.resize(256);
    for (unsigned i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      dib->colors[i] = platform::RgbQuad{v, v, v, 0};
    }
  }
  dib->bits.assign(header.biSizeImage, 0);
  if (!ReadRows(decoder, *dib, rowBytes)) {
    return nullptr;
  }
  return dib;
}

}  // namespace
