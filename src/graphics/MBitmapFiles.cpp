// MBitmap's image file readers and the PNG writer: the loader by extension, PNG over libpng,
// JPEG over libjpeg, the own TGA reader and the framework's MIMG form.
//
// libpng and libjpeg report errors by a long jump back into the function that armed it; no
// C++ exception ever passes through the libraries' frames: the stream callbacks catch what
// the stream throws, hand it over and let the library unwind itself, and the exception is
// rethrown once the library's objects are released.
#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <libdeflate.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/MDecodingThreads.h"
#include "io/MFileStream.h"
#include "io/MResourceLibrary.h"
#include "io/MStream.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"

namespace {
using Text = MStringT<60>;

constexpr int32_t kMaxSide = 0x40000;

[[noreturn]] void Fail(const char* message, int code = 0) { throw MException("", Text(message), code); }

int32_t Int32At(const unsigned char* bytes) {
  return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                              uint32_t(bytes[3]) << 24);
}

bool SameText(const Text& a, const char* b) {
  const Text other(b);
  return a.GetLength() == other.GetLength() && Text::CompareStrings(a, 0, other, 0, 2147483647) == 0;
}

// 256 entries of 0xFF bytes: what palette slots a file leaves out hold.
MPalette WhitePalette() {
  MPalette palette;
  for (MColor& colour : palette.m_Colors) colour = MColor(255, 255, 255, 255);
  return palette;
}

void ReadExactly(MStream& stream, void* data, long long count) {
  if (stream.Read(data, count) != count) MStream::ThrowOperatorError();
}

// The bytes left in the stream, or -1 when it cannot tell.
long long BytesLeft(MStream& stream) {
  try {
    const long long left = stream.GetSize() - stream.GetPosition();
    return left < 0 ? 0 : left;
  } catch (MException&) {
    return -1;
  }
}

// Deflate makes at most 1032 bytes of one (a 258-byte match in two bits); the zlib wrapper
// only adds bytes. Pixels beyond that many times the bytes left cannot be in the stream.
constexpr long long kMaxInflateRatio = 1032;

// How a picture's size stands against the readers' limit and the caller's.
enum class PictureSize { kFits, kTooLarge, kBeyondLimit };

PictureSize WeighPicture(long long width, long long height, MBitmap::ReadLimit* limit) {
  const long long pixels = width * height;
  if (pixels > MBitmap::kMaxPicturePixels) return PictureSize::kTooLarge;
  if (limit && pixels > limit->m_Pixels) return PictureSize::kBeyondLimit;
  return PictureSize::kFits;
}

// The refusal of a picture beyond the caller's limit, which records it.
std::exception_ptr Refusal(MBitmap::ReadLimit& limit) {
  limit.m_Refused = true;
  return std::make_exception_ptr(MException("", limit.m_Refusal, 0));
}

[[noreturn]] void ThrowRefusal(MBitmap::ReadLimit& limit) { std::rethrow_exception(Refusal(limit)); }

// ---- PNG ---------------------------------------------------------------------------------

// What the libpng callbacks share with the code that armed the long jump.
struct PngContext {
  MStream* stream = nullptr;
  std::exception_ptr pending;  // an exception of the stream, rethrown after the jump
  // The last 8 bytes libpng read in one piece: once it has read the header chunks, the
  // length and type of the first IDAT chunk.
  unsigned char lastPiece[8] = {};
  // Bytes read ahead of libpng to weigh the compressed data (WeighPngData), handed to it
  // before the stream's.
  std::vector<unsigned char> ahead;
  size_t aheadTaken = 0;
};

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

// libpng's read callback: exactly the count asked for, else libpng's "read error".
extern "C" void png_user_read_data(png_structp png, png_bytep data, size_t length) {
  PngContext* context = static_cast<PngContext*>(png_get_io_ptr(png));
  size_t given = 0;
  if (context->aheadTaken < context->ahead.size()) {
    given = std::min(length, context->ahead.size() - context->aheadTaken);
    std::memcpy(data, context->ahead.data() + context->aheadTaken, given);
    context->aheadTaken += given;
    if (context->aheadTaken == context->ahead.size()) {
      std::vector<unsigned char>().swap(context->ahead);  // all handed over: its memory goes
      context->aheadTaken = 0;
    }
  }
  long long got = static_cast<long long>(given);
  if (given < length) {
    try {
      got += context->stream->Read(data + given, static_cast<long long>(length - given));
    } catch (...) {
      context->pending = std::current_exception();
    }
  }
  if (got != static_cast<long long>(length)) png_error(png, "read error");
  if (length == sizeof context->lastPiece) std::memcpy(context->lastPiece, data, length);
}

extern "C" void png_user_write_data(png_structp png, png_bytep data, size_t length) {
  PngContext* context = static_cast<PngContext*>(png_get_io_ptr(png));
  try {
    context->stream->Write(data, static_cast<long long>(length));
  } catch (...) {
    context->pending = std::current_exception();
    png_error(png, "write error");
  }
}

extern "C" void png_user_flush_data(png_structp png) {
  PngContext* context = static_cast<PngContext*>(png_get_io_ptr(png));
  try {
    context->stream->Flush();
  } catch (...) {
    context->pending = std::current_exception();
    png_error(png, "flush error");
  }
}

