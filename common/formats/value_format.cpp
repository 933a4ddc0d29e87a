#include "common/formats/value_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/core/binfield.h"
#include "common/core/time98.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/value_table.h"

namespace qlx {

namespace {

// Recognised formats; everything else goes through snprintf.
enum FmtCode : uint8_t {
  FC_DEFAULT = 0,  // empty: by kind
  FC_G,
  FC_D,
  FC_U,
  FC_HEX6,         // "$%06X"
  FC_HEX,          // "$%X"
  FC_FIXED0 = 10,  // "%.0f" .. "%.9f" as 10 + decimals
  FC_OTHER = 255,
};

bool is_float_format(const char* f) {
  const char* p = std::strchr(f, '%');
  while (p && p[1] == '%') p = std::strchr(p + 2, '%');
  if (!p) return false;
  ++p;
  while (*p && std::strchr("-+ #0123456789.", *p)) ++p;
  return *p && std::strchr("fFeEgGaA", *p);
}

}  // namespace

void slot_set_format(ValueSlot& s, const char* format) {
  std::snprintf(s.format, sizeof s.format, "%s", format);
  const char* f = s.format;
  if (!*f)
    s.fmt_code = FC_DEFAULT;
  else if (!std::strcmp(f, "%g"))
    s.fmt_code = FC_G;
  else if (!std::strcmp(f, "%d"))
    s.fmt_code = FC_D;
  else if (!std::strcmp(f, "%u"))
    s.fmt_code = FC_U;
  else if (!std::strcmp(f, "$%06X"))
    s.fmt_code = FC_HEX6;
  else if (!std::strcmp(f, "$%X"))
    s.fmt_code = FC_HEX;
  else if (f[0] == '%' && f[1] == '.' && f[2] >= '0' && f[2] <= '9' && f[3] == 'f' && !f[4])
    s.fmt_code = uint8_t(FC_FIXED0 + (f[2] - '0'));
  else
    s.fmt_code = FC_OTHER;
}

uint8_t slot_fast_kind(const ValueSlot& v) {
  if (v.flags == FMT_SCALED && v.fmt_code == FC_FIXED0 + 2 && v.factor == 0.01f && v.offset == 0)
    return SLOT_FAST_CENTI;
  if (v.flags == 0 && (v.fmt_code == FC_DEFAULT || v.fmt_code == FC_G)) return SLOT_FAST_G;
  return SLOT_FAST_NONE;
}

const char* value_error_name(uint32_t code, char* buf) {
  switch (code) {
    case 0:
      return "NoValue";
    case 1:
      return "NoIndexedValue";
    case 2:
    case 3:
      return "NoSignal";
    case 251:
      return "NoSensor";
    case 252:
      return "ShortCircuit";
    case 253:
      return "NoReply";
    case 255:
      return "Remote";
    case 512:
      return "Dongle Comm.(0)";
    case 513:
      return "Dongle Comm.(1)";
    case 65534:
      return "EndOfFile";
    case 65535:
      return "NaN";
    default:
      std::snprintf(buf, 16, "Err_%u", code);
      return buf;
  }
}

const char* modem_status_name(uint32_t code, char* buf) {
  switch (code) {
    case 2048:
      return "Server OK";
    case 2049:
      return "No Reply from Modem";
    case 2050:
      return "No Sim Card";
    case 2051:
      return "PIN Error";
    case 2052:
      return "No Net";
    case 2053:
      return "APN Error";
    case 2054:
      return "No IP";
    case 2059:
      return "Roaming disabled";
    case 2060:
      return "SIM Card Problem";
    case 2068:
      return "Server not Found";
    case 2098:
      return "Server Timeout";
    case 2099:
      return "Protocol Timeout";
    case 2138:
      return "Modem Init";
    case 2139:
      return "Modem Wake";
    case 2147:
      return "Modem Error";
    default:
      break;
  }
  if (code >= 2048 && code <= 2303) {
    std::snprintf(buf, 48, "Modem/Server Error: %u", code - 2048);
  } else {
    char nb[16];
    std::snprintf(buf, 48, "Error:%s", value_error_name(code, nb));
  }
  return buf;
}

namespace {

const double P10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// "%.*f" by integer arithmetic. False when the value is too large or so close to a half that
// only the exact binary value can decide the rounding; the caller then takes the slow path.
bool fast_fixed(double x, int d, char* buf, size_t* len, uint64_t* scaled = nullptr) {
  bool neg = std::signbit(x);
  double ax = neg ? -x : x;
  double y = ax * P10[d];
  if (!(y < 4.0e15)) return false;
  uint64_t whole = uint64_t(y);  // y is not negative: truncation is floor
  double frac = y - double(whole);
  // The product is off by at most half an ulp of y.
  if (std::fabs(frac - 0.5) <= y * 2.3e-16 + 1e-300) return false;
  uint64_t k = whole + (frac > 0.5 ? 1 : 0);
  if (scaled) *scaled = k;
  // Written from the right, straight into place: at least d + 1 digits, the point before
  // the last d of them.
  static const uint64_t pow10u[] = {1ull,
                                    10ull,
                                    100ull,
                                    1000ull,
                                    10000ull,
                                    100000ull,
                                    1000000ull,
                                    10000000ull,
                                    100000000ull,
                                    1000000000ull,
                                    10000000000ull,
                                    100000000000ull,
                                    1000000000000ull,
                                    10000000000000ull,
                                    100000000000000ull,
                                    1000000000000000ull};
  int digits = 1;
  while (digits < 16 && k >= pow10u[digits]) ++digits;
  if (digits < d + 1) digits = d + 1;
  char* o = buf;
  if (neg) *o++ = '-';
  char* end = o + digits + (d ? 1 : 0);
  char* q = end;
  if (k <= 0xFFFFFFFFu) {
    // Readings fit 32 bits; their divisions are the cheaper ones.
    uint32_t k32 = uint32_t(k);
    for (int i = 0; i < d; ++i) {
      *--q = char('0' + k32 % 10);
      k32 /= 10;
    }
    if (d) *--q = '.';
    while (q > o) {
      *--q = char('0' + k32 % 10);
      k32 /= 10;
    }
  } else {
    for (int i = 0; i < d; ++i) {
      *--q = char('0' + k % 10);
      k /= 10;
    }
    if (d) *--q = '.';
    while (q > o) {
      *--q = char('0' + k % 10);
      k /= 10;
    }
  }
  o = end;
  *len = size_t(o - buf);
  return true;
}

// "%g" (six significant digits) for 1e-4 <= |x| < 1e6, the range of nearly every reading.
bool fast_g(double x, char* buf, size_t* len) {
  double ax = std::fabs(x);
  if (x == 0) {
    size_t n = 0;
    if (std::signbit(x)) buf[n++] = '-';
    buf[n++] = '0';
    *len = n;
    return true;
  }
  if (!(ax >= 1e-4 && ax < 1e6)) return false;
  // Decimal exponent by the powers 1e-4 .. 1e5 (the k range check below catches a miss).
  static const double pow10[10] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};
  int i = 4;
  if (ax >= 1.0) {
    while (i < 9 && ax >= pow10[i + 1]) ++i;
  } else {
    while (i > 0 && ax < pow10[i]) --i;
  }
  int e = i - 4;
  uint64_t k = 0;
  if (!fast_fixed(x, 5 - e, buf, len, &k)) return false;
  if (k >= 1000000) {  // rounded up to the next power of ten
    if (e + 1 >= 6) return false;
    ++e;
    if (!fast_fixed(x, 5 - e, buf, len, &k)) return false;
  }
  if (k < 100000 || k >= 1000000) return false;
  size_t n = *len;
  if (5 - e > 0) {
    while (buf[n - 1] == '0') --n;
    if (buf[n - 1] == '.') --n;
  }
  *len = n;
  return true;
}

}  // namespace

