#pragma once
// The simulated camera of the daemon: a real JPEG test pattern showing the time.
#include <cstdio>
#include <string>

namespace qlx {

// Writes a width x height baseline JPEG (colour bars, a grey ramp and the local time as
// large digits) into f and closes it. quality 1..100 (others: 85). False with err set on
// failure.
bool camera_write_test_picture(std::FILE* f, int quality, std::string& err, int width = 640,
                               int height = 480);

}  // namespace qlx
