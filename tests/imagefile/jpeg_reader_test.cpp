// The JPEG decoder and reader, against files the library itself makes and decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imagefile/codecs.h"
#include "imagefile/jpeg_decoder.h"
#include "imagefile/pixel_image.h"
#include "support/counting_allocator.h"
#include "support/temp_dir.h"
#include "tests/builders/picture_builders.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Fixtures made with the library ---------------------------------------------------

// A picture with a different value in every sample and smooth enough to survive
// compression at quality 100 closely.
Bytes sourceSamples(int width, int height, int components) {
  Bytes samples(static_cast<std::size_t>(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        samples[(static_cast<std::size_t>(y) * width + x) * components + c] =
            static_cast<std::uint8_t>(20 + 3 * x + 2 * y + 40 * c);
  return samples;
}

Bytes encodeJpeg(int width, int height, int components, const JpegOptions& options = {}) {
  return compressJpeg(sourceSamples(width, height, components), width, height, components, options);
}

// The library's own decode at its default output parameters: rows of width x components
// samples without padding.
struct Reference {
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes samples;
};

Reference referenceDecode(const Bytes& file) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  err.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  Reference ref;
  ref.width = static_cast<int>(cinfo.output_width);
  ref.height = static_cast<int>(cinfo.output_height);
  ref.components = cinfo.output_components;
  const std::size_t rowBytes = static_cast<std::size_t>(ref.width) * ref.components;
  ref.samples.resize(rowBytes * ref.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = ref.samples.data() + cinfo.output_scanline * rowBytes;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ref;
}

// A progressive scan script of count scans: one DC scan for each component, then for each
// AC coefficient in turn and each of acComponents a first scan at the lowest precision
// and its ten refinements. Any such prefix is a valid script.
std::vector<jpeg_scan_info> manyScans(int count, int components, std::vector<int> acComponents) {
  std::vector<jpeg_scan_info> scans;
  auto full = [&] { return static_cast<int>(scans.size()) >= count; };
  for (int c = 0; c < components && !full(); ++c) scans.push_back({1, {c, 0, 0, 0}, 0, 0, 0, 0});
  for (int k = 1; k < 64; ++k)
    for (int c : acComponents) {
      if (!full()) scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 10});
      for (int al = 9; al >= 0 && !full(); --al) scans.push_back({1, {c, 0, 0, 0}, k, k, al + 1, al});
    }
  return scans;
}

// A grey file whose every scan covers the whole picture.
Bytes greyWithScans(int width, int height, int count) {
  const std::vector<jpeg_scan_info> scans = manyScans(count, 1, {0});
  EXPECT_EQ(static_cast<int>(scans.size()), count);
  JpegOptions options;
  options.scans = scans.data();
  options.scanCount = static_cast<int>(scans.size());
  return encodeJpeg(width, height, 1, options);
}

// A colour file with its colour components at a sixteenth of the brightness component's
// blocks, and all but its first three scans on those: many scans, few blocks visited.
Bytes colourWithScans(int count) {
  const std::vector<jpeg_scan_info> scans = manyScans(count, 3, {1, 2});
  EXPECT_EQ(static_cast<int>(scans.size()), count);
  JpegOptions options;
  options.scans = scans.data();
  options.scanCount = static_cast<int>(scans.size());
  options.lumaSampling = 4;
  return encodeJpeg(64, 64, 3, options);
}

// Offsets of the SOS markers of a file, found by walking its marker segments and the
// entropy-coded data after each SOS.
std::vector<std::size_t> scanStarts(const Bytes& file) {
  std::vector<std::size_t> starts;
  std::size_t i = 2;  // after SOI
  while (i + 4 <= file.size() && file[i] == 0xFF) {
    const std::uint8_t marker = file[i + 1];
    if (marker == 0xD9) break;
    const std::size_t length = (file[i + 2] << 8) | file[i + 3];
    if (marker == 0xDA) starts.push_back(i);
    i += 2 + length;
    if (marker == 0xDA)
      while (i + 1 < file.size() &&
             !(file[i] == 0xFF && file[i + 1] != 0 && (file[i + 1] < 0xD0 || file[i + 1] > 0xD7)))
        ++i;
  }
  return starts;
}