size_t fmt_g(double v, char* buf) {
  size_t n;
  if (fast_g(v, buf, &n)) return n;
  auto r = std::to_chars(buf, buf + 40, v, std::chars_format::general, 6);
  return size_t(r.ptr - buf);
}

size_t fmt_fixed(double v, int decimals, char* buf) {
  size_t n;
  if (decimals >= 0 && decimals <= 9 && fast_fixed(v, decimals, buf, &n)) return n;
  // The same text as printf in the C locale, whatever locale the program runs in.
  auto r = std::to_chars(buf, buf + 63, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) {
    std::memcpy(buf, "(range)", 7);
    return 7;
  }
  return size_t(r.ptr - buf);
}

namespace {
// Texts of 0..999 (length in the last byte), and the pairs 00..99: a 16-bit value in
// hundredths needs no division beyond one by 100.
struct CentiTables {
  char whole[1000][4];
  char pair[100][2];
  CentiTables() {
    for (int i = 0; i < 1000; ++i) {
      int n = std::snprintf(whole[i], 4, "%d", i);
      whole[i][3] = char(n);
    }
    for (int i = 0; i < 100; ++i) {
      pair[i][0] = char('0' + i / 10);
      pair[i][1] = char('0' + i % 10);
    }
  }
};
const CentiTables& centi_tables() {
  static const CentiTables t;
  return t;
}
}  // namespace

size_t fmt_centi(int32_t v, char* buf) {
  static const CentiTables& t = centi_tables();
  char* o = buf;
  uint32_t a = v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
  if (v < 0) *o++ = '-';
  uint32_t whole = a / 100, cents = a - whole * 100;
  if (whole >= 1000) return size_t(o - buf) + fmt_fixed(double(a) / 100.0, 2, o);
  const char* w = t.whole[whole];
  std::memcpy(o, w, 4);  // the fourth byte is overwritten below
  o += w[3];
  *o++ = '.';
  o[0] = t.pair[cents][0];
  o[1] = t.pair[cents][1];
  return size_t(o + 2 - buf);
}

size_t fmt_int(int64_t v, char* buf) {
  auto r = std::to_chars(buf, buf + 24, v);
  return size_t(r.ptr - buf);
}

