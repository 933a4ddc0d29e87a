#include "driver/radio/signal_bar.h"

namespace qlx {

std::string signal_bar(int value) {
  static const char* const bars[10] = {
      "[:.........]", "[::........]", "[:::.......]", "[IIII......]", "[IIIII.....]",
      "[IIIIII....]", "[IIIIIII...]", "[IIIIIIII..]", "[IIIIIIIII.]", "[IIIIIIIIII]",
  };
  // Division truncates toward zero, so 71..89 all land on level 0.
  int level = (value - 80) / 10;
  if (level < 0) level = 0;
  if (level > 9) level = 9;
  return std::string(bars[level]) + " " + std::to_string(value);
}

}  // namespace qlx
