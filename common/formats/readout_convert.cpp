// The files of a conversion, its messages, and the two passes over a readout file.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "common/core/config.h"
#include "common/core/time98.h"
#include "common/formats/readout_decoder.h"

namespace qlx {

using namespace readout;

// Position of the dot that starts the extension, or npos. Only the last part of the path counts:
// in "/a.b/file" the last dot lies before the name, so none is found, while "/a/.x.qlb" gives the
// dot before "qlb".
size_t path_extension(const std::string& path) {
  size_t name = path.find_last_of('/');
  name = name == std::string::npos ? 0 : name + 1;
  // Leading dots ("..", ".hidden") are part of the name, not an extension.
  size_t from = name;
  for (int i = 0; i < 3 && from < path.size() && path[from] == '.'; ++i) ++from;
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < from) return std::string::npos;
  return dot;
}

std::string path_with_extension(const std::string& path, const char* ext) {
  size_t dot = path_extension(path);
  if (dot == std::string::npos) return {};
  return path.substr(0, dot) + ext;
}

// Sends a message to one kind of target: the sink of an export, else the open files, else the
// console, unless conv_open was asked for no output files.
void Decoder::conv_vmessage(int level, const char* fmt, va_list ap) {
  if (quiet || muted_) return;
  char text[512];
  int n = std::snprintf(text, 10, "%s",
                        level == MSG_ERROR_LOG || level == MSG_ERROR ? "<ERROR: " : "<INFO: ");
  int m = std::vsnprintf(text + n, sizeof text - size_t(n) - 3, fmt, ap);
  if (m < 0) m = 0;
  if (n + m > int(sizeof text) - 3) m = int(sizeof text) - 3 - n;
  n += m;
  text[n++] = '>';
  text[n++] = '\n';
  // The sink gets the line without its newline. cur_time_ counts 2-second steps, so doubling it
  // gives seconds.
  if (sink_) {
    if (summary_)
      sink_->header(text, size_t(n - 1));
    else
      sink_->event(text, size_t(n - 1), cur_time_ * 2u);
    return;
  }
  bool to_log = level == MSG_ERROR_LOG || level == MSG_INFO_LOG;
  bool files = csv_.is_open() || log_.is_open();
  if (!files && nowhere_) return;
  if (!files) {
    console_.write(text, size_t(n));
    console_.flush();
    return;
  }
  csv_.write(text, size_t(n));
  if (to_log) log_.write(text, size_t(n));
}

void Decoder::conv_message(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  conv_vmessage(level, fmt, ap);
  va_end(ap);
}

void Decoder::csv_line(const char* text) {
  if (quiet || muted_) return;
  if (sink_) {
    sink_->event(text, std::strlen(text), cur_time_ * 2u);
    return;
  }
  csv_.write(text, std::strlen(text));
  csv_.put('\n');
}

bool Decoder::log_open(const std::string& path) {
  log_path_ = path;
  return log_.open(path);
}

void Decoder::log_close() {
  log_.close();
}

// Returns 0, or -1, -2 or -3 when the input, CSV or log file fails. A path without an extension
// counts as an input that cannot be opened. After a failure, what did open stays open until
// conv_close.
int Decoder::conv_open(const char* path, uint32_t decoder_flags, int type,
                       const std::string& out_base) {
  // Closing comes first because it may set write_error_ for the previous files. It also clears
  // shown_path, so a caller sets that after opening.
  conv_close();
  write_error_.clear();
  flags = decoder_flags;
  sep = (flags & DEC_DECIMAL_COMMA) ? ';' : ',';
  in_path_ = path ? path : "";
  size_t dot = path_extension(in_path_);
  in_ = dot == std::string::npos ? nullptr : std::fopen(in_path_.c_str(), "rb");
  if (!in_) {
    conv_message(MSG_ERROR_LOG, "Open Input File '%s'", in_path_.c_str());
    return -1;
  }
  if (type != 1) {
    nowhere_ = true;
    return 0;
  }
  std::string base = out_base.empty() ? in_path_.substr(0, dot) : out_base;
  csv_path_ = base + ".csv";
  log_path_ = base + ".log";
  if (!csv_.open(csv_path_)) {
    conv_message(MSG_ERROR, "Output File '%s'", csv_path_.c_str());
    return -2;
  }
  if (!log_.open(log_path_)) {
    conv_message(MSG_ERROR_LOG, "Open Output File '%s'", log_path_.c_str());
    return -3;
  }
  return 0;
}

void Decoder::conv_close() {
  if (in_) std::fclose(in_);
  in_ = nullptr;
  nowhere_ = false;
  shown_path.clear();
  // A part-written output (a full disk) would pass for a whole one: it goes.
  for (auto [file, path] : {std::pair{&csv_, &csv_path_}, std::pair{&log_, &log_path_}}) {
    // Noted before close(): only a file that was open and failed to close is deleted, and the
    // first error is the one kept.
    bool was_open = file->is_file();
    if (file->close() || !was_open) continue;
    if (write_error_.empty())
      write_error_ = "'" + *path + "': " + std::strerror(file->error() ? file->error() : EIO);
    ::unlink(path->c_str());
  }
}

// Uses the files conv_open left open for the same path, or opens them itself. They stay open
// afterwards, until conv_close.
int Decoder::readout_convert(const char* path, uint32_t decoder_flags, long bytes) {
  if (!in_ || in_path_ != (path ? path : "") || !csv_.is_open()) {
    int r = conv_open(path, decoder_flags, 1);
    if (r) {
      context_ = ReadoutContext();
      return r;
    }
  }
  flags = decoder_flags;
  sep = (flags & DEC_DECIMAL_COMMA) ? ';' : ',';
  return run_conversion(bytes);
}

