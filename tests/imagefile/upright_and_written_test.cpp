// Pictures come in upright as their files record, in sRGB from their profiles, and leave
// through the PNG, JPEG and TIFF writers with the pixels they had; BMP bands give today's
// bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/minipic_import.h"
#include "imagefile/codecs.h"
#include "imagefile/picture_save.h"
#include "imagefile/tiff_writer.h"
#include "tests/builders/picture_builders.h"
#include "tests/support/counting_allocator.h"
#include "tests/support/temp_dir.h"

namespace {

PixelImage* load(PictureReader reader, const Bytes& file) {
  auto* picture = static_cast<PixelImage*>(hookAllocate(sizeof(PixelImage)));
  *picture = PixelImage{};
  if (!reader(file.data(), file.size(), picture)) {
    hookRelease(picture);
    return nullptr;
  }
  return picture;
}

std::vector<std::uint8_t> pixelsOf(const PixelImage* p) {
  return std::vector<std::uint8_t>(p->pixels, p->pixels + static_cast<std::size_t>(p->width) * p->height * 4);
}

// Pixel (X, Y) of the upright picture, from the stored picture as orientation n says.
std::uint32_t storedPixelFor(const PixelImage& stored, int n, int X, int Y) {
  const int w = stored.width, h = stored.height;
  int x = X, y = Y;
  switch (n) {
    case 2:
      x = w - 1 - X;
      break;
    case 3:
      x = w - 1 - X;
      y = h - 1 - Y;
      break;
    case 4:
      y = h - 1 - Y;
      break;
    case 5:
      x = Y;
      y = X;
      break;
    case 6:
      x = Y;
      y = h - 1 - X;
      break;
    case 7:
      x = w - 1 - Y;
      y = h - 1 - X;
      break;
    case 8:
      x = w - 1 - Y;
      y = X;
      break;
  }
  std::uint32_t v;
  std::memcpy(&v, stored.pixels + (static_cast<std::size_t>(y) * w + x) * 4, 4);
  return v;
}

// One asymmetric 5 x 3 picture stored with each of the eight orientations, in every type
// that records one: each reads back as the same upright pixels.
TEST(UprightPictures, EveryOrientationOfEveryTypeReadsBackUpright) {
  CountingAllocator::install();
  const TestPicture in = patternPicture(5, 3);
  JpegOptions plainJpeg;
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < in.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<std::uint8_t>(in.rgba[i + c]));
  PixelImage* stored = load(readJpeg, compressJpeg(rgb, 5, 3, 3, plainJpeg));
  ASSERT_NE(stored, nullptr);
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE("orientation " + std::to_string(n));
    JpegOptions jpeg;
    jpeg.exif = exifOrientationBlock(n, n % 2 == 0, true);
    PngOptions png;
    png.exif = exifOrientationBlock(n, n % 2 == 1);
    WebpOptions webp;
    webp.exif = exifOrientationBlock(n);
    TiffOptions tiff;
    tiff.orientation = n;
    const struct {
      const char* type;
      PictureReader reader;
      Bytes file;
      const PixelImage* reference;  // stored pixels before turning
    } cases[] = {{"JPEG", readJpeg, compressJpeg(rgb, 5, 3, 3, jpeg), stored},
                 {"PNG", readPng, pngFile(in, png), nullptr},
                 {"WebP", readWebp, webpFile(in, webp), nullptr},
                 {"TIFF", readTiff, tiffFile(in, tiff), nullptr}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.type);
      PixelImage* upright = load(c.reader, c.file);
      ASSERT_NE(upright, nullptr);
      const bool swapped = n >= 5;
      EXPECT_EQ(upright->width, swapped ? 3 : 5);
      EXPECT_EQ(upright->height, swapped ? 5 : 3);
      PixelImage expectedStored{5, 3, nullptr};
      std::vector<std::uint8_t> lossless = expectedPixels(in);
      expectedStored.pixels = c.reference ? c.reference->pixels : lossless.data();
      bool same = true;
      for (int Y = 0; Y < upright->height; ++Y)
        for (int X = 0; X < upright->width; ++X) {
          std::uint32_t got;
          std::memcpy(&got, upright->pixels + (static_cast<std::size_t>(Y) * upright->width + X) * 4, 4);
          same = same && got == storedPixelFor(expectedStored, n, X, Y);
        }
      EXPECT_TRUE(same);
      freePicture(upright);
    }
  }
  freePicture(stored);
  EXPECT_EQ(CountingAllocator::live, 0);
}

