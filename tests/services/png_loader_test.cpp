#include "services/png_loader.h"

#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace {

TEST(PngLoader, TransparencyLiesOnWhite) {
  // 16 by 16: the left half fully transparent black, the right half opaque red.
  const std::string path = (testkit::DataDir() / "reports" / "transparent.png").string();
  EXPECT_TRUE(IsPngFile(path));
  std::optional<ui::Picture> picture = LoadPngFile(path);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 16);
  EXPECT_EQ(picture->height, 16);
  EXPECT_EQ(picture->At(0, 0), 0xFFFFFFFFu) << "transparent black prints as the paper";
  EXPECT_EQ(picture->At(7, 15), 0xFFFFFFFFu);
  EXPECT_EQ(picture->At(8, 0), 0xFFFF0000u);
  EXPECT_EQ(picture->At(15, 15), 0xFFFF0000u);
}

TEST(PngLoader, RefusesWhatIsNoPng) {
  EXPECT_FALSE(DecodePng(""));
  EXPECT_FALSE(DecodePng("\x89PNG\r\n\x1A\n"));
  const std::string jpeg = (testkit::DataDir() / "reports" / "logo.jpg").string();
  EXPECT_FALSE(IsPngFile(jpeg));
  EXPECT_FALSE(LoadPngFile(jpeg));
  EXPECT_FALSE(LoadPngFile((testkit::DataDir() / "reports" / "missing.png").string()));
  // A damaged picture: the signature and the header chunk, then the data cut off.
  std::string bytes = testkit::ReadFile(testkit::DataDir() / "reports" / "transparent.png");
  ASSERT_GT(bytes.size(), 40u);
  EXPECT_FALSE(DecodePng(bytes.substr(0, 40)));
}

}  // namespace
