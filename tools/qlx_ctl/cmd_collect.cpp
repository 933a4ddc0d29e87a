// qlx_ctl collect: incremental read-out of every logger heard, on one interface or on many
// at once, with a table of what each gave.
#include <cstdio>
#include <memory>
#include <optional>

#include "common/core/home_dir.h"
#include "common/formats/d_node.h"
#include "tools/qlx_ctl/collect_children.h"
#include "tools/qlx_ctl/collect_progress.h"
#include "tools/qlx_ctl/collect_publisher.h"
#include "tools/qlx_ctl/collect_table.h"
#include "tools/qlx_ctl/ctl_run.h"
#include "tools/qlx_ctl/device_readout.h"
#include "tools/qlx_ctl/memory_wrap_check.h"
#include "tools/qlx_ctl/mqtt_options.h"
#include "tools/qlx_ctl/newest_reading.h"
#include "tools/qlx_ctl/stop_request.h"

namespace qlx::ctl {
namespace {

constexpr int STATION_NET = 0xAA;  // stations are listed but hold no readings

struct CollectArgs {
  std::string interfaces;
  double wait_s = 10;
  int retries = 3;
  MqttOptions mqtt;
  bool progress_lines = false;  // a child: its steps as lines for the parent
};

bool in_boot_loader(int status) {
  return status != 0 && !(status & 0x80);
}

// The loggers of the chosen interface, one after the other (one radio, one driver).
std::vector<CollectRow> collect_here(Ctl& ctl, const CollectArgs& a, bool& reached) {
  std::vector<CollectRow> rows;
  DeviceSession s(ctl);
  CollectProgress progress(a.progress_lines);
  if (progress.enabled())
    s.host.on_bytes = [&](long done) { progress.bytes(done, s.host.expected_bytes); };
  reached = open_session(ctl, s.iface) == EXIT_OK;
  if (!reached) return rows;
  for (const HeardDevice& d : listen_for(ctl, uint64_t(a.wait_s * 1000))) {
    if (s.host.cancelled()) break;
    if (d.net == STATION_NET) continue;
    CollectRow r;
    r.interface = s.iface;
    r.device = device_text(d.net, d.serial);
    r.name = d.name;
    if (in_boot_loader(d.status)) {
      r.result = "skipped (boot loader)";
      rows.push_back(r);
      continue;
    }
    s.device = {d.net, d.serial};
    s.host.select(d.net, d.serial);
    note(ctl, "--- %s %s", r.device.c_str(), d.name.c_str());
    progress.started(s.iface, d.net, d.serial, d.name);
    // One logger that fails is reported and the next one is read all the same.
    ReadoutOutcome o = readout_current(s, ReadoutMode::Incremental, a.retries);
    r.result = o.result;
    r.bytes = o.bytes;
    r.attempts = o.attempts;
    r.file = o.qlb;
    r.status = o.status;
    nlohmann::json oj = outcome_json(o);
    r.files = oj["files"];
    r.store = oj["store"];
    if (auto w = memory_wrap_check(s, o)) {
      std::fprintf(stderr, "qlx_ctl: warning: %s\n", w->message.c_str());
      r.memory_wrap = wrap_json(*w);
    }
    if (r.name.empty()) r.name = par_state().d_node.user.loggername;
    rows.push_back(r);
    if (progress.enabled())
      progress.finished(r, o.qlb.empty() ? nlohmann::json() : newest_reading(o.qlb));
    if (s.host.cancelled()) break;
  }
  return rows;
}

// The broker the collection reports to; nothing (said why) when it refused the login.
std::unique_ptr<CollectPublisher> collect_publisher(const Ctl& ctl, const MqttOptions& o,
                                                    const MqttTarget& target) {
  MqttSettings s;
  s.target = target;
  s.cafile = o.cafile;
  s.client_id = mqtt_client_id("collect");
  auto say = [&ctl](const std::string& l) { note(ctl, "%s", l.c_str()); };
  auto mqtt = std::make_unique<MqttPublisher>(s, say);
  std::string error;
  if (!mqtt->start(error)) {
    fail("%s", error.c_str());
    return nullptr;
  }
  // A broker that is down must not hold up the collection: it publishes once it is back.
  mqtt_wait_connected(*mqtt, 5000, stop_requested);
  if (mqtt->refused(&error)) {
    fail("%s", error.c_str());
    return nullptr;
  }
  return std::make_unique<CollectPublisher>(o.scheme, std::move(mqtt));
}

std::vector<ChildRun> child_runs(const Ctl& ctl, const CollectArgs& a,
                                 const std::vector<std::string>& ifaces) {
  std::vector<ChildRun> runs;
  for (const std::string& i : ifaces) {
    std::vector<std::string> command = {"collect", "--wait", std::to_string(a.wait_s), "--retries",
                                        std::to_string(a.retries)};
    // Each child stores what it read; writers of one store take turns.
    if (ctl.opt.store)
      command.push_back(ctl.opt.store_db.empty() ? "--store" : "--store=" + ctl.opt.store_db);
    ChildRun r{i, child_arguments(ctl, i, std::move(command))};
    runs.push_back(std::move(r));
  }
  return runs;
}

int run_collect(Ctl& ctl, const CollectArgs& a) {
  std::optional<MqttTarget> target;
  std::string error;
  if (!mqtt_target_of(a.mqtt, target, error)) {
    fail("%s", error.c_str());
    return EXIT_USAGE;
  }
  ctl_init(ctl);
  std::unique_ptr<CollectPublisher> pub;
  if (target && !(pub = collect_publisher(ctl, a.mqtt, *target))) return EXIT_FAILED;
  std::vector<CollectRow> rows;
  bool reached = true;
  if (pub) {
    // Its children report what they read, and it is published from here.
    std::vector<std::string> ifaces;
    if (a.interfaces.empty())
      ifaces.push_back(chosen_interface(ctl));
    else if (int status = interface_list_of(a.interfaces, ifaces))
      return status;
    if (ifaces.empty() || ifaces.front().empty()) return EXIT_USAGE;
    std::vector<ChildRun> runs = child_runs(ctl, a, ifaces);
    for (ChildRun& r : runs) r.args.push_back("--progress-lines");
    rows = run_children(
        executable_path(), runs,
        {[&pub](const nlohmann::json& s) { pub->on_step(s); }, [&pub] { pub->tick(); }});
    pub->finish(10000);
  } else if (a.interfaces.empty()) {
    rows = collect_here(ctl, a, reached);
    if (!reached) {
      CollectRow r;
      r.interface = chosen_interface(ctl);
      r.device = "-";
      r.result = "not reached";
      r.status = EXIT_UNREACHED;
      rows.push_back(r);
    }
  } else {
    std::vector<std::string> ifaces;
    if (int status = interface_list_of(a.interfaces, ifaces)) return status;
    rows = run_children(executable_path(), child_runs(ctl, a, ifaces));
  }
  // A timer job that heard nobody must not look like one that read everything.
  bool none_heard = rows.empty() && !stop_requested();
  if (none_heard)
    fail("no logger heard within %g s%s", a.wait_s,
         a.interfaces.empty() ? "" : " on any of the interfaces");
  if (ctl.opt.json) {
    nlohmann::json j = rows_json(rows);
    // Tells a parent run whether the rows are the loggers of a reached interface.
    j["reached"] = reached;
    print_json(j);
  } else {
    std::fputs(rows_table(rows).c_str(), stdout);
  }
  return none_heard ? EXIT_FAILED : rows_status(rows);
}

}  // namespace

void register_collect(Ctl& ctl) {
  auto* sub = ctl.app.add_subcommand(
      "collect", "Incremental read-out of every logger heard, with a summary table");
  auto a = std::make_shared<CollectArgs>();
  add_net_option(ctl, sub);
  sub->add_option("--interfaces", a->interfaces,
                  "all (every entry of serverlist.ini) or a comma-separated list, each read "
                  "by its own qlx_ctl at the same time; default: the one interface chosen");
  sub->add_option("--wait", a->wait_s, "Seconds to listen for loggers (default 10)")
      ->check(CLI::Range(0.0, 3600.0));
  sub->add_option("--retries", a->retries,
                  "How often a read-out stopped by the radio continues (default 3)")
      ->check(CLI::Range(0, 100));
  add_mqtt_options(sub, a->mqtt);
  sub->add_flag("--progress-lines", a->progress_lines,
                "Write each logger's steps as JSON lines before the result (for a parent run)")
      ->group("");
  auto* store = add_store_option(ctl, sub);
  sub->callback([&ctl, a, store] {
    store_given(ctl, store);
    ctl.exit_code = run_collect(ctl, *a);
  });
}

}  // namespace qlx::ctl
