#pragma once
// Where the second pass of a conversion can send its readings instead of CSV lines: the same
// decoding, another presentation (the tidy export).
#include <cstddef>
#include <cstdint>

namespace qlx {

class Decoder;

class ReadingSink {
 public:
  virtual ~ReadingSink() = default;
  // The columns (slot numbers, in order) with the names and units the decoder holds now;
  // called before the first reading and again when a parameter set was looked up.
  virtual void columns(const Decoder& dec, const uint8_t* cols, int n) = 0;
  // One reading: time98 seconds (0 unknown); the values are the pending slots of dec, and no
  // column after cols[n - 1] holds one.
  virtual void reading(const Decoder& dec, uint32_t time, const uint8_t* cols, int n) = 0;
  // An event, block or message line as the CSV shows it (no line end), with the decoder's
  // current time (0 unknown).
  virtual void event(const char* text, size_t len, uint32_t time) = 0;
  // A line that describes the readout rather than a moment of it (its parameter set, period
  // and clock, the decode summary), as the CSV shows it.
  virtual void header(const char* text, size_t len) {
    (void)text;
    (void)len;
  }
};

}  // namespace qlx
