/*
 * Tests reading bitmap files into packed DIBs, converting in-memory bitmaps to them, and drawing
 * them. The file tests put headers, colour table and pixels together as bytes, write them to a
 * temporary folder and read them back, so each broken variant differs from a good file in a known
 * place. The conversion tests start from a platform::Bitmap whose rows run top first. The drawing
 * tests use a surface that records calls, which shows the rectangles chosen and that refused
 * pictures never reach it.
 */
#include "services/dib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/encoding.h"
#include "testkit/testkit.h"

using platform::PackedDib;
using platform::Rect;
using platform::RgbQuad;

namespace {

// Bitmap files are made field by field from the format's tables: file header (14 bytes:
// "BM", file size, two reserved words, offset of the pixels), then the information header.
class DibBytes {
 public:
  // Writes the low byte first whatever the host's byte order: 0x1234 becomes 34 12. Bits above the
  // sixteenth are dropped, which Le32 avoids by splitting its value first.
  DibBytes& Le16(uint32_t v) {
    m_s.push_back(static_cast<char>(v & 0xFF));
    m_s.push_back(static_cast<char>((v >> 8) & 0xFF));
    return *this;
  }
  // The low half goes first: 2835, or 0x0B13, becomes 13 0B 00 00.
  DibBytes& Le32(uint32_t v) { return Le16(v & 0xFFFF).Le16(v >> 16); }
  DibBytes& Raw(const std::string& s) {
    m_s += s;
    return *this;
  }
  DibBytes& Fill(size_t count, char c) {
    m_s.append(count, c);
    return *this;
  }
  // Refers to the builder's own string. The helpers below return by value, so the copy is made
  // before their temporary builder is destroyed.
  const std::string& Str() const { return m_s; }

 private:
  std::string m_s;
};

// The offset counts from the start of the file, and 0 leaves the reader to place the pixels after
// the colour table. The file size stays 0, so these tests also show that the reader does not
// depend on it.
std::string FileHeader(uint32_t bitsOffset) {
  return DibBytes().Raw("BM").Le32(0).Le16(0).Le16(0).Le32(bitsOffset).Str();
}

// Filled by position, so the order of the fields matters: {3, 2, 8, 0, 1} sets compression to 0
// and sizeImage to 1. The zero defaults stand for values the file leaves unset.
struct Info {
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  uint32_t clrUsed = 0;
  uint32_t headerSize = 40;
};

// Writes 40 bytes whatever headerSize says, so a test that announces 108 must add the other 68
// itself. A negative size keeps its two's complement bits: -2 is written as 0xFFFFFFFE.
std::string InfoHeader(const Info& i) {
  return DibBytes()
      .Le32(i.headerSize)
      .Le32(static_cast<uint32_t>(i.width))
      .Le32(static_cast<uint32_t>(i.height))
      .Le16(1)
      .Le16(i.bitCount)
      .Le32(i.compression)
      .Le32(i.sizeImage)
      .Le32(2835)  // 72 dpi
      .Le32(2835)
      .Le32(i.clrUsed)
      .Le32(0)
      .Str();
}

// The size field and four 16-bit fields add up to the 12 bytes announced. Width and height are
// unsigned here, so this header cannot describe a picture stored top row first.
std::string CoreHeader(uint16_t width, uint16_t height, uint16_t bitCount) {
  return DibBytes().Le32(12).Le16(width).Le16(height).Le16(1).Le16(bitCount).Str();
}

// Colour entry i of the test tables: blue i, green 255 - i, red 7.
std::string ColorTable(uint32_t count, bool core) {
  DibBytes b;
  for (uint32_t i = 0; i < count; ++i) {
    b.Raw(std::string{static_cast<char>(i), static_cast<char>(255 - i), 7});
    // Core entries have three bytes, so 256 of them take 768 bytes instead of 1024.
    if (!core) {
      b.Raw(std::string(1, '\x55'));  // reserved byte, dropped by the reader
    }
  }
  return b.Str();
}

// Pixel rows of a 3 x 2 picture at 8 bits per pixel (rows of 4 bytes).
const std::string kPixels8 = std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8);

class DibFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    testkit::WriteFile(m_dir / name, bytes);
    return (m_dir / name).string();
  }
  testkit::TempDir m_dir;
};

// A surface that records what it is asked to draw.
struct DibRecordingSurface : CDibSurface {
  struct Call {
    bool stretch;
    Rect dest;
    Rect source;
  };
  int32_t SetDibBitsToDevice(const Rect& dest, const PackedDib& dib, const Rect& source) override {
    calls.push_back({false, dest, source});
    // The height is returned so that PaintDib and StretchDib can be seen passing on the surface's
    // result.
    return DibHeight(dib);
  }
  int32_t StretchDibBits(const Rect& dest, const PackedDib& dib, const Rect& source) override {
    calls.push_back({true, dest, source});
    return DibHeight(dib);
  }
  void MessageBoxOk(uint32_t stringId, std::string_view text) override {
    messages.push_back(stringId);
    // The argument is only a view, so its text is copied to remain readable after the call.
    lastText = text;
  }
  std::vector<Call> calls;
  std::vector<uint32_t> messages;
  std::string lastText;
};

}  // namespace

TEST_F(DibFile, ReadsAnEightBitPictureWithInformationHeader) {
  // The pixels start at byte 1078: 14 for the file header, 40 for the information header and 1024
  // for 256 colours of four bytes.
  const std::string path = Write("flag.bmp", FileHeader(14 + 40 + 1024) + InfoHeader({3, 2, 8}) +
                                                 ColorTable(256, false) + kPixels8);
  const platform::DibHandle dib = ReadDibFile(path);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->header.biSize, 40u);
  EXPECT_EQ(dib->header.biClrUsed, 256u) << "an unset colour count is filled in";
  // Three one-byte pixels are padded to a row of 4 bytes, and two rows make 8.
  EXPECT_EQ(dib->header.biSizeImage, 8u) << "an unset image size is the padded rows";
  ASSERT_EQ(dib->colors.size(), 256u);
  // Entry 10 has green 255 - 10 = 245. The 0x55 written in the reserved byte must come back as 0.
  EXPECT_EQ(dib->colors[10], (RgbQuad{10, 245, 7, 0}));
  EXPECT_EQ(std::string(dib->bits.begin(), dib->bits.end()), kPixels8);
  int32_t width = 0;
  int32_t height = 0;
  GetDibSize(dib.get(), width, height);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
}

TEST_F(DibFile, SerialisesAsThePackedBlockOfTheFile) {
  // With every header field set, the packed DIB is the file without its 14-byte header.
  DibBytes table;
  for (int i = 0; i < 256; ++i) {
    // The reserved byte is 0 here, unlike in ColorTable: the reader clears it, so any other value
    // would not survive the round trip.
    table.Raw(std::string{static_cast<char>(i), static_cast<char>(255 - i), 7, 0});
  }
  const std::string packed = InfoHeader({3, 2, 8, 0, 8, 256}) + table.Str() + kPixels8;
  const platform::DibHandle dib = ReadDibFile(Write("a.bmp", FileHeader(0) + packed));
  ASSERT_NE(dib, nullptr);
  const std::vector<uint8_t> bytes = dib->Serialize();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), packed);
}

TEST_F(DibFile, WidensTheCoreHeaderAndItsThreeByteColours) {
  // bfOffBits 0: the pixels follow the colour table.
  const std::string path =
      Write("os2.bmp", FileHeader(0) + CoreHeader(3, 2, 8) + ColorTable(256, true) + kPixels8);
  const platform::DibHandle dib = ReadDibFile(path);
  ASSERT_NE(dib, nullptr);
  // Size 40, width, height, planes and bit count from the core header; colours and image size
  // filled in; every other field 0.
  EXPECT_EQ(dib->header, (platform::BitmapInfoHeader{40, 3, 2, 1, 8, 0, 8, 0, 0, 256, 0}));
  ASSERT_EQ(dib->colors.size(), 256u);
  EXPECT_EQ(dib->colors[0], (RgbQuad{0, 255, 7, 0}));
  EXPECT_EQ(dib->colors[255], (RgbQuad{255, 0, 7, 0}));
  EXPECT_EQ(std::string(dib->bits.begin(), dib->bits.end()), kPixels8);

  EXPECT_EQ(ReadDibFileStrict(path), nullptr) << "template backgrounds take 40-byte headers only";
}

