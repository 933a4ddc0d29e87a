#pragma once
// What the commands of qlx_ctl share: the options of the whole line, the exit statuses, the
// output streams, and the steps every device command takes before its work.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/common/tool_messages.h"

namespace qlx::ctl {

// Exit statuses: scripts and timers tell these apart.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;     // the operation ran and failed
constexpr int EXIT_USAGE = 2;      // the command line was wrong or a safety flag is missing
constexpr int EXIT_UNREACHED = 3;  // the device or interface did not answer

struct Options {
  std::string iface;  // --iface, an interface as the shell names it
  std::string tcp;    // --tcp HOST:PORT
  std::string home;   // --home, as QLX_HOME
  bool json = false;
  bool quiet = false;
  int net = -1;  // --net of list and collect; -1: all nets
  // --store [DB] of readout and collect: each read-out into the store of readings (DB empty:
  // QLX_DB, the Store setting, else the default file).
  bool store = false;
  std::string store_db;
};

struct Ctl {
  CLI::App& app;
  Options opt;
  int exit_code = EXIT_OK;
};

// Applies --home, reads the configuration, sets up the console side and the driver's
// device operations; once.
void ctl_init(Ctl& ctl);
// The interface to connect: --tcp, else --iface (an entry of the server list by its text or
// its name, "(PC local)", or PORT:HOST), else "(PC local)". Empty with a message when the
// name is unknown; *status then EXIT_USAGE, or EXIT_FAILED when the server list is missing.
std::string chosen_interface(const Ctl& ctl, int* status = nullptr);
// The entries of serverlist.ini; the errno when it cannot be read (0: read).
int server_list_entries(std::vector<std::string>& out);
// "no server list 'PATH': reason", for a name that only the list could have given.
void fail_server_list(int err);
// Connects the interface and waits until its dongles are ready: EXIT_OK or EXIT_UNREACHED
// with a message.
int connect_interface(Ctl& ctl, const std::string& iface);
// Disconnects and ends the client; safe to call twice.
void disconnect();

// "qlx_ctl: ..." on stderr (always, also with -q).
using tools::fail;
// A line for the person watching (stderr), left out with -q.
void note(const Ctl& ctl, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Prints the document (--json) on stdout; {"error":"the last failure's text","status":N},
// unless a JSON result was printed already.
using tools::print_json;
using tools::print_json_failure;

// The whole program: parses the line and runs the command; the exit status.
int ctl_main(int argc, char** argv);

// One function per command (cmd_NAME.cpp).
void register_list(Ctl& ctl);
void register_identify(Ctl& ctl);
void register_readout(Ctl& ctl);
void register_device_commands(Ctl& ctl);  // measure, sync, clear
void register_params(Ctl& ctl);
void register_collect(Ctl& ctl);
void register_watch(Ctl& ctl);

}  // namespace qlx::ctl
