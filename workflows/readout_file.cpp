/*
 * Archives a readout file, decodes the archived copy and brings the CSV and log back beside the
 * original, then opens the viewers the settings ask for. convert_readout does the conversion; the
 * window functions wrap it in a KeptParameterSet, because decoding replaces the shared parameter
 * set of the current device. Failures are reported where they happen, so callers look at the
 * copied and csv_ok flags just to decide whether to go on.
 */
#include "workflows/readout_file.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "common/core/config.h"
#include "common/core/file_archive.h"
#include "common/core/log.h"
#include "common/formats/d_node.h"
#include "common/formats/readout_decoder.h"
#include "workflows/readout_history.h"

namespace qlx {

namespace {

void report_error(WorkflowHost& host, ConvertReport how, const std::string& text) {
  if (how == ConvertReport::History) host.history_add(text);
  host.message(3, text);
}

// The format has to take a string and then a long, in that order. Text beyond the buffer is cut
// off.
std::string printf_text(const char* fmt, const std::string& s, long n) {
  char buf[PATH_TEXT_MAX + 64];
  std::snprintf(buf, sizeof buf, fmt, s.c_str(), n);
  return buf;
}

}  // namespace

ReadoutConversion convert_readout(WorkflowHost& host, const std::string& path, uint32_t serial,
                                  uint32_t decoder_flags, ConvertReport report,
                                  PartialReadout partial) {
  ReadoutConversion out;
  out.result = -1;
  ParState& ps = par_state();
  ps.expected_sno = serial;
  logger_dirs(serial);
  char dir[32];
  std::snprintf(dir, sizeof dir, "/%06X/raw", serial & 0xFFFFFFu);
  // The archive keeps what it holds: another readout of the same name goes beside it.
  Archived a = archive_file(path, config().data_dir + dir, file_name_of(path));
  // A code of 4 or less counts as a failed copy even when a path came back. The result stays -1
  // and the decoder is not opened.
  if (a.path.empty() || a.code <= 4) {
    report_error(host, report, printf_text("Error: File Copy '%s' (%ld)", path, a.code));
    return out;
  }
  const std::string& copy = a.path;
  if (a.renamed) {
    std::string text = "Another readout named '" + file_name_of(path) +
                       "' is archived already; this one is kept as '" + copy + "'";
    if (report == ConvertReport::History) host.history_add(text);
    host.message(2, text);
  }
  out.copied = true;
  if (report == ConvertReport::History)
    history_printf(host, "Raw-Data to CSV: '%s' ...", path.c_str());
  Decoder& dec = decoder();
  int r = dec.conv_open(copy.c_str(), decoder_flags, 1);
  if (report == ConvertReport::BoxesOnly) log_printf("Raw-Data to CSV: '%s' ...\n", path.c_str());
  if (r == 0) {
    // A read-out that continues a stored one is read on from where that one ended.
    dec.set_context(readout_context(path));
    dec.partial = partial;
    r = dec.readout_convert(copy.c_str(), decoder_flags, -1);
  }
  // Both paths are copied out before conv_close, as they are needed for copying the results back.
  std::string csv = dec.csv_path(), log = dec.log_path();
  dec.conv_close();
  if (!dec.write_error().empty()) {
    // A full disk: the part-written output is gone, and nothing is copied back for it.
    report_error(host, report, "Can't write " + dec.write_error());
    // A decoder error is kept; only a result of 0 is turned into -2. The cleared CSV path then
    // takes the -10003 branch below, so csv_ok stays false.
    if (r == 0) r = -2;
    csv.clear();
  }
  out.result = r;
  // Both names are set before the copies are tried, so a caller can name the file that is missing.
  out.csv = path_with_extension(path, ".csv");
  out.log = path_with_extension(path, ".log");
  // csv_ok depends on this copy alone, not on the decoder's result: a CSV that was copied is shown
  // even if decoding returned an error. A copy result of 0 fails here but is accepted for the log.
  long c = csv.empty() ? -10003 : file_copy(csv, out.csv);
  if (c < 1) {
    report_error(host, report, printf_text("Error: File Copy '%s' (%ld)", out.csv, c));
  } else {
    out.csv_ok = true;
  }
  long l = log.empty() ? -10003 : file_copy(log, out.log);
  if (l < 0) {
    const char* fmt = report == ConvertReport::History ? "Error: File Copy '%s' (%ld)/2"
                                                       : "Error: File Copy '%s' (%ld)/1";
    report_error(host, report, printf_text(fmt, out.log, l));
  }
  return out;
}

void open_viewers(WorkflowHost& host, const std::string& csv, bool modal) {
  const uint32_t bits = config().conv_bits;
  // The chart viewer starts half a second after the text viewer appeared, so that window is
  // drawn before the viewer's start takes the machine; one pause is enough for both.
  bool paused = false;
  if (bits & CONV_SHOW_TEXT) {
    host.show_text(csv, modal);
    if (!modal) {
      host.beep(Beep::Info);
      host.pause_ms(500);
      paused = true;
    }
  }
  if (bits & CONV_OPEN_VIEWER) {
    // Still pauses when the text viewer was modal or not chosen, as neither case has paused yet.
    if (!paused) host.pause_ms(500);
    if (!host.start_chart_viewer(csv))
      host_message(host, 3, "Open Trendix2 '%s' failed!", csv.c_str());
  }
  if (bits & CONV_OPEN_ASSOC) {
    if (!host.open_document(csv)) host_message(host, 3, "Open '%s' failed!", csv.c_str());
  }
  if (!(bits & (CONV_SHOW_TEXT | CONV_OPEN_VIEWER | CONV_OPEN_ASSOC)))
    host.message(1, "No Viewer enabled?");
}

namespace {

// The conversion loads the file's own parameter sets; the device's comes back afterwards.
class KeptParameterSet {
 public:
  // The copy is made before the conversion touches the shared set, and the destructor puts it back
  // on every way out of the scope.
  KeptParameterSet() : saved_(std::make_unique<ParState>(par_state())) {}
  ~KeptParameterSet() {
    ParState& ps = par_state();
    ps = *saved_;
    // Units are refreshed only if the restored image is long enough and parses. Otherwise the
    // saved state is back, but the decoder's units stay as the conversion left them.
    if (ps.image_len >= PAR_IMAGE_MIN && par_image_parse(ps) == 0) decoder().units_refresh();
  }
  KeptParameterSet(const KeptParameterSet&) = delete;
  KeptParameterSet& operator=(const KeptParameterSet&) = delete;

