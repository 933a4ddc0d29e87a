#pragma once
// Command lines of the tools: a wrong one ends the program with status 2, as scripts expect of
// command-line programs; help and version requests print and end with 0.
#include <CLI/CLI.hpp>

namespace qlx {

constexpr int EXIT_USAGE_ERROR = 2;

// Parses; returns -1 when the program goes on, else the status to end with.
inline int cli_parse(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return EXIT_USAGE_ERROR;
  }
  return -1;
}

}  // namespace qlx