namespace {

enum class PngResult { kDone, kLibraryError, kPaletteError, kAllocation, kBeyondLimit };

// Chunks that libpng would keep, inflated, and the picture does not use: up to a thousand
// text chunks of 8 MB each are a few gigabytes from a few megabytes of file.
const png_byte kUnusedPngChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";

uint32_t BigEndian32(const unsigned char* bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// The least compressed data a PNG's rows can come from: each row (of each pass of an
// interlaced picture) is its filter byte and its packed pixels, and deflate makes at most
// kMaxInflateRatio bytes of one.
long long LeastPngDataBytes(png_uint_32 width, png_uint_32 height, int depth, int colourType, int interlace) {
  const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : colourType == PNG_COLOR_TYPE_RGB     ? 3
                       : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                 : 1;
  const long long bits = static_cast<long long>(depth) * channels;
  const auto rows = [bits](long long columns, long long count) { return count * (1 + (columns * bits + 7) / 8); };
  long long raw = 0;
  if (interlace == PNG_INTERLACE_NONE) {
    raw = rows(width, height);
  } else {
    for (int pass = 0; pass < 7; ++pass) {
      const long long columns = PNG_PASS_COLS(static_cast<long long>(width), pass);
      if (columns > 0) raw += rows(columns, PNG_PASS_ROWS(static_cast<long long>(height), pass));
    }
  }
  return (raw + kMaxInflateRatio - 1) / kMaxInflateRatio;
}

enum class PngData { kEnough, kShort, kStreamFailed };

// Whether the picture's compressed data, the IDAT chunks from the first one (whose header
// libpng has just read), holds at least least bytes: a file cut short, or one whose data
// is spread over chunks of a byte or none, is refused before its picture is taken (its
// rows would touch a page for every few bytes). The chunks are read ahead into
// context.ahead, which libpng then reads first, so any stream will do: up to the least
// bytes of data, or 16 times that of chunks (the framing of chunks of less than a byte
// each) and 64 KiB more, or the end of the stream. A stream's exception is kept in
// context.pending (kStreamFailed).
PngData WeighPngData(PngContext& context, long long least) {
  if (std::memcmp(context.lastPiece + 4, "IDAT", 4) != 0) return PngData::kEnough;  // nothing to go by
  std::vector<unsigned char>& ahead = context.ahead;
  const long long most = 16 * least + (1 << 16);
  // Offsets in ahead of the current chunk's data, and the data of the chunks before it.
  long long dataStart = 0, dataEnd = BigEndian32(context.lastPiece), before = 0;
  try {
    for (;;) {
      const auto present = [&] {
        return before + std::min(static_cast<long long>(ahead.size()), dataEnd) - dataStart;
      };
      // Until the chunk's data, its checksum and the next chunk's header are here.
      while (static_cast<long long>(ahead.size()) < dataEnd + 12 && present() < least &&
             static_cast<long long>(ahead.size()) < most) {
        const size_t old = ahead.size();
        // What the next header needs, in pieces of 4 to 64 KiB: a small file is read in one.
        const long long wanted = std::clamp<long long>(dataEnd + 12 - static_cast<long long>(old), 1 << 12, 1 << 16);
        const size_t piece = static_cast<size_t>(std::min<long long>(wanted, most - static_cast<long long>(old)));
        ahead.resize(old + piece);
        const long long got = context.stream->Read(ahead.data() + old, static_cast<long long>(piece));
        ahead.resize(old + static_cast<size_t>(got > 0 ? got : 0));
        if (got <= 0) break;  // the end of the stream
      }
      if (present() >= least) return PngData::kEnough;
      if (static_cast<long long>(ahead.size()) < dataEnd + 12) return PngData::kShort;
      const unsigned char* next = ahead.data() + dataEnd + 4;
      if (std::memcmp(next + 4, "IDAT", 4) != 0) return PngData::kShort;  // the data ended
      before = present();
      dataStart = dataEnd + 12;
      dataEnd = dataStart + BigEndian32(next);
    }
  } catch (...) {
    context.pending = std::current_exception();
    return PngData::kStreamFailed;
  }
}

// The libpng part of reading: header, transformations, then every row straight into the
// bitmap's row (after checking that libpng's row is exactly that long). Holds no object
// with a destructor, since a libpng error jumps back into it.
PngResult ReadPng(png_structp png, png_infop info, MBitmap& bitmap, MBitmap::ReadLimit* limit) {
  if (setjmp(png_jmpbuf(png))) return PngResult::kLibraryError;
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedPngChunks, sizeof kUnusedPngChunks / 5);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  switch (WeighPicture(width, height, limit)) {
    case PictureSize::kTooLarge: return PngResult::kLibraryError;
    case PictureSize::kBeyondLimit: return PngResult::kBeyondLimit;
    case PictureSize::kFits: break;
  }
  if (WeighPngData(*static_cast<PngContext*>(png_get_io_ptr(png)), LeastPngDataBytes(width, height, depth, colourType, interlace)) !=
      PngData::kEnough)
    return PngResult::kLibraryError;
  const bool indexed = colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY;
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_packing(png);
  if (depth == 16) png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const int channels = png_get_channels(png, info);
  if (png_get_bit_depth(png, info) != 8 || channels != (indexed ? 1 : 4) ||
      rowBytes != static_cast<size_t>(width) * static_cast<size_t>(channels))
    return PngResult::kLibraryError;

  MPalette palette = WhitePalette();
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) && entries) {
      if (count > 256) return PngResult::kPaletteError;
      for (int i = 0; i < count; ++i) palette.m_Colors[i] = MColor(entries[i].red, entries[i].green, entries[i].blue, 255);
    }
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) && alphas)
      for (int i = 0; i < alphaCount && i < 256; ++i) palette.m_Colors[i].a = alphas[i];
  } else if (colourType == PNG_COLOR_TYPE_GRAY) {
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<unsigned char>(i);
      palette.m_Colors[i] = MColor(v, v, v, 255);
    }
  }
  const MVector2DT<int> size(static_cast<int>(width), static_cast<int>(height));
  unsigned char* rows;
  try {
    // Not filled: libpng writes every pixel of a picture that loads (an interlaced one over
    // its passes), and a failed read is cleared, so a damaged file costs only the pages of
    // the rows it delivered.
    if (indexed) bitmap.CreatePalletizedUnfilled(size, &palette);
    else bitmap.CreateUnfilled(size);
  } catch (...) {
    return PngResult::kAllocation;
  }
  if (bitmap.IsEmpty()) return PngResult::kLibraryError;
  rows = indexed ? bitmap.GetIndices() : bitmap.m_Pixels;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows + static_cast<size_t>(y) * rowBytes, nullptr);
  png_read_end(png, nullptr);
  return PngResult::kDone;
}

// The libpng part of writing; false after a libpng error.
bool WritePng(png_structp png, png_infop info, const MBitmap& bitmap) {
  if (setjmp(png_jmpbuf(png))) return false;
  const png_uint_32 width = static_cast<png_uint_32>(bitmap.m_Width), height = static_cast<png_uint_32>(bitmap.m_Height);
  png_set_compression_level(png, 9);
  const bool indexed = bitmap.IsPalletized();
  png_set_IHDR(png, info, width, height, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color entries[256];
  png_byte alphas[256];
  if (indexed) {
    const MPalette& palette = *bitmap.GetPalette();
    bool translucent = false;
    for (int i = 0; i < 256; ++i) {
      entries[i].red = palette.m_Colors[i].r;
      entries[i].green = palette.m_Colors[i].g;
      entries[i].blue = palette.m_Colors[i].b;
      alphas[i] = palette.m_Colors[i].a;
      translucent = translucent || alphas[i] != 255;
    }
    png_set_PLTE(png, info, entries, 256);
    if (translucent) png_set_tRNS(png, info, alphas, 256, nullptr);
  }
  png_write_info(png, info);
  const size_t rowBytes = static_cast<size_t>(width) * (indexed ? 1 : 4);
  unsigned char* rows = indexed ? bitmap.GetIndices() : bitmap.m_Pixels;
  for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * rowBytes);
  png_write_end(png, nullptr);
  return true;
}

// ---- JPEG --------------------------------------------------------------------------------

constexpr int kJpegBufferSize = 4096;

// The source record: libjpeg's source manager followed by what the callbacks need.
struct MJpegSource {
  jpeg_source_mgr manager;
  MStream* stream;
  JOCTET* buffer;
  bool startOfFile;
  long long delivered;  // bytes read from the stream so far
};

