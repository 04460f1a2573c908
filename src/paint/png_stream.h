// A PNG file written a band of rows at a time: 8-bit RGB, rows unfiltered.
// Each band is compressed on its own (so that bands can be compressed side
// by side) into a piece of one zlib stream, and the pieces are handed on in
// order, so that a picture of any size needs no more memory than the bands
// at hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/map/world_map_drawing.h"

namespace qst::paint {

// Rows of a picture compressed: raw deflate blocks that end on a byte, the
// last band's with the final block.
struct DeflatedRows {
  std::string bytes;
  uLong adler = 1;  // of the rows as they were
  std::size_t size = 0;  // bytes of the rows as they were
  std::string error;
};

class PngStream {
 public:
  // Writes the signature and the header to `sink`; check ok().
  PngStream(int width, int height, const core::PictureSink& sink);

  // `rgb`: `rows` rows of the picture's width, red, green and blue bytes each.
  // Thread safe; `last` for the picture's last band.
  static DeflatedRows Deflate(const std::uint8_t* rgb, int width, int rows, bool last);
  // The next band, in order from the top. False once anything failed.
  bool Add(const DeflatedRows& band);
  // After the last band: the check of the rows and the end.
  bool Finish();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool Chunk(const char* type, const std::string& data);
  bool Fail(const std::string& why);

  const core::PictureSink& sink_;
  std::size_t rowBytes_;
  std::size_t bytesLeft_;  // of the rows as they are, still to come
  uLong adler_ = 1;
  std::string error_;
};

}  // namespace qst::paint
