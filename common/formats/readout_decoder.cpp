// The symbol layer, value tags and tokens of a recording stream.
#include "common/formats/readout_decoder.h"

#include <cstring>

#include "common/core/binfield.h"
#include "common/core/config.h"
#include "common/formats/par_file.h"

namespace qlx {

using namespace readout;

namespace {
constexpr size_t IBUF_SIZE = 1 << 16;
}

namespace {
uint32_t f32_checked(uint32_t b) {
  if (b == 0x80000000u) return 0xFD00FFFEu;
  uint32_t e = (b >> 23) & 0xFF;
  if (e >= 254) return 0xFD00FFFFu;
  if (e == 0) return 0;
  return b;
}
}  // namespace

Decoder::Decoder(ParState& p) : ps(p) {
  ibuf_ = new uint8_t[IBUF_SIZE];
  console_.attach(stderr);
  table_clear();
  table_defaults();
}

Decoder::~Decoder() {
  conv_close();
  delete[] ibuf_;
}

Decoder& decoder() {
  static Decoder d(par_state());
  return d;
}

bool Decoder::refill() {
  if (!lead_served_ && lead_len_ > 0) {
    lead_served_ = true;
    ip_ = context_.before.data();
    iend_ = ip_ + lead_len_;
    read_total_ += lead_len_;
    return true;
  }
  if (muted_) lead_in_end();
  if (!in_ || input_ended_) return false;
  long want = end_total() - read_total_;
  if (want <= 0) return false;
  size_t n = std::fread(ibuf_, 1, want < long(IBUF_SIZE) ? size_t(want) : IBUF_SIZE, in_);
  if (n == 0) {
    input_ended_ = true;
    return false;
  }
  ip_ = ibuf_;
  iend_ = ibuf_ + n;
  read_total_ += long(n);
  if (pass_ == 1 && input_copy && !input_copy(ibuf_, n)) input_copy = nullptr;
  return true;
}

void Decoder::rewind_input() {
  if (in_) std::fseek(in_, 0, SEEK_SET);
  ip_ = iend_ = ibuf_;
  read_total_ = 0;
  input_ended_ = false;
  has_pushed_ = false;
  lead_served_ = false;
}

void Decoder::lead_in_end() {
  // The earlier read-out wrote the reading its end closed; a reading it cut ends here.
  if (context_.before_complete) close_reading();
  muted_ = false;
  batused_calc_done_ = batused_meas_done_ = false;
  if (pass_ == 2 && par_loaded_ && ps.par_id != -1) {
    std::string line = "<PARAMETER_SET: " + ps.par_path + ">";
    if (sink_)
      sink_->header(line.data(), line.size());
    else
      csv_line(line.c_str());
  }
}

// 0..255 data, 256..507 tokens, SYM_* otherwise.
int Decoder::sym() {
  if (has_pushed_) {
    has_pushed_ = false;
    sym_start_ = pushed_start_;
    return pushed_;
  }
  sym_start_ = cur_pos();
  int b = next_byte();
  if (b < 0) return read_total_ >= end_total() ? SYM_END : SYM_EOF;
  int s;
  if (b < ESC) {
    s = b;
  } else if (b == ERASED) {
    return SYM_ERASED;
  } else {
    int x = next_byte();
    if (x < 0) return read_total_ >= end_total() ? SYM_END : SYM_EOF_ESC;
    if (x == ESC_DATA_254)
      s = 254;
    else if (x == ESC_DATA_255)
      s = 255;
    else if (x == ESC)
      return SYM_ESC_ESC;
    else if (x == ERASED)
      return SYM_ESC_FF;
    else
      return TOKEN_OFFSET + x;
  }
  return skip_ ? SYM_SKIPPED : s;
}

void Decoder::stream_error(int byte, long start, long at) {
  if (skip_) return;
  close_reading();
  conv_message(MSG_ERROR, "Token $%0x/%u at Pos. %u", unsigned(byte), unsigned(byte), unsigned(at));
  ++error_count;
  skip_ = true;
  skip_start_ = start;
}

inline void Decoder::store_tagged(int tag, uint32_t v) {
  if (tag < TAG_I32_FIRST) {
    store(tag, VK_F32, f32_checked(v));
  } else if (tag < TAG_I16_FIRST) {
    int s = slot_of_i32_tag(uint8_t(tag));
    store(s, slot_i32_unsigned(s) ? VK_U32 : VK_I32, v);
  } else {
    int s = slot_of_i16_tag(uint8_t(tag));
    if (slot_i16_unsigned(s))
      store(s, VK_U16, (v - 32768u) & 0xFFFFu);
    else
      store(s, VK_I16, uint32_t(int32_t(v) - 32768));
  }
}

int Decoder::run_pass(int pass) {
  pass_ = pass;
  rewind_input();
  skip_ = false;
  skip_start_ = 0;
  line_count = 0;
  remote_count_ = 0;
  cur_time_ = cur_period_ = 0;
  ps.par_id = -1;
  ps.expected_sno = own_sno_;
  own_par_id_ = -1;
  par_needed_ = false;
  batused_calc_done_ = batused_meas_done_ = false;
  par_loaded_ = false;
  muted_ = lead_len_ > 0;
  if (pass == 1)
    table_clear();
  else
    clear_values();
  table_defaults();
  for (;;) {
    int s;
    if (!has_pushed_ && !skip_ && iend_ - ip_ >= 5 && read_total_ - (iend_ - ip_) > 0) {
      // The common case: value tags with their plain bytes, all in the buffer. Kept in
      // locals: storing a value may not make the compiler reload the input position.
      const uint8_t* p = ip_;
      const uint8_t* end = iend_ - 5;
      while (p <= end && p[0] < ESC) {
        int tag = p[0];
        if (tag < TAG_I16_FIRST) {
          // The four bytes at once: a byte of 0xFE or 0xFF becomes a zero byte of t.
          uint32_t w;
          std::memcpy(&w, p + 1, 4);
          uint32_t t = (w & 0xFEFEFEFEu) ^ 0xFEFEFEFEu;
          if ((t - 0x01010101u) & ~t & 0x80808080u) break;
          uint32_t v = get_u32_be(p + 1);
          p += 5;
          store_tagged(tag, v);
        } else {
          if (p[1] >= ESC || p[2] >= ESC) break;
          uint32_t v = (uint32_t(p[1]) << 8) | p[2];
          p += 3;
          store_tagged(tag, v);
        }
      }
      ip_ = p;
    }
    s = sym();
    if (s >= 0 && s < 256) {
      if (sym_start_ == -lead_len_) {
        // A stream begins with a token; data before the first one cannot be placed.
        stream_error(s, 0, cur_pos());
        continue;
      }
      value(s);
      continue;
    }
    if (s == SYM_SKIPPED) continue;
    if (s >= 256) {
      long start = sym_start_;
      close_reading();
      bool was_skip = skip_;
      skip_ = false;
      int r = token(s);
      if (r == 0) {
        if (was_skip)
          conv_message(MSG_INFO, "%d Bytes skipped to Pos. %u", int(start - skip_start_),
                       unsigned(start));
      } else if (r < 0) {
        skip_ = was_skip;
        if (!skip_) {
          conv_message(MSG_ERROR, "Token $%0x/%u at Pos. %u", unsigned(s), unsigned(s),
                       unsigned(cur_pos()));
          ++error_count;
          skip_ = true;
          skip_start_ = start;
        }
      } else {
        // reported by the token itself; skipping goes on from where it began
        if (was_skip)
          skip_ = true;
        else {
          skip_ = true;
          skip_start_ = start;
        }
      }
      continue;
    }
    if (s == SYM_END) {
      if (muted_) lead_in_end();
      // A read-out that stopped inside the data may have cut its last reading: the read-out
      // that continues it writes that one.
      if (context_.complete)
        close_reading();
      else
        clear_values();
      pos = cur_pos();
      return 0;
    }
    if (s == SYM_EOF || s == SYM_EOF_ESC) {
      if (muted_) lead_in_end();
      close_reading();
      pos = cur_pos();
      return SYM_EOF;
    }
    // SYM_ERASED, SYM_ESC_FF, SYM_ESC_ESC
    stream_error(s == SYM_ESC_ESC ? ESC : ERASED, sym_start_, cur_pos());
  }
}

void Decoder::value(int tag) {
  int need = tag < TAG_I16_FIRST ? 4 : 2;
  uint32_t v = 0;
  for (int i = 0; i < need; ++i) {
    int s = sym();
    if (s < 0 || s > 255) {
      // The value is cut by a token, an error or the end: what follows is handled on its own.
      push_back(s);
      if (need == 2) return;  // no 16-bit value can stand for "missing"
      // Cut by the end of a read-out that stopped inside the data: the read-out that
      // continues it has the whole value, and with it the place where this reading ends.
      if (s == SYM_END && !context_.complete) return;
      v = 0x80000000u;
      need = 0;
      break;
    }
    v = (v << 8) | uint32_t(s);
  }
  store_tagged(tag, v);
}

// One symbol n and n data symbols into the frame buffer: 0, or -1 (the offending symbol is
// pushed back).
int Decoder::read_block(int* n) {
  int len = sym();
  if (len < 0 || len > 255) {
    push_back(len);
    return -1;
  }
  for (int i = 0; i < len; ++i) {
    int s = sym();
    if (s < 0 || s > 255) {
      push_back(s);
      return -1;
    }
    frame[i] = uint8_t(s);
  }
  *n = len;
  return 0;
}

int Decoder::token(int t) {
  bool out = pass_ == 2;
  switch (t) {
    case TOK_FILLER:
      return 0;
    case TOK_READOUT:
      if (out && !(flags & DEC_SIMPLE_CSV)) csv_line("<READOUT>");
      return 0;
    case TOK_NEW_PAR:
      if (out) csv_line("<NEW PAR>");
      return 0;
    case TOK_MEMORY_CLEAR:
      if (out) csv_line("<MEMORY CLEAR>");
      return 0;
    case TOK_FIRMWARE_RESET:
      if (out) csv_line("<FIRMWARE RESET>");
      return 0;
    case TOK_SD_CARD_BLOCK:
      if (out) csv_line("<SD CARD BLOCK>");
      return 0;
    case TOK_PROFILE:
      if (out) csv_line("<PROFILE>");
      return 0;
    case TOK_LIVE_FRAME:
      return token_live_frame();
    case TOK_LOGGER_HEADER:
      return token_logger_header();
    case TOK_TEXT_MESSAGE:
      return token_message();
    default:
      if (!skip_) {
        conv_message(MSG_ERROR, "ESC_x Token $%0x/%u at Pos. %u", unsigned(t), unsigned(t),
                     unsigned(cur_pos()));
        ++error_count;
      }
      return 1;
  }
}

int Decoder::token_live_frame() {
  int n = 0;
  if (read_block(&n) < 0) return -1;
  frame_len = n;
  if (n == 0) return 0;
  // A live frame stands alone: its values are not a reading, and the parameter set must be
  // confirmed again by the next housekeeping record.
  clear_values();
  table_defaults();
  ps.par_id = -1;
  int r = frame_decode();
  if (pass_ == 2) {
    char line[64];
    std::snprintf(line, sizeof line, "<LIVE FRAME START(%d Bytes)>", n);
    csv_line(line);
    for (int s = 0; s < SLOT_COUNT; ++s)
      if (slot[s].kind != VK_NONE) live_line(s);
    csv_line("<LIVE FRAME END>");
  }
  clear_values();
  if (r != 0) conv_message(MSG_ERROR_LOG, "Error (BIN-Data) %d in :DATA", r);
  return 0;
}

int Decoder::frame_decode() {
  if (frame_len > FRAME_MAX) frame_len = FRAME_MAX;  // callers fill the buffer themselves
  int r = 0;
  int i = 0;
  while (i < frame_len) {
    int tag = frame[i];
    int need = tag < TAG_I16_FIRST ? 4 : 2;
    if (i + 1 + need > frame_len) return -(i + 1 + need - frame_len);
    const uint8_t* p = frame + i + 1;
    int s;
    uint8_t kind;
    uint32_t raw;
    if (tag < TAG_I32_FIRST) {
      s = tag;
      kind = VK_F32;
      raw = f32_checked(get_u32_be(p));
    } else if (tag < TAG_I16_FIRST) {
      s = slot_of_i32_tag(uint8_t(tag));
      kind = slot_i32_unsigned(s) ? VK_U32 : VK_I32;
      raw = get_u32_be(p);
    } else {
      s = slot_of_i16_tag(uint8_t(tag));
      uint32_t v = get_u16_be(p);
      if (slot_i16_unsigned(s)) {
        kind = VK_U16;
        raw = (v - 32768u) & 0xFFFFu;
      } else {
        kind = VK_I16;
        raw = uint32_t(int32_t(v) - 32768);
      }
    }
    if (slot[s].kind != VK_NONE) {
      conv_message(MSG_ERROR_LOG, "Channel %d: double value", s);
      ++error_count;
      r = -18;
    } else {
      slot[s].kind = kind;
      slot[s].raw = raw;
      pending_slots_[pending_++] = uint8_t(s);
    }
    i += 1 + need;
  }
  return r;
}

int Decoder::token_message() {
  int n = 0;
  if (read_block(&n) < 0) return -1;
  if (pass_ == 2) {
    char line[300];
    std::memcpy(line, "<MSG:'", 6);
    int k = 6;
    for (int i = 0; i < n; ++i) line[k++] = frame[i] < 32 ? '_' : char(frame[i]);
    line[k++] = '\'';
    line[k++] = '>';
    line[k] = 0;
    csv_line(line);
  }
  return 0;
}

std::string Decoder::remote_file_name(uint32_t sno) const {
  // The sub-file takes the part of the readout file's name from its last "_"; a name without
  // one still gives a plain name inside the remote logger's raw folder.
  std::string name = shown_path.empty() ? in_path_ : shown_path;
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t us = name.find_last_of('_');
  std::string part = us == std::string::npos ? "_" + name : name.substr(us);
  size_t dot = path_extension(part);
  if (dot != std::string::npos) part.erase(dot);
  char tail[32];
  std::snprintf(tail, sizeof tail, "_%d.qlb", remote_count_);
  char head[32];
  std::snprintf(head, sizeof head, "/%06X/raw/%06X", sno, sno);
  return config().data_dir + head + part + tail;
}

int Decoder::token_logger_header() {
  for (;;) {
    int n = 0;
    if (read_block(&n) < 0) return -1;
    // The stream before the file had its remote blocks written by its own conversion.
    bool out = pass_ == 2 && !muted_;
    if (n < 4) {
      ps.expected_sno = own_sno_;
      ps.par_id = own_par_id_;
      par_needed_ = true;
      if (out) {
        char line[48];
        std::snprintf(line, sizeof line, "<MAIN LOGGER(%d):>", n);
        csv_line(line);
      }
      return 0;
    }
    uint32_t v = get_u32_be(frame);
    uint32_t sno = v & 0xFFFFFF;
    ps.expected_sno = sno;
    ps.par_id = 0;
    par_needed_ = true;
    uint32_t adr = n > 7 ? get_u32_be(frame + 4) : 0;
    std::string path;
    OutFile* sub = nullptr;
    OutFile subfile;
    // The remote logger's own readout file is the conversion's; an export writes its table
    // and nothing else.
    bool sub_file = out && !sink_;
    if (sub_file) {
      logger_dirs(sno);
      path = remote_file_name(sno);
    }
    long written = 0;
    bool opened = false, open_failed = false;
    int end;
    for (;;) {
      int s = sym();
      if (s == TOK_LOGGER_HEADER) {
        end = s;
        break;
      }
      if (s < 0) {
        push_back(s);
        end = s;
        break;
      }
      if (!out) continue;
      if (!sub_file) {
        written += s >= 254 ? 2 : 1;
        continue;
      }
      if (!opened && !open_failed) {
        if (subfile.open(path)) {
          opened = true;
          sub = &subfile;
          ++remote_count_;
        } else {
          open_failed = true;
          conv_message(MSG_ERROR_LOG, "Open Output File '%s'", path.c_str());
        }
      }
      if (!sub) continue;
      if (s >= 254) {
        sub->put(char(ESC));
        sub->put(char(s - 254));
        written += 2;
      } else {
        sub->put(char(s));
        ++written;
      }
    }
    if (out) {
      if (sub && !sub->close()) conv_message(MSG_ERROR_LOG, "Can't write '%s'", path.c_str());
      char line[700];
      int k = std::snprintf(line, sizeof line, "<REMOTE LOGGER(%d): SIGNAL:%u SNO:#%06X", n,
                            v >> 24, sno);
      if (opened)
        k += std::snprintf(line + k, sizeof line - size_t(k), " REMOTEFILE '%s'", path.c_str());
      k += std::snprintf(line + k, sizeof line - size_t(k), " (%d Bytes)", int(written));
      if (n > 7) k += std::snprintf(line + k, sizeof line - size_t(k), " ADR:%u", adr);
      std::snprintf(line + k, sizeof line - size_t(k), ">");
      csv_line(line);
    }
    if (end != TOK_LOGGER_HEADER) return 0;
  }
}

}  // namespace qlx
