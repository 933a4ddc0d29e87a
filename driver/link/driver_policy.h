#pragma once
// What the program around the driver lets a command line do to this machine. `X` runs an
// operating-system command, `G` sends any named file and `t` with a time sets the PC clock:
// fine when an operator types them into the shell, not when any peer on a network can.
// Without a policy all three are refused.
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qlx {

// What run_command returns for a program the policy does not allow; the command then fails
// with result -5 instead of reporting an exit status.
constexpr int POLICY_REFUSED = INT_MIN;

struct DriverPolicy {
  // Runs the text after `X`; returns the exit status, -1 when it could not run, or
  // POLICY_REFUSED. Empty: every command is refused.
  std::function<int(const std::string& text)> run_command;
  // Opens the file named after `G` for reading: the descriptor (the driver closes it), or the
  // negative result code the command fails with (-5 refused). Empty: refused.
  std::function<int(const std::string& name)> open_file;
  // Sets the PC clock to the Unix time; true when set. Empty: refused.
  std::function<bool(int64_t unix_seconds)> set_clock;
};

void set_driver_policy(DriverPolicy p);
const DriverPolicy& driver_policy();

// The shell's: the operator's own commands through the shell, any file, the real clock.
DriverPolicy policy_operator();
// A daemon's: `X` only for a program whose path is on the allow-list, started without a
// shell with the words of the text as its arguments; `G` only for regular files below
// fetch_dir (empty: none), reached without a symbolic link; never the clock.
DriverPolicy policy_restricted(std::vector<std::string> allowed_programs, std::string fetch_dir);

}  // namespace qlx
