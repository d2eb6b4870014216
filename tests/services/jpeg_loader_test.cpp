#include "services/jpeg_loader.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "services/dib.h"
#include "services/globals.h"
#include "testkit/testkit.h"

namespace {

struct JpegPicture {
  uint32_t width;
  uint32_t height;
  J_COLOR_SPACE space;  // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
  bool adobeMarker = true;
  // Samples of the pixel at (x, y), top row first.
  std::function<std::vector<uint8_t>(uint32_t x, uint32_t y)> pixel;
  bool progressive = false;
  bool sameRows = false;  // every row as the first: computed once
};

// Compresses a picture with libjpeg at full quality and without chroma subsampling, so that
// flat colours come back within a step or two.
std::string MakeJpeg(const JpegPicture& picture) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  const int components = picture.space == JCS_GRAYSCALE ? 1 : picture.space == JCS_RGB ? 3 : 4;
  cinfo.image_width = picture.width;
  cinfo.image_height = picture.height;
  cinfo.input_components = components;
  cinfo.in_color_space = picture.space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  if (picture.progressive) {
    jpeg_simple_progression(&cinfo);
  }
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (picture.space == JCS_CMYK) {
    cinfo.write_Adobe_marker = picture.adobeMarker ? TRUE : FALSE;
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(picture.width * components);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (uint32_t x = 0; x < picture.width && !(picture.sameRows && cinfo.next_scanline > 0);
         ++x) {
      const std::vector<uint8_t> px = picture.pixel(x, cinfo.next_scanline);
      std::copy(px.begin(), px.end(), row.begin() + x * components);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// Top half one colour, bottom half another: 8-row bands, the size of a JPEG block.
JpegPicture TwoBands(uint32_t width, J_COLOR_SPACE space, std::vector<uint8_t> top,
                     std::vector<uint8_t> bottom) {
  return {width, 16, space, true, [=](uint32_t, uint32_t y) { return y < 8 ? top : bottom; }};
}

// The blue, green, red bytes of a pixel of a 24-bit DIB, the top row being row 0.
std::vector<int> Bgr(const platform::PackedDib& dib, uint32_t x, uint32_t yFromTop) {
  const size_t rowBytes = platform::DibRowBytes(24, dib.header.biWidth);
  const size_t row = static_cast<size_t>(dib.header.biHeight) - 1 - yFromTop;
  const uint8_t* p = dib.bits.data() + row * rowBytes + x * 3;
  return {p[0], p[1], p[2]};
}

void ExpectNear(const std::vector<int>& actual, const std::vector<int>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], 3) << "sample " << i;
  }
}

class JpegFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    testkit::WriteFile(m_dir / name, bytes);
    return (m_dir / name).string();
  }
  testkit::TempDir m_dir;
};

}  // namespace

TEST_F(JpegFile, GreyscaleGivesAnEightBitDibWithGreyTable) {
  const std::string path = Write("grey.jpg", MakeJpeg(TwoBands(101, JCS_GRAYSCALE, {200}, {40})));
  ASSERT_TRUE(IsJpegFile(path));
  const platform::DibHandle dib = JpegFileToDib(path);
  ASSERT_NE(dib, nullptr);
  // 101 grey samples make rows of 104 bytes; 256 grey colours.
  EXPECT_EQ(dib->header, (platform::BitmapInfoHeader{40, 101, 16, 1, 8, platform::BI_RGB, 104 * 16,
                                                     0, 0, 256, 0}));
  ASSERT_EQ(dib->colors.size(), 256u);
  EXPECT_EQ(dib->colors[0], (platform::RgbQuad{0, 0, 0, 0}));
  EXPECT_EQ(dib->colors[137], (platform::RgbQuad{137, 137, 137, 0}));
  EXPECT_EQ(dib->colors[255], (platform::RgbQuad{255, 255, 255, 0}));
  // Bottom-up: the first rows of the block are the bottom band.
  EXPECT_NEAR(dib->bits[0], 40, 2);
  EXPECT_NEAR(dib->bits[104 * 15 + 100], 200, 2);
  EXPECT_EQ(dib->bits[104 * 15 + 101], 0) << "row padding stays 0";
}

