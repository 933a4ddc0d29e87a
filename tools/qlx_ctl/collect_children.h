#pragma once
// Collection from many interfaces at once: one qlx_ctl per interface, each with its own
// driver client, so a slow or broken site delays or stops no other.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/qlx_ctl/collect_table.h"

namespace qlx::ctl {

struct ChildRun {
  std::string interface;
  std::vector<std::string> args;  // the command line of the child, without the program
};

// What the caller does while the children run: each step a child reports (collect_progress),
// and now and then something of its own. Both in the caller's thread.
struct ChildSteps {
  std::function<void(const nlohmann::json&)> step;
  std::function<void()> tick;
};

// Runs the children in parallel and gathers their rows; a child that ends without a result
// gives one row for its interface with its exit status.
std::vector<CollectRow> run_children(const std::string& program, const std::vector<ChildRun>& runs,
                                     const ChildSteps& observe = {});

}  // namespace qlx::ctl
