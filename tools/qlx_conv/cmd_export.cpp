// qlx_conv export FILE.qlb [--format csv|jsonl] [-o OUT|-]: the readings of a readout as a
// table for other programs (spreadsheets, data frames, scripts).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/formats/readout_decoder.h"
#include "common/formats/readout_export.h"
#include "tools/common/output_file.h"
#include "tools/qlx_conv/tool.h"
#include "workflows/readout_history.h"
#include "workflows/readout_record.h"

namespace qlx::conv {

namespace {

struct ExportArgs {
  std::string path, out = "-", format = "csv", tz, time_format = "iso";
};

// Every check that needs no output (the input, the open, the time zone) comes before open_output,
// so a wrong --tz ends with EXIT_USAGE without the output being opened.
int run_export(Tool& tool, const ExportArgs& a) {
  tool_init(tool);
  InputFile in(a.path, ".qlb");
  if (!in.ok()) return EXIT_FAILED;
  std::string why = open_problem(in.path());
  if (!why.empty()) {
    fail("Can't open '%s': %s", a.path.c_str(), why.c_str());
    return EXIT_FAILED;
  }
  // Stays 0 for standard input, whose temporary name carries no serial, and then goes to the
  // decoder as expected_sno without a message.
  uint32_t sno = 0;
  // The logger's parameter sets give the channels their units; without a serial number in the
  // name the columns keep their plain names.
  if (!in.is_stdin() && !serial_from_file_name(a.path, &sno))
    fail("File '%s', Unknown Loggers Serial No.!", a.path.c_str());
  ClockZone zone;
  std::string note;
  if (!readout_clock_zone(in.is_stdin() ? "" : a.path, a.tz, zone, note)) {
    fail("--tz: '%s' is not a time zone of this system (such as Europe/Berlin or UTC)",
         a.tz.c_str());
    return EXIT_USAGE;
  }
  if (!note.empty()) fail("Warning: %s", note.c_str());
  FILE* out = tools::open_output(a.out);
  if (!out) return EXIT_FAILED;
  // The decoder works with the program-wide parameter state, so the set held there is copied first
  // and put back right after the export, before any of the returns below.
  DNode saved = par_state().d_node;
  par_state().expected_sno = sno;
  Decoder& dec = decoder();
  ExportOptions o;
  // The option's IsMember check lets only csv and jsonl through, so whatever is not jsonl here is
  // csv.
  o.format = a.format == "jsonl" ? ExportFormat::JsonLines : ExportFormat::Csv;
  o.time_format = a.time_format == "spreadsheet" ? TimeFormat::Spreadsheet : TimeFormat::Iso;
  o.zone = zone;
  // A read-out that continues stored ones is read on from where they ended.
  if (!in.is_stdin()) dec.set_context(readout_context(in.path()));
  // Cleared so that the reason fail_write gives comes from this export and not from an earlier
  // call.
  errno = 0;
  int r = readout_export(dec, in.path(), o, out);
  par_state().d_node = saved;
  // Buffered rows may reach the disk only at the close, so its result counts as much as the
  // export's own.
  bool closed = tools::close_output(out);
  if (r == -2 || !closed) {
    fail_write(a.out);
    return EXIT_FAILED;
  }
  // Code -6 is a readout that ends early. Its table is still usable, so this gives status 3 and
  // not 1, as do decoder errors after a run that returned 0.
  if (r == -6 || (r == 0 && dec.error_count)) {
    fail("'%s' has errors in its data; the table holds what could be read (Code %d)",
         a.path.c_str(), r);
    return EXIT_DATA_ERRORS;
  }
  if (r == 0 && !in.is_stdin() && readout_record_partial(a.path)) {
    fail("'%s' is a partial read-out (its record says so); the table holds what was read",
         a.path.c_str());
    return EXIT_DATA_ERRORS;
  }
  if (r != 0) {
    fail("export of '%s' failed (Code %d)", a.path.c_str(), r);
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

}  // namespace

void register_export(Tool& tool) {
  auto* sub = tool.app.add_subcommand(
      "export", "Write the readings of a readout file (.qlb) as a tidy table (UTF-8)");
  // The callback runs during parsing, after this function has returned; its copy of the shared
  // pointer keeps the option targets alive until then.
  auto a = std::make_shared<ExportArgs>();
  sub->add_option("FILE", a->path, "Readout file, or - for standard input")->required();
  sub->add_option("--format", a->format, "csv (default) or jsonl (JSON Lines)")
      ->check(CLI::IsMember({"csv", "jsonl"}));
  sub->add_option("-o", a->out, "Output file, or - for standard output (default)");
  sub->add_option("--time-format", a->time_format,
                  "iso (default, 2024-05-09T06:13:20Z) or spreadsheet (2024-05-09 06:13:20, UTC)")
      ->check(CLI::IsMember({"iso", "spreadsheet"}));
  sub->add_option("--tz", a->tz,
                  "Time zone of the PC that read the logger out (default: its record, else this "
                  "PC's)");
  sub->callback([&tool, a] { tool.exit_code = run_export(tool, *a); });
}

}  // namespace qlx::conv
