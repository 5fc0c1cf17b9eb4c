// quiltora-cli: the batch tool on the desktop program's engine.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "common/aligned_buffer.h"
#include "imagefile/pixel_image.h"

#ifndef QUILTORA_VERSION
// Used only when the build defines no version of its own; a replacement must also be a quoted
// string, since it is printed with %s.
#define QUILTORA_VERSION "1.21"
#endif

namespace {

// One text for two uses: asked for with --help, or shown when no command is given. The ranges and
// limits in it are plain words that nothing ties to the code, so a change there needs one here
// too: the 1 to 100 of readQuality, for example, or the 65500 pixels of a JPEG side in the run
// limits.
const char kHelp[] =
    "Usage:\n"
    "  quiltora-cli convert INPUT OUTPUT [--quality N]\n"
    "  quiltora-cli import DB PATH...\n"
    "  quiltora-cli list DB\n"
    "  quiltora-cli remove DB NAME\n"
    "  quiltora-cli compose DB TARGET [options]\n"
    "  quiltora-cli --help | --version\n"
    "\n"
    "Commands:\n"
    "  convert   read INPUT (bmp, gif, jpg, pcx, png, ppm, tga, tif, webp, heic, avif) and\n"
    "            write OUTPUT (bmp, jpg, png, tif), the type chosen by each name's ending\n"
    "  import    add picture files, and the pictures of folders (in name order), to DB\n"
    "  list      print DB's MiniPics: index, landscape or portrait, name\n"
    "  remove    remove every MiniPic named NAME (after lower-casing) from DB\n"
    "  compose   build a mosaic of TARGET from DB's MiniPics and save it\n"
    "\n"
    "DB is a database name: the file is DB with \".qdb\" appended unless DB contains \".qdb\".\n"
    "\n"
    "Options of compose (default; range):\n"
    "  --scale X                  picture scale (3.00; at least 0.1)\n"
    "  --fade-black P             fade to black, percent (100, on; 0 to 100)\n"
    "  --no-fade-black            do not fade to black\n"
    "  --fade-white P             fade to white, percent (100, on; 0 to 100)\n"
    "  --no-fade-white            do not fade to white\n"
    "  --tint P                   multiplicative tinting, percent (400, on; 0 to 9999)\n"
    "  --no-tint                  do not tint\n"
    "  --hue P                    hue shifting, percent (100, on; 0 to 100)\n"
    "  --no-hue                   do not shift hues\n"
    "  --no-mirror                do not try MiniPics mirrored (mirroring is on)\n"
    "  --size small|normal|large  MiniPic size (small)\n"
    "  --type portrait|landscape  MiniPic type (portrait)\n"
    "  --fast                     fast comparison (accurate)\n"
    "  --repeat-count N           repeat count (8; 0 to 9999)\n"
    "  --repeat-percent P         repeat percentage (50; 0 to 100)\n"
    "  --seed N                   random seed (the millisecond clock, printed; 0 to 4294967295)\n"
    "  --threads N                worker threads (all hardware threads; 1 to 256)\n"
    "  --output FILE              result file (QLTR_ + TARGET's file name with its last three\n"
    "                             characters replaced by bmp, in the current directory);\n"
    "                             its ending chooses the type: bmp, jpg, png or tif\n"
    "  --quality N                quality of a JPEG result or convert's output (92; 1 to 100)\n"
    "  --plan                     print the run's grid, passes, sizes, memory, disk, limits and\n"
    "                             a calibrated time, and compose nothing\n"
    "  --stream                   hold one pass at a time and write it as it ends (chosen by\n"
    "                             itself when the mosaic would not fit in memory); same result\n"
    "  --memory SIZE              the most memory the run may take, as 512M or 2G (what the\n"
    "                             machine has available)\n"
    "  --deepzoom DIR             also write a Deep Zoom pyramid of the result, DIR.dzi and\n"
    "                             DIR_files (needs a build with libvips)\n"
    "\n"
    "Placement options of compose (all off by default; without them the mosaic is the same):\n"
    "  --max-uses N               no MiniPic fills more than N cells at any time (no limit;\n"
    "                             1 to 2147483647)\n"
    "  --min-distance D           no two cells within D cells of each other, across or down,\n"
    "                             hold the same MiniPic (no limit; 1 to 9999; rule only)\n"
    "  --placement rule|best      rule: the step-by-step acceptance rule (the default); best:\n"
    "                             the lowest sum of the cells' scores, each MiniPic in at most\n"
    "                             --max-uses cells (default cells / MiniPics, rounded up)\n"
    "  --manifest FILE            write one row per cell: column, row, minipic, index, mode,\n"
    "                             mirrored, score (CSV; JSON when FILE ends in .json)\n"
    "  --credits FILE             write each MiniPic used, with the cells it fills (CSV or JSON)\n"
    "  --report FILE.png          write a heat map of the cells' scores, and print the mean and\n"
    "                             worst score, the distinct MiniPics, the most repeated one and\n"
    "                             the cells no MiniPic reached\n"
    "\n"
    "General options:\n"
    "  --quiet                    print nothing but errors\n"
    "  --help                     this text\n"
    "  --version                  the version\n"
    "\n"
    "A run that cannot fit (a side past 262144 pixels, a BMP past 4 GB, a JPEG past 65500\n"
    "pixels a side, the memory, the disk) is refused before any work, with the scale that fits.\n"
    "\n"
    "Exit codes: 0 success; 1 an input could not be read or an output could not be written;\n"
    "2 bad usage, a value out of range or a run that cannot fit; 3 compose found no MiniPic it\n"
    "could try.\n";

}  // namespace

