#pragma once
// The frame of a device command: set-up, interface, and the end of the session.
#include "tools/qlx_ctl/ctl.h"
#include "tools/qlx_ctl/device_arg.h"
#include "tools/qlx_ctl/heard_devices.h"

namespace qlx::ctl {

// ctl_init, the chosen interface connected and ready: EXIT_OK, else the exit status.
int open_session(Ctl& ctl, std::string& iface);
// --net NN (hex) on a command.
void add_net_option(Ctl& ctl, CLI::App* sub);
// A DEVICE argument: EXIT_OK, or EXIT_USAGE with a message. Checked before connecting.
int device_argument(const std::string& text, DeviceArg& out);
// The net of a device given by serial alone, from the list (listening up to wait_ms):
// EXIT_OK or EXIT_UNREACHED.
int complete_device(const Ctl& ctl, DeviceArg& d, uint64_t wait_ms);
// --interfaces of collect and watch: "all" stands for every entry of the server list; the
// names as --iface takes them, comma-separated. 0, or the status to end with (a message said
// why).
int interface_list_of(const std::string& spec, std::vector<std::string>& out);
// How long a command listens for a device given without its net.
constexpr uint64_t DEVICE_WAIT_MS = 20000;

}  // namespace qlx::ctl
