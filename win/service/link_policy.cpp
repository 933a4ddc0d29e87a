/*
 * Converts between a policy number and three boxes by thresholds, so 2 gives active and fast but
 * not visible, and clamps typed text, so "150" gives 100 and "-5" gives 0.
 */
#include "win/service/link_policy.h"

#include <cstdlib>

namespace qlx {

LinkBoxes link_boxes_from_policy(uint32_t wp) {
  LinkBoxes b;
  b.active = wp >= 1;
  b.fast = wp >= 2;
  b.visible = wp >= 3;
  return b;
}

uint32_t link_policy_from_boxes(const LinkBoxes& b) {
  if (!b.active) return 0;
  if (b.visible) return 3;
  return b.fast ? 2 : 1;
}

int32_t picture_quality_from_text(const std::string& text) {
  long v = std::strtol(text.c_str(), nullptr, 10);
  return int32_t(v < 0 ? 0 : v > 100 ? 100 : v);
}

}  // namespace qlx
