#pragma once
// The watch over several interfaces: one `qlx_ctl watch --json` per interface, each with its
// own driver client, whose beacon lines are gathered into one inbox. A child that ends (its
// site went away) is started again after a pause.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tools/qlx_ctl/beacon_inbox.h"

namespace qlx::ctl {

struct WatchChildSpec {
  std::string interface;
  std::vector<std::string> args;  // without the program
};

class WatchChildren {
 public:
  WatchChildren(std::string program, std::vector<WatchChildSpec> specs, BeaconInbox& inbox);
  ~WatchChildren();
  void start();
  // Ends every child (SIGTERM) and waits for it.
  void stop();

 private:
  struct Child;
  void run(Child& c);
  std::string program_;
  BeaconInbox& inbox_;
  std::vector<std::unique_ptr<Child>> children_;
  std::atomic<bool> stopping_{false};
};

}  // namespace qlx::ctl
