#include "paint/png_stream.h"

#include <array>

namespace qst::paint {

namespace {

constexpr std::size_t kChunkBytes = 1 << 18;  // most compressed bytes in one data chunk
// The fastest compression, rows unfiltered: a map picture is mostly runs of
// one colour, which that packs to a few percent, and a large picture has
// hundreds of megabytes of rows (filters and the default level made them
// slower and no smaller, or hardly).
constexpr int kLevel = 1;
constexpr char kNoFilter = 0;

void PutBig32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

PngStream::PngStream(int width, int height, const core::PictureSink& sink)
    : sink_(sink),
      rowBytes_(static_cast<std::size_t>(width) * 3 + 1),
      bytesLeft_(rowBytes_ * static_cast<std::size_t>(height)) {
  if (width <= 0 || height <= 0) {
    Fail("the picture has no pixels");
    return;
  }
  static constexpr char kSignature[] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
  std::string why;
  if (!sink_(std::string_view(kSignature, sizeof kSignature), why)) {
    Fail(why);
    return;
  }
  std::string header;
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header, static_cast<std::uint32_t>(height));
  header += '\x08';  // bits per sample
  header += '\x02';  // colour type: RGB
  header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
  if (!Chunk("IHDR", header)) return;
  // The zlib stream's header: deflate with a 32 KB window, fastest level.
  Chunk("IDAT", std::string("\x78\x01", 2));
}

bool PngStream::Fail(const std::string& why) {
  if (error_.empty()) error_ = why.empty() ? std::string("could not be written") : why;
  return false;
}

bool PngStream::Chunk(const char* type, const std::string& data) {
  if (!ok()) return false;
  std::string bytes;
  bytes.reserve(data.size() + 12);
  PutBig32(bytes, static_cast<std::uint32_t>(data.size()));
  bytes.append(type, 4);
  bytes += data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 4), static_cast<uInt>(data.size() + 4));
  PutBig32(bytes, static_cast<std::uint32_t>(crc));
  std::string why;
  return sink_(bytes, why) || Fail(why);
}

DeflatedRows PngStream::Deflate(const std::uint8_t* rgb, int width, int rows, bool last) {
  DeflatedRows out;
  z_stream zip{};
  if (deflateInit2(&zip, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    out.error = "the compressor could not start";
    return out;
  }
  const std::size_t rowSize = static_cast<std::size_t>(width) * 3;
  std::array<char, 1 << 16> buffer;
  auto feed = [&](const void* bytes, std::size_t size, int flush) {
    zip.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    zip.avail_in = static_cast<uInt>(size);
    out.adler = adler32(out.adler, static_cast<const Bytef*>(bytes), static_cast<uInt>(size));
    out.size += size;
    for (;;) {
      zip.next_out = reinterpret_cast<Bytef*>(buffer.data());
      zip.avail_out = static_cast<uInt>(buffer.size());
      const int status = deflate(&zip, flush);
      if (status == Z_STREAM_ERROR) return false;
      out.bytes.append(buffer.data(), buffer.size() - zip.avail_out);
      if (flush == Z_FINISH ? status == Z_STREAM_END : zip.avail_in == 0 && zip.avail_out != 0) return true;
    }
  };
  bool fine = true;
  for (int y = 0; y < rows && fine; ++y) {
    // The band ends on a byte: the next band's blocks follow it directly.
    const int flush = y + 1 < rows ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    fine = feed(&kNoFilter, 1, Z_NO_FLUSH) && feed(rgb + rowSize * static_cast<std::size_t>(y), rowSize, flush);
  }
  deflateEnd(&zip);
  if (!fine) out.error = "the compressor failed";
  return out;
}

bool PngStream::Add(const DeflatedRows& band) {
  if (!ok()) return false;
  if (!band.error.empty()) return Fail(band.error);
  if (band.size > bytesLeft_ || band.size % rowBytes_ != 0) return Fail("the rows do not fit the picture");
  bytesLeft_ -= band.size;
  adler_ = adler32_combine(adler_, band.adler, static_cast<z_off_t>(band.size));
  for (std::size_t at = 0; at < band.bytes.size(); at += kChunkBytes) {
    if (!Chunk("IDAT", band.bytes.substr(at, kChunkBytes))) return false;
  }
  return true;
}

bool PngStream::Finish() {
  if (!ok()) return false;
  if (bytesLeft_ != 0) return Fail("the picture lacks rows");
  std::string check;
  PutBig32(check, static_cast<std::uint32_t>(adler_));
  return Chunk("IDAT", check) && Chunk("IEND", std::string());
}

}  // namespace qst::paint
