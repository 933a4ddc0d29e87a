/*
 * Turns command-line text into nets, devices, interface lists and child arguments, and takes a
 * command from its options to a connected interface. A device command calls device_argument first,
 * then open_session, then complete_device, because listening for a serial needs the connection.
 * Steps that can fail return an exit status for the caller to pass on as it is.
 */
#include "tools/qlx_ctl/ctl_run.h"

#include <cstdio>
#include <cstdlib>

#include "common/core/config.h"
#include "driver/client/server_list.h"
#include "tools/qlx_ctl/iface_choice.h"

namespace qlx::ctl {

int open_session(Ctl& ctl, std::string& iface) {
  ctl_init(ctl);
  int status = EXIT_USAGE;
  iface = chosen_interface(ctl, &status);
  // chosen_interface has already printed the reason and set status, so a missing server list ends
  // as EXIT_FAILED and not as the EXIT_USAGE preset above.
  if (iface.empty()) return status;
  return connect_interface(ctl, iface);
}

CLI::Option* add_store_option(Ctl& ctl, CLI::App* sub) {
  return sub
      ->add_option("--store", ctl.opt.store_db,
                   "Store each read-out in the store of readings; --store=DB names it "
                   "(default: QLX_DB, the Store setting, else DATA/qlx_store.sqlite)")
      ->expected(0, 1)
      ->type_name("[DB]");
}

void store_given(Ctl& ctl, const CLI::Option* store) {
  // A bare --store leaves store_db empty, just as leaving the option out does, so only the count
  // tells the two apart. It is final only once the line is parsed.
  ctl.opt.store = store->count() > 0;
}

void add_net_option(Ctl& ctl, CLI::App* sub) {
  sub->add_option_function<std::string>(
         "--net",
         [&ctl](const std::string& v) {
           char* end = nullptr;
           long n = std::strtol(v.c_str(), &end, 16);
           // Two characters at most keep the net within 00 to FF: "1F" gives 31. The *end test
           // refuses a tail such as the G of "1G", and n < 0 refuses "-1".
           if (v.empty() || v.size() > 2 || *end || n < 0)
             throw CLI::ValidationError("--net", "two hex digits, e.g. 01");
           ctl.opt.net = int(n);
         },
         "Only this net (two hex digits); default: all nets")
      ->type_name("NN");
}

int device_argument(const std::string& text, DeviceArg& out) {
  auto d = parse_device(text);
  if (!d) {
    fail("DEVICE is NN:SERIAL or SERIAL in hex (e.g. 01:00A101), not '%s'", text.c_str());
    return EXIT_USAGE;
  }
  out = *d;
  return EXIT_OK;
}

int complete_device(const Ctl& ctl, DeviceArg& d, uint64_t wait_ms) {
  // A net given in the argument is taken as it stands, without listening for the device.
  if (d.net >= 0) return EXIT_OK;
  auto heard = find_device(ctl, d.serial, wait_ms);
  if (!heard) {
    fail("device #%06X not heard", d.serial);
    return EXIT_UNREACHED;
  }
  d.net = heard->net;
  return EXIT_OK;
}

std::vector<std::string> child_arguments(const Ctl& ctl, const std::string& iface,
                                         std::vector<std::string> command) {
  std::vector<std::string> args;
  // The same home folder (or none given: the same environment picks the same one).
  if (!ctl.opt.home.empty()) args = {"--home", ctl.opt.home};
  args.insert(args.end(), {"--iface", iface, "--json", "-q"});
  args.insert(args.end(), command.begin(), command.end());
  // The net goes on in the hex form that add_net_option reads back, so 31 becomes "1F". With -1
  // nothing is added and the child also works on all nets.
  if (ctl.opt.net >= 0) {
    char net[8];
    std::snprintf(net, sizeof net, "%02X", unsigned(ctl.opt.net) & 0xFF);
    args.insert(args.end(), {"--net", net});
  }
  return args;
}

int interface_list_of(const std::string& spec, std::vector<std::string>& out) {
  std::vector<std::string> entries;
  // The error is only kept here. It ends the call when "all" or an unresolved name needs the list,
  // so items that resolve without it still work.
  int list_error = server_list_entries(entries);
  size_t from = 0;
  // The scan ends once from passes the end: for "a,b" it takes the values 0, 2 and 4, and 4 is
  // above the size of 3. Empty items, as in "a,,b", are skipped.
  while (from <= spec.size()) {
    size_t comma = spec.find(',', from);
    if (comma == std::string::npos) comma = spec.size();
    std::string item = spec.substr(from, comma - from);
    from = comma + 1;
    if (item.empty()) continue;
    if (item == "all") {
      if (list_error) {
        fail_server_list(list_error);
        return EXIT_FAILED;
      }
      if (entries.empty()) {
        fail("--interfaces all: no interface in '%s/serverlist.ini'", config().exe_dir.c_str());
        return EXIT_USAGE;
      }
      out.insert(out.end(), entries.begin(), entries.end());
      continue;
    }
    std::string error;
    auto e = resolve_interface(item, "", entries, error);
    if (!e) {
      if (list_error) fail_server_list(list_error);
      fail("%s", error.c_str());
      return list_error ? EXIT_FAILED : EXIT_USAGE;
    }
    out.push_back(*e);
  }
  // A text of nothing but commas, or an empty one, gets through the loop without an error and is
  // caught here.
  if (!out.empty()) return 0;
  fail("--interfaces names no interface");
  return EXIT_USAGE;
}

}  // namespace qlx::ctl