struct MJpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  std::exception_ptr pending;  // an exception of the stream, rethrown after the jump
  jpeg_progress_mgr progress;  // counts the scans and their work
  long long streamBytes = -1;  // what the stream held at the start; -1 when it cannot tell
  int countedScan = 0;         // the last scan whose work is counted
  bool multiScan = false;      // a picture of more than one scan
  bool smallPicture = false;   // its bitmap and coefficient buffer within kSmallPictureBytes
  long long scanBlocks = 0;    // the work counted so far, in blocks (see mjpeg_count_scans)
};

// The work a picture of more than one scan may cost: its coefficient buffer, zeroed once, and
// every scan passing over all blocks of its components, counted in blocks. A Huffman-coded
// first scan spends a bit on each block, so an encoder's usual scripts (six to ten scans,
// some of one component) come to some 60 blocks a byte of the file at most; a file may hold
// a quarter of a million for free and 128 for each of its bytes. Arithmetic coding spends next
// to nothing on a flat block, and scans of later coefficients cover thousands of blocks in an
// end-of-band run: a few hundred bytes may otherwise claim seconds of scans over a coefficient
// buffer of a hundred megabytes.
constexpr long long kFreeScanBlocks = 1 << 18;
constexpr long long kScanBlocksPerByte = 128;
// A picture whose bitmap and coefficient buffer (128 bytes a block) together take no more
// than 64 MiB may pass over 2^23 blocks in its scans, whatever its bytes: some 40 ms of
// scans at the 4 to 5 ns a block that libjpeg spends on a flat picture's, so a valid flat
// picture of a few hundred bytes (2048 x 2048 in ten scans passes over 600,000) loads,
// while what such a picture can cost stays within what a larger file may.
constexpr long long kSmallPictureBytes = 1LL << 26;
constexpr long long kSmallPictureScanBlocks = 1LL << 23;
constexpr long long kCoefficientBytesPerBlock = 128;

// The refusal of a picture whose decoder would keep more than its share.
constexpr const char* kDecoderShareRefusal = "Image needs more than %lld MB to decode";

// Stops the decoder with a refusal of ours as the library's message (formatted with one
// number), reported as its own errors are.
[[noreturn]] void RefuseJpeg(j_common_ptr info, const char* format, long long number) {
  MJpegError* error = reinterpret_cast<MJpegError*>(info->err);
  std::snprintf(error->message, sizeof error->message, format, number);
  std::longjmp(error->jump, 1);
}

}  // namespace

// Formats the library's message and jumps back to LoadJPG, which throws it. Its memory
// limit shows as the want of a backing store (it has none): that is the refusal of ours.
extern "C" void MJPEGErrorHandler(j_common_ptr info) {
  if (info->err->msg_code == JERR_NO_BACKING_STORE) RefuseJpeg(info, kDecoderShareRefusal, MBitmap::kMaxDecoderBytes >> 20);
  MJpegError* error = reinterpret_cast<MJpegError*>(info->err);
  error->message[0] = 0;
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

extern "C" void mjpeg_output_nothing(j_common_ptr) {}

// The progress monitor, called as the decoder goes: a progressive picture of more scans
// than any encoder writes stops here, before its scans cost seconds each pass, and so does
// one whose scans pass over more blocks than its bytes allow (kScanBlocksPerByte), unless
// the picture is small enough to need no weighing (kSmallPictureBytes). Each
// scan's work is counted as the scan starts, before its data is decoded; with a stream that
// cannot tell its size the bytes read so far count, and each scan is weighed once the next
// one starts, when its data has been read.
extern "C" void mjpeg_count_scans(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > MBitmap::kMaxJpegScans)
    RefuseJpeg(info, "Image of more than %lld scans", MBitmap::kMaxJpegScans);
  MJpegError* error = reinterpret_cast<MJpegError*>(info->err);
  if (decompress->input_scan_number == error->countedScan || decompress->input_scan_number < 1) return;
  if (error->countedScan == 0) {
    error->multiScan = decompress->progressive_mode || decompress->comps_in_scan < decompress->num_components;
    for (int i = 0; error->multiScan && i < decompress->num_components; ++i)
      error->scanBlocks += static_cast<long long>(decompress->comp_info[i].width_in_blocks) *
                           decompress->comp_info[i].height_in_blocks;
    error->smallPicture = 4LL * decompress->image_width * decompress->image_height +
                              kCoefficientBytesPerBlock * error->scanBlocks <=
                          kSmallPictureBytes;
  }
  error->countedScan = decompress->input_scan_number;
  if (!error->multiScan) return;
  long long blocks = 0;
  for (int i = 0; i < decompress->comps_in_scan; ++i)
    blocks += static_cast<long long>(decompress->cur_comp_info[i]->width_in_blocks) *
              decompress->cur_comp_info[i]->height_in_blocks;
  error->scanBlocks += blocks;
  long long work = error->scanBlocks, bytes = error->streamBytes;
  if (bytes < 0) {
    bytes = reinterpret_cast<const MJpegSource*>(decompress->src)->delivered;
    work -= blocks;
  }
  long long allowed = kFreeScanBlocks + kScanBlocksPerByte * bytes;
  if (error->smallPicture && allowed < kSmallPictureScanBlocks) allowed = kSmallPictureScanBlocks;
  if (work > allowed) RefuseJpeg(info, "Image's scans pass over more than %lld blocks", allowed);
}

extern "C" void mjpeg_init_source(j_decompress_ptr info) {
  reinterpret_cast<MJpegSource*>(info->src)->startOfFile = true;
}

