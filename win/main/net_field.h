#pragma once
// The two hex digits of the net field.
#include <string>

namespace qlx {

struct NetFieldValue {
  int net = 0;
  bool rewrite = false;  // the field must show `text` instead of what was typed
  std::string text;
};

// Reads up to three hex characters; a non-hex text or a value above 255 is clamped.
NetFieldValue net_field_parse(const std::string& text);

}  // namespace qlx
