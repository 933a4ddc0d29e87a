#include "driver/client/report_stream.h"

namespace qlx {

ReportStream::Result ReportStream::feed(uint8_t byte) {
  if (done_) {
    length_ = 0;
    done_ = false;
  }
  if (remaining_ > 0) {
    line_[length_++] = byte;
    if (--remaining_ == 0) {
      done_ = true;
      return Frame;
    }
    return More;
  }
  if (length_ == 3 && line_[0] == '$' && line_[1] == '*') {
    // The length byte of a binary frame; every value a driver may send (up to 251) counts,
    // a line feed's 10 too, and an empty frame is complete at once.
    line_[length_++] = byte;
    if (byte == 0) {
      done_ = true;
      return Frame;
    }
    remaining_ = byte;
    return More;
  }
  if (byte == '\n') {
    line_[length_] = 0;
    done_ = true;
    return Line;
  }
  if (length_ > TEXT_MAX) {
    reset();
    return TooLong;
  }
  line_[length_++] = byte;
  return More;
}

}  // namespace qlx
