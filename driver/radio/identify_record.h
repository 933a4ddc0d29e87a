#pragma once
// The identification record of the selected device: the data of its identify reply, with
// the memory figures the read-out needs at fixed places.
#include <cstdint>

#include "common/core/binfield.h"

namespace qlx {

constexpr int IDENT_MAX = 128;
constexpr int IDENT_MIN = 31;  // up to the end of the fill position

struct IdentRecord {
  uint8_t rec[IDENT_MAX] = {};
  int len = 0;  // 0: not valid

  bool valid() const { return len != 0; }
  void invalidate() {
    rec[0] = 0;
    len = 0;
  }
  uint32_t memory_size() const { return get_u32_be(rec + 17); }
  uint32_t read_pos() const { return get_u32_be(rec + 22); }
  uint32_t fill_pos() const { return get_u32_be(rec + 27); }
};

IdentRecord& ident_record();

// True when the record carries its tags at their offsets.
bool ident_tags_ok(const uint8_t* rec, int len);

}  // namespace qlx