TEST_F(JpegFile, ColourGivesATwentyFourBitDib) {
  const std::string path =
      Write("rgb.jpg", MakeJpeg(TwoBands(101, JCS_RGB, {255, 0, 0}, {20, 40, 230})));
  const platform::DibHandle dib = JpegFileToDib(path);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->header.biBitCount, 24u);
  EXPECT_EQ(dib->header.biClrUsed, 0u);
  EXPECT_TRUE(dib->colors.empty());
  EXPECT_EQ(dib->header.biSizeImage, 304u * 16) << "303 bytes a row, rounded up to 304";
  ExpectNear(Bgr(*dib, 0, 0), {0, 0, 255});
  ExpectNear(Bgr(*dib, 100, 15), {230, 40, 20});
}

TEST_F(JpegFile, CmykWithAndWithoutAdobeMarkerGiveTheSameColours) {
  // Red (C 0, M 255, Y 255, K 0) over a dark teal. Files with the Adobe marker store their
  // samples inverted, as the programs that write them do.
  const std::vector<uint8_t> top = {0, 255, 255, 0};
  const std::vector<uint8_t> bottom = {200, 60, 90, 40};
  auto inverted = [](std::vector<uint8_t> v) {
    for (uint8_t& s : v) {
      s = static_cast<uint8_t>(255 - s);
    }
    return v;
  };
  JpegPicture adobe = TwoBands(24, JCS_CMYK, inverted(top), inverted(bottom));
  JpegPicture plain = TwoBands(24, JCS_CMYK, top, bottom);
  plain.adobeMarker = false;
  const platform::DibHandle fromAdobe = JpegFileToDib(Write("adobe.jpg", MakeJpeg(adobe)));
  const platform::DibHandle fromPlain = JpegFileToDib(Write("plain.jpg", MakeJpeg(plain)));
  ASSERT_NE(fromAdobe, nullptr);
  ASSERT_NE(fromPlain, nullptr);
  for (const platform::PackedDib* dib : {fromAdobe.get(), fromPlain.get()}) {
    SCOPED_TRACE(dib == fromAdobe.get() ? "Adobe marker" : "no marker");
    EXPECT_EQ(dib->header.biBitCount, 24u);
    ExpectNear(Bgr(*dib, 3, 2), {0, 0, 255});
    // (255 - 90) x (255 - 40) / 255 = 139, (255 - 60) x 215 / 255 = 164, 55 x 215 / 255 = 46
    ExpectNear(Bgr(*dib, 20, 12), {139, 164, 46});
  }
}