 private:
  std::unique_ptr<ParState> saved_;
};

ReadoutConversion convert_in_window(WorkflowHost& host, const std::string& path,
                                    PartialReadout partial) {
  uint32_t serial = 0;
  serial_from_file_name(path, &serial);
  return convert_readout(host, path, serial, config().decoder_flags(), ConvertReport::History,
                         partial);
}

}  // namespace

void convert_and_view(WorkflowHost& host, const std::string& path, PartialReadout partial) {
  // Has to stand before the conversion. It goes out of scope last, so the device's set returns
  // after the viewers have been opened.
  KeptParameterSet kept;
  ReadoutConversion c = convert_in_window(host, path, partial);
  // Nothing was archived and convert_readout has already reported it, so no second message is
  // given.
  if (!c.copied) return;
  if (!c.csv_ok) {
    host.beep(Beep::Warning);
    history_printf(host, "ERROR: File '%s' not found!", c.csv.c_str());
  } else {
    open_viewers(host, c.csv, false);
  }
}

void convert_quietly(WorkflowHost& host, const std::string& path, PartialReadout partial) {
  KeptParameterSet kept;
  convert_in_window(host, path, partial);
}

void show_saved_data(WorkflowHost& host, const std::string& path) {
  host.Enabler();
  convert_and_view(host, path);
}

}  // namespace qlx
