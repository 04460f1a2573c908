// A PNG file written row by row: 8-bit RGB, each row as it is, compressed
// as it comes and handed on in pieces, so that a picture of any size needs
// no more memory than one row and the compressor's window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "core/map/world_map_drawing.h"

namespace qst::paint {

class PngStream {
 public:
  // Writes the signature and the header to `sink`; check ok().
  PngStream(int width, int height, const core::PictureSink& sink);
  ~PngStream();
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  // One row of `width` pixels, red, green and blue bytes each, top row
  // first. False once anything failed (see error()).
  bool Row(const std::uint8_t* rgb);
  // After the last row: the rest of the compressed rows and the end.
  bool Finish();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool Deflate(const std::uint8_t* bytes, std::size_t size, int flush);
  bool Chunk(const char* type, const std::uint8_t* data, std::size_t size);
  bool Fail(const std::string& why);

  const core::PictureSink& sink_;
  int width_;
  int rowsLeft_;
  z_stream zip_{};
  bool zipOpen_ = false;
  std::vector<std::uint8_t> out_;  // compressed bytes waiting for their chunk
  std::string error_;
};

}  // namespace qst::paint