TEST_F(DibFile, ColourTableFollowsTheBitCount) {
  struct Case {
    uint16_t bitCount;
    uint32_t clrUsed;
    size_t colors;
    const char* why;
  };
  // Up to 8 bits, an unset count means the full table of 2 to the power of the bit count. A count
  // given in the file wins, as with 3 colours at 8 bits.
  const Case kCases[] = {
      {1, 0, 2, "monochrome"},         {4, 0, 16, "16 colours"},
      {8, 0, 256, "256 colours"},      {8, 3, 3, "a short table as the file says"},
      {16, 0, 0, "16 bits: no table"}, {24, 0, 0, "24 bits: no table"},
      {32, 0, 0, "32 bits: no table"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Rows are padded to a multiple of 4 bytes. Five pixels take 4 bytes at 1 bit, 8 at 8 bits, 12
    // at 16 bits and 16 at 24 bits.
    const uint32_t rowBytes = static_cast<uint32_t>(platform::DibRowBytes(c.bitCount, 5));
    const std::string pixels(rowBytes * 3, '\x5A');
    const std::string path =
        Write("c.bmp", FileHeader(0) + InfoHeader({5, 3, c.bitCount, 0, 0, c.clrUsed}) +
                           ColorTable(static_cast<uint32_t>(c.colors), false) + pixels);
    const platform::DibHandle dib = ReadDibFileStrict(path);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->colors.size(), c.colors);
    EXPECT_EQ(dib->header.biClrUsed, c.colors);
    EXPECT_EQ(std::string(dib->bits.begin(), dib->bits.end()), pixels);
  }
}

TEST_F(DibFile, ReadsThePixelsAtTheirOffset) {
  // Two bytes of something else between the header and the pixels.
  const std::string path = Write("gap.bmp", FileHeader(14 + 40 + 2) + InfoHeader({1, 1, 24}) +
                                                "??" + std::string("\x10\x20\x30\x00", 4));
  const platform::DibHandle dib = ReadDibFile(path);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(std::string(dib->bits.begin(), dib->bits.end()), std::string("\x10\x20\x30\x00", 4));
}

TEST_F(DibFile, KeepsEveryRowWhenTheImageSizeIsWrong) {
  // biSizeImage 1 for rows of 8 bytes: the block still holds both rows.
  const std::string path = Write(
      "small.bmp", FileHeader(0) + InfoHeader({3, 2, 8, 0, 1}) + ColorTable(256, false) + kPixels8);
  const platform::DibHandle dib = ReadDibFile(path);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->header.biSizeImage, 8u);
  EXPECT_EQ(std::string(dib->bits.begin(), dib->bits.end()), kPixels8);
}

// A negative height means that the top row comes first. Sizes must use its absolute value: two
// rows of 4 bytes give 8.
TEST_F(DibFile, ReadsAPictureStoredTopRowFirst) {
  const std::string path =
      Write("top.bmp", FileHeader(0) + InfoHeader({3, -2, 8}) + ColorTable(256, false) + kPixels8);
  const platform::DibHandle dib = ReadDibFile(path);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->header.biSizeImage, 8u);
  EXPECT_EQ(GetDibHeight(dib.get()), 2);
}

