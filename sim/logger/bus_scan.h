#pragma once
// The text lines a logger sends back for its text commands, among them the sensor-bus scans
// ("tl2", "tl", "cs") and the 1-wire position change ("cw<n>,<pos>").
#include <string>
#include <vector>

#include "sim/logger/logger_settings.h"

namespace qlx::sim {

// The lines for one text command; may change the spec (a position written into a sensor).
std::vector<std::string> text_command_reply(LoggerSettings& spec, const std::string& text);

}  // namespace qlx::sim
