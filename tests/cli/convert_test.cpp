// quiltora-cli convert: a BMP of any variant becomes the 24-bit file the writer makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/imagefile/bmp_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace {

// What writeBmp gives for the picture readBmp makes of the file.
Bytes rewrittenInProcess(const Bytes& file) {
  CountingAllocator::install();
  PixelImage picture;
  Bytes out;
  if (!readBmp(file.data(), file.size(), &picture)) {
    ADD_FAILURE() << "fixture does not decode";
    return out;
  }
  std::FILE* f = std::tmpfile();
  EXPECT_TRUE(writeBmp(f, &picture));
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  hookRelease(picture.pixels);
  return out;
}

TEST(CliConvert, BmpToBmpGivesTheWritersBytes) {
  // A 4-bit run-length picture with an odd width, and an OS/2 24-bit one.
  Bytes runLength = bmpWindowsHeader(5, 2, 4, 2, 54 + 64);
  for (unsigned i = 0; i < 16; ++i) putU32(runLength, bgr(17 * i, 255 - 17 * i, 3 * i));
  append(runLength, {3, 0x1F, 0, 0, 0, 5, 0x23, 0x45, 0x60, 0, 0, 1});
  Bytes os2 = bmpOs2Header(3, 1, 24, 26);
  append(os2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});

  TempDir dir;
  for (const auto& [name, input] : {std::pair{"rle.bmp", runLength}, std::pair{"os2.bmp", os2}}) {
    SCOPED_TRACE(name);
    dir.write(name, std::vector<unsigned char>(input.begin(), input.end()));
    const ProgramResult r = cli({"convert", name, "out.bmp"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<unsigned char> written = dir.read("out.bmp");
    const Bytes expected = rewrittenInProcess(input);
    EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
    EXPECT_EQ(written.size(), 54 + (name == std::string("rle.bmp") ? 2 * 16 : 12)) << "24-bit rows";
  }
}

}  // namespace