// ---- Helpers around the code under test -----------------------------------------------

JpegDecodeResult decode(const Bytes& file, JpegDecodeRequest* request) {
  request->size = kJpegDecodeRequestSize;
  return decodeJpegFromMemory(file.data(), file.size(), request, hookAllocate, hookRelease);
}

class JpegReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { CountingAllocator::install(); }
  void TearDown() override { EXPECT_EQ(CountingAllocator::live, 0) << "blocks left allocated"; }
};

// ---- Decoding good files --------------------------------------------------------------

struct GoodFile {
  const char* name;
  int width;
  int height;
  int components;
  bool progressive;
  int stride;  // expected
};

class JpegGoodFileTest : public JpegReaderTest, public ::testing::WithParamInterface<GoodFile> {};

TEST_P(JpegGoodFileTest, RowsMatchTheLibraryAndPixelsTheSource) {
  const GoodFile& c = GetParam();
  JpegOptions options;
  options.progressive = c.progressive;
  const Bytes file = encodeJpeg(c.width, c.height, c.components, options);
  const Reference ref = referenceDecode(file);
  ASSERT_EQ(ref.width, c.width);
  ASSERT_EQ(ref.components, c.components);

  JpegDecodeRequest request;
  ASSERT_EQ(decode(file, &request), JpegDecodeResult::Ok);
  EXPECT_EQ(request.width, c.width);
  EXPECT_EQ(request.height, c.height);
  EXPECT_EQ(request.stride, c.stride);
  EXPECT_EQ(request.bitsPerPixel, 8 * c.components);
  EXPECT_EQ(request.rowPixels, c.components == 1 ? c.stride : c.width);
  ASSERT_NE(request.buffer, nullptr);
  const std::size_t rowBytes = static_cast<std::size_t>(c.width) * c.components;
  for (int y = 0; y < c.height; ++y)
    ASSERT_EQ(std::memcmp(request.buffer + static_cast<std::size_t>(y) * request.stride,
                          ref.samples.data() + y * rowBytes, rowBytes),
              0)
        << "row " << y;
  hookRelease(request.buffer);

  PixelImage picture;
  ASSERT_TRUE(readJpeg(file.data(), file.size(), &picture));
  EXPECT_EQ(picture.width, c.width);
  EXPECT_EQ(picture.height, c.height);
  const Bytes source = sourceSamples(c.width, c.height, c.components);
  int worst = 0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(c.width) * c.height; ++p) {
    const std::uint8_t* px = picture.pixels + 4 * p;
    const std::uint8_t* want = ref.samples.data() + p * c.components;
    const std::uint8_t* orig = source.data() + p * c.components;
    for (int colour = 0; colour < 3; ++colour) {  // red, green, blue
      const int sample = c.components == 1 ? 0 : colour;
      ASSERT_EQ(px[2 - colour], want[sample]) << "pixel " << p << " colour " << colour;
      worst = std::max(worst, std::abs(px[2 - colour] - orig[sample]));
    }
    ASSERT_EQ(px[3], 0) << "pixel " << p;
  }
  EXPECT_LE(worst, 6) << "too far from the source pixels";
  hookRelease(picture.pixels);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegGoodFileTest,
                         ::testing::Values(GoodFile{"Grey30Baseline", 30, 7, 1, false, 32},
                                           GoodFile{"Grey30Progressive", 30, 7, 1, true, 32},
                                           GoodFile{"Grey32", 32, 9, 1, false, 32},
                                           GoodFile{"Colour10Baseline", 10, 5, 3, false, 32},
                                           GoodFile{"Colour10Progressive", 10, 5, 3, true, 32},
                                           GoodFile{"Colour17Progressive", 17, 19, 3, true, 52},
                                           GoodFile{"Colour1x1", 1, 1, 3, false, 4}),
                         [](const ::testing::TestParamInfo<GoodFile>& file) { return std::string(file.param.name); });

