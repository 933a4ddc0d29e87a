#pragma once
// The readout decoder: a logger's recording stream turned into readings, event lines and
// messages, written as a CSV file and a log file beside the input.
//
// One Decoder is one conversion at a time. The program has one (decoder()) bound to the
// program-wide parameter set; tests make their own.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/formats/d_node.h"
#include "common/formats/out_file.h"
#include "common/formats/reading_sink.h"
#include "common/formats/value_table.h"

namespace qlx {

// Decoder flags
constexpr uint32_t DEC_DECIMAL_COMMA = 1;
constexpr uint32_t DEC_SIMPLE_CSV = 2;

// Message levels of conv_message
constexpr int MSG_ERROR_LOG = -2;  // error, into the log and the CSV
constexpr int MSG_INFO_LOG = -1;   // information, into the log and the CSV
constexpr int MSG_ERROR = 0;       // error, CSV only
constexpr int MSG_INFO = 1;        // information, CSV only

// What a conversion knows beyond its file. A read-out that continues a stored one begins
// inside the stream: the stored part it continues is decoded first, without output, so the
// new readings start in the state the earlier read-out ended in (time, period, parameter set,
// the reading it cut). A reading is written by the read-out in which it ends: the end of a
// read-out that stopped inside the data does not close the reading it cuts, the read-out
// that continues it does.
struct ReadoutContext {
  std::vector<uint8_t> before;  // the stored stream up to the file's first byte
  bool before_complete = true;  // `before` ends where the logger's data ended then
  bool complete = true;         // the file ends where the logger's data ended
};

// What a read-out that stopped early received (bytes < 0: it did not stop early). Its
// conversion ends the CSV and the log saying so; expected < 0 when the size was not known.
struct PartialReadout {
  long bytes = -1;
  long expected = -1;
};

class Decoder {
 public:
  explicit Decoder(ParState& ps);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  ParState& ps;
  ValueSlot slot[readout::SLOT_COUNT];

  // The frame buffer: live frames of the stream, identify and measurement replies.
  uint8_t frame[readout::FRAME_MAX] = {};
  int frame_len = 0;

  bool quiet = false;  // no lines, no messages (the first pass, replies without a file)
  uint32_t flags = 0;  // DEC_*
  char sep = ',';

  // Counters of the conversion (error_count over both passes).
  uint32_t error_count = 0;
  uint32_t line_count = 0;  // readings written in this pass
  long filesize = 0;        // bytes to decode
  long pos = 0;             // bytes consumed

