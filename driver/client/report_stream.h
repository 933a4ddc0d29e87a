#pragma once
// Rebuilds report lines and binary report frames from the byte stream of a TCP link:
// text lines end with a line feed, a binary frame ("$*", type, n, ...) ends after its n
// bytes whatever they contain.
#include <cstdint>

namespace qlx {

class ReportStream {
 public:
  static constexpr int TEXT_MAX = 253;  // a longer text line is a protocol error
  enum Result { More, Line, Frame, TooLong };

  // Takes one byte. Line and Frame: line()/length() hold it until the next call.
  Result feed(uint8_t byte);
  void reset() {
    length_ = 0;
    remaining_ = 0;
    done_ = false;
  }
  const uint8_t* line() const { return line_; }
  int length() const { return length_; }
  int binary_remaining() const { return remaining_; }

 private:
  uint8_t line_[260] = {};
  int length_ = 0;
  int remaining_ = 0;
  bool done_ = false;
};

}  // namespace qlx