TEST_F(JpegReaderTest, ColourSamplesLandAsBlueGreenRed) {
  Bytes samples(16 * 16 * 3);
  for (std::size_t i = 0; i < samples.size(); i += 3) {
    samples[i] = 200;
    samples[i + 1] = 100;
    samples[i + 2] = 50;
  }
  const Bytes file = compressJpeg(samples, 16, 16, 3);
  PixelImage picture;
  ASSERT_TRUE(readJpeg(file.data(), file.size(), &picture));
  const std::uint8_t* px = picture.pixels + 4 * (5 * 16 + 7);
  EXPECT_NEAR(px[0], 50, 2);
  EXPECT_NEAR(px[1], 100, 2);
  EXPECT_NEAR(px[2], 200, 2);
  hookRelease(picture.pixels);
}

TEST_F(JpegReaderTest, LoadsThroughTheCodecTableWhateverTheCase) {
  TempDir dir;
  dir.write("Photo.JPG", encodeJpeg(12, 4, 3));
  PixelImage* picture = loadPicture(dir.file("Photo.JPG").c_str());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 12);
  EXPECT_EQ(picture->height, 4);
  freePicture(picture);

  dir.write("notes.jpg", std::string("Buy milk.\n"));
  EXPECT_EQ(loadPicture(dir.file("notes.jpg").c_str()), nullptr);
}

// ---- Requests and memory --------------------------------------------------------------

TEST_F(JpegReaderTest, RefusesAMissingOrWrongSizedRequest) {
  const Bytes file = encodeJpeg(8, 8, 3);
  EXPECT_EQ(decodeJpegFromMemory(file.data(), file.size(), nullptr, hookAllocate, hookRelease),
            JpegDecodeResult::BadRequest);
  for (std::int32_t size : {0, 40, 47, 49, 56}) {
    JpegDecodeRequest request;
    request.size = size;
    EXPECT_EQ(decodeJpegFromMemory(file.data(), file.size(), &request, hookAllocate, hookRelease),
              JpegDecodeResult::BadRequest)
        << "size " << size;
    EXPECT_EQ(request.buffer, nullptr);
  }
}

TEST_F(JpegReaderTest, OutOfMemoryLeavesNothingAllocated) {
  const Bytes file = encodeJpeg(20, 10, 3, JpegOptions{.progressive = true});
  CountingAllocator::failAfter = 0;  // the row buffer
  JpegDecodeRequest request;
  EXPECT_EQ(decode(file, &request), JpegDecodeResult::NoMemory);
  EXPECT_EQ(request.buffer, nullptr);

  PixelImage picture;
  CountingAllocator::failAfter = 0;
  EXPECT_FALSE(readJpeg(file.data(), file.size(), &picture));
  CountingAllocator::failAfter = 1;  // rows decoded, then no room for the pixels
  EXPECT_FALSE(readJpeg(file.data(), file.size(), &picture));
  EXPECT_EQ(picture.pixels, nullptr);
}

// ---- Damaged and foreign data ---------------------------------------------------------

Bytes withByte(Bytes file, std::size_t at, std::uint8_t value) {
  file.at(at) = value;
  return file;
}

Bytes truncated(const Bytes& file, std::size_t length) {
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
}

std::size_t findMarker(const Bytes& file, std::uint8_t marker) {
  for (std::size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == marker) return i;
  ADD_FAILURE() << "no marker " << int(marker);
  return 0;
}