  // --- files of a conversion ---
  // Opens the input (type 0), and for type 1 also the CSV and log beside it. Returns 0, -1
  // (input, or no extension), -2 (CSV), -3 (log). Messages go to the console until then.
  // out_base (a path without extension) puts the CSV and the log there instead of beside
  // the input.
  int conv_open(const char* path, uint32_t decoder_flags, int type,
                const std::string& out_base = {});
  // A copy of the input made on the way (the archive of a conversion), so that the input is
  // read once per pass: every byte the first pass reads is given to input_copy (the rest of
  // the file too, when the pass stops early); then first_pass_done runs, and shown_path,
  // when it sets one, names the input in the CSV and its remote loggers' files.
  std::function<bool(const uint8_t*, size_t)> input_copy;
  std::function<void()> first_pass_done;
  std::string shown_path;
  // Closes the files. A CSV or log that could not be written whole is removed, and
  // write_error() says which and why ("'PATH': reason"); empty when all went well.
  void conv_close();
  const std::string& write_error() const { return write_error_; }
  // "<ERROR: ...>" / "<INFO: ...>" lines by level (MSG_*).
  void conv_message(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void conv_vmessage(int level, const char* fmt, va_list ap);
  // A plain line into the CSV (pass 2 only; suppressed when quiet).
  void csv_line(const char* text);
  // Makes a file the conversion log (par_text_read); false when it cannot be created.
  bool log_open(const std::string& path);
  void log_close();
  const std::string& input_path() const { return in_path_; }
  const std::string& csv_path() const { return csv_path_; }
  const std::string& log_path() const { return log_path_; }

  // Set before readout_convert for a file that holds only part of the memory; used once.
  PartialReadout partial;
  // Two passes over the open input (opened here when conv_open was not called): 0, -1, -2,
  // -3 (opening), -6 unexpected end of file, -17 no data. The files stay open.
  int readout_convert(const char* path, uint32_t decoder_flags, long bytes);
  // The same two passes with the readings, events and messages of the second pass given to
  // `sink` instead of the CSV and log; no output files. Decimal comma and simple CSV do not
  // apply. Results as readout_convert.
  int readout_export(const char* path, long bytes, ReadingSink& sink);
  // The context of the next conversion only; without one a file stands alone.
  void set_context(ReadoutContext c) { context_ = std::move(c); }

  // Housekeeping that the CSV shows in event lines and a sink shows as columns.
  enum HkColumn { HK_COL_BATUSED_CALC, HK_COL_BATUSED_MEAS, HK_COL_INFO, HK_COL_COUNT };
  // Which of them the readout holds (bits 1 << HkColumn, known after the first pass), and
  // their values for the reading given to a sink (empty: none in it).
  uint32_t hk_columns = 0;
  std::string hk_value[HK_COL_COUNT];

  // --- value table ---
  void table_clear();     // values and seen marks
  void table_defaults();  // names, units, scaling; values and seen marks stay
  // The channel units (and scaling) of the loaded parameter set.
  void units_refresh();
  // Decodes frame[0..frame_len) into the slots: 0, -18 a slot given twice, or minus the bytes
  // missing from a cut last entry.
  int frame_decode();
  // The text of a slot's pending value into buf (at least 64 bytes); returns its length.
  size_t format_value(int s, char* buf) const;
  // format_value's text when its fast path gives a number that JSON takes as it is (hundredths
  // with their point even under DEC_DECIMAL_COMMA); 0 for any other value, which
  // format_value then writes.
  size_t format_json_number(int s, char* buf) const;
  // The slot's pending value as its text reads back, so that what is stored or published
  // agrees with the tables; `computed` where the text is not a plain number.
  double shown_value(int s, double computed) const;

 private:
  // symbol layer
  int next_byte() {
    if (ip_ == iend_ && !refill()) return -1;
    return *ip_++;
  }
  bool refill();
  int sym();
  void push_back(int s) {
    pushed_ = s;
    pushed_start_ = sym_start_;
    has_pushed_ = true;
  }
  // Positions count from the file's first byte; the stream before it lies below 0.
  long cur_pos() const { return read_total_ - long(iend_ - ip_) - lead_len_; }
  long end_total() const { return filesize + lead_len_; }
  void lead_in_end();
  // passes
  void rewind_input();
  int run_pass(int pass);
  void value(int tag);
  // A tagged value of `raw` bits into its slot (floats checked, 16-bit values unbiased).
  void store_tagged(int tag, uint32_t raw);
  void store(int s, uint8_t kind, uint32_t raw) {
    ValueSlot& v = slot[s];
    if (v.kind != VK_NONE) close_reading();
    v.kind = kind;
    v.raw = raw;
    pending_slots_[pending_++] = uint8_t(s);
  }
  void close_reading();
  void write_reading();
  void stream_error(int byte, long start, long at);
  int token(int t);
  int token_live_frame();
  int token_logger_header();
  int token_message();
  int read_block(int* n);
  void load_par_set(int which);
  void clear_values();
  void live_line(int s);
  size_t format_time(uint32_t t2, char* buf);
  void header_line();
  int run_conversion(long bytes);
  std::string remote_file_name(uint32_t sno) const;

  FILE* in_ = nullptr;
  ReadingSink* sink_ = nullptr;
  bool nowhere_ = false;  // input only: messages are dropped
  bool summary_ = false;  // the messages after the second pass: for a sink, header lines
  std::string in_path_, csv_path_, log_path_;
  std::string write_error_;
  OutFile csv_, log_;
  OutFile console_;
  uint8_t* ibuf_ = nullptr;
  const uint8_t* ip_ = nullptr;
  const uint8_t* iend_ = nullptr;
  long read_total_ = 0;
  bool input_ended_ = false;
  int pushed_ = 0;
  bool has_pushed_ = false;
  long pushed_start_ = 0;
  long sym_start_ = 0;  // where the last symbol began

  ReadoutContext context_;
  long lead_len_ = 0;         // bytes of context_.before in this conversion
  bool lead_served_ = false;  // the symbol layer has handed them out in this pass
  bool muted_ = false;        // decoding the stream before the file: state only, no output
  bool par_loaded_ = false;   // the last parameter-set lookup found its file

  // pass state
  int pass_ = 0;
  bool skip_ = false;
  long skip_start_ = 0;
  int pending_ = 0;
  uint8_t pending_slots_[readout::SLOT_COUNT] = {};
  uint8_t cols_[readout::SLOT_COUNT] = {};
  int ncols_ = 0;
  uint32_t cur_time_ = 0;    // 2-second units, 0 unknown
  uint32_t cur_period_ = 0;  // 2-second units, 0 unknown
  uint32_t own_sno_ = 0;
  int64_t own_par_id_ = -1;
  bool par_needed_ = false;
  bool par_looked_up_ = false;
  int remote_count_ = 0;
  bool batused_calc_done_ = false, batused_meas_done_ = false;
  uint32_t day_cache_ = 0xFFFFFFFF;
  char day_text_[12] = {};
};

// The program-wide decoder, bound to par_state().
Decoder& decoder();

// The program-wide forms of the conversion operations.
int readout_convert(const char* path, uint32_t decoder_flags, long bytes);
void conv_message(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int conv_open(const char* path, uint32_t decoder_flags, int type);
void conv_close();

// A conversion by file type: a readout file is opened, converted and closed. Returns the
// conversion's result, or -1 for a file that is not a readout file.
int convert_by_type(Decoder& dec, const char* path, uint32_t decoder_flags);

// The position of a path's extension (its last "." in the file name, leading dots not
// counted), or npos.
size_t path_extension(const std::string& path);
// The path with its extension replaced; empty when it has none.
std::string path_with_extension(const std::string& path, const char* ext);

}  // namespace qlx
