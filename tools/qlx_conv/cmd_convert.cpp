// qlx_conv convert FILE.qlb [-f FLAGS]: what the shell does with a readout file given on its
// command line, without windows.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/core/config.h"
#include "common/core/file_archive.h"
#include "common/formats/d_node.h"
#include "common/formats/readout_decoder.h"
#include "tools/qlx_conv/tool.h"
#include "workflows/readout_record.h"

namespace qlx::conv {

namespace {

int run_convert(Tool& tool, const std::string& path, int flags_arg) {
  tool_init(tool);
  if (path == "-") {
    // The outputs go beside the input and its name tells the logger: a named file only.
    fail("convert needs a named readout file, not standard input (see export)");
    return EXIT_USAGE;
  }
  size_t dot = path_extension(path);
  std::string ext = dot == std::string::npos ? "" : path.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".qlb") {
    fail("'%s' Type: ('.qlb')", path.c_str());
    return EXIT_USAGE;
  }
  std::string why = open_problem(path);
  if (!why.empty()) {
    fail("Can't open '%s': %s", path.c_str(), why.c_str());
    return EXIT_FAILED;
  }
  uint32_t sno = 0;
  if (!serial_from_file_name(path, &sno))
    fail("File '%s', Unknown Loggers Serial No.!", path.c_str());
  uint32_t flags = flags_arg >= 0 ? uint32_t(flags_arg) : config().decoder_flags();
  logger_dirs(sno);
  char dir[32];
  std::snprintf(dir, sizeof dir, "/%06X/raw", sno);
  errno = 0;
  Archived a = archive_file(path, config().data_dir + dir, file_name_of(path));
  if (a.code < 0) {
    if (errno)
      fail("Error: File Copy '%s' (%ld): %s", path.c_str(), a.code, std::strerror(errno));
    else
      fail("Error: File Copy '%s' (%ld)", path.c_str(), a.code);
    return EXIT_FAILED;
  }
  if (a.code <= 4) {
    fail("Error: File Copy '%s' (%ld)", path.c_str(), a.code);
    return EXIT_FAILED;
  }
  if (a.renamed)
    fail("Warning: another readout named '%s' is archived already; this one is kept as '%s'",
         file_name_of(path).c_str(), a.path.c_str());
  const std::string& copy = a.path;
  DNode saved = par_state().d_node;
  par_state().expected_sno = sno;
  Decoder& dec = decoder();
  int r = dec.conv_open(copy.c_str(), flags, 1);
  std::fprintf(stderr, "Raw-Data to CSV: '%s' ...\n", path.c_str());
  if (r == 0) r = dec.readout_convert(copy.c_str(), flags, -1);
  bool stream_errors = dec.error_count != 0;
  std::string csv = dec.csv_path(), log = dec.log_path();
  dec.conv_close();
  if (!dec.write_error().empty()) {
    fail("Can't write %s", dec.write_error().c_str());
    if (r == 0) r = -2;
    csv.clear();
  }
  par_state().d_node = saved;
  // The conversion's own messages (its log) for the person at the terminal.
  if (FILE* lf = log.empty() ? nullptr : std::fopen(log.c_str(), "r")) {
    char line[600];
    while (std::fgets(line, sizeof line, lf)) std::fputs(line, stderr);
    std::fclose(lf);
  }
  int status = 0;
  if (!csv.empty()) {
    std::string csv_back = path_with_extension(path, ".csv");
    long c = file_copy(csv, csv_back);
    if (c < 1) {
      fail("Error: File Copy '%s' (%ld): %s", csv_back.c_str(), c, std::strerror(errno));
      status = EXIT_FAILED;
    }
    std::string log_back = path_with_extension(path, ".log");
    long l = file_copy(log, log_back);
    if (l < 0) {
      fail("Error: File Copy '%s' (%ld)/1: %s", log_back.c_str(), l, std::strerror(errno));
      status = EXIT_FAILED;
    }
  }
  if (status != EXIT_OK) return status;
  if (r == -6 || (r == 0 && stream_errors)) {
    // The CSV holds what could be read; scripts can tell this from a clean conversion.
    fail("'%s' has errors in its data; the CSV holds what could be read (Code %d)", path.c_str(),
         r);
    return EXIT_DATA_ERRORS;
  }
  if (r != 0) {
    fail("conversion of '%s' failed (Code %d)", path.c_str(), r);
    return EXIT_FAILED;
  }
  if (readout_record_partial(path)) {
    fail("'%s' is a partial read-out (its record says so); the CSV holds what was read",
         path.c_str());
    return EXIT_DATA_ERRORS;
  }
  return EXIT_OK;
}

}  // namespace

void register_convert(Tool& tool) {
  auto* sub = tool.app.add_subcommand("convert", "Convert a readout file (.qlb) to CSV and log");
  auto path = std::make_shared<std::string>();
  auto flags = std::make_shared<int>(-1);
  sub->add_option("FILE", *path, "Readout file")->required();
  sub->add_option("-f", *flags, "1 decimal comma, 2 simple CSV (default: the settings)")
      ->check(CLI::Range(0, 3));
  sub->callback([&tool, path, flags] { tool.exit_code = run_convert(tool, *path, *flags); });
}

}  // namespace qlx::conv