extern "C" boolean mjpeg_fill_input_buffer(j_decompress_ptr info) {
  MJpegSource* source = reinterpret_cast<MJpegSource*>(info->src);
  long long got = 0;
  try {
    got = source->stream->Read(source->buffer, kJpegBufferSize);
  } catch (...) {
    reinterpret_cast<MJpegError*>(info->err)->pending = std::current_exception();
    ERREXIT(info, JERR_FILE_READ);
  }
  if (got <= 0) {
    if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  } else {
    source->delivered += got;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = static_cast<size_t>(got);
  source->startOfFile = false;
  return TRUE;
}

extern "C" void mjpeg_skip_input_data(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  MJpegSource* source = reinterpret_cast<MJpegSource*>(info->src);
  while (count > static_cast<long>(source->manager.bytes_in_buffer)) {
    count -= static_cast<long>(source->manager.bytes_in_buffer);
    mjpeg_fill_input_buffer(info);
  }
  source->manager.next_input_byte += count;
  source->manager.bytes_in_buffer -= static_cast<size_t>(count);
}

extern "C" boolean mresync_to_restart(j_decompress_ptr info, int desired) { return jpeg_resync_to_restart(info, desired); }

extern "C" void mjpeg_term_source(j_decompress_ptr) {}

namespace {

// Opaque white from row `first` down, as a new bitmap is: the rows a decoder stopped short of.
void FillRowsFrom(MBitmap& bitmap, int first) {
  if (!bitmap.m_Pixels || bitmap.m_Palettized || first >= bitmap.m_Height) return;
  const size_t row = static_cast<size_t>(bitmap.m_Width) * 4;
  std::memset(bitmap.m_Pixels + static_cast<size_t>(first) * row, 255, static_cast<size_t>(bitmap.m_Height - first) * row);
}

// Creates the decoder with the readers' limits: libjpeg's memory held to the decoder's share
// (its whole-image buffers are refused beyond it) and the scans counted.
void CreateDecoder(jpeg_decompress_struct& info, MJpegError& error, long long streamBytes) {
  error.streamBytes = streamBytes;
  jpeg_create_decompress(&info);  // which may fail for want of memory
  info.mem->max_memory_to_use = MBitmap::kMaxDecoderBytes;
  error.progress.progress_monitor = mjpeg_count_scans;
  info.progress = &error.progress;
}

// Refuses, once the header is read, a picture of more pixels than the readers take (false
// after recording the refusal of one beyond the caller's limit). The decoder's whole-image
// coefficient buffer (a progressive picture's, or one whose first scan leaves components to
// later scans) needs no weighing here: libjpeg refuses it beyond max_memory_to_use before
// taking memory, which MJPEGErrorHandler reports as the decoder's share.
// An expected size (an MIMG header's) the picture must have, else the MIMG is corrupt.
bool WeighJpeg(jpeg_decompress_struct& info, MJpegError& error, MBitmap::ReadLimit* limit,
               const MVector2DT<int>* expected) {
  switch (WeighPicture(info.image_width, info.image_height, limit)) {
    case PictureSize::kTooLarge:
      RefuseJpeg(reinterpret_cast<j_common_ptr>(&info), "Image of more than %lld pixels", MBitmap::kMaxPicturePixels);
    case PictureSize::kBeyondLimit: error.pending = Refusal(*limit); return false;
    case PictureSize::kFits: break;
  }
  if (expected && (static_cast<long long>(info.image_width) != expected->x ||
                   static_cast<long long>(info.image_height) != expected->y)) {
    error.pending = std::make_exception_ptr(MException("", Text("MIMG file is corrupt."), 0));
    return false;
  }
  return true;
}

// The bytes the first scan's data must hold: a Huffman-coded scan of the blocks' first
// coefficients (every sequential scan, and a progressive DC scan) spends a bit at least on
// each of its blocks, whose count is that of every component it holds. 0 where no such
// bound holds: arithmetic coding (its decoder takes zero bits past the end of the data, which
// the coder leaves out) and progressive scans of later coefficients (a run of end-of-bands
// covers thousands of blocks).
long long FirstScanLeastBytes(const jpeg_decompress_struct& info) {
  if (info.arith_code || (info.progressive_mode && info.Ss != 0)) return 0;
  long long blocks = 0;
  for (int i = 0; i < info.comps_in_scan; ++i)
    blocks += static_cast<long long>(info.cur_comp_info[i]->width_in_blocks) * info.cur_comp_info[i]->height_in_blocks;
  return (blocks + 7) / 8;
}

// Counts the bytes of a scan's entropy-coded data, from its first byte up to the marker that
// ends it (a picture's end, or the next scan's tables): a stuffed 0xFF and a restart marker
// count as the two bytes they are, fill bytes (0xFF before a marker) and whatever follows
// the end do not.
struct ScanBytes {
  long long counted = 0;
  bool afterFF = false;
  bool ended = false;

  void Walk(const unsigned char* bytes, size_t count) {
    size_t at = 0;
    while (at < count && !ended) {
      if (afterFF) {
        const unsigned char byte = bytes[at++];
        if (byte == 0xFF) continue;
        afterFF = false;
        if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7)) counted += 2;
        else ended = true;
        continue;
      }
      const auto* mark = static_cast<const unsigned char*>(std::memchr(bytes + at, 0xFF, count - at));
      const size_t next = mark ? static_cast<size_t>(mark - bytes) : count;
      counted += static_cast<long long>(next - at);
      at = next;
      if (mark) {
        afterFF = true;
        ++at;
      }
    }
  }
};

// Whether the stream holds the first scan's least bytes (FirstScanLeastBytes). What the
// source has buffered is walked first; then the stream is read ahead, at most twice those
// bytes and a buffer more, into a buffer the decoder goes on reading from, so nothing is
// read twice and any stream will do. A stream's exception ends the decoder as in
// mjpeg_fill_input_buffer.
bool StreamHoldsFirstScan(jpeg_decompress_struct& info, long long least) {
  MJpegSource* source = reinterpret_cast<MJpegSource*>(info.src);
  ScanBytes scan;
  scan.Walk(source->manager.next_input_byte, source->manager.bytes_in_buffer);
  if (scan.counted >= least || scan.ended) return scan.counted >= least;
  const size_t buffered = source->manager.bytes_in_buffer;
  const size_t room = buffered + static_cast<size_t>(2 * least) + kJpegBufferSize;
  auto* ahead = static_cast<JOCTET*>(
      (*info.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, room));
  if (buffered > 0) std::memcpy(ahead, source->manager.next_input_byte, buffered);
  size_t filled = buffered;
  bool failed = false;
  while (scan.counted < least && !scan.ended && filled < room) {
    long long got = 0;
    try {
      got = source->stream->Read(ahead + filled, static_cast<long long>(room - filled));
    } catch (...) {
      reinterpret_cast<MJpegError*>(info.err)->pending = std::current_exception();
      failed = true;
    }
    if (failed) ERREXIT(&info, JERR_FILE_READ);
    if (got <= 0) break;
    source->delivered += got;
    scan.Walk(ahead + filled, static_cast<size_t>(got));
    filled += static_cast<size_t>(got);
  }
  source->manager.next_input_byte = ahead;
  source->manager.bytes_in_buffer = filled;
  return scan.counted >= least;
}

