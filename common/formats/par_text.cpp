/*
 * Converts DNode to and from lines of value, TAB and key, with the field table deciding how each
 * value is printed and stored. Writing goes through the table in order: single and array fields,
 * then the channel records one by one, then the x bytes. Reading checks the version line, takes
 * each line apart, finds its field with par_field_find and stores the value with apply. Both
 * public readers share read_text; the checked one passes a problem record, which switches on the
 * range check before a value is stored. Entries are stored as they are read, so an error in a
 * later line leaves the earlier ones in d_node.
 */
#include "common/formats/par_text.h"

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/core/code_page.h"
#include "common/formats/par_fields.h"
#include "common/formats/par_value_check.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/value_format.h"

namespace qlx {

namespace {

// The reader compares just these 8 characters, so more text may follow them on the line.
constexpr const char* VERSION_LINE = "+D V2.00";

// The key as the file writes it: the "[]" of an array key gets the index.
std::string key_with_index(const char* key, int index) {
  // "channel[].id" with index 3 becomes "channel[3].id". A key without brackets comes back
  // unchanged, so callers may pass an index for scalars too.
  std::string k = key;
  size_t b = k.find("[]");
  if (b != std::string::npos) k.insert(b + 1, std::to_string(index));
  return k;
}

bool write_line(FILE* f, const DNode& d, const ParField& fd, int ch, int i) {
  char val[64];
  const void* p = par_field_ptr(d, fd, ch, i);
  const char* text = val;
  std::string utf8;
  // The x part is taken out before the switch because its elements are single bytes; its type
  // PF_U32 would read four.
  if (fd.part == PP_X) {
    std::snprintf(val, sizeof val, "%u", unsigned(*static_cast<const uint8_t*>(p)));
  } else {
    switch (fd.type) {
      case PF_U32:
        std::snprintf(val, sizeof val, "%u", *static_cast<const uint32_t*>(p));
        break;
      case PF_I32:
        std::snprintf(val, sizeof val, "%d", *static_cast<const int32_t*>(p));
        break;
      case PF_F32:
        val[fmt_g(*static_cast<const double*>(p), val)] = 0;  // "%g" in any locale
        break;
      case PF_TEXT:
        // Editors and other programs read the text as UTF-8; the reader takes both.
        utf8 = device_to_utf8(static_cast<const char*>(p));
        text = utf8.c_str();
        break;
    }
  }
  // The one index in a key is the channel number for channel fields and the element number for the
  // others, both from 0. apply splits it the same way.
  int index = fd.part == PP_CHANNEL ? ch : i;
  std::string key = key_with_index(fd.key, index);
  return std::fprintf(f, "%s\t %s\n", text, key.c_str()) > 0;
}

// A number as written by the writer, whatever the program's locale says about decimal signs.
double parse_float(const char* v) {
  while (*v == ' ' || *v == '\t') ++v;
  // std::from_chars takes neither leading blanks nor a plus sign, so both are skipped first. If no
  // number follows, the result stays 0.
  if (*v == '+') ++v;
  double d = 0;
  std::from_chars(v, v + std::strlen(v), d);
  return d;
}

// Applies one value to element `index` of a field.
void apply(DNode& d, const ParField& fd, int index, const std::string& value) {
  int ch = fd.part == PP_CHANNEL ? index : 0;
  int i = fd.part == PP_CHANNEL ? 0 : index;
  void* p = par_field_ptr(d, fd, ch, i);
  const char* v = value.c_str();
  // Cuts a value to its image width: 2 bytes give 0xFFFF, 3 bytes 0xFFFFFF. Four bytes and more
  // are set apart because shifting a 32-bit value by 32 is undefined.
  uint32_t mask = fd.width >= 4 ? 0xFFFFFFFFu : (1u << (8 * fd.width)) - 1;
  if (fd.part == PP_X) {
    *static_cast<uint8_t*>(p) = uint8_t(std::strtol(v, nullptr, 10));
    return;
  }
  switch (fd.conv) {
    case PT_UNSIGNED: {
      uint32_t u = uint32_t(std::strtoul(v, nullptr, 10));
      if (fd.type == PF_I32)
        *static_cast<int32_t*>(p) = int32_t(u);
      else
        *static_cast<uint32_t*>(p) = u & mask;
      break;
    }
    // A signed text may go into an unsigned field, which then keeps the bits of its width: "-1" in
    // a one-byte field is stored as 255 and is written out as 255.
    case PT_SIGNED: {
      long s = std::strtol(v, nullptr, 10);
      if (fd.type == PF_I32) {
        // Moves the field's sign bit to the top and back to extend it. For "-5" in 2 bytes the
        // bits are 0xFFFB and the shift is 16, so 0xFFFB0000 shifted back gives -5.
        int shift = 32 - 8 * fd.width;
        uint32_t bits = uint32_t(s) & mask;
        *static_cast<int32_t*>(p) = shift ? int32_t(bits << shift) >> shift : int32_t(bits);
      } else {
        *static_cast<uint32_t*>(p) = uint32_t(s) & mask;
      }
      break;
    }
    case PT_FLOAT:
      *static_cast<double*>(p) = parse_float(v);
      break;
    case PT_TEXT: {
      // par_text_read has put the value into the device code page already.
      char* t = static_cast<char*>(p);
      // Cuts the text to the field width and ends it with a zero; the member has the one extra
      // byte that element_size counts.
      std::snprintf(t, size_t(fd.width) + 1, "%s", v);
      break;
    }
  }
}

// A line of at most `max` characters without its line end; false at the end of the file.
bool read_line(FILE* f, std::string& line, size_t max) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    // Tells an empty line, which is a line, from the end of the file. Characters beyond the limit
    // are read and dropped, so the next call starts on a new line and the line count holds.
    any = true;
    if (c == '\n') break;
    if (line.size() < max) line.push_back(char(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

}  // namespace

int par_text_write(const ParState& ps, FILE* f) {
  const DNode& d = ps.d_node;
  size_t n;
  const ParField* fields = par_fields(&n);
  std::fprintf(f, "%s\n", VERSION_LINE);
  // The channel count comes from the device data, so it is limited to the records that DNode has.
  int nch = int(d.os.anz_lkan < uint32_t(PAR_CHANNELS) ? d.os.anz_lkan : PAR_CHANNELS);
  int result = 0;
  size_t k = 0;
  for (; k < n && fields[k].part != PP_CHANNEL; ++k) {
    const ParField& fd = fields[k];
    for (int i = 0; i < fd.count; ++i) {
      bool ok = write_line(f, d, fd, 0, i);
      if (!ok && !std::strcmp(fd.key, "gsm_etal.receiver_mail")) result = -19;
    }
  }
  // Rows from ch0 up to k describe one channel record. They are repeated per channel, so all
  // fields of channel 0 come before those of channel 1.
  size_t ch0 = k;
  for (; k < n && fields[k].part == PP_CHANNEL; ++k) {
  }
  for (int ch = 0; ch < nch; ++ch)
    for (size_t j = ch0; j < k; ++j) write_line(f, d, fields[j], ch, 0);
  const ParField* x = par_field_find("x[]", 3);
  // The row for x has count 0, so the number of lines comes from x_count, limited to the array.
  uint32_t xc = d.x_count < uint32_t(PAR_X_MAX) ? d.x_count : PAR_X_MAX;
  for (uint32_t i = 0; i < xc; ++i) write_line(f, d, *x, 0, int(i));
  std::fflush(f);
  return result;
}

namespace {

// A null `strict` means lenient reading: numbers are cut to their field instead of being refused.
// A text with a character the device cannot store stops either kind.
int read_text(ParState& ps, const char* path, bool full, Decoder* conv, ParTextProblem* strict,
              std::string* problem) {
  Decoder& dec = conv ? *conv : decoder();
  std::string in = path ? path : "";
  std::string log = path_with_extension(in, ".log");
  if (log.empty()) return -1;
  if (!dec.log_open(log)) {
    dec.conv_message(MSG_ERROR_LOG, "Open Output File '%s'", log.c_str());
    return -3;
  }
  // Closes the log on each way out from here on, including the early error returns.
  struct LogGuard {
    Decoder& d;
    ~LogGuard() { d.log_close(); }
  } guard{dec};
  FILE* f = std::fopen(in.c_str(), "r");
  if (!f) return -20;
  std::string line;
  bool found = false;
  int line_no = 0;
  while (read_line(f, line, 119)) {
    ++line_no;
    if (!line.empty() && line[0] == '<') continue;
    found = true;
    break;
  }
  if (!found) {
    std::fclose(f);
    return -21;
  }
  if (line.compare(0, 8, VERSION_LINE) != 0) {
    std::fclose(f);
    return -22;
  }
  // The id is cleared while d_node holds a mix of old and new entries, and is set from the cookie
  // only after the whole text was read.
  ps.par_id = 0;
  DNode& d = ps.d_node;
  int counted = 0;
  int result = 0;
  while (read_line(f, line, 258)) {
    ++line_no;
    if (!line.empty() && line[0] == '<') continue;
    // Counted before the key is looked up, so lines with unknown keys or skipped fields are part
    // of the returned number.
    ++counted;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      result = -23;
      break;
    }
    std::string value = line.substr(0, tab);
    size_t ks = tab + 1;
    if (ks < line.size() && line[ks] == ' ') ++ks;
    size_t ke = ks;
    // The key ends at the first blank, control character or byte above 127, and the rest of the
    // line is ignored. The cast keeps high bytes from being compared as negative numbers.
    while (ke < line.size() && static_cast<unsigned char>(line[ke]) > 32 &&
           static_cast<unsigned char>(line[ke]) < 128)
      ++ke;
    std::string key = line.substr(ks, ke - ks);
    long index = 0;
    size_t lb = key.find('[');
    if (lb != std::string::npos) {
      size_t rb = key.find(']', lb);
      if (rb == std::string::npos) {
        result = -24;
        break;
      }
      index = std::strtol(key.c_str() + lb + 1, nullptr, 10);
      // Restores the table's form of the key: in "channel[3].physkan" the brackets are at 7 and 9,
      // so one character is erased at 8, leaving "channel[].physkan".
      key.erase(lb + 1, rb - lb - 1);
    }
    const ParField* fd = par_field_find(key.data(), key.size());
    bool is_x = key == "x[]";
    // Checked before the test for unknown keys, so a bad index ends the reading even if the key is
    // not in the table.
    if (index < 0 || (!is_x && index >= PAR_CHANNELS) || (is_x && index >= PAR_X_MAX)) {
      result = -25;
      break;
    }
    if (!fd) continue;
    if (fd->part == PP_OS && !full) continue;
    // The image size belongs to the image last read, with its x area: a text never moves it.
    if (fd->member == offsetof(DNode, os) + offsetof(DNodeOs, parsize)) continue;
    // Indexes past an array's end (but inside the channel range) have nowhere to go.
    if (fd->part != PP_CHANNEL && fd->part != PP_X && index >= fd->count) continue;
    if (fd->conv == PT_TEXT) {
      std::string device, bad;
      // Converted before storing, because the field width counts bytes of the device's code page,
      // not of UTF-8.
      if (!input_to_device(value, &device, &bad)) {
        // Never a silent replacement: the user learns which field to change.
        std::string key_text = key_with_index(fd->key, int(index));
        char msg[200];
        std::snprintf(msg, sizeof msg, "%s '%s': the logger cannot store the character '%s'",
                      key_text.c_str(), value.c_str(), bad.c_str());
        dec.conv_message(MSG_ERROR_LOG, "%s", msg);
        if (problem) *problem = msg;
        if (strict) {
          strict->line = line_no;
          strict->key = key_text;
          strict->why = "the logger cannot store the character '" + bad + "'";
        }
        result = PAR_TEXT_BAD_VALUE;
        break;
      }
      value = device;
    }
    if (strict && !par_value_check(*fd, value, strict->why)) {
      strict->line = line_no;
      strict->key = key_with_index(fd->key, int(index));
      result = PAR_TEXT_BAD_VALUE;
      break;
    }
    apply(d, *fd, int(index), value);
  }
  // An error found while reading takes precedence over one from closing.
  if (std::fclose(f) != 0 && result == 0) result = -26;
  if (result) return result;
  ps.par_id = d.user.cookie;
  // Only a full read takes the serial number from the text, so only then does the expected one
  // follow it.
  if (full) ps.expected_sno = d.os.serno;
  return counted;
}

}  // namespace

int par_text_read(ParState& ps, const char* path, bool full, Decoder* conv, std::string* problem) {
  return read_text(ps, path, full, conv, nullptr, problem);
}

int par_text_read_checked(ParState& ps, const char* path, bool full, ParTextProblem& problem,
                          Decoder* conv) {
  // Cleared first, so no problem from an earlier call is left when this one succeeds.
  problem = ParTextProblem{};
  return read_text(ps, path, full, conv, &problem, nullptr);
}

}  // namespace qlx
