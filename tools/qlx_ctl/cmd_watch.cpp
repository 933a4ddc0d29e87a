// qlx_ctl watch: the live state of every logger heard, as lines on stdout and on an MQTT
// broker, until stopped.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <set>

#include "common/core/config.h"
#include "common/core/home_dir.h"
#include "driver/client/client_api.h"
#include "driver/radio/device_list.h"
#include "tools/qlx_ctl/ctl_run.h"
#include "tools/qlx_ctl/ctl_side.h"
#include "tools/qlx_ctl/device_arg.h"
#include "tools/qlx_ctl/list_fallback.h"
#include "tools/qlx_ctl/live_store.h"
#include "tools/qlx_ctl/mqtt_options.h"
#include "tools/qlx_ctl/watch_children.h"
#include "tools/qlx_ctl/watcher.h"
#include "tools/qlx_ctl/wrap_watch.h"

namespace qlx::ctl {
namespace {

// Gathers beacons into one inbox and feeds them to a Watcher, which keeps the logger table and
// reports to stdout and, with a target, to the broker. The beacons come from the driver's hook for
// a single interface, or from one child process per interface for a list. run_watch checks its
// options before it connects anything, then loops over beacons, timed work and the link until a
// signal, a refused login or a failed stdout ends it. With --forget it runs run_forget instead and
// never watches.
struct WatchArgs {
  MqttOptions mqtt;
  std::string interfaces;
  std::vector<std::string> forget;
  double low_battery_v = 3.0;
};

// The handler only sets this flag, which is all a signal handler can do here without risk of
// re-entering other code; the loops poll it.
volatile sig_atomic_t g_stop = 0;

void on_stop_signal(int) {
  g_stop = 1;
}

// The flags stay zero, so SA_RESTART is not set and a sleep cut short by a signal returns early,
// which lets the loops see g_stop soon.
void catch_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A gone reader of our stdout must not end us before the broker hears the farewell.
  signal(SIGPIPE, SIG_IGN);
}

void say(const Ctl& ctl, const std::string& line) {
  note(ctl, "%s", line.c_str());
}

bool stop_signalled() {
  return g_stop;
}

// Works in a fixed order: collect the retained topics of the loggers, tell running watchers to
// drop them, then clear the topics. Clearing first would let a watcher that still knows a logger
// fill them again.
int run_forget(const Ctl& ctl, const WatchArgs& a, const MqttTarget& target) {
  std::vector<uint32_t> serials;
  for (const std::string& f : a.forget) {
    auto d = parse_device(f);
    if (!d) {
      fail("--forget wants SERIAL (hex, e.g. 00A101), not '%s'", f.c_str());
      return EXIT_USAGE;
    }
    serials.push_back(d->serial);
  }
  MqttSettings s;
  s.target = target;
  s.cafile = a.mqtt.cafile;
  // The suffix keeps this id apart from the one run_watch builds from the same call; an MQTT
  // broker closes the older connection when a second client uses its id.
  s.client_id = mqtt_client_id("watch") + "-forget";
  for (uint32_t sno : serials)
    for (const std::string& f : logger_retained_filters(a.mqtt.scheme, sno))
      s.subscriptions.push_back(f);
  MqttPublisher pub(s, [&ctl](const std::string& l) { say(ctl, l); });
  std::string error;
  if (!pub.start(error)) {
    fail("%s", error.c_str());
    return EXIT_USAGE;
  }
  if (!mqtt_wait_connected(pub, 15000, stop_signalled)) {
    std::string why;
    if (pub.refused(&why)) {
      fail("%s", why.c_str());
      return EXIT_FAILED;
    }
    fail("broker %s not reached", target.where().c_str());
    return EXIT_UNREACHED;
  }
  // The broker sends what it retains right after the subscription; a quiet second ends it.
  std::set<std::string> topics;
  // Only a topic not seen before restarts the quiet time, so repeats cannot prolong the wait.
  // After a new topic the step brings quiet to 50, and 19 further passes without one reach 1000;
  // 100 passes (5000 ms) are the limit in any case.
  for (int quiet = 0, total = 0; quiet < 1000 && total < 5000 && !g_stop;
       quiet += 50, total += 50) {
    usleep(50000);
    for (const Received& r : pub.take_received())
      if (r.retained && !r.payload.empty() && topics.insert(r.topic).second) quiet = 0;
  }
  // These two are cleared even if the broker sent nothing for them in time; the set keeps a topic
  // that did arrive from being listed twice.
  for (uint32_t sno : serials) {
    topics.insert(state_topic(a.mqtt.scheme, sno));
    topics.insert(availability_topic(a.mqtt.scheme, sno));
  }
  // Running watchers drop them first, so they publish nothing of them again.
  for (uint32_t sno : serials) pub.publish({forget_topic(a.mqtt.scheme), serial_text(sno), false});
  // An empty retained message makes an MQTT broker delete what it retains for that topic.
  for (const std::string& t : topics) pub.publish({t, "", true});
  pub.stop({}, 5000);
  for (uint32_t sno : serials) {
    int n = 0;
    for (const std::string& t : topics) n += t.find(serial_text(sno)) != std::string::npos;
    note(ctl, "%s forgotten: %d retained topic(s) cleared", serial_text(sno).c_str(), n);
  }
  return EXIT_OK;
}

// The command handed on is a bare "watch", without broker, store or battery options: this process
// does that work on the beacons the children bring in.
std::vector<WatchChildSpec> child_specs(const Ctl& ctl, const std::vector<std::string>& ifaces) {
  std::vector<WatchChildSpec> out;
  for (const std::string& i : ifaces) {
    out.push_back({i, child_arguments(ctl, i, {"watch"})});
  }
  return out;
}

// The interface connected and its beacons reported one by one.
int open_beacons(Ctl& ctl, const std::string& iface, ListFallback& fallback) {
  int r = connect_interface(ctl, iface);
  if (r != EXIT_OK) return r;
  wait_batch(ctl, 12000);
  char cmd[8];
  std::snprintf(cmd, sizeof cmd, "h%d", LIST_MODE_BEACONS);
  // Noted before the command goes out, so a beacon that arrives at once cannot precede the time of
  // asking.
  fallback.beacons_asked(utc_now_ms());
  drv_command(cmd);
  wait_batch(ctl, 12000);
  return EXIT_OK;
}

bool link_up() {
  return client().link.link_kind & (LINK_LOCAL | LINK_TCP);
}

int run_watch(Ctl& ctl, WatchArgs a) {
  if (!valid_topic_prefix(a.mqtt.scheme.discovery_prefix)) {
    fail("--discovery-prefix: a topic path without '+', '#' or empty levels");
    return EXIT_USAGE;
  }
  std::optional<MqttTarget> target;
  std::string error;
  if (!mqtt_target_of(a.mqtt, target, error)) {
    fail("%s", error.c_str());
    return EXIT_USAGE;
  }
  if (!target && !a.forget.empty()) {
    fail("--forget needs --mqtt URL");
    return EXIT_USAGE;
  }
  catch_stop_signals();
  ctl_init(ctl);
  if (!a.forget.empty()) return run_forget(ctl, a, *target);

  std::vector<std::string> ifaces;
  std::string iface;
  if (!a.interfaces.empty()) {
    if (int status = interface_list_of(a.interfaces, ifaces)) return status;
  } else {
    iface = chosen_interface(ctl);
    if (iface.empty()) return EXIT_USAGE;
  }

  std::unique_ptr<MqttPublisher> pub;
  if (target) {
    MqttSettings s;
    s.target = *target;
    s.cafile = a.mqtt.cafile;
    s.client_id = mqtt_client_id("watch");
    // The broker itself publishes this retained "offline" when the connection ends without a
    // proper disconnect, such as when the process is killed.
    s.has_will = true;
    s.will = {bridge_topic(a.mqtt.scheme), "offline", true};
    if (a.mqtt.scheme.discovery) s.subscriptions.push_back(ha_status_topic(a.mqtt.scheme));
    s.subscriptions.push_back(forget_topic(a.mqtt.scheme));
    pub = std::make_unique<MqttPublisher>(s, [&ctl](const std::string& l) { say(ctl, l); });
    std::string error;
    if (!pub->start(error)) {
      fail("%s", error.c_str());
      return EXIT_USAGE;
    }
  }
  std::unique_ptr<LiveStore> live;
  if (ctl.opt.store) {
    live = std::make_unique<LiveStore>();
    std::string error;
    if (!live->open(ctl.opt.store_db, error)) {
      fail("%s", error.c_str());
      // The publisher is already running by now, so it is stopped before leaving.
      if (pub) pub->stop({}, 2000);
      return EXIT_FAILED;
    }
  }
  bool store_failing = false;
  std::unique_ptr<WrapWatch> wraps;
  // Exists exactly when live does. The loop uses it unchecked because s is null without a store
  // and the pass ends before that.
  if (live) wraps = std::make_unique<WrapWatch>(live->db());
  // Declared before children, which is handed a reference to it, so that it is destroyed after
  // them.
  BeaconInbox inbox;
  Watcher w(a.mqtt.scheme, pub.get(), ctl.opt.json, config().files_dir);
  w.table.low_battery_v = a.low_battery_v;

  std::unique_ptr<WatchChildren> children;
  ListFallback fallback;
  int status = EXIT_OK;
  if (!ifaces.empty()) {
    children = std::make_unique<WatchChildren>(executable_path(), child_specs(ctl, ifaces), inbox);
    children->start();
  } else {
    // Captures locals of this function by reference, so the hook must be cleared before they go
    // out of scope, as is done after the loop. The fallback is told of each line, even one that
    // does not parse.
    client().hooks.beacon = [&inbox, &fallback, iface](const char* fields) {
      fallback.beacon_line();
      if (auto b = parse_beacon_line(fields, utc_now_ms())) inbox.push({*b, iface});
    };
    // A first connection that fails ends the watch, since the loop needs EXIT_OK; a link lost
    // later is retried instead.
    status = open_beacons(ctl, iface, fallback);
  }
  note(ctl, "watching %s%s", ifaces.empty() ? iface.c_str() : a.interfaces.c_str(),
       pub ? (", publishing to " + target->where()).c_str() : "");

  int64_t next_link_check = 0, link_retry_ms = 5000;
  bool link_lost = false;
  while (status == EXIT_OK && !g_stop) {
    for (const HeardBeacon& b : inbox.take(200)) {
      w.on_beacon(b);
      // Looked up after on_beacon, so the state stored already includes this beacon.
      const LoggerState* s = live ? w.table.find(b.beacon.serial) : nullptr;
      if (!s) continue;
      // One message when the store fails and one when it takes values again, not one a beacon.
      std::string why;
      bool ok = live->add(*s, b.beacon.time_ms, why);
      if (!ok && !store_failing) fail("live values not stored: %s", why.c_str());
      if (ok && store_failing) note(ctl, "live values stored again");
      store_failing = !ok;
      if (auto e = wraps->check(b.beacon.serial, utc_now_ms())) w.announce(*e);
    }
    // The reader of our lines is gone (the watcher that started us, killed): end too.
    if (std::ferror(stdout)) break;
    int64_t now = utc_now_ms();
    w.tick(now);
    std::string why;
    if (pub && pub->refused(&why)) {
      fail("%s", why.c_str());
      status = EXIT_FAILED;
      break;
    }
    // What follows concerns this process's own driver link, which does not exist when children do
    // the listening.
    if (children) continue;
    // Nothing of the driver's history is shown: the watch reports its own changes.
    pump_reports(true);
    if (!link_lost) fallback.tick(ctl, inbox, iface, now);
    if (now < next_link_check) continue;
    next_link_check = now + 1000;
    // Once lost, a link that is up again is not enough: open_beacons must succeed, because it also
    // asks for the beacon reports anew.
    if (link_up() && !link_lost) continue;
    if (!link_lost) fail("interface '%s' lost; connecting again", iface.c_str());
    link_lost = true;
    if (open_beacons(ctl, iface, fallback) == EXIT_OK) {
      note(ctl, "interface '%s' back", iface.c_str());
      link_lost = false;
      link_retry_ms = 5000;
    } else {
      // Failed attempts space out as 5, 10, 20, 40 and then 60 seconds, and a success resets this
      // to 5. The delay counts from the start of the pass, so time spent connecting is part of it.
      next_link_check = now + link_retry_ms;
      link_retry_ms = std::min<int64_t>(link_retry_ms * 2, 60000);
    }
  }
  if (children) children->stop();
  client().hooks.beacon = nullptr;
  // Comes last, when neither children nor hook bring in beacons, so the farewell is the final word
  // to the broker.
  if (pub) pub->stop(w.farewell());
  return status;
}

}  // namespace

