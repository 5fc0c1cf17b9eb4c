// Decoding JPEG files from memory through libjpeg.
//
// The file is run through the library twice: the first pass reads the header to learn the
// output size, so that the buffer can be checked and allocated; the second decodes into
// it. The first pass stops short of starting decompression, which for a progressive file
// would already decode every scan.
//
// libjpeg reports a fatal error by calling error_exit, which must not return. Ours marks
// the context and longjmps back to the setjmp of the pass that is running. Each pass calls
// setjmp itself, and everything the jump can cross (the pass, readHeader and the
// callbacks) holds only plain C records, so no destructor is ever skipped and no C++
// frame is unwound by the jump.
//
// Sections: the memory source, the error and progress hooks, the two passes, the entry.
#include "imagefile/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h wants FILE and size_t declared first
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "common/checked_size.h"
#include "imagefile/upright_colour.h"

namespace {

constexpr std::size_t kChunkBytes = 4096;

// Private to one decodeJpegFromMemory call; cleared before use.
struct DecoderContext {
  std::uint8_t* buffer;          // output rows, stride bytes apart
  std::int32_t width;            // found by the first pass
  std::int32_t height;           // found by the first pass
  const std::uint8_t* position;  // next unread byte of the file data; the source advances it
  bool errorFlag;                // set by the error exit, cleared at the end of each pass
  int components;                // found by the first pass
  std::int32_t stride;
  // What the library works with.
  const std::uint8_t* end;  // just past the file data
  jpeg_decompress_struct decompressor;
  jpeg_error_mgr errorManager;
  jpeg_progress_mgr progress;
  int scansCounted;                // scans of this pass seen by the progress monitor
  std::uint64_t blockVisits;       // blocks those scans cover, summed
  std::uint64_t coefficientBytes;  // libjpeg's whole-picture coefficient buffers, found by the first pass
  JpegMetadata* metadata;          // the caller's, or nullptr: then no marker is kept
  std::jmp_buf jump;               // set by the pass that is running
};

// ---- The memory source ----------------------------------------------------------------

// The library reads through pub only; the rest is ours. Lives in the decompressor's
// permanent pool.
struct MemorySource {
  jpeg_source_mgr pub;            // must stay first
  const std::uint8_t** position;  // the context's data position: resetting it starts over
  const std::uint8_t* end;        // just past the file data
  JOCTET* chunk;                  // kChunkBytes
  boolean startOfFile;            // nothing has been offered yet
};

MemorySource* memorySource(j_decompress_ptr cinfo) { return reinterpret_cast<MemorySource*>(cinfo->src); }

void initSource(j_decompress_ptr cinfo) { memorySource(cinfo)->startOfFile = TRUE; }

// Offers the next chunk of the file; past its end, an end-of-image marker for ever, so a
// file that stops early still comes to an end and decodes as far as it goes.
boolean fillInputBuffer(j_decompress_ptr cinfo) {
  MemorySource* source = memorySource(cinfo);
  const std::size_t remaining = static_cast<std::size_t>(source->end - *source->position);
  std::size_t offered;
  if (remaining == 0) {
    source->chunk[0] = 0xFF;
    source->chunk[1] = JPEG_EOI;
    offered = 2;
  } else {
    offered = remaining < kChunkBytes ? remaining : kChunkBytes;
    std::memcpy(source->chunk, *source->position, offered);
    *source->position += offered;
  }
  source->pub.next_input_byte = source->chunk;
  source->pub.bytes_in_buffer = offered;
  source->startOfFile = FALSE;
  return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* pub = cinfo->src;
  std::size_t left = static_cast<std::size_t>(count);
  while (left > pub->bytes_in_buffer) {
    left -= pub->bytes_in_buffer;
    fillInputBuffer(cinfo);
  }
  pub->next_input_byte += left;
  pub->bytes_in_buffer -= left;
}

void termSource(j_decompress_ptr) {}

// Allocates the source the first time this decompressor gets one (may longjmp when the
// pool runs dry) and points it at the context's data.
void giveMemorySource(j_decompress_ptr cinfo, DecoderContext* context) {
  if (cinfo->src == nullptr) {
    auto common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* source =
        static_cast<MemorySource*>((*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(MemorySource)));
    source->chunk = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, kChunkBytes));
    cinfo->src = &source->pub;
  }
  MemorySource* source = memorySource(cinfo);
  source->pub.init_source = initSource;
  source->pub.fill_input_buffer = fillInputBuffer;
  source->pub.skip_input_data = skipInputData;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = termSource;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  source->position = &context->position;
  source->end = context->end;
}

