#pragma once
// What the daemon was told on its command line, shared by its modes.
#include <string>
#include <vector>

namespace qlx {

struct NetdOptions {
  bool stdio = false;
  bool sim = false;
  std::string world_file;  // with sim: empty for the built-in world
  std::vector<std::string> allow_exec;
  std::string fetch_dir;
};

// Installs the policy, the dongle transport and the device layer; false when the chosen
// world cannot be loaded (the reason is on stderr).
bool netd_prepare(const NetdOptions& opt);

}  // namespace qlx