int Decoder::readout_export(const char* path, long bytes, ReadingSink& sink) {
  int r = conv_open(path, 0, 0);
  if (r) {
    context_ = ReadoutContext();
    return r;
  }
  // Set only for the run, since the sink belongs to the caller; an error on opening therefore goes
  // to the console.
  sink_ = &sink;
  r = run_conversion(bytes);
  sink_ = nullptr;
  return r;
}

// Pass 1 decodes without output to find the slots in use; pass 2 writes, with the columns fixed by
// then. Returns 0, -17 when pass 2 gave no lines, or -6 when the input ended too early.
int Decoder::run_conversion(long bytes) {
  if (bytes < 0) {
    struct stat st;
    bytes = ::fstat(fileno(in_), &st) == 0 ? long(st.st_size) : 0;
  }
  filesize = bytes;
  // refill serves these bytes ahead of the file's own, and run_pass mutes the output while they
  // last.
  lead_len_ = long(context_.before.size());
  // The passes change expected_sno at remote logger headers; this copy restores it.
  own_sno_ = ps.expected_sno;
  error_count = 0;
  day_cache_ = 0xFFFFFFFF;
  hk_columns = 0;
  for (std::string& v : hk_value) v.clear();

  bool was_quiet = quiet;
  quiet = true;
  run_pass(1);
  quiet = was_quiet;
  if (input_copy) {
    // A pass that stopped early has not read it all; the copy is whole all the same.
    while (refill()) ip_ = iend_;
    input_copy = nullptr;
  }
  // This hook and input_copy serve one conversion: they are cleared after use, so the next file
  // does not call them.
  if (first_pass_done) {
    first_pass_done();
    first_pass_done = nullptr;
  }
  ncols_ = 0;
  for (int s = 0; s < SLOT_COUNT; ++s)
    if (slot[s].seen) cols_[ncols_++] = uint8_t(s);

  // The file header describes the CSV file; an export has only rows of readings and events.
  if (!sink_) {
    char now[24];
    time98_format(time98_now(), now, 0);
    char line[700];
    std::snprintf(line, sizeof line, "<QLX '%s' (Apr  4 2018) NOW(UTC):%s>", config().title.c_str(),
                  now);
    csv_line(line);
    std::snprintf(line, sizeof line, "<FILE: %s>",
                  (shown_path.empty() ? in_path_ : shown_path).c_str());
    csv_line(line);
    std::snprintf(line, sizeof line, "<LOGGER: $%06X>", own_sno_);
    csv_line(line);
    std::snprintf(line, sizeof line, "<FILESIZE: %d Bytes>", int(filesize));
    csv_line(line);
  }

  int r = run_pass(2);
  ps.expected_sno = own_sno_;
  // From here on messages reach a sink through header() instead of event().
  summary_ = true;
  int result;
  if (line_count == 0) {
    conv_message(MSG_ERROR_LOG, "No Data! (P2)");
    conv_message(MSG_ERROR_LOG, "Decode failed (Code %d) (P2)", -17);
    result = -17;
  } else if (r == 0) {
    // error_count runs on through both passes while line_count starts anew, so an error met in
    // each pass counts twice: 3 errors give 6, and (6 + 1) / 2 is 3.
    if (error_count) conv_message(MSG_ERROR_LOG, "%u Errors/Problems found", (error_count + 1) / 2);
    if (!(flags & DEC_SIMPLE_CSV)) conv_message(MSG_INFO_LOG, "Decode OK, %u Lines", line_count);
    result = 0;
  } else {
    conv_message(MSG_ERROR_LOG, "Error: Unexpected End-of-File");
    conv_message(MSG_ERROR_LOG, "Decode failed (Code %d) at Pos./Max. %u/%u Line %u (P2)", -6,
                 unsigned(pos), unsigned(filesize), line_count);
    result = -6;
  }
  // Whatever the decoding said, the file is not the whole memory: the last lines say so.
  if (partial.bytes >= 0) {
    if (partial.expected >= 0)
      conv_message(MSG_ERROR_LOG, "Partial Read-out: %ld of %ld Bytes read", partial.bytes,
                   partial.expected);
    else
      conv_message(MSG_ERROR_LOG, "Partial Read-out: %ld Bytes read", partial.bytes);
  }
  partial = PartialReadout();
  summary_ = false;
  csv_.flush();
  log_.flush();
  // Reset so that this file's lead-in bytes are not decoded ahead of the next one.
  context_ = ReadoutContext();
  lead_len_ = 0;
  return result;
}

// Converts only ".qlb", in any letter case; other names return -1 before anything is opened.
// readout_convert finds the files already open and does not open them again.
int convert_by_type(Decoder& dec, const char* path, uint32_t decoder_flags) {
  std::string p = path ? path : "";
  size_t dot = path_extension(p);
  std::string ext = dot == std::string::npos ? "" : p.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".qlb") return -1;
  int r = dec.conv_open(path, decoder_flags, 1);
  if (r == 0) r = dec.readout_convert(path, decoder_flags, -1);
  dec.conv_close();
  return r;
}

// The free functions from here on share one Decoder, so open files carry over from one call to the
// next.
int readout_convert(const char* path, uint32_t decoder_flags, long bytes) {
  return decoder().readout_convert(path, decoder_flags, bytes);
}

void conv_message(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  decoder().conv_vmessage(level, fmt, ap);
  va_end(ap);
}

int conv_open(const char* path, uint32_t decoder_flags, int type) {
  return decoder().conv_open(path, decoder_flags, type);
}

void conv_close() {
  decoder().conv_close();
}

}  // namespace qlx