// ---- Error and progress hooks ---------------------------------------------------------

[[noreturn]] void errorExit(j_common_ptr cinfo) {
  auto* context = static_cast<DecoderContext*>(cinfo->client_data);
  context->errorFlag = true;
  std::longjmp(context->jump, 1);
}

// Warnings (data that ends early, a stray marker) are no business of the user's terminal.
void outputMessage(j_common_ptr) {}

// Called before each row of input is taken in, so a scan beyond the limits is refused
// before any of its work is done.
void limitScans(j_common_ptr common) {
  if (!common->is_decompressor) return;
  auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
  auto* context = static_cast<DecoderContext*>(common->client_data);
  if (cinfo->input_scan_number == context->scansCounted) return;
  context->scansCounted = cinfo->input_scan_number;
  if (context->scansCounted > kMaxJpegScans) errorExit(common);
  std::uint64_t pictureBlocks = 0;
  for (int i = 0; i < cinfo->num_components; ++i)
    pictureBlocks += std::uint64_t{cinfo->comp_info[i].width_in_blocks} * cinfo->comp_info[i].height_in_blocks;
  for (int i = 0; i < cinfo->comps_in_scan; ++i)
    context->blockVisits +=
        std::uint64_t{cinfo->cur_comp_info[i]->width_in_blocks} * cinfo->cur_comp_info[i]->height_in_blocks;
  if (context->blockVisits > kMaxJpegBlockVisits * pictureBlocks) errorExit(common);
}

// ---- The two passes -------------------------------------------------------------------

// Creates the decompressor and reads the header. Only ever called inside a pass, after
// its setjmp.
void readHeader(DecoderContext* context) {
  j_decompress_ptr cinfo = &context->decompressor;
  cinfo->err = jpeg_std_error(&context->errorManager);
  context->errorManager.error_exit = errorExit;
  context->errorManager.output_message = outputMessage;
  cinfo->client_data = context;
  jpeg_create_decompress(cinfo);  // keeps err and client_data
  context->progress.progress_monitor = limitScans;
  context->scansCounted = 0;
  context->blockVisits = 0;
  cinfo->progress = &context->progress;
  // Held to the readers' cap: without a backing store, whole-picture buffers past it are an error.
  cinfo->mem->max_memory_to_use = static_cast<long>(kMaxDecodedPictureBytes);
  if (context->metadata != nullptr) {
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);  // EXIF
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC profile, in pieces
  }
  giveMemorySource(cinfo, context);
  jpeg_read_header(cinfo, TRUE);
}

// The bytes of the coefficient buffers libjpeg keeps for the whole picture when the file
// has more than one scan; 0 for a single-scan file, decoded a row of blocks at a time.
std::uint64_t wholePictureCoefficientBytes(j_decompress_ptr cinfo) {
  if (!cinfo->progressive_mode && cinfo->comps_in_scan >= cinfo->num_components) return 0;
  std::uint64_t bytes = 0;
  for (int i = 0; i < cinfo->num_components; ++i) {
    const jpeg_component_info& c = cinfo->comp_info[i];
    const std::uint64_t h = static_cast<std::uint64_t>(c.h_samp_factor > 0 ? c.h_samp_factor : 1);
    const std::uint64_t v = static_cast<std::uint64_t>(c.v_samp_factor > 0 ? c.v_samp_factor : 1);
    const std::uint64_t across = (c.width_in_blocks + h - 1) / h * h;
    const std::uint64_t down = (c.height_in_blocks + v - 1) / v * v;
    bytes += across * down * sizeof(JBLOCK);
  }
  return bytes;
}

// The orientation and colour profile of the saved markers into the caller's metadata.
// jpeg_read_icc_profile gives a block from malloc, or nothing.
void takeMetadata(j_decompress_ptr cinfo, JpegMetadata* metadata) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      metadata->orientation = exifOrientation(m->data, m->data_length);
      break;
    }
  }
  JOCTET* profile = nullptr;
  unsigned int profileSize = 0;
  if (jpeg_read_icc_profile(cinfo, &profile, &profileSize) && profile != nullptr) {
    metadata->profile = profile;
    metadata->profileSize = profileSize;
  }
}

// First pass: width, height and component count into the context, as decompression at
// the default parameters will give them. False on any library error.
bool readJpegSize(DecoderContext* context) {
  j_decompress_ptr cinfo = &context->decompressor;
  if (setjmp(context->jump) == 0) {
    readHeader(context);
    context->coefficientBytes = wholePictureCoefficientBytes(cinfo);
    if (context->metadata != nullptr) takeMetadata(cinfo, context->metadata);
    jpeg_calc_output_dimensions(cinfo);
    context->width = static_cast<std::int32_t>(cinfo->output_width);
    context->height = static_cast<std::int32_t>(cinfo->output_height);
    context->components = cinfo->output_components;
  }
  jpeg_destroy_decompress(cinfo);  // safe on a decompressor that was never created
  const bool ok = !context->errorFlag;
  context->errorFlag = false;
  return ok;
}