TEST_F(JpegReaderTest, RefusesAClaimedSizeBeyondTheCapBeforeAllocating) {
  Bytes file = encodeJpeg(16, 16, 1);
  const std::size_t sof = findMarker(file, 0xC0);        // FF C0, length, precision, height, width
  const std::uint8_t size[] = {0x40, 0x01, 0x40, 0x00};  // 16385 rows of 16384: just over
  std::memcpy(file.data() + sof + 5, size, sizeof size);
  JpegDecodeRequest request;
  EXPECT_EQ(decode(file, &request), JpegDecodeResult::NoMemory);
  PixelImage picture;
  EXPECT_FALSE(readJpeg(file.data(), file.size(), &picture));
  EXPECT_EQ(CountingAllocator::allocations, 0);
}

TEST_F(JpegReaderTest, RefusesWhatIsNoUsableJpegQuietly) {
  const Bytes good = encodeJpeg(24, 16, 3);
  const std::size_t sof = findMarker(good, 0xC0);  // FF C0, length, precision, height, width
  const std::size_t dht = findMarker(good, 0xC4);
  const std::string text = "These are my notes, not a picture.\n";
  Bytes noise(3000);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
  Bytes noiseAfterSoi = noise;
  noiseAfterSoi[0] = 0xFF;
  noiseAfterSoi[1] = 0xD8;
  // A broken table after the picture's rows: only the decode of the rows meets it.
  Bytes badTableAtTheEnd = truncated(good, good.size() - 2);
  for (int b : {0xFF, 0xC4, 0x00, 0x03, 0x37, 0xFF, 0xD9}) badTableAtTheEnd.push_back(static_cast<std::uint8_t>(b));
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", Bytes{}},
      {"text", Bytes(text.begin(), text.end())},
      {"noise", noise},
      {"noise after a start marker", noiseAfterSoi},
      {"start marker only", Bytes{0xFF, 0xD8}},
      {"cut inside the header", truncated(good, sof + 6)},
      {"cut before the first scan", truncated(good, findMarker(good, 0xDA))},
      {"zero height", withByte(withByte(good, sof + 5, 0), sof + 6, 0)},
      {"sample precision 9", withByte(good, sof + 4, 9)},
      {"bad Huffman table class", withByte(good, dht + 4, 0x37)},
      {"four components", encodeJpeg(9, 9, 4, JpegOptions{.colorSpace = JCS_CMYK})},
      {"two components", encodeJpeg(9, 9, 2)},
      {"bad table after the rows", badTableAtTheEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JpegDecodeRequest request;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(decode(c.file, &request), JpegDecodeResult::LibraryError);
    PixelImage picture;
    EXPECT_FALSE(readJpeg(c.file.data(), c.file.size(), &picture));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(request.buffer, nullptr);
    EXPECT_EQ(picture.pixels, nullptr);
    EXPECT_EQ(CountingAllocator::live, 0);
  }
}

// A file that stops early gets an end-of-image marker from the source: it loads, the rows
// that were in the file are as the library decodes them, and nothing is said on stderr.
TEST_F(JpegReaderTest, TruncatedFilesLoadAsFarAsTheyGo) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const Bytes whole = encodeJpeg(64, 64, 3, JpegOptions{.progressive = progressive});
    const std::size_t firstScan = findMarker(whole, 0xDA);
    const Bytes cut = truncated(whole, firstScan + (whole.size() - firstScan) / 2);
    const Reference full = referenceDecode(whole);
    const Reference partial = referenceDecode(cut);  // jpeg_mem_src also ends with EOI

    ::testing::internal::CaptureStderr();
    JpegDecodeRequest request;
    ASSERT_EQ(decode(cut, &request), JpegDecodeResult::Ok);
    PixelImage picture;
    ASSERT_TRUE(readJpeg(cut.data(), cut.size(), &picture));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(request.width, 64);
    EXPECT_EQ(request.height, 64);
    const std::size_t rowBytes = 64 * 3;
    for (int y = 0; y < 64; ++y)
      ASSERT_EQ(std::memcmp(request.buffer + y * request.stride, partial.samples.data() + y * rowBytes, rowBytes), 0)
          << "row " << y;
    if (!progressive) {  // the top rows were all in the file
      EXPECT_EQ(std::memcmp(request.buffer, full.samples.data(), 8 * rowBytes), 0);
    }
    hookRelease(request.buffer);
    hookRelease(picture.pixels);
  }
}