// The libjpeg part of reading, the decoder's creation included; false after a library error
// (the message is in error) or a refusal by limit (pending). Holds no object with a
// destructor, since an error jumps back into it.
bool ReadJpeg(jpeg_decompress_struct& info, MJpegError& error, MStream& stream, MBitmap& bitmap,
              MBitmap::ReadLimit* limit, const MVector2DT<int>* expected) {
  if (setjmp(error.jump)) {
    FillRowsFrom(bitmap, static_cast<int>(info.output_scanline));
    return false;
  }
  CreateDecoder(info, error, BytesLeft(stream));
  if (!info.src) {
    info.src = static_cast<jpeg_source_mgr*>(
        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(MJpegSource)));
    reinterpret_cast<MJpegSource*>(info.src)->buffer = static_cast<JOCTET*>(
        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, kJpegBufferSize));
  }
  MJpegSource* source = reinterpret_cast<MJpegSource*>(info.src);
  source->manager.init_source = mjpeg_init_source;
  source->manager.fill_input_buffer = mjpeg_fill_input_buffer;
  source->manager.skip_input_data = mjpeg_skip_input_data;
  source->manager.resync_to_restart = mresync_to_restart;
  source->manager.term_source = mjpeg_term_source;
  source->manager.bytes_in_buffer = 0;
  source->manager.next_input_byte = nullptr;
  source->stream = &stream;
  source->startOfFile = true;
  source->delivered = 0;

  jpeg_read_header(&info, TRUE);
  // Everything a header claims is weighed here, before the decoder's buffers and the bitmap
  // take memory for it.
  if (!WeighJpeg(info, error, limit, expected)) return false;
  if (const long long least = FirstScanLeastBytes(info); least > 0 && !StreamHoldsFirstScan(info, least))
    ERREXIT(&info, JERR_INPUT_EOF);
  // Grey decodes as RGB; the four-component forms have no conversion here.
  if (info.num_components == 4 || info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
    ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
  // Straight into the bitmap's rows, which hold R, G, B, A bytes: the decoder writes the
  // fourth byte as opaque.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  if (info.output_components != 4) ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
  const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  try {
    // The decoder writes every row; rows it leaves after an error are made white below.
    bitmap.CreateUnfilled({width, height});
  } catch (MException&) {
    error.pending = std::current_exception();
    return false;
  }
  if (bitmap.IsEmpty()) ERREXIT(&info, JERR_EMPTY_IMAGE);
  while (info.output_scanline < info.output_height) {
    const JDIMENSION y = info.output_scanline;
    JSAMPROW row = bitmap.m_Pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
  }
  FillRowsFrom(bitmap, static_cast<int>(info.output_scanline));
  jpeg_finish_decompress(&info);
  return true;
}

// ---- JPEG in bands ------------------------------------------------------------------------

// What a decoder of one band needs: the whole JPEG in memory, the shape every band's decoder
// must find, and the rows of its band.
struct MJpegBand {
  const unsigned char* jpeg = nullptr;
  size_t size = 0;
  int width = 0, height = 0;
  int first = 0, last = 0;   // rows [first, last)
  unsigned char* pixels = nullptr;  // the whole image's rows, 4 bytes a pixel
  bool ok = false;
};

// The libjpeg part of a band; false after an error, a warning (a damaged stream the plain
// reader answers in its own way), a progressive or four-component image or another shape.
// With band.pixels null it only reads the header and sets the shape. Holds no object with
// a destructor, since an error jumps back into it.
bool ReadJpegBandArmed(jpeg_decompress_struct& info, MJpegError& error, MJpegBand& band) {
  if (setjmp(error.jump)) return false;
  CreateDecoder(info, error, static_cast<long long>(band.size));
  jpeg_mem_src(&info, band.jpeg, static_cast<unsigned long>(band.size));
  jpeg_read_header(&info, TRUE);
  // A picture of more than one scan keeps all its coefficients in every band's decoder: the
  // plain reader decodes it once.
  if (info.progressive_mode || info.comps_in_scan < info.num_components || info.arith_code ||
      info.num_components == 4 || info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK ||
      info.err->num_warnings)
    return false;
  if (!band.pixels) {
    // The plain reader's bounds, so that a header claiming more takes no memory here either
    // (the plain reader then reports it).
    if (WeighPicture(info.image_width, info.image_height, nullptr) != PictureSize::kFits) return false;
    ScanBytes scan;
    scan.Walk(info.src->next_input_byte, info.src->bytes_in_buffer);
    if (scan.counted < FirstScanLeastBytes(info)) return false;
    band.width = static_cast<int>(info.image_width);
    band.height = static_cast<int>(info.image_height);
    return true;
  }
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  if (info.output_components != 4 || static_cast<int>(info.output_width) != band.width ||
      static_cast<int>(info.output_height) != band.height)
    return false;
  if (band.first > 0 && jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(band.first)) != static_cast<JDIMENSION>(band.first))
    return false;
  const size_t rowBytes = static_cast<size_t>(band.width) * 4;
  while (static_cast<int>(info.output_scanline) < band.last) {
    JSAMPROW row = band.pixels + static_cast<size_t>(info.output_scanline) * rowBytes;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
  }
  return info.err->num_warnings == 0;
}

// [any-thread] Decodes band (or, with band.pixels null, reads the JPEG's shape) and sets band.ok.
void ReadJpegBand(MJpegBand& band) {
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof(info));  // no pools to free should the creation fail
  MJpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = MJPEGErrorHandler;
  error.manager.output_message = mjpeg_output_nothing;
  band.ok = ReadJpegBandArmed(info, error, band);
  jpeg_destroy_decompress(&info);
}

// Inflates a zlib stream of exactly plane.size() bytes, whole, checksum included; false for
// any other stream (the plain reader then reads it as it always has: the bytes it needs,
// errors reported as its own).
bool InflatePlane(const unsigned char* data, size_t size, std::vector<unsigned char>& plane) {
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) return false;
  size_t produced = 0;
  const libdeflate_result result = libdeflate_zlib_decompress(inflater, data, size, plane.data(), plane.size(), &produced);
  libdeflate_free_decompressor(inflater);
  return result == LIBDEFLATE_SUCCESS && produced == plane.size();
}

// ---- TGA ---------------------------------------------------------------------------------

[[noreturn]] void FailCorruptTga() { Fail("TGA image file is corrupt."); }

// Reads one pixel (or index) of the given depth; fixed counts, so a short read throws.
MColor ReadTgaPixel(MStream& stream, int depth) {
  unsigned char bytes[4];
  switch (depth) {
    case 8:
      ReadExactly(stream, bytes, 1);
      return MColor(bytes[0], bytes[0], bytes[0], 255);
    case 16: {
      ReadExactly(stream, bytes, 2);
      const unsigned v = bytes[0] | unsigned(bytes[1]) << 8;
      return MColor(static_cast<unsigned char>((v >> 7) & 0xF8), static_cast<unsigned char>((v >> 2) & 0xF8),
                    static_cast<unsigned char>((v << 3) & 0xF8), static_cast<unsigned char>((v >> 8) & 0x80));
    }
    case 24:
      ReadExactly(stream, bytes, 3);
      return MColor(bytes[2], bytes[1], bytes[0], 255);
    default:
      ReadExactly(stream, bytes, 4);
      return MColor(bytes[2], bytes[1], bytes[0], bytes[3]);
  }
}

// Refuses a header whose pixel data cannot fit in what the stream has left, before the
// image is allocated: uncompressed data holds every pixel, run-length data at least one
// packet (a header and one pixel) per 128 pixels. Streams that cannot tell their size or
// position are read as before.
void RequireTgaData(MStream& stream, long long count, int bytesPerPixel, bool compressed) {
  long long size = 0, position = 0;
  try {
    size = stream.GetSize();
    position = stream.GetPosition();
  } catch (MException&) {
    return;
  }
  if (size < 0 || position < 0) return;  // a pipe or the like: no size to go by
  const long long left = size - position;
  const long long least = compressed ? (count + 127) / 128 * (1 + bytesPerPixel) : count * bytesPerPixel;
  if (left < least) FailCorruptTga();
}