TEST_F(JpegFile, FindsTheMarkerWithinTheFirstTwentyBytes) {
  const std::string jpeg = MakeJpeg(TwoBands(8, JCS_GRAYSCALE, {255}, {0}));
  struct Case {
    size_t junk;
    bool decodes;
    const char* why;
  };
  const Case kCases[] = {
      {0, true, "marker at the start"},
      {5, true, "a few bytes before it"},
      {18, true, "marker at offset 18, the last one looked at"},
      {19, false, "marker at offset 19 is too far"},
      {40, false, "far beyond"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string path = Write("junk.jpg", std::string(c.junk, 'x') + jpeg);
    EXPECT_EQ(IsJpegFile(path), c.decodes);
    EXPECT_EQ(JpegFileToDib(path) != nullptr, c.decodes);
  }
}

TEST_F(JpegFile, RefusesShortTruncatedAndOversizedFiles) {
  const std::string jpeg = MakeJpeg(
      {64, 64, JCS_RGB, true, [](uint32_t x, uint32_t y) {
         return std::vector<uint8_t>{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 9};
       }});
  // A start-of-frame whose size fields say 65,500 x 65,500: 12 GB of pixels.
  std::string huge = jpeg;
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = huge[sof + 7] = '\xFF';
  huge[sof + 6] = huge[sof + 8] = '\xDC';

  struct Case {
    std::string bytes;
    const char* why;
  };
  const Case kCases[] = {
      {"", "empty"},
      {jpeg.substr(0, 19), "shorter than 20 bytes"},
      {jpeg.substr(0, jpeg.size() / 2), "cut in the middle of the picture"},
      {jpeg.substr(0, jpeg.size() - 2), "end-of-image marker missing"},
      {huge, "oversized"},
      {"\x89PNG\r\n\x1a\n" + std::string(60, '\0'), "a PNG picture"},
      {std::string("\xFF\xD8") + std::string(40, '\x11'), "the marker and nothing of a JPEG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(JpegFileToDib(Write("bad.jpg", c.bytes)), nullptr);
  }
  EXPECT_FALSE(IsJpegFile(Write("short.jpg", jpeg.substr(0, 19))));
  EXPECT_FALSE(IsJpegFile(Write("huge.jpg", huge)));
  EXPECT_FALSE(IsJpegFile((m_dir / "missing.jpg").string()));
  EXPECT_FALSE(g_bJpegBusy);
}

TEST_F(JpegFile, LoadPictureFileAsDibReadsJpegFlags) {
  const std::string path =
      Write("FRA.jpg", MakeJpeg(TwoBands(30, JCS_RGB, {0, 85, 164}, {239, 65, 53})));
  const platform::DibHandle dib = LoadPictureFileAsDib(path);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(GetDibWidth(dib.get()), 30);
  EXPECT_EQ(GetDibHeight(dib.get()), 16);
}

TEST_F(JpegFile, ThreadsDecodeOneAfterAnother) {
  const std::string path = Write("grey.jpg", MakeJpeg(TwoBands(300, JCS_GRAYSCALE, {1}, {2})));
  std::vector<std::future<bool>> decodes;
  for (int i = 0; i < 4; ++i) {
    decodes.push_back(
        std::async(std::launch::async, [&] { return JpegFileToDib(path) != nullptr; }));
  }
  for (std::future<bool>& d : decodes) {
    EXPECT_TRUE(d.get());
  }
  EXPECT_FALSE(g_bJpegBusy);
}

TEST(JpegRows, ConvertSamplesToBlueGreenRed) {
  struct Case {
    std::vector<uint8_t> cmyk;
    bool adobe;
    std::vector<uint8_t> bgr;
    const char* why;
  };
  const Case kCases[] = {
      {{0, 0, 0, 0}, false, {255, 255, 255}, "no ink is white"},
      {{0, 0, 0, 255}, false, {0, 0, 0}, "full black"},
      {{0, 128, 255, 64}, false, {0, 95, 191}, "191 x 127 / 255 truncates to 95"},
      {{255, 127, 0, 191}, true, {0, 95, 191}, "the same colour stored inverted"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::vector<uint8_t> out(3);
    CmykRowToBgr(c.cmyk.data(), out.data(), 1, c.adobe);
    EXPECT_EQ(out, c.bgr);
  }
  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
  uint8_t bgr[6] = {};
  RgbRowToBgr(rgb, bgr, 2);
  EXPECT_EQ(std::vector<uint8_t>(bgr, bgr + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  const uint8_t grey[] = {9, 8, 7};
  uint8_t copy[3] = {};
  GreyRowCopy(grey, copy, 3);
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + 3), (std::vector<uint8_t>{9, 8, 7}));
}

TEST_F(JpegFile, FewBytesAnnouncingManyPixelsAreRefused) {
  // 16 megapixels are read whatever the file's size; beyond, a picture needs a byte of file
  // for every 64 pixels. A flat progressive picture takes one byte for a few hundred.
  struct Case {
    uint32_t side;
    bool read;
    const char* why;
  };
  const Case kCases[] = {
      {4096, true, "16 megapixels in a few dozen KB: read"},
      {4200, false, "17.6 megapixels in a few dozen KB: a decompression bomb"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const JpegPicture flat{c.side, c.side, JCS_GRAYSCALE, true,
                           [](uint32_t, uint32_t) { return std::vector<uint8_t>{200}; }, true,
                           true};
    const std::string path = Write("flat.jpg", MakeJpeg(flat));
    EXPECT_EQ(IsJpegFile(path), c.read);
    EXPECT_EQ(JpegFileToDib(path) != nullptr, c.read);
  }
}

TEST(JpegBytes, DecodesFromMemoryAndRefusesWhatTheFileDecoderRefuses) {
  const std::string jpeg = MakeJpeg(TwoBands(33, JCS_RGB, {255, 0, 0}, {20, 40, 230}));
  const platform::DibHandle dib = JpegBytesToDib(jpeg);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->header.biWidth, 33);
  EXPECT_EQ(dib->header.biHeight, 16);
  ExpectNear(Bgr(*dib, 32, 15), {230, 40, 20});
  std::string huge = jpeg;
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = huge[sof + 7] = '\xFF';
  huge[sof + 6] = huge[sof + 8] = '\xDC';
  struct Case {
    std::string bytes;
    const char* why;
  };
  const Case kCases[] = {
      {"", "empty"},
      {jpeg.substr(0, jpeg.size() / 2), "cut in the middle of the picture"},
      {huge, "oversized"},
      {"xx" + jpeg, "bytes before the marker: a picture in memory starts with it"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(JpegBytesToDib(c.bytes), nullptr);
  }
  EXPECT_FALSE(g_bJpegBusy);
}
