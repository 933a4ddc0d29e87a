// qlx_store verify [SNO]: every reading traceable to a read-out file still there and
// unchanged, and the chain of read-outs whole.
#include <cstdio>

#include "store/verify_chain.h"
#include "tools/qlx_store/tool.h"

namespace qlx::storetool {

namespace {

// An empty serial stands for the whole store; it is passed on as it is and appears as null in the
// JSON.
int verify(Tool& tool, store::SqlDb& db, const std::string& serial) {
  // Goes to stderr, so the result on standard output stays one JSON document. The joined string is
  // a temporary that lives until the call ends, long enough for its c_str().
  note(tool, "verifying %s...", serial.empty() ? "the whole store" : ("logger " + serial).c_str());
  store::VerifyReport r = store::verify_store(db, serial);
  // The verdict rests on the problem list alone: the text, the JSON and the exit status all follow
  // from it.
  bool ok = r.problems.empty();
  if (tool.json) {
    nlohmann::json problems = nlohmann::json::array();
    // A readout_id of 0 marks a problem that is tied to no read-out, and is written as null.
    for (const auto& p : r.problems)
      problems.push_back(
          {{"readout_id", p.readout_id ? nlohmann::json(p.readout_id) : nlohmann::json()},
           {"problem", p.what}});
    print_json({{"store", db.where()},
                {"serial", serial.empty() ? nlohmann::json() : nlohmann::json(serial)},
                {"readouts", r.readouts},
                {"readings", r.readings},
                {"file_bytes", r.files_bytes},
                {"verified", ok},
                {"chain_head", r.chain_head},
                {"problems", problems}});
  } else {
    for (const auto& p : r.problems) std::printf("PROBLEM: %s\n", p.what.c_str());
    std::printf("%lld read-outs (%lld bytes of files), %lld readings: %s\n",
                static_cast<long long>(r.readouts), static_cast<long long>(r.files_bytes),
                static_cast<long long>(r.readings),
                ok ? "every reading comes unchanged from a read-out file that is still there"
                   : "NOT verified");
    std::printf("chain head %s\n", r.chain_head.empty() ? "-" : r.chain_head.c_str());
  }
  // A failed check gives the same status 1 as a store that can't be opened; only the output tells
  // them apart.
  return ok ? EXIT_OK : EXIT_FAILED;
}

}  // namespace

void register_verify(Tool& tool) {
  auto* sub = tool.app.add_subcommand(
      "verify",
      "Show that every reading comes unchanged from a read-out file still there "
      "(status 1 when something does not)");
  auto sno = std::make_shared<std::string>();
  sub->add_option("SNO", *sno,
                  "Only this logger's files and readings (the chain is checked whole)");
  sub->callback([&tool, sno] {
    std::string serial;
    // SNO is optional here. Without it logger_arg is skipped and serial stays empty, which
    // verify() takes as every logger; a text that is given must still be a proper serial number.
    if (!sno->empty() && !logger_arg(*sno, serial)) {
      tool.exit_code = EXIT_USAGE;
      return;
    }
    run_query(tool, [&](store::SqlDb& db) { return verify(tool, db, serial); });
  });
}

}  // namespace qlx::storetool