// Walks the run-length packets of count pixels; read(n) reads n raw pixels into positions
// from at onwards, repeat(at, n) reads one pixel and stores it n times.
template <class Raw, class Run>
void ReadTgaPackets(MStream& stream, long long count, Raw raw, Run run) {
  long long at = 0;
  while (at < count) {
    unsigned char header;
    ReadExactly(stream, &header, 1);
    long long n = (header & 0x7F) + 1;
    if (n > count - at) n = count - at;
    if (header >= 0x80) run(at, n);
    else raw(at, n);
    at += n;
  }
}

}  // namespace

// ---- MBitmap: loading by extension ---------------------------------------------------------

void MBitmap::Load(const MStringT<60>& path, ReadLimit* limit) {
  SetModified();
  const Text extension = MPathFormat<0>::ExtractExtension(MPathFormat<0>::ExtractFileName(path));
  bool tried = false;
  try {
    if (SameText(extension, "png")) {
      tried = true;
      LoadPNG(path, limit);
    } else if (SameText(extension, "mimg")) {
      tried = true;
      LoadMIMG(path, limit);
    } else if (SameText(extension, "jpg") || SameText(extension, "jpeg")) {
      tried = true;
      LoadJPG(path, limit);
    }
  } catch (MException&) {
    tried = false;
  }
  if (tried) return;
  try {
    LoadTGA(path, 0, limit);
  } catch (MException&) {
    if (limit && limit->m_Refused) ThrowRefusal(*limit);
    throw MException("", MStringT<60>::Format("Could not load image \"{0}\".").arg(path), 0);
  }
}

// ---- MBitmap: PNG ------------------------------------------------------------------------

void MBitmap::LoadPNG(const MStringT<60>& path, ReadLimit* limit) {
  Clear();
  MFileStream file(path, {MVirtualFileStream::kRead});
  LoadPNG(file, limit);
}

void MBitmap::LoadPNG(MStream& stream, ReadLimit* limit) {
  Clear();
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) Fail("Could not initialize libpng.");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    Fail("Could not initialize libpng info structure.");
  }
  PngContext context;
  context.stream = &stream;
  png_set_read_fn(png, &context, png_user_read_data);
  const PngResult result = ReadPng(png, info, *this, limit);
  png_destroy_read_struct(&png, &info, nullptr);
  if (result == PngResult::kDone) return;
  Clear();
  if (context.pending) std::rethrow_exception(context.pending);
  if (result == PngResult::kBeyondLimit) ThrowRefusal(*limit);
  if (result == PngResult::kPaletteError) Fail("Error loading PNG palette.");
  if (result == PngResult::kAllocation) Fail("Out of memory.");
  Fail("Error loading a PNG file.");
}

void MBitmap::SavePNG(const MStringT<60>& path) {
  if (m_Width < 1 || m_Height < 1 || !m_Pixels) Fail("Empty image cannot be saved to PNG.");
  MFileStream file(path, {MVirtualFileStream::kWrite, MVirtualFileStream::kCreate});
  SavePNG(file);
  file.Close();
}

void MBitmap::SavePNG(MStream& stream) {
  if (m_Width < 1 || m_Height < 1 || !m_Pixels) Fail("Empty image cannot be saved to PNG.");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) Fail("Could not initialize libpng.");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    Fail("Could not initialize libpng info structure.");
  }
  PngContext context;
  context.stream = &stream;
  png_set_write_fn(png, &context, png_user_write_data, png_user_flush_data);
  const bool ok = WritePng(png, info, *this);
  png_destroy_write_struct(&png, &info);
  if (ok) return;
  if (context.pending) std::rethrow_exception(context.pending);
  Fail("Error saving a PNG file.");
}

// ---- MBitmap: JPEG -----------------------------------------------------------------------

void MBitmap::LoadJPG(const MStringT<60>& path, ReadLimit* limit) {
  Clear();
  MFileStream file(path, {MVirtualFileStream::kRead});
  LoadJPG(file, limit);
}

namespace {
// LoadJPG, the picture held to an expected size when one is given.
void LoadJpeg(MBitmap& bitmap, MStream& stream, MBitmap::ReadLimit* limit, const MVector2DT<int>* expected) {
  bitmap.Clear();
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof(info));  // no pools to free should the creation fail
  MJpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = MJPEGErrorHandler;
  error.manager.output_message = mjpeg_output_nothing;
  const bool ok = ReadJpeg(info, error, stream, bitmap, limit, expected);
  jpeg_destroy_decompress(&info);
  if (ok) return;
  if (error.pending) std::rethrow_exception(error.pending);
  throw MException("", MStringT<60>::Format("Error loading JPEG file - {0}").arg(Text(error.message)), 0);
}
}  // namespace

void MBitmap::LoadJPG(MStream& stream, ReadLimit* limit) { LoadJpeg(*this, stream, limit, nullptr); }

// ---- MBitmap: TGA ------------------------------------------------------------------------

void MBitmap::LoadTGA(const MStringT<60>& path, char convert, ReadLimit* limit) {
  Clear();
  MFileStream file(path, {MVirtualFileStream::kRead});
  LoadTGA(file, convert, limit);
}

void MBitmap::LoadTGA(MResourceLibrary::Item& item, char convert, ReadLimit* limit) {
  LoadTGA(item.GetStream(), convert, limit);
}

