// qlx_conv convert FILE.qlb [-f FLAGS]: what the shell does with a readout file given on its
// command line, without windows.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/core/config.h"
#include "common/core/file_archive.h"
#include "common/formats/archive_copy.h"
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
  char sub[32];
  std::snprintf(sub, sizeof sub, "/%06X/raw", sno);
  const std::string raw_dir = config().data_dir + sub, name = file_name_of(path);
  // The archive copy is made from the first pass's reads (or found the same as the archive's
  // file), and the CSV and log are written once, beside the file, then linked beside the
  // archive: each byte is read once per pass.
  struct stat in_st {};
  if (::stat(path.c_str(), &in_st) != 0) {
    fail("Error: File Copy '%s': %s", path.c_str(), std::strerror(errno));
    return EXIT_FAILED;
  }
  auto copy = std::make_unique<ArchiveCopy>(raw_dir + "/." + name + ".part", raw_dir, name,
                                            long(in_st.st_size));
  Archived a;
  DNode saved = par_state().d_node;
  par_state().expected_sno = sno;
  Decoder& dec = decoder();
  std::string base = path.substr(0, path_extension(path));
  int r = dec.conv_open(path.c_str(), flags, 1, base);
  dec.input_copy = [&](const uint8_t* p, size_t n) { return copy->add(p, n); };
  dec.first_pass_done = [&] {
    errno = 0;
    a = copy->finish();
    copy.reset();
    if (a.path.empty()) {
      int e = errno;
      fail("Error: File Copy '%s' (%ld): %s", path.c_str(), a.code, std::strerror(e ? e : EIO));
      return;
    }
    if (a.renamed)
      fail("Warning: another readout named '%s' is archived already; this one is kept as '%s'",
           name.c_str(), a.path.c_str());
    dec.shown_path = a.path;
  };
  std::fprintf(stderr, "Raw-Data to CSV: '%s' ...\n", path.c_str());
  if (r == 0) r = dec.readout_convert(path.c_str(), flags, -1);
  copy.reset();  // the conversion never started: no copy is left behind
  bool stream_errors = dec.error_count != 0;
  std::string csv = dec.csv_path(), log = dec.log_path();
  dec.input_copy = nullptr;
  dec.first_pass_done = nullptr;
  dec.conv_close();
  par_state().d_node = saved;
  if (!dec.write_error().empty()) {
    fail("Can't write %s", dec.write_error().c_str());
    return EXIT_FAILED;
  }
  if (a.path.empty()) {
    // Without its archive the conversion is not what the shell would have made.
    if (!csv.empty()) ::unlink(csv.c_str());
    if (!log.empty()) ::unlink(log.c_str());
    return EXIT_FAILED;
  }
  // The shell keeps the CSV and log beside the archived readout: the same files, linked.
  for (const char* ext : {".csv", ".log"}) {
    std::string there = path_with_extension(a.path, ext), here = path_with_extension(path, ext);
    errno = 0;
    long c = file_link_or_copy(here, there);
    if (c < 0) {
      fail("Error: File Copy '%s' (%ld): %s", there.c_str(), c, std::strerror(errno ? errno : EIO));
      return EXIT_FAILED;
    }
  }
  // The conversion's own messages (its log) for the person at the terminal.
  if (FILE* lf = log.empty() ? nullptr : std::fopen(log.c_str(), "r")) {
    char line[600];
    while (std::fgets(line, sizeof line, lf)) std::fputs(line, stderr);
    std::fclose(lf);
  }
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