// Takes out --quiet, reads the first remaining argument as the command and hands the others to
// that command's function, whose return value becomes the exit code of the process.
int main(int argc, char** argv) {
  // Done before any command can run, so that no memory is taken under one pair of functions and
  // released under another.
  setAllocationHooks(alignedAllocate, alignedRelease);

  // --quiet may stand anywhere; everything else is the command's.
  CliContext context;
  // Holds pointers only; the strings stay in argv, which lasts as long as main.
  std::vector<char*> args;
  for (int i = 1; i < argc; ++i) {
    // Matched whole and at any position, even where a command would expect a value or a file name.
    // A file really called --quiet can still be named as ./--quiet.
    if (std::strcmp(argv[i], "--quiet") == 0) context.quiet = true;
    else args.push_back(argv[i]);
  }
  // Also reached when --quiet was the only argument. The help goes to stderr here because this is
  // a usage error, which leaves stdout empty for a script that reads it.
  if (args.empty()) {
    std::fputs(kHelp, stderr);
    return kExitUsage;
  }
  const char* command = args[0];
  // Leaves out the command itself: for "import a.qdb photos" args holds 3 entries, n is 2 and
  // rest[0] is "a.qdb". The check above keeps this from going below 0.
  const int n = static_cast<int>(args.size()) - 1;
  // Points into the storage of args, so nothing may be added to args from here on. Unlike the argv
  // of main, the list has no null pointer after its last entry, and with n at 0 there is no entry
  // at all; a command must therefore compare with its count before it reads one, as runConvert
  // does for the value of --quality.
  char** rest = args.data() + 1;
  // Recognised only in the command's place. After a command it is an ordinary argument: "list
  // --help" takes --help as the name of a database.
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
    std::fputs(kHelp, stdout);
    return kExitSuccess;
  }
  if (std::strcmp(command, "--version") == 0) {
    std::printf("quiltora-cli %s\n", QUILTORA_VERSION);
    return kExitSuccess;
  }
  // Names are compared exactly, with case, so "Convert" is unknown. Each function checks its own
  // argument count and prints its own usage line.
  if (std::strcmp(command, "convert") == 0) return runConvert(context, n, rest);
  if (std::strcmp(command, "import") == 0) return runImport(context, n, rest);
  if (std::strcmp(command, "list") == 0) return runList(context, n, rest);
  if (std::strcmp(command, "remove") == 0) return runRemove(context, n, rest);
  if (std::strcmp(command, "compose") == 0) return runCompose(context, n, rest);
  // An option placed before the command ends here too: in "--quality 80 convert a.png b.jpg" the
  // word taken as the command is --quality.
  return reportError(kExitUsage, "unknown command '%s' (see quiltora-cli --help)", command);
}
