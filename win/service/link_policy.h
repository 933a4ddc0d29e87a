#pragma once
// The radio link policy (wakepolicy) as the setup dialog's three boxes show it.
#include <cstdint>
#include <string>

namespace qlx {

struct LinkBoxes {
  bool active = false, fast = false, visible = false;
};

// 0 all off; 1 active; 2 active and fast; 3 all three.
LinkBoxes link_boxes_from_policy(uint32_t wakepolicy);
// Active off is 0 whatever the others show; then visible 3, fast 2, else 1.
uint32_t link_policy_from_boxes(const LinkBoxes& b);

// The picture quality as typed: a signed decimal number (what follows it ignored), limited
// to 0 .. 100; no number at all is 0.
int32_t picture_quality_from_text(const std::string& text);

}  // namespace qlx
