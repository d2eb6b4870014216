#include "reports/qr_bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "testkit/testkit.h"

namespace {

// Blue, green, red of the pixel at (x, y) counted from the image's top-left corner.
struct Pixel {
  uint8_t b, g, r;
};
Pixel PixelAt(const std::vector<uint8_t>& bmp, int32_t side, int32_t x, int32_t y) {
  const size_t row = static_cast<size_t>(side) * 3;
  const size_t at = 54 + static_cast<size_t>(side - 1 - y) * row + static_cast<size_t>(x) * 3;
  return {bmp[at], bmp[at + 1], bmp[at + 2]};
}
bool IsBlack(Pixel p) { return p.b == 0 && p.g == 0 && p.r == 0; }
bool IsWhite(Pixel p) { return p.b == 255 && p.g == 255 && p.r == 255; }

TEST(QrCodeBitmap, ShortTextGivesTheSmallestSymbolFile) {
  testkit::TempDir dir;
  const std::string path = (dir / "abc.bmp").string();
  ASSERT_EQ(WriteQrCodeBitmap("ABC", path), 0);
  const std::string file = testkit::ReadFile(path);
  ASSERT_EQ(file.size(), 84726u) << "21 modules: 168 x 168 pixels, rows of 504 bytes";

  // The headers as the bitmap format lays them out, little-endian.
  const unsigned char kHeader[54] = {
      'B',  'M',                     // signature
      0xF6, 0x4A, 0x01, 0x00,        // file size 84,726
      0,    0,    0,    0,           // reserved
      54,   0,    0,    0,           // pixel data offset
      40,   0,    0,    0,           // information header size
      168,  0,    0,    0,           // width
      168,  0,    0,    0,           // height, positive: bottom row first
      1,    0,                       // planes
      24,   0,                       // bits per pixel
      0,    0,    0,    0,           // no compression
      0,    0,    0,    0,           // image size
      0,    0,    0,    0,    0, 0, 0, 0,  // resolutions
      0,    0,    0,    0,    0, 0, 0, 0,  // colours used, important
  };
  EXPECT_EQ(file.substr(0, 54), std::string(reinterpret_cast<const char*>(kHeader), 54));

  std::vector<uint8_t> bytes;
  ASSERT_EQ(MakeQrCodeBitmap("ABC", bytes), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), file) << "the file holds the bitmap made";
}

TEST(QrCodeBitmap, FinderCornersAreBlackAndModulesAreSquares) {
  std::vector<uint8_t> bmp;
  ASSERT_EQ(MakeQrCodeBitmap("ABC", bmp), 0);
  const int32_t side = 168;
  EXPECT_TRUE(IsBlack(PixelAt(bmp, side, 0, 0))) << "top-left finder (last row stored)";
  EXPECT_TRUE(IsBlack(PixelAt(bmp, side, side - 1, 0))) << "top-right finder";
  EXPECT_TRUE(IsBlack(PixelAt(bmp, side, 0, side - 1))) << "bottom-left finder (first row stored)";
  EXPECT_TRUE(IsBlack({bmp[54], bmp[55], bmp[56]})) << "the first bytes stored";
  EXPECT_TRUE(IsWhite(PixelAt(bmp, side, 7 * 8, 0))) << "the separator beside the finder";
  EXPECT_TRUE(IsWhite(PixelAt(bmp, side, 8, 8))) << "the finder's white ring";

  for (int32_t my = 0; my < 21; ++my) {
    for (int32_t mx = 0; mx < 21; ++mx) {
      const Pixel first = PixelAt(bmp, side, mx * 8, my * 8);
      ASSERT_TRUE(IsBlack(first) || IsWhite(first));
      for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
          const Pixel p = PixelAt(bmp, side, mx * 8 + x, my * 8 + y);
          ASSERT_TRUE(p.b == first.b && p.g == first.g && p.r == first.r)
              << "module " << mx << "," << my;
        }
      }
    }
  }
}

TEST(QrCodeBitmap, LetterCaseMakesAnotherSymbol) {
  std::vector<uint8_t> upper;
  std::vector<uint8_t> lower;
  ASSERT_EQ(MakeQrCodeBitmap("ABC", upper), 0);
  ASSERT_EQ(MakeQrCodeBitmap("abc", lower), 0);
  EXPECT_NE(upper, lower);
}

TEST(QrCodeBitmap, FailuresAreReportedByTheResult) {
  testkit::TempDir dir;
  const std::string missing = (dir / "no-folder" / "qr.bmp").string();
  EXPECT_EQ(WriteQrCodeBitmap("ABC", missing), kQrNotWritten);
  EXPECT_FALSE(std::filesystem::exists(dir / "no-folder"));
  EXPECT_EQ(WriteQrCodeBitmap("", (dir / "empty.bmp").string()), kQrNotEncoded);
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.bmp"));
  std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_EQ(MakeQrCodeBitmap("", bytes), kQrNotEncoded);
  EXPECT_TRUE(bytes.empty());
}

// What a reader of QR codes reads from the symbol of a bitmap (with the quiet zone of four
// modules that readers need around it), as zbarimg writes it: UTF-8 and a line end.
std::string ReadSymbol(const std::vector<uint8_t>& bmp, const testkit::TempDir& work) {
  const int32_t side = static_cast<int32_t>(bmp[18] | bmp[19] << 8);
  const int32_t quiet = 4 * 8;
  const int32_t framed = side + 2 * quiet;
  std::string pgm = "P5 " + std::to_string(framed) + " " + std::to_string(framed) + " 255\n";
  for (int32_t y = 0; y < framed; ++y) {
    for (int32_t x = 0; x < framed; ++x) {
      const bool inside = x >= quiet && y >= quiet && x < quiet + side && y < quiet + side;
      pgm += inside && IsBlack(PixelAt(bmp, side, x - quiet, y - quiet)) ? '\0' : '\xFF';
    }
  }
  const std::string picture = (work / "symbol.pgm").string();
  const std::string decoded = (work / "symbol.txt").string();
  testkit::WriteFile(picture, pgm);
  int exitCode = -1;
  if (platform::SpawnProcess({"sh", "-c", "zbarimg -q --raw \"$0\" > \"$1\"", picture, decoded},
                             true, &exitCode) != 0 ||
      exitCode != 0)
    return {};
  return testkit::ReadFile(decoded);
}

// The program's texts are Windows-1252: a reader finds the same characters in the symbol,
// accented and other letters beyond ASCII included.
TEST(QrCodeBitmap, ReadersFindTheTextWithItsCharacters) {
  testkit::TempDir work;
  const struct {
    const char* text;     // Windows-1252
    const char* decoded;  // UTF-8
  } cases[] = {
      {"BIB-1234", "BIB-1234"},
      {"n\260002", "n\302\260002"},  // a bib's text: "n", the degree sign, "002"
      {"Zo\xE9 L\xC9VY", "Zo\xC3\xA9 L\xC3\x89VY"},
      {"C\x9Cur \x80 10", "C\xC5\x93ur \xE2\x82\xAC 10"},  // beyond ISO-8859-1
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bmp;
    ASSERT_EQ(MakeQrCodeBitmap(c.text, bmp), kQrWritten) << c.decoded;
    EXPECT_EQ(ReadSymbol(bmp, work), std::string(c.decoded) + "\n");
  }
}

}  // namespace
