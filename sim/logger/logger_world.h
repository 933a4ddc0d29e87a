#pragma once
// Simulated loggers in worlds: the "logger" device kind of world files and the loggers of
// the built-in world.
#include <nlohmann/json.hpp>

#include "sim/logger/logger_settings.h"

namespace qlx::sim {

// Registers the kind and adds the loggers to the built-in world; once, at program start.
void sim_loggers_register();

// A logger's settings from its world-file entry; missing keys keep their defaults. Throws
// std::runtime_error for a bad entry.
LoggerSettings logger_settings_from_json(const nlohmann::json& j);

// The loggers of the built-in world, as world-file entries.
nlohmann::json builtin_loggers_json();

}  // namespace qlx::sim
