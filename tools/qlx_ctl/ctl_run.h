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
// --store [DB]: sets ctl.opt.store when given (call store_given in the command's callback).
CLI::Option* add_store_option(Ctl& ctl, CLI::App* sub);
void store_given(Ctl& ctl, const CLI::Option* store);
// A DEVICE argument: EXIT_OK, or EXIT_USAGE with a message. Checked before connecting.
int device_argument(const std::string& text, DeviceArg& out);
// The net of a device given by serial alone, from the list (listening up to wait_ms):
// EXIT_OK or EXIT_UNREACHED.
int complete_device(const Ctl& ctl, DeviceArg& d, uint64_t wait_ms);
// --interfaces of collect and watch: "all" stands for every entry of the server list; the
// names as --iface takes them, comma-separated. 0, or the status to end with (a message said
// why).
int interface_list_of(const std::string& spec, std::vector<std::string>& out);
// The arguments of a child run of collect or watch on one interface: `--iface IFACE --json -q`,
// the command, and what the child must share with its parent (the home folder, --net).
std::vector<std::string> child_arguments(const Ctl& ctl, const std::string& iface,
                                         std::vector<std::string> command);
// How long a command listens for a device given without its net.
constexpr uint64_t DEVICE_WAIT_MS = 20000;

}  // namespace qlx::ctl