TEST_F(DibFile, RefusesBrokenAndHostileFiles) {
  // A complete, readable file. The first cases cut or alter it at one point, so that point alone
  // explains the refusal.
  const std::string good =
      FileHeader(0) + InfoHeader({3, 2, 8}) + ColorTable(256, false) + kPixels8;
  struct Case {
    std::string bytes;
    const char* why;
  };
  // The sizes are picked to strain the arithmetic: 60000 pixels of 3 bytes on 60000 rows make
  // 10,800,000,000 bytes, which does not fit in 32 bits. Such a picture must be refused from its
  // header, as the file holds no pixels at all.
  const Case kCases[] = {
      {"", "empty file"},
      {good.substr(0, 13), "file header cut short"},
      {"XM" + good.substr(2), "no BM signature"},
      {good.substr(0, 14 + 20), "information header cut short"},
      {good.substr(0, 14 + 40 + 100), "colour table cut short"},
      {good.substr(0, good.size() - 1), "last pixel row cut short"},
      {FileHeader(0) + InfoHeader({3, 2, 8, 0, 0, 0, 108}) + std::string(68, '\0') +
           ColorTable(256, false) + kPixels8,
       "a 108-byte header cannot be drawn"},
      {FileHeader(0) + InfoHeader({0, 2, 24}), "no width"},
      {FileHeader(0) + InfoHeader({3, 0, 24}), "no height"},
      {FileHeader(0) + InfoHeader({3, 2, 0}) + kPixels8, "bit count 0"},
      {FileHeader(0) + InfoHeader({3, 2, 2}) + kPixels8, "bit count 2"},
      {FileHeader(0) + InfoHeader({70000, 1, 8}), "wider than 16 bits"},
      {FileHeader(0) + InfoHeader({-3, 2, 24}) + kPixels8, "negative width"},
      {FileHeader(0) + InfoHeader({60000, 60000, 24}), "10 GB of pixels in a tiny file"},
      {FileHeader(0) + InfoHeader({3, 2, 24, 0, 0xFFFFFFF0u}), "an image size of 4 GB"},
      {FileHeader(0) + InfoHeader({2000, 2000, 24}) + kPixels8, "rows the file does not hold"},
      {FileHeader(0) + InfoHeader({3, 2, 8, 0, 0, 0x10000}) + kPixels8, "65,536 colours"},
      {FileHeader(0) + InfoHeader({3, 2, 24, 4}) + kPixels8, "JPEG inside a bitmap"},
      {FileHeader(0x7FFFFFF0u) + InfoHeader({1, 1, 24}) + "abcd", "pixels past the end"},
  };
  // Both readers must refuse every case, so the strict one is not looser anywhere.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string path = Write("bad.bmp", c.bytes);
    EXPECT_EQ(ReadDibFile(path), nullptr);
    EXPECT_EQ(ReadDibFileStrict(path), nullptr);
  }
  EXPECT_EQ(ReadDibFile((m_dir / "missing.bmp").string()), nullptr);
}

TEST_F(DibFile, RecognisesBitmapFilesByTheirSignature) {
  // The 14 bytes of the file header are enough here, so a true result does not promise that
  // ReadDibFile will accept the file.
  EXPECT_TRUE(IsBitmapFile(Write("a.bmp", FileHeader(0))));
  EXPECT_FALSE(IsBitmapFile(Write("b.bmp", FileHeader(0).substr(0, 13)))) << "13 bytes";
  EXPECT_FALSE(IsBitmapFile(Write("c.bmp", "\x89PNG\r\n\x1a\n" + std::string(20, '\0'))));
  EXPECT_FALSE(IsBitmapFile((m_dir / "missing.bmp").string()));
  EXPECT_FALSE(IsBitmapFile(m_dir.Path().string())) << "a folder";
}

TEST_F(DibFile, LoadsPicturesNamedInWindows1252) {
  const std::string bytes =
      FileHeader(0) + InfoHeader({3, 2, 8}) + ColorTable(256, false) + kPixels8;
  const std::string name = m_dir.Path().string() + "/Drapeau-\xE9t\xE9.bmp";  // "Drapeau-été"
  // The loader receives the name in Windows-1252, where 0xE9 is an accented e, but the file is
  // created under the UTF-8 name. Loading works only if the loader converts the name too.
  testkit::WriteFile(platform::Cp1252ToUtf8(name), bytes);
  const platform::DibHandle dib = LoadPictureFileAsDib(name);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(GetDibWidth(dib.get()), 3);

  EXPECT_EQ(LoadPictureFileAsDib(""), nullptr);
  EXPECT_EQ(LoadPictureFileAsDib((m_dir / "missing.jpg").string()), nullptr);
  EXPECT_EQ(LoadPictureFileAsDib(Write("flag.png", "\x89PNG\r\n\x1a\n" + std::string(40, '\0'))),
            nullptr)
      << "anything but a bitmap goes to the JPEG loader, which refuses it";
}