// Second pass: every row into context->buffer. False on any library error, or if the
// file no longer gives the size the first pass found.
bool decodeJpegRows(DecoderContext* context) {
  j_decompress_ptr cinfo = &context->decompressor;
  if (setjmp(context->jump) == 0) {
    readHeader(context);
    jpeg_start_decompress(cinfo);
    if (static_cast<std::int32_t>(cinfo->output_width) != context->width ||
        static_cast<std::int32_t>(cinfo->output_height) != context->height ||
        cinfo->output_components != context->components)
      errorExit(reinterpret_cast<j_common_ptr>(cinfo));
    const auto stride = static_cast<std::size_t>(context->stride);
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(stride), 1);
    std::memset(row[0], 0, stride);  // the padding after the samples
    while (cinfo->output_scanline < cinfo->output_height) {
      const std::size_t y = cinfo->output_scanline;
      if (jpeg_read_scanlines(cinfo, row, 1) != 1) errorExit(reinterpret_cast<j_common_ptr>(cinfo));
      std::memcpy(context->buffer + y * stride, row[0], stride);
    }
    jpeg_finish_decompress(cinfo);
  }
  jpeg_destroy_decompress(cinfo);
  const bool ok = !context->errorFlag;
  context->errorFlag = false;
  return ok;
}

}  // namespace

// ---- Entry ----------------------------------------------------------------------------

JpegDecodeResult decodeJpegFromMemory(const std::uint8_t* data, std::size_t length, JpegDecodeRequest* request,
                                      AllocateFunction allocate, ReleaseFunction release, JpegMetadata* metadata) {
  if (request == nullptr || request->size != kJpegDecodeRequestSize) return JpegDecodeResult::BadRequest;
  if (data == nullptr) length = 0;

  DecoderContext context{};
  context.position = data;
  context.end = data + length;
  JpegMetadata found;
  context.metadata = metadata != nullptr ? &found : nullptr;
  if (!readJpegSize(&context)) {
    std::free(found.profile);
    return JpegDecodeResult::LibraryError;
  }
  context.metadata = nullptr;  // the second pass keeps no markers
  // Handed out only on success.
  struct ProfileGuard {
    JpegMetadata* found;
    ~ProfileGuard() { std::free(found->profile); }
  } guard{&found};

  // Files of other component counts (CMYK, YCCK) come out with more samples a pixel than
  // the row layout has room for.
  if (context.components != 1 && context.components != 3) return JpegDecodeResult::LibraryError;

  // The caller turns the rows into 4-byte pixels, so the picture must pass the readers'
  // cap; a few bytes of header can claim any size. Within it every figure below fits in
  // 32 bits.
  std::size_t pictureSize;
  if (!decodedPictureBytes(context.width, context.height, &pictureSize) ||
      context.coefficientBytes > kMaxDecodedPictureBytes ||
      !decodeFits(context.width, context.height, static_cast<std::size_t>(context.coefficientBytes)))
    return JpegDecodeResult::NoMemory;
  const std::size_t rowBytes = static_cast<std::size_t>(context.width) * static_cast<std::size_t>(context.components);
  const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
  std::size_t bufferBytes;
  if (!checkedMultiply(static_cast<std::size_t>(context.height), stride, &bufferBytes))
    return JpegDecodeResult::NoMemory;

  context.stride = static_cast<std::int32_t>(stride);
  request->width = context.width;
  request->height = context.height;
  request->bitsPerPixel = 8 * context.components;
  request->stride = context.stride;
  request->rowPixels = context.components == 1 ? context.stride : context.width;
  request->buffer = nullptr;

  context.position = data;
  if (allocate == nullptr) return JpegDecodeResult::NoMemory;
  context.buffer = static_cast<std::uint8_t*>(allocate(bufferBytes));
  if (context.buffer == nullptr) return JpegDecodeResult::NoMemory;

  if (!decodeJpegRows(&context)) {
    if (release != nullptr) release(context.buffer);
    return JpegDecodeResult::LibraryError;
  }
  request->buffer = context.buffer;
  if (metadata != nullptr) {
    *metadata = found;
    found.profile = nullptr;
  }
  return JpegDecodeResult::Ok;
}
