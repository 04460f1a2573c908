#include "paint/png_stream.h"

#include <array>

namespace qst::paint {

namespace {

constexpr std::size_t kChunkBytes = 1 << 18;  // compressed bytes per data chunk
// The fastest compression, rows unfiltered: a map picture is mostly runs of
// one colour, which that packs to a few percent, and a large picture has
// hundreds of megabytes of rows (filters and the default level made them
// slower and no smaller, or hardly).
constexpr int kLevel = 1;
constexpr std::uint8_t kNoFilter = 0;

void PutBig32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

PngStream::PngStream(int width, int height, const core::PictureSink& sink)
    : sink_(sink), width_(width), rowsLeft_(height) {
  if (width <= 0 || height <= 0) {
    Fail("the picture has no pixels");
    return;
  }
  if (deflateInit(&zip_, kLevel) != Z_OK) {
    Fail("the compressor could not start");
    return;
  }
  zipOpen_ = true;
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!sink_(std::string_view(reinterpret_cast<const char*>(kSignature), sizeof kSignature), error_)) return;
  std::string header;
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header, static_cast<std::uint32_t>(height));
  header += '\x08';  // bits per sample
  header += '\x02';  // colour type: RGB
  header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
  Chunk("IHDR", reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
  out_.reserve(kChunkBytes);
}

PngStream::~PngStream() {
  if (zipOpen_) deflateEnd(&zip_);
}

bool PngStream::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

bool PngStream::Chunk(const char* type, const std::uint8_t* data, std::size_t size) {
  if (!ok()) return false;
  std::string bytes;
  bytes.reserve(size + 12);
  PutBig32(bytes, static_cast<std::uint32_t>(size));
  bytes.append(type, 4);
  if (size != 0) bytes.append(reinterpret_cast<const char*>(data), size);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 4), static_cast<uInt>(size + 4));
  PutBig32(bytes, static_cast<std::uint32_t>(crc));
  return sink_(bytes, error_);
}

bool PngStream::Deflate(const std::uint8_t* bytes, std::size_t size, int flush) {
  zip_.next_in = const_cast<Bytef*>(bytes);
  zip_.avail_in = static_cast<uInt>(size);
  std::array<std::uint8_t, 1 << 16> buffer;
  for (;;) {
    zip_.next_out = buffer.data();
    zip_.avail_out = static_cast<uInt>(buffer.size());
    const int status = deflate(&zip_, flush);
    if (status == Z_STREAM_ERROR) return Fail("the compressor failed");
    out_.insert(out_.end(), buffer.data(), buffer.data() + (buffer.size() - zip_.avail_out));
    if (out_.size() >= kChunkBytes) {
      if (!Chunk("IDAT", out_.data(), out_.size())) return false;
      out_.clear();
    }
    if (flush == Z_FINISH ? status == Z_STREAM_END : zip_.avail_in == 0 && zip_.avail_out != 0) return true;
  }
}

bool PngStream::Row(const std::uint8_t* rgb) {
  if (!ok()) return false;
  if (rowsLeft_ == 0) return Fail("more rows than the picture has");
  --rowsLeft_;
  return Deflate(&kNoFilter, 1, Z_NO_FLUSH) && Deflate(rgb, static_cast<std::size_t>(width_) * 3, Z_NO_FLUSH);
}

bool PngStream::Finish() {
  if (!ok()) return false;
  if (rowsLeft_ != 0) return Fail("the picture lacks rows");
  if (!Deflate(nullptr, 0, Z_FINISH)) return false;
  if (!out_.empty() && !Chunk("IDAT", out_.data(), out_.size())) return false;
  out_.clear();
  return Chunk("IEND", nullptr, 0);
}

}  // namespace qst::paint