TEST(BitmapToDib, TurnsRowsBottomUpAtTheBitmapsDepth) {
  platform::Bitmap bitmap;
  bitmap.width = 1;
  bitmap.height = 2;
  bitmap.bitsPerPixel = 24;
  bitmap.rows = {1, 2, 3, 0, 4, 5, 6, 0};  // top row first
  const platform::DibHandle dib = BitmapToDib(&bitmap);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->header.biSize, 40u);
  EXPECT_EQ(dib->header.biBitCount, 24u);
  EXPECT_EQ(dib->header.biSizeImage, 8u);
  EXPECT_TRUE(dib->colors.empty());
  // The rows change places while the bytes inside each row, padding included, keep their order.
  EXPECT_EQ(dib->bits, (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));
}

TEST(BitmapToDib, GivesPalettedBitmapsTheirColourTable) {
  platform::Bitmap qr;  // a QR code: one bit per module, black on white
  qr.width = 3;
  qr.height = 1;
  qr.bitsPerPixel = 1;
  // 0xA0 is 1010 0000 in binary, so the three modules are 1, 0, 1. The other bytes pad the row to
  // 4.
  qr.rows = {0xA0, 0, 0, 0};
  const platform::DibHandle mono = BitmapToDib(&qr);
  ASSERT_NE(mono, nullptr);
  // No palette was given, so a one-bit bitmap gets black for 0 and white for 1.
  EXPECT_EQ(mono->colors, (std::vector<RgbQuad>{{0, 0, 0, 0}, {255, 255, 255, 0}}));

  platform::Bitmap eight;
  eight.width = 2;
  eight.height = 1;
  eight.bitsPerPixel = 8;
  eight.palette = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  eight.rows = {0, 1, 0, 0};
  const platform::DibHandle dib = DibFromBitmap(&eight);
  ASSERT_NE(dib, nullptr);
  // The two colours given are extended to a full table, and the entries after them are zero.
  ASSERT_EQ(dib->colors.size(), 256u);
  EXPECT_EQ(dib->colors[1], (RgbQuad{4, 5, 6, 0}));
  EXPECT_EQ(dib->colors[2], (RgbQuad{}));
  EXPECT_EQ(platform::DibNumColors(dib->header), 256u);
}

TEST(BitmapToDib, RefusesWhatItCannotConvert) {
  EXPECT_EQ(BitmapToDib(nullptr), nullptr);
  platform::Bitmap shortRows;
  shortRows.width = 4;
  shortRows.height = 4;
  shortRows.bitsPerPixel = 32;
  // Four pixels of 4 bytes on four rows need 64 bytes, so this is one short.
  shortRows.rows.assign(63, 0);
  EXPECT_EQ(BitmapToDib(&shortRows), nullptr) << "rows shorter than the picture";
  platform::Bitmap odd = shortRows;
  // The 64 bytes are more than enough at 3 bits, which leaves the depth as the reason for
  // refusing.
  odd.rows.assign(64, 0);
  odd.bitsPerPixel = 3;
  EXPECT_EQ(DibFromBitmap(&odd), nullptr);
}

