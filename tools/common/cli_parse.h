#pragma once
// Command lines of the tools: a wrong one ends the program with status 2, as scripts expect of
// command-line programs; help and version requests print and end with 0.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

namespace qlx {

constexpr int EXIT_USAGE_ERROR = 2;

// Parses; returns -1 when the program goes on, else the status to end with.
inline int cli_parse(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string prog = argc > 0 ? argv[0] : "";
    prog = prog.substr(prog.find_last_of('/') + 1);
    // A word that is no command is named as such, with the commands there are.
    auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    std::vector<std::string> rest = app.remaining();
    if (!commands.empty() && app.get_subcommands().empty() && !rest.empty() &&
        rest.front().rfind("-", 0) != 0) {
      std::string names;
      for (const CLI::App* c : commands) names += (names.empty() ? "" : ", ") + c->get_name();
      std::fprintf(stderr, "%s: unknown command '%s' (commands: %s)\n", prog.c_str(),
                   rest.front().c_str(), names.c_str());
    } else {
      std::fprintf(stderr, "%s: %s\n", prog.c_str(), e.what());
    }
    std::fprintf(stderr, "Run '%s --help' for more information.\n", prog.c_str());
    return EXIT_USAGE_ERROR;
  }
  return -1;
}

}  // namespace qlx