void register_watch(Ctl& ctl) {
  auto* sub = ctl.app.add_subcommand(
      "watch", "The live state of every logger heard, on stdout and an MQTT broker, until stopped");
  // Shared with the callback, which runs at parsing time, after this function has returned.
  auto a = std::make_shared<WatchArgs>();
  add_net_option(ctl, sub);
  add_mqtt_options(sub, a->mqtt);
  sub->add_option("--interfaces", a->interfaces,
                  "all (every entry of serverlist.ini) or a comma-separated list, each watched "
                  "by its own qlx_ctl; default: the one interface chosen");
  sub->add_option("--discovery-prefix", a->mqtt.scheme.discovery_prefix,
                  "Home Assistant's discovery prefix (default homeassistant)");
  sub->add_flag(
      "--no-discovery", [a](int64_t) { a->mqtt.scheme.discovery = false; },
      "Publish no Home Assistant discovery");
  sub->add_option("--forget", a->forget,
                  "Remove the retained state and discovery of these loggers (SERIAL, hex) from "
                  "the broker and end")
      ->type_name("SERIAL")
      ->delimiter(',');
  sub->add_option("--low-battery", a->low_battery_v,
                  "Battery voltage below which a low-battery event is sent (default 3.0)")
      ->check(CLI::Range(0.0, 100.0));
  auto* store = sub->add_option("--store", ctl.opt.store_db,
                                "Store every beacon's live values in the store of readings "
                                "(kind live, apart from read-outs); --store=DB names it")
                    ->expected(0, 1)
                    ->type_name("[DB]");
  sub->callback([&ctl, a, store] {
    store_given(ctl, store);
    ctl.exit_code = run_watch(ctl, *a);
  });
}

}  // namespace qlx::ctl