size_t fmt_hex(uint32_t v, int width, char* buf) {
  static const char digits[] = "0123456789ABCDEF";
  char tmp[8];
  int n = 0;
  do {
    tmp[n++] = digits[v & 15];
    v >>= 4;
  } while (v);
  size_t len = 0;
  for (int i = n; i < width; ++i) buf[len++] = '0';
  while (n) buf[len++] = tmp[--n];
  return len;
}

size_t Decoder::format_value(int s, char* buf) const {
  const ValueSlot& v = slot[s];
  char nb[16];
  // Error codes in place of a value
  if (v.kind == VK_F32 && (v.raw & 0xFF000000u) == 0xFD000000u) {
    return size_t(std::snprintf(buf, 64, "(%s)", value_error_name(v.raw & 0xFFFF, nb)));
  }
  if (v.kind == VK_I16 && (uint32_t(int32_t(v.raw)) & 0xFFFFFF00u) == 0x7D00u) {
    return size_t(std::snprintf(buf, 64, "(%s)", value_error_name(v.raw & 0xFF, nb)));
  }
  uint32_t special = v.flags >> 16;
  if (special) {
    switch (special) {
      case FMT_DATE_2SEC:
        return size_t(time98_format(v.raw * 2u, buf, 0) - buf);
      case FMT_DATE_SEC:
        return size_t(time98_format(v.raw, buf, 3) - buf);
      case FMT_TYPE_VERSION:
        return size_t(std::snprintf(buf, 64, "V%d.%d (Type %d)", int((v.raw >> 4) & 15),
                                    int(v.raw & 15), int(v.raw >> 8)));
      case FMT_MODEM_STATUS: {
        char mb[48];
        return size_t(std::snprintf(buf, 64, "'%s'", modem_status_name(v.raw, mb)));
      }
      default:
        buf[0] = '?';
        return 1;
    }
  }
  size_t n;
  bool from_float = v.kind == VK_F32 || (v.flags & FMT_SCALED);
  if ((v.flags & FMT_SCALED) && v.fmt_code == FC_FIXED0 + 2 && v.factor == 0.01f && v.offset == 0 &&
      (v.kind == VK_I16 || v.kind == VK_U16)) {
    // Hundredths of the newer loggers: the same text as "%.2f" of 0.01f * value.
    n = fmt_centi(v.kind == VK_I16 ? int32_t(v.raw) : int32_t(v.raw & 0xFFFF), buf);
  } else if (v.flags & FMT_SCALED) {
    double x = double(v.factor) * v.number() - double(v.offset);
    if (v.fmt_code >= FC_FIXED0 && v.fmt_code <= FC_FIXED0 + 9)
      n = fmt_fixed(x, v.fmt_code - FC_FIXED0, buf);
    else if (v.fmt_code == FC_G || v.fmt_code == FC_DEFAULT)
      n = fmt_g(x, buf);
    else if (is_float_format(v.format))
      n = size_t(std::snprintf(buf, 64, v.format, x));
    else
      n = size_t(std::snprintf(buf, 64, v.format, int(x)));
  } else if (v.kind == VK_F32) {
    double x = double(f32_from_bits(v.raw));
    if (v.fmt_code == FC_G || v.fmt_code == FC_DEFAULT)
      n = fmt_g(x, buf);
    else if (v.fmt_code >= FC_FIXED0 && v.fmt_code <= FC_FIXED0 + 9)
      n = fmt_fixed(x, v.fmt_code - FC_FIXED0, buf);
    else if (is_float_format(v.format))
      n = size_t(std::snprintf(buf, 64, v.format, x));
    else
      n = size_t(std::snprintf(buf, 64, v.format, int(x)));
  } else {
    // Integers: the bits as C's printf would take them (a signed value through "%u" shows its
    // 32-bit pattern).
    bool is_signed = v.kind == VK_I16 || v.kind == VK_I32;
    switch (v.fmt_code) {
      case FC_DEFAULT:
        n = is_signed ? fmt_int(int32_t(v.raw), buf) : fmt_int(v.raw, buf);
        break;
      case FC_D:
        n = fmt_int(int32_t(v.raw), buf);
        break;
      case FC_U:
        n = fmt_int(uint32_t(v.raw), buf);
        break;
      case FC_HEX6:
        buf[0] = '$';
        n = 1 + fmt_hex(v.raw, 6, buf + 1);
        break;
      case FC_HEX:
        buf[0] = '$';
        n = 1 + fmt_hex(v.raw, 0, buf + 1);
        break;
      default:
        if (is_float_format(v.format)) {
          n = size_t(std::snprintf(buf, 64, v.format, v.number()));
          from_float = true;
        } else {
          n = size_t(std::snprintf(buf, 64, v.format, v.raw));
        }
        break;
    }
  }
  if (n > 63) n = 63;
  if (from_float && (flags & DEC_DECIMAL_COMMA)) {
    if (char* dot = static_cast<char*>(std::memchr(buf, '.', n))) *dot = ',';
  }
  return n;
}

}  // namespace qlx