void MBitmap::LoadTGA(MStream& stream, char convert, ReadLimit* limit) {
  Clear();
  unsigned char header[18];
  if (stream.Read(header, 18) != 18) Fail("Invalid file contents. No TGA header present.", 256);
  if (header[0]) stream.Seek(header[0], MStream::kSeekFromCurrent);
  const bool mapped = header[1] != 0, compressed = header[2] & 8;
  const int mapLength = header[5] | header[6] << 8, entrySize = header[7];
  const int width = header[12] | header[13] << 8, height = header[14] | header[15] << 8;
  const int depth = header[16];
  const long long count = static_cast<long long>(width) * height;
  switch (WeighPicture(width, height, limit)) {
    case PictureSize::kTooLarge: Fail("Invalid file contents. Invalid TGA header.", 256);
    case PictureSize::kBeyondLimit: ThrowRefusal(*limit);
    case PictureSize::kFits: break;
  }
  // The pixels are not filled first: every one is written as its packet arrives, and a
  // read that fails is cleared, so a file that ends early costs the pages its data reached.
  try {
    if (mapped) {
      if (mapLength > 256 || entrySize < 24) Fail("Invalid file contents. Invalid TGA header.", 256);
      if (width == 0 || height == 0) return;
      MPalette palette = WhitePalette();
      if (entrySize == 24 || entrySize == 32)
        for (int n = 0; n < mapLength; ++n) palette.m_Colors[n] = ReadTgaPixel(stream, entrySize);
      RequireTgaData(stream, count, 1, compressed);
      if (!convert) {
        CreatePalletizedUnfilled({width, height}, &palette);
        unsigned char* indices = GetIndices();
        if (!compressed) {
          if (stream.Read(indices, count) != count) FailCorruptTga();
        } else {
          ReadTgaPackets(
              stream, count,
              [&](long long at, long long n) {
                if (stream.Read(indices + at, n) != n) FailCorruptTga();
              },
              [&](long long at, long long n) {
                unsigned char index;
                ReadExactly(stream, &index, 1);
                std::memset(indices + at, index, static_cast<size_t>(n));
              });
        }
      } else {
        CreateUnfilled({width, height});
        MColor* pixels = GetColors();
        if (!compressed) {
          unsigned char chunk[4096];
          for (long long at = 0; at < count;) {
            const long long n = count - at < 4096 ? count - at : 4096;
            if (stream.Read(chunk, n) != n) FailCorruptTga();
            for (long long i = 0; i < n; ++i) pixels[at + i] = palette.m_Colors[chunk[i]];
            at += n;
          }
        } else {
          ReadTgaPackets(
              stream, count,
              [&](long long at, long long n) {
                for (long long i = 0; i < n; ++i) {
                  unsigned char index;
                  ReadExactly(stream, &index, 1);
                  pixels[at + i] = palette.m_Colors[index];
                }
              },
              [&](long long at, long long n) {
                unsigned char index;
                ReadExactly(stream, &index, 1);
                for (long long i = 0; i < n; ++i) pixels[at + i] = palette.m_Colors[index];
              });
        }
      }
    } else {
      if (width == 0 || height == 0) return;
      // A depth without a decoder here has no pixels to give: refused before the picture is
      // taken (18 bytes would otherwise cost a white picture of the header's size).
      if (depth != 8 && depth != 16 && depth != 24 && depth != 32) Fail("Invalid file contents. Invalid TGA header.", 256);
      RequireTgaData(stream, count, depth / 8, compressed);
      CreateUnfilled({width, height});
      MColor* pixels = GetColors();
      if (!compressed && depth == 32) {
        if (stream.Read(pixels, count * 4) != count * 4) FailCorruptTga();
        SwapToGetRGBA();
      } else if (!compressed) {
        for (long long i = 0; i < count; ++i) pixels[i] = ReadTgaPixel(stream, depth);
      } else {
        ReadTgaPackets(
            stream, count,
            [&](long long at, long long n) {
              for (long long i = 0; i < n; ++i) pixels[at + i] = ReadTgaPixel(stream, depth);
            },
            [&](long long at, long long n) {
              const MColor colour = ReadTgaPixel(stream, depth);
              for (long long i = 0; i < n; ++i) pixels[at + i] = colour;
            });
      }
    }
  } catch (...) {
    Clear();
    throw;
  }
  if (!(header[17] & 0x20)) {
    // Stored bottom row first: turn the rows over.
    const size_t rowBytes = static_cast<size_t>(width) * (m_Palettized ? 1 : 4);
    unsigned char* rows = m_Palettized ? GetIndices() : m_Pixels;
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      unsigned char* a = rows + static_cast<size_t>(top) * rowBytes;
      unsigned char* b = rows + static_cast<size_t>(bottom) * rowBytes;
      for (size_t i = 0; i < rowBytes; ++i) {
        const unsigned char t = a[i];
        a[i] = b[i];
        b[i] = t;
      }
    }
    SetModified();
  }
  ResetClipRect();
}

// ---- MBitmap: MIMG -----------------------------------------------------------------------

namespace {
struct MimgHeader {
  int32_t width, height, frameRows, type, colourSize, alphaSize;
};

MimgHeader ReadMimgHeader(MStream& stream) {
  unsigned char bytes[36];
  ReadExactly(stream, bytes, 36);
  MimgHeader header{Int32At(bytes + 4),  Int32At(bytes + 8),  Int32At(bytes + 12),
                    Int32At(bytes + 16), Int32At(bytes + 20), Int32At(bytes + 24)};
  if (std::memcmp(bytes, "MIMG", 4) != 0 || header.width < 0 || header.width > kMaxSide || header.height < 0 ||
      header.height > kMaxSide || WeighPicture(header.width, header.height, nullptr) == PictureSize::kTooLarge)
    Fail("MIMG file is corrupt.");
  return header;
}

// Reads count bytes in 4096-byte chunks into the alpha bytes of pixels from the first.
void ReadAlphaPlane(MStream& stream, unsigned char* pixels, long long count) {
  unsigned char chunk[4096];
  for (long long at = 0; at < count;) {
    const long long n = count - at < 4096 ? count - at : 4096;
    ReadExactly(stream, chunk, n);
    for (long long i = 0; i < n; ++i) pixels[(at + i) * 4 + 3] = chunk[i];
    at += n;
  }
}
}  // namespace

void MBitmap::LoadMIMG(const MStringT<60>& path, ReadLimit* limit) {
  Clear();
  MFileStream file(path, {MVirtualFileStream::kRead});
  LoadMIMG(file, limit);
}

namespace {
void ReadMimgInPlace(MBitmap& bitmap, const void* data, int size, MBitmap::ReadLimit* limit) {
  MMemoryStream stream;
  stream.Attach(const_cast<void*>(data), size);
  bitmap.LoadMIMG(stream, limit);
}
}  // namespace

void MBitmap::LoadMIMG(const void* data, int size) { ReadMimgInPlace(*this, data, size, nullptr); }

void MBitmap::LoadMIMG(MStream& stream, ReadLimit* limit) {
  Clear();
  const MimgHeader header = ReadMimgHeader(stream);
  if (header.type < 0 || header.type > 2) Fail("Unknown MIMG file type. Please update the software.");
  // The JPEG of types 1 and 2 has the header's size, or the file is corrupt.
  const MVector2DT<int> size(header.width, header.height);
  try {
    if (header.type == 0) {
      if (WeighPicture(header.width, header.height, limit) == PictureSize::kBeyondLimit) ThrowRefusal(*limit);
      const long long bytes = static_cast<long long>(header.width) * header.height * 4;
      const long long left = BytesLeft(stream);
      if (left >= 0 && bytes > left * kMaxInflateRatio) Fail("MIMG file is corrupt.");
      CreateUnfilled({header.width, header.height});  // every byte read next, or cleared
      if (IsEmpty()) return;  // no pixels to read
      MZLibStream zlib;
      zlib.Reset(&stream, 0, 100);
      ReadExactly(zlib, m_Pixels, bytes);
      SwapToGetRGBA();  // stored blue, green, red, alpha
    } else if (header.type == 1) {
      LoadJpeg(*this, stream, limit, &size);
    } else {
      // The window holds no more than the stream has left: the JPEG reader weighs the size
      // its header claims against the window's, and a window reaching past the end would
      // let a few bytes claim a picture of hundreds of megabytes.
      const long long left = BytesLeft(stream);
      long long colourSize = header.colourSize < 0 ? 0 : header.colourSize;
      if (left >= 0 && colourSize > left) colourSize = left;
      // The alpha plane, a byte a pixel, is weighed before the JPEG is decoded, as type 0's
      // pixels are: inflated, its bytes hold no more than kMaxInflateRatio times as many.
      long long alphaBytes = header.alphaSize < 0 ? 0 : header.alphaSize;
      if (left >= 0 && alphaBytes > left - colourSize) alphaBytes = left - colourSize;
      if (static_cast<long long>(header.width) * header.height > alphaBytes * kMaxInflateRatio)
        Fail("MIMG file is corrupt.");
      MSizeStream colour;
      colour.Open(&stream, colourSize, 0, 0);
      LoadJpeg(*this, colour, limit, &size);
      colour.Close();
      MSizeStream alpha;
      alpha.Open(&stream, header.alphaSize < 0 ? 0 : header.alphaSize, 0, 0);
      MZLibStream zlib;
      zlib.Reset(&alpha, 0, 100);
      const long long count = static_cast<long long>(m_Width) * m_Height;
      ReadAlphaPlane(zlib, m_Pixels, count);
      // Frames after the first hold differences to the first.
      const long long frame = static_cast<long long>(header.frameRows) * m_Width;
      // Frame by frame, so that no pixel needs a division to find its twin in the first.
      if (header.frameRows > 0 && frame < count)
        for (long long start = frame; start < count; start += frame) {
          unsigned char* to = m_Pixels + start * 4 + 3;
          const unsigned char* first = m_Pixels + 3;
          const long long n = count - start < frame ? count - start : frame;
          for (long long i = 0; i < n; ++i) to[i * 4] = static_cast<unsigned char>(to[i * 4] + first[i * 4] + 128);
        }
    }
  } catch (...) {
    Clear();
    throw;
  }
  ResetClipRect();
  SetModified();
}