// A landscape photo taken upright (orientation 6) becomes a portrait MiniPic; HEIF's own
// rotation does the same.
TEST(UprightPictures, TheLandscapeFlagFollowsTheUprightPicture) {
  CountingAllocator::install();
  TempDir dir;
  const TestPicture in = patternPicture(64, 48);
  JpegOptions turned;
  turned.exif = exifOrientationBlock(6, true, true);
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < in.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<std::uint8_t>(in.rgba[i + c]));
  dir.write("upright.jpeg", compressJpeg(rgb, 64, 48, 3, turned));
  dir.write("lying.jpeg", compressJpeg(rgb, 64, 48, 3));
  HeifOptions heif;
  heif.orientation = 8;
  dir.write("upright.heic", heifFile(in, heif));
  for (const auto& [name, landscape] :
       std::vector<std::pair<std::string, int>>{{"upright.jpeg", 0}, {"lying.jpeg", 1}, {"upright.heic", 0}}) {
    PreparedImport prepared = prepareImport(name.c_str(), dir.file(name).c_str());
    ASSERT_NE(prepared.miniPic, nullptr) << name;
    EXPECT_EQ(prepared.miniPic->landscape, landscape) << name;
    discardPreparedImport(prepared);
  }
}

// A Display P3 profile moves saturated colours (pure P3 red is outside sRGB, so it clips
// toward a stronger sRGB red) while a file without a profile keeps its bytes.
TEST(TrueColour, EmbeddedProfilesAreConvertedToSrgb) {
  CountingAllocator::install();
  TestPicture in = patternPicture(4, 2);
  for (std::size_t i = 0; i < in.rgba.size(); i += 4) {
    in.rgba[i] = 200;
    in.rgba[i + 1] = 60;
    in.rgba[i + 2] = 40;
  }
  PngOptions p3;
  p3.icc = iccProfile("p3");
  PngOptions srgb;
  srgb.icc = iccProfile("srgb");
  PixelImage* plain = load(readPng, pngFile(in));
  PixelImage* wide = load(readPng, pngFile(in, p3));
  PixelImage* same = load(readPng, pngFile(in, srgb));
  ASSERT_TRUE(plain && wide && same);
  EXPECT_EQ(pixelsOf(plain), expectedPixels(in));
  // P3 (200, 60, 40) is about sRGB (218, 48, 30): redder, less green and blue.
  EXPECT_GT(wide->pixels[2], 210);
  EXPECT_LT(wide->pixels[1], 56);
  EXPECT_LT(wide->pixels[0], 36);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(same->pixels[k], plain->pixels[k], 1);
  // The same profile in a JPEG, a TIFF and a WebP.
  JpegOptions jpeg;
  jpeg.icc = p3.icc;
  jpeg.fullChroma = true;
  std::vector<std::uint8_t> rgb(4 * 2 * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 60, rgb[i + 2] = 40;
  TiffOptions tiff;
  tiff.icc = p3.icc;
  WebpOptions webp;
  webp.icc = p3.icc;
  for (const auto& [reader, file] :
       std::vector<std::pair<PictureReader, Bytes>>{{readJpeg, compressJpeg(rgb, 4, 2, 3, jpeg)},
                                                    {readTiff, tiffFile(in, tiff)},
                                                    {readWebp, webpFile(in, webp)}}) {
    PixelImage* converted = load(reader, file);
    ASSERT_NE(converted, nullptr);
    EXPECT_NEAR(converted->pixels[2], wide->pixels[2], 3);
    EXPECT_NEAR(converted->pixels[1], wide->pixels[1], 3);
    freePicture(converted);
  }
  freePicture(plain);
  freePicture(wide);
  freePicture(same);
}

class Writers : public ::testing::Test {
 protected:
  void SetUp() override { CountingAllocator::install(); }
  void TearDown() override { EXPECT_EQ(CountingAllocator::live, 0); }
  TempDir dir;
};

TEST_F(Writers, PngAndTiffGiveBackTheSamePixelsJpegWithinItsTolerance) {
  PixelImage* picture = makeStructuredPicture(67, 41, 3);
  for (const char* name : {"m.png", "m.tif", "m.TIFF", "m.jpg", "m.jpeg"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(savePicture(picture, dir.file(name).c_str()), SaveResult::Written);
    PixelImage* back = loadPicture(dir.file(name).c_str());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->width, 67);
    ASSERT_EQ(back->height, 41);
    const bool lossy = std::strstr(name, ".jp") != nullptr;
    int most = 0;
    long total = 0;
    for (std::size_t i = 0; i < 67u * 41 * 4; ++i) {
      const int d = std::abs(back->pixels[i] - picture->pixels[i]);
      most = std::max(most, d);
      total += d;
    }
    if (lossy) {
      EXPECT_LT(static_cast<double>(total) / (67.0 * 41 * 3), 4.0);  // quality 92
      EXPECT_LT(most, 64);
    } else {
      EXPECT_EQ(most, 0);
    }
    freePicture(back);
  }
  // A lower quality makes a smaller file.
  SaveOptions low;
  low.quality = 30;
  ASSERT_EQ(savePicture(picture, dir.file("low.jpg").c_str(), low), SaveResult::Written);
  EXPECT_LT(dir.read("low.jpg").size(), dir.read("m.jpg").size());
  freePicture(picture);
}

// Rows given in bands of any height make the same file as the whole picture at once; for
// BMP, whose rows lie bottom up, each band is placed where it belongs.
TEST_F(Writers, BandsOfAnyHeightMakeTheSameFile) {
  PixelImage* picture = makeStructuredPicture(23, 37, 5);
  const std::size_t row = 23 * 4;
  for (const char* name : {"b.bmp", "b.png", "b.tif", "b.jpg"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(savePicture(picture, dir.file(name).c_str()), SaveResult::Written);
    SaveResult result;
    auto save = PictureSave::begin(dir.file(std::string("banded-") + name).c_str(), 23, 37, SaveOptions{}, &result);
    ASSERT_NE(save, nullptr);
    int y = 0;
    for (int band : {1, 5, 13, 18}) {
      ASSERT_TRUE(save->writeRows(picture->pixels + y * row, band));
      y += band;
    }
    ASSERT_EQ(save->commit(), SaveResult::Written);
    EXPECT_EQ(dir.read(name), dir.read(std::string("banded-") + name));
  }
  // A save left before its last row leaves nothing behind.
  {
    SaveResult result;
    auto save = PictureSave::begin(dir.file("unfinished.png").c_str(), 23, 37, SaveOptions{}, &result);
    ASSERT_TRUE(save->writeRows(picture->pixels, 10));
  }
  EXPECT_FALSE(dir.exists("unfinished.png"));
  freePicture(picture);
}

TEST_F(Writers, TiffSwitchesToBigTiffWhenTheFileCouldPassFourGigabytes) {
  EXPECT_FALSE(tiffNeedsBigTiff(1024, 768));
  EXPECT_FALSE(tiffNeedsBigTiff(30000, 40000));  // 3.6 GB of samples, 3.6 GB at most
  EXPECT_TRUE(tiffNeedsBigTiff(40000, 36000));   // 4.32 GB of samples
  EXPECT_TRUE(tiffNeedsBigTiff(37837, 37837));   // just over, with deflate's growth
  PixelImage* picture = makeStructuredPicture(19, 11, 1);
  ASSERT_EQ(savePicture(picture, dir.file("classic.tif").c_str()), SaveResult::Written);
  EXPECT_EQ(dir.read("classic.tif")[2], 42);  // classic TIFF: "II" 42
  std::FILE* file = std::fopen(dir.file("big.tif").c_str(), "w+b");
  auto encoder = newTiffEncoder(file, BigTiff::Always);
  ASSERT_TRUE(encoder->begin(19, 11));
  ASSERT_TRUE(encoder->writeRows(picture->pixels, 11));
  ASSERT_TRUE(encoder->finish());
  encoder.reset();
  std::fclose(file);
  EXPECT_EQ(dir.read("big.tif")[2], 43);  // BigTIFF: "II" 43
  PixelImage* back = loadPicture(dir.file("big.tif").c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pixelsOf(back), pixelsOf(picture));
  freePicture(back);
  freePicture(picture);
}

}  // namespace
