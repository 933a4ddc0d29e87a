#pragma once
// What a peer of the daemon may make this machine do, in both of the daemon's modes.
#include <functional>
#include <string>
#include <vector>

#include "driver/link/driver_policy.h"

namespace qlx {

struct DaemonPolicyOptions {
  std::vector<std::string> allow_exec;  // `X` runs only these programs, without a shell
  std::string fetch_dir;                // `G` sends only regular files below it
  bool camera = false;                  // the camera's picture folder maps to fetch_dir
  bool sim = false;                     // with camera: the simulated camera takes the picture
  // Called every few milliseconds on the parser's thread while an `X` program runs, so the
  // daemon goes on answering (a newcomer's busy line) instead of waiting for its end.
  std::function<void()> while_running = nullptr;
};

// A program of the allow-list as it will run: a name with a '/' as it is, a bare name by the
// first absolute PATH folder that has it (never the current folder); empty when not found.
std::string program_path(const std::string& name, const char* path_env);

// The policy of these options: programs only from the allow-list, files only from the fetch
// folder, never the clock. Every refusal is also reported to the peer as an "$E" line.
DriverPolicy daemon_policy(const DaemonPolicyOptions& opt);
void set_daemon_policy(const DaemonPolicyOptions& opt);

}  // namespace qlx
