#pragma once
// The sound of a box or a workflow result: the desktop's sound for the kind where one can be
// played, else the plain beep.
#include "common/core/program_side.h"

namespace qlx {

void play_box_sound(Beep kind);
// The desktop sound name of a kind ("dialog-information" and so on).
const char* box_sound_name(Beep kind);

}  // namespace qlx