TEST(GetDibSize, NoneIsZeroByZero) {
  // Non-zero at first, so the test sees that both are really written for a null picture.
  int32_t width = 7;
  int32_t height = 7;
  GetDibSize(nullptr, width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(GetDibWidth(nullptr), 0);
  EXPECT_EQ(GetDibHeight(nullptr), 0);
}

TEST(FitRectToHeight, KeepsProportionsAndAligns) {
  struct Case {
    Rect rect;
    int32_t width;
    int32_t height;
    int32_t alignment;
    Rect expected;
    const char* why;
  };
  // The width is scaled to the rectangle's height: 200 * 50 / 100 = 100. In a rectangle 300 wide
  // that leaves 200, all of it put on the left to align right, half of it to centre. A picture
  // that is too wide leaves a negative rest: 400 * 30 / 100 = 120 in 100 gives -20, so it starts
  // at -10.
  const Case kCases[] = {
      {{10, 5, 310, 55}, 200, 100, 0, {110, 5, 210, 55}, "centred: x + 100"},
      {{10, 5, 310, 55}, 200, 100, 1, {210, 5, 310, 55}, "right: x + 200"},
      {{10, 5, 310, 55}, 200, 100, -1, {10, 5, 110, 55}, "left"},
      {{0, 0, 100, 30}, 400, 100, 0, {-10, 0, 110, 30}, "wider than the rectangle, centred"},
      {{0, 0, 100, 3}, 1, 2, -1, {0, 0, 2, 3}, "1.5 rounds up to 2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FitRectToHeight(c.rect, c.width, c.height, c.alignment), c.expected);
  }
}

TEST(DrawDibFitHeight, DrawsAtTheRectanglesHeight) {
  PackedDib dib;
  dib.header.biWidth = 200;
  dib.header.biHeight = 100;
  dib.header.biBitCount = 24;
  // A row of 200 pixels at 3 bytes is 600 bytes, already a multiple of 4, so no padding is needed.
  dib.bits.assign(600 * 100, 0);
  DibRecordingSurface surface;
  DrawDibFitHeight(surface, &dib, {0, 0, 300, 50}, 0);
  ASSERT_EQ(surface.calls.size(), 1u);
  EXPECT_TRUE(surface.calls[0].stretch);
  EXPECT_EQ(surface.calls[0].dest, (Rect{100, 0, 200, 50}));
  EXPECT_EQ(surface.calls[0].source, (Rect{0, 0, 200, 100}));

  DrawDibFitHeight(surface, &dib, {0, 0, 400, 100}, -1);
  ASSERT_EQ(surface.calls.size(), 2u);
  EXPECT_FALSE(surface.calls[1].stretch) << "same size: copied, not stretched";
  EXPECT_TRUE(surface.messages.empty());
}

// A missing picture has height 0, from which no width can be scaled, so a message takes the place
// of the drawing.
TEST(DrawDibFitHeight, TellsTheUserAboutAPictureWithoutHeight) {
  DibRecordingSurface surface;
  DrawDibFitHeight(surface, nullptr, {0, 0, 300, 50}, 0);
  EXPECT_TRUE(surface.calls.empty());
  EXPECT_EQ(surface.messages, std::vector<uint32_t>{32867});
  EXPECT_EQ(surface.lastText, "Fichier image invalide");
}

TEST(PaintDib, ChoosesCopyOrStretchAndNeverReadsPastThePixels) {
  PackedDib dib;
  dib.header.biWidth = 4;
  dib.header.biHeight = 4;
  dib.header.biBitCount = 8;
  dib.colors.resize(256);
  dib.bits.assign(16, 0);
  DibRecordingSurface surface;
  EXPECT_EQ(PaintDib(surface, {0, 0, 4, 4}, &dib, {0, 0, 4, 4}), 4);
  EXPECT_EQ(PaintDib(surface, {0, 0, 8, 8}, &dib, {0, 0, 4, 4}), 4);
  // StretchDib stretches even at equal sizes, where PaintDib copies.
  EXPECT_EQ(StretchDib(surface, {0, 0, 4, 4}, &dib, {0, 0, 4, 4}), 4);
  ASSERT_EQ(surface.calls.size(), 3u);
  EXPECT_FALSE(surface.calls[0].stretch);
  EXPECT_TRUE(surface.calls[1].stretch);
  EXPECT_TRUE(surface.calls[2].stretch);

  EXPECT_EQ(PaintDib(surface, {0, 0, 4, 4}, nullptr, {0, 0, 4, 4}), 0);
  // Four rows of 4 bytes need 16, so the block is now one byte short.
  dib.bits.resize(15);
  EXPECT_EQ(PaintDib(surface, {0, 0, 4, 4}, &dib, {0, 0, 4, 4}), 0) << "pixel block too short";
  EXPECT_EQ(StretchDib(surface, {0, 0, 8, 8}, &dib, {0, 0, 4, 4}), 0);
  // Still three calls: the refused pictures were stopped before the surface was asked to draw.
  EXPECT_EQ(surface.calls.size(), 3u);
}
