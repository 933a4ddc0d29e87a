#pragma once
// Reads a range of device memory (CPU flash or data memory) in chunks of 128 bytes, with the
// dongle's block-read runs where it has them, reporting each chunk and the progress.
#include <cstdint>

namespace qlx {

struct ChunkedRead {
  int result = 1;
  int signal = 0;      // of the last reply
  uint32_t bytes = 0;  // read and reported
};

// memory: data memory (requests 0x74, frames `type`), else CPU flash (0x78).
ChunkedRead chunked_read(int slot, bool memory, uint32_t start, uint32_t len, char type);

}  // namespace qlx