TEST_F(JpegReaderTest, DamagedScanDataStillDecodesQuietly) {
  Bytes file = encodeJpeg(48, 48, 3);
  std::size_t from = findMarker(file, 0xDA) + 40;
  while (file[from - 1] == 0xFF) ++from;  // keep a stuffed 0xFF 0x00 from becoming a marker
  // Bytes below 0x80 never form a marker, so only the coded values change.
  for (std::size_t i = from; i < from + 20; ++i) file[i] = static_cast<std::uint8_t>((i * 37) & 0x7F);
  ::testing::internal::CaptureStderr();
  JpegDecodeRequest request;
  EXPECT_EQ(decode(file, &request), JpegDecodeResult::Ok);
  PixelImage picture;
  EXPECT_TRUE(readJpeg(file.data(), file.size(), &picture));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(std::memcmp(request.buffer, referenceDecode(file).samples.data(), 48 * 3), 0);
  hookRelease(request.buffer);
  hookRelease(picture.pixels);
}

// ---- Files with very many scans -------------------------------------------------------

// The brightness component has 64 blocks, each colour component 4: the colour file's
// scans come to the count limit well before they visit 16 times 72 blocks.
TEST_F(JpegReaderTest, FilesWithinTheScanLimitsAreRead) {
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"every block visited the most times", greyWithScans(24, 16, kMaxJpegBlockVisits)},
      {"the most scans", colourWithScans(kMaxJpegScans)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reference ref = referenceDecode(c.file);
    JpegDecodeRequest request;
    ASSERT_EQ(decode(c.file, &request), JpegDecodeResult::Ok);
    const std::size_t rowBytes = static_cast<std::size_t>(ref.width) * ref.components;
    for (int y = 0; y < ref.height; ++y)
      ASSERT_EQ(std::memcmp(request.buffer + y * request.stride, ref.samples.data() + y * rowBytes, rowBytes), 0);
    hookRelease(request.buffer);
  }
}

TEST_F(JpegReaderTest, RefusesFilesBeyondTheScanLimits) {
  ASSERT_EQ(scanStarts(colourWithScans(kMaxJpegScans + 1)).size(), static_cast<std::size_t>(kMaxJpegScans + 1));

  // A large picture whose one cheap refinement scan is repeated thousands of times: each
  // copy costs a few bytes and a pass over every block.
  const Bytes base = greyWithScans(2048, 2048, 2);
  const std::vector<std::size_t> starts = scanStarts(base);
  ASSERT_EQ(starts.size(), 2u);
  const std::size_t tablesBeforeSecondScan =
      findMarker(Bytes(base.begin() + static_cast<std::ptrdiff_t>(starts[0]), base.end()), 0xC4) + starts[0];
  const std::size_t end = base.size() - 2;  // the end-of-image marker
  Bytes hostile(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(end));
  for (int copy = 0; copy < 5000; ++copy)
    hostile.insert(hostile.end(), base.begin() + static_cast<std::ptrdiff_t>(tablesBeforeSecondScan),
                   base.begin() + static_cast<std::ptrdiff_t>(end));
  hostile.push_back(0xFF);
  hostile.push_back(0xD9);

  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"one scan too many", colourWithScans(kMaxJpegScans + 1)},
      {"blocks visited once too often", greyWithScans(24, 16, kMaxJpegBlockVisits + 1)},
      {"a scan repeated", hostile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    JpegDecodeRequest request;
    EXPECT_EQ(decode(c.file, &request), JpegDecodeResult::LibraryError);
    PixelImage picture;
    EXPECT_FALSE(readJpeg(c.file.data(), c.file.size(), &picture));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(CountingAllocator::live, 0);
  }
}

}  // namespace
