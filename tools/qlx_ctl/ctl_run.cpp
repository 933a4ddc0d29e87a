#include "tools/qlx_ctl/ctl_run.h"

#include <cstdio>
#include <cstdlib>

#include "common/core/config.h"
#include "driver/client/server_list.h"
#include "tools/qlx_ctl/iface_choice.h"

namespace qlx::ctl {

int open_session(Ctl& ctl, std::string& iface) {
  ctl_init(ctl);
  iface = chosen_interface(ctl);
  if (iface.empty()) return EXIT_USAGE;
  return connect_interface(ctl, iface);
}

void add_net_option(Ctl& ctl, CLI::App* sub) {
  sub->add_option_function<std::string>(
         "--net",
         [&ctl](const std::string& v) {
           char* end = nullptr;
           long n = std::strtol(v.c_str(), &end, 16);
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
  if (d.net >= 0) return EXIT_OK;
  auto heard = find_device(ctl, d.serial, wait_ms);
  if (!heard) {
    fail("device #%06X not heard", d.serial);
    return EXIT_UNREACHED;
  }
  d.net = heard->net;
  return EXIT_OK;
}

bool interface_list_of(const std::string& spec, std::vector<std::string>& out) {
  std::vector<std::string> entries;
  if (FILE* f = std::fopen((config().exe_dir + "/serverlist.ini").c_str(), "r")) {
    entries = server_list_read(f);
    std::fclose(f);
  }
  size_t from = 0;
  while (from <= spec.size()) {
    size_t comma = spec.find(',', from);
    if (comma == std::string::npos) comma = spec.size();
    std::string item = spec.substr(from, comma - from);
    from = comma + 1;
    if (item.empty()) continue;
    if (item == "all") {
      if (entries.empty()) {
        fail("--interfaces all: no interface in '%s/serverlist.ini'", config().exe_dir.c_str());
        return false;
      }
      out.insert(out.end(), entries.begin(), entries.end());
      continue;
    }
    std::string error;
    auto e = resolve_interface(item, "", entries, error);
    if (!e) {
      fail("%s", error.c_str());
      return false;
    }
    out.push_back(*e);
  }
  if (out.empty()) fail("--interfaces names no interface");
  return !out.empty();
}

}  // namespace qlx::ctl