void MBitmap::LoadMIMG(const void* data, int size, int threads, ReadLimit* limit) {
  // Below this many pixels a decode takes a few milliseconds, about what threads cost.
  constexpr long long kBandedPixels = 1 << 20;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  if (threads < 2 || !bytes || size < 36 || std::memcmp(bytes, "MIMG", 4) != 0) return ReadMimgInPlace(*this, data, size, limit);
  const int32_t headerWidth = Int32At(bytes + 4), headerHeight = Int32At(bytes + 8);
  if (headerWidth < 0 || headerWidth > kMaxSide || headerHeight < 0 || headerHeight > kMaxSide ||
      WeighPicture(headerWidth, headerHeight, nullptr) == PictureSize::kTooLarge)
    return ReadMimgInPlace(*this, data, size, limit);  // which refuses the header
  const int32_t frameRows = Int32At(bytes + 12), type = Int32At(bytes + 16);
  const long long colourSize = type == 2 ? Int32At(bytes + 20) : size - 36LL;
  const long long alphaSize = type == 2 ? Int32At(bytes + 24) : 0;
  if ((type != 1 && type != 2) || colourSize <= 0 || alphaSize < 0 || 36 + colourSize + alphaSize > size ||
      (type == 2 && static_cast<long long>(headerWidth) * headerHeight > alphaSize * kMaxInflateRatio))
    return ReadMimgInPlace(*this, data, size, limit);  // which refuses an alpha plane too short
  MJpegBand shape;
  shape.jpeg = bytes + 36;
  shape.size = static_cast<size_t>(colourSize);
  ReadJpegBand(shape);
  const long long count = static_cast<long long>(shape.width) * shape.height;
  if (!shape.ok || count < kBandedPixels || shape.width != headerWidth || shape.height != headerHeight ||
      WeighPicture(shape.width, shape.height, limit) != PictureSize::kFits)
    return ReadMimgInPlace(*this, data, size, limit);  // which refuses a JPEG unlike its header
  // Beside this thread, as many decoding threads as have places free; with none it reads plainly.
  MDecodingThreads::Places places(threads - 1);
  if (places.GetCount() < 1) return ReadMimgInPlace(*this, data, size, limit);
  threads = 1 + places.GetCount();
  Clear();
  try {
    CreateUnfilled({shape.width, shape.height});  // every row decoded next
  } catch (MException&) {
    return ReadMimgInPlace(*this, data, size, limit);  // which reports it
  }
  // Bands of whole 16-row groups (a decoder's unit at most), one thread each, this one
  // decoding the top band (which skips no rows), after inflating an alpha plane. Room this needs beyond the plain reader's (the
  // bands, the threads, the plane) that the system refuses sends the image to the plain
  // reader, once every band thread has ended.
  const int bandCount = threads;
  const int rows = (shape.height + bandCount - 1) / bandCount;
  const int bandRows = (rows + 15) / 16 * 16;
  std::vector<MJpegBand> bands;
  std::vector<std::thread> helpers;
  std::vector<unsigned char> plane;
  bool ok = true;
  try {
    bands.reserve(static_cast<size_t>(bandCount));
    helpers.reserve(static_cast<size_t>(bandCount));
    for (int first = 0; first < shape.height; first += bandRows) {
      MJpegBand band = shape;
      band.first = first;
      band.last = first + bandRows < shape.height ? first + bandRows : shape.height;
      band.pixels = m_Pixels;
      band.ok = false;
      bands.push_back(band);
    }
  } catch (const std::bad_alloc&) {
    return ReadMimgInPlace(*this, data, size, limit);
  }
  size_t started = 0;
  for (; started < bands.size(); ++started) {
    if (started == 0) continue;  // this thread's own band
    MJpegBand& band = bands[started];
    if (!places.Start(helpers, [&band] { ReadJpegBand(band); })) break;  // the rest on this thread
  }
  try {
    if (type == 2) {
      plane.resize(static_cast<size_t>(count));
      ok = InflatePlane(bytes + 36 + colourSize, static_cast<size_t>(alphaSize), plane);
      // Frames after the first hold differences to the first (as LoadMIMG adds them).
      const long long frame = static_cast<long long>(frameRows) * shape.width;
      if (ok && frameRows > 0 && frame < count)
        for (long long start = frame; start < count; start += frame) {
          const long long n = count - start < frame ? count - start : frame;
          unsigned char* to = plane.data() + start;
          for (long long i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(to[i] + plane[static_cast<size_t>(i)] + 128);
        }
    }
    if (ok) ReadJpegBand(bands[0]);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // The bands no thread took; skipped after a failure, which the plain reader reads again.
  for (size_t i = started; ok && i < bands.size(); ++i) ReadJpegBand(bands[i]);
  for (std::thread& helper : helpers) helper.join();
  for (const MJpegBand& band : bands) ok = ok && band.ok;
  if (!ok) return ReadMimgInPlace(*this, data, size, limit);
  if (type == 2) {
    unsigned char* alpha = m_Pixels + 3;
    for (long long i = 0; i < count; ++i) alpha[i * 4] = plane[static_cast<size_t>(i)];
  }
  ResetClipRect();
  SetModified();
}

void MBitmap::LoadMIMGSize(const MStringT<60>& path) {
  MFileStream file(path, {MVirtualFileStream::kRead});
  LoadMIMGSize(file);
}

void MBitmap::LoadMIMGSize(MStream& stream) {
  const MimgHeader header = ReadMimgHeader(stream);
  m_Width = header.width;
  m_Height = header.height;
}
