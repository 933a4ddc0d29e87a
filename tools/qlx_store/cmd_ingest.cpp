// qlx_store ingest FILE.qlb... | --pending: read-outs into the store, each in one transaction.
#include "common/core/config.h"
#include "common/formats/readout_decoder.h"
#include "store/excursion_json.h"
#include "store/pending_readouts.h"
#include "store/readout_ingest.h"
#include "tools/qlx_store/tool.h"
#include "workflows/readout_history.h"

namespace qlx::storetool {

namespace {

struct IngestArgs {
  std::vector<std::string> files;
  bool pending = false;
};

// One file's entry in the JSON result. A file the store held already is still a success and
// differs in the result text, while failed files get their own shape in run_ingest.
nlohmann::json summary_json(const store::IngestSummary& s) {
  return {{"file", s.file},           {"result", s.already_stored ? "stored before" : "stored"},
          {"serial", s.serial},       {"readout_id", s.readout_id},
          {"readings", s.readings},   {"duplicates", s.duplicates},
          {"conflicts", s.conflicts}, {"untimed", s.untimed},
          {"events", s.events},       {"decoder_errors", s.decoder_errors},
          {"partial", s.partial},     {"new_excursions", store::excursions_json(s.new_excursions)}};
}

// Works without run_query because a StoreError must end only the file it belongs to, not the whole
// run. The status is therefore returned and the callback puts it in the tool.
int run_ingest(Tool& tool, IngestArgs& a) {
  store::SqlDb* db = open_store(tool);
  if (!db) return EXIT_FAILED;
  std::vector<std::string> files = a.files;
  // Pending files go after the named ones and the two lists are not compared, so a file that is in
  // both may be handed to ingest_readout twice.
  if (a.pending) {
    try {
      std::vector<std::string> p = store::pending_readouts(*db, config().data_dir);
      note(tool, "%zu read-out files in '%s' not stored yet", p.size(), config().data_dir.c_str());
      files.insert(files.end(), p.begin(), p.end());
    } catch (const store::StoreError& e) {
      fail("%s", e.what());
      return EXIT_FAILED;
    }
  }
  // Once a file has failed, later successes don't reset this, so the exit status tells whether the
  // whole list went through.
  int status = EXIT_OK;
  nlohmann::json out = nlohmann::json::array();
  size_t done = 0;
  for (const std::string& f : files) {
    ++done;
    try {
      store::IngestSummary s = store::ingest_readout(*db, decoder(), f, readout_context(f));
      out.push_back(summary_json(s));
      // The counter appears only when there are several files. With --json the same facts are in
      // the document, so no line is written for a stored file.
      if (files.size() > 1 && !tool.json)
        note(tool, "[%zu/%zu] %s", done, files.size(), store::summary_line(s).c_str());
      else if (!tool.json)
        note(tool, "%s", store::summary_line(s).c_str());
    } catch (const store::StoreError& e) {
      // One file that fails is reported, and the next one is stored all the same.
      fail("%s: %s", f.c_str(), e.what());
      out.push_back({{"file", f}, {"result", "failed"}, {"error", e.what()}});
      status = EXIT_FAILED;
    }
  }
  // Printed after the loop, also when files failed, so that standard output holds a single
  // document with an entry for each file tried.
  if (tool.json) print_json({{"store", db->where()}, {"files", out}});
  return status;
}

}  // namespace

void register_ingest(Tool& tool) {
  auto* sub = tool.app.add_subcommand(
      "ingest", "Store read-out files (.qlb; the .qlb.json record beside each is used)");
  auto a = std::make_shared<IngestArgs>();
  sub->add_option("FILE", a->files, "Read-out files");
  sub->add_flag("--pending", a->pending,
                "Every read-out file in the data folder that the store does not hold yet");
  sub->callback([&tool, a] {
    // FILE can't be marked as required, since --pending alone is a full command; the case of
    // neither is caught here, before the store is opened.
    if (a->files.empty() && !a->pending) {
      fail("ingest: name read-out files or give --pending");
      tool.exit_code = EXIT_USAGE;
      return;
    }
    tool.exit_code = run_ingest(tool, *a);
  });
}

}  // namespace qlx::storetool
