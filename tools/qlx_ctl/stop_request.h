#pragma once
// The first SIGINT or SIGTERM asks the running command to stop: every wait of qlx_ctl looks
// at it, cancels what the driver runs and ends with the command's clean-up. A second one
// ends the program at once.
namespace qlx::ctl {

// Installs the handlers (once, at program start).
void stop_request_install();
bool stop_requested();

}  // namespace qlx::ctl
