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

bool value_error_code(const ValueSlot& v, uint32_t* code) {
  if (v.kind == VK_F32 && (v.raw & 0xFF000000u) == 0xFD000000u) {
    *code = v.raw & 0xFFFF;
    return true;
  }
  if (v.kind == VK_I16 && (v.raw & 0xFFFFFF00u) == 0x7D00u) {
    *code = v.raw & 0xFF;
    return true;
  }
  return false;
}

uint8_t slot_fast_kind(const ValueSlot& v) {
  if (v.flags == FMT_SCALED && v.fmt_code == FC_FIXED0 + 2 && v.factor == 0.01f && v.offset == 0)
    return SLOT_FAST_CENTI;
  if (v.flags == 0 && v.fmt_code == FC_DEFAULT) return SLOT_FAST_PLAIN;
  if (v.flags == 0 && v.fmt_code == FC_G) return SLOT_FAST_G;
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

const uint64_t P10U[] = {1ull,      10ull,      100ull,      1000ull,      10000ull,
                         100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull};

// ceil(2^64 / 10^d), d = 1..9: the quotient by a multiplication.
const uint64_t RECIP10[] = {0,
                            1844674407370955162ull,
                            184467440737095517ull,
                            18446744073709552ull,
                            1844674407370956ull,
                            184467440737096ull,
                            18446744073710ull,
                            1844674407371ull,
                            184467440738ull,
                            18446744074ull};

// "00" .. "99": two digits per division.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int digit_count(uint64_t v) {
  int n = 1;
  while (v >= 10000) {
    v /= 10000;
    n += 4;
  }
  return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

void put_pair(char* p, uint32_t v) {
  std::memcpy(p, DIGIT_PAIRS + 2 * v, 2);
}

// The decimal digits of v, filled in from `end` backwards; returns where they begin.
char* digits_before(uint64_t v, char* end) {
  while (v > 0xFFFFFFFFu) {
    uint64_t q = v / 100;
    end -= 2;
    put_pair(end, uint32_t(v - q * 100));
    v = q;
  }
  uint32_t u = uint32_t(v);  // the divisions of 32-bit numbers are the cheaper ones
  while (u >= 100) {
    uint32_t q = u / 100;
    end -= 2;
    put_pair(end, u - q * 100);
    u = q;
  }
  if (u >= 10) {
    end -= 2;
    put_pair(end, u);
  } else {
    *--end = char('0' + u);
  }
  return end;
}

// Powers of ten as doubles; the first ten are exact, and 5^9 needs 21 bits.
const double P10D[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
// The low mantissa bits that must be clear for |x| * 10^p to be exact in a double: as many
// as 5^p has bits. Every float meets this.
const uint64_t EXACT_MASK[] = {0x0,   0x7,    0x1F,    0x7F,    0x3FF,
                               0xFFF, 0x3FFF, 0x1FFFF, 0x7FFFF, 0x1FFFFF};

// round(|x| * 10^p) for p <= 9, ties to even, from the exact binary value: the rounding
// printf does. False when x is not finite or the result needs more than 64 bits.
__attribute__((noinline)) bool scaled_round_wide(double x, int p, uint64_t* out) {
  uint64_t b;
  std::memcpy(&b, &x, 8);
  int e = int((b >> 52) & 0x7FF);
  uint64_t m = b & ((uint64_t(1) << 52) - 1);
  if (e == 0x7FF) return false;
  if (e)
    m |= uint64_t(1) << 52;
  else
    e = 1;
  int q = e - 1075;  // |x| = m * 2^q
  unsigned __int128 n = (unsigned __int128)m * P10U[p];
  if (q >= 0) {
    if (q > 63 || (n >> (64 - q)) != 0) return false;
    *out = uint64_t(n << q);
    return true;
  }
  int s = -q;
  if (s > 127) {  // below half of the last digit
    *out = 0;
    return true;
  }
  unsigned __int128 whole = n >> s;
  unsigned __int128 rem = n - (whole << s);
  unsigned __int128 half = (unsigned __int128)1 << (s - 1);
  if (rem > half || (rem == half && (whole & 1))) ++whole;
  if (whole >> 64) return false;
  *out = uint64_t(whole);
  return true;
}

// The same; first the common case of a product that is exact in a double (every float),
// where adding 2^52 rounds it to an integer just as printf rounds.
inline bool scaled_round(double x, int p, uint64_t* out) {
  uint64_t b;
  std::memcpy(&b, &x, 8);
  if (!(b & EXACT_MASK[9]) || !(b & EXACT_MASK[p])) {
    double y = std::fabs(x) * P10D[p];
    if (y < 0x1p51) {
      double r = y + 0x1p52;
      std::memcpy(&b, &r, 8);
      *out = b & ((uint64_t(1) << 52) - 1);
      return true;
    }
  }
  return scaled_round_wide(x, p, out);
}

// k / 10^d as "%.*f" prints it (d <= 9): at least one digit before the point, d after it.
size_t put_fixed(bool neg, uint64_t k, int d, char* buf) {
  char* o = buf;
  if (neg) *o++ = '-';
  if (d == 0) {
    o += digit_count(k);
    digits_before(k, o);
    return size_t(o - buf);
  }
  uint64_t whole;
  if (k <= 0xFFFFFFFFu)  // k * ceil(2^64 / 10^d) / 2^64 is exact below 2^32
    whole = uint64_t(((unsigned __int128)k * RECIP10[d]) >> 64);
  else
    whole = k / P10U[d];
  uint32_t frac = uint32_t(k - whole * P10U[d]);
  o += digit_count(whole);
  digits_before(whole, o);
  *o = '.';
  char* f = o + 1;
  int i = d;
  for (; i >= 2; i -= 2) {
    uint32_t q = frac / 100;
    put_pair(f + i - 2, frac - q * 100);
    frac = q;
  }
  if (i) f[0] = char('0' + frac);
  return size_t(f + d - buf);
}

uint64_t pair_bits(uint32_t v) {
  uint16_t p;
  std::memcpy(&p, DIGIT_PAIRS + 2 * v, 2);
  return p;
}

// "%g" (six significant digits) for 1e-4 <= |x| < 1e6, the range of nearly every reading.
// Writes up to 16 bytes of buf, whatever the length of the text.
inline __attribute__((always_inline)) bool fast_g(double x, char* buf, size_t* len) {
  double ax = std::fabs(x);
  bool neg = std::signbit(x);
  if (x == 0) {
    size_t n = 0;
    if (neg) buf[n++] = '-';
    buf[n++] = '0';
    *len = n;
    return true;
  }
  if (!(ax >= 1e-4 && ax < 1e6)) return false;
  // The decimal exponent by comparisons: readings keep their magnitude from one line to the
  // next, so these branches are predicted, and what follows need not wait for them. The
  // doubles nearest 1e-4 .. 1e-1 lie above the powers themselves, so comparing with them
  // never misplaces a value.
  static const double pow10[11] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  int i = 4;
  if (ax >= 1.0) {
    while (ax >= pow10[i + 1]) ++i;
  } else {
    while (ax < pow10[i - 1]) --i;
    --i;
  }
  int e = i - 4;
  int d = 5 - e;  // digits after the point
  uint64_t k;
  if (!scaled_round(ax, d, &k)) return false;
  if (k >= 1000000) {          // rounded up to the next power of ten
    if (d == 0) return false;  // 1e+06
    k = 100000;
    --d;
    ++e;
  }
  // The six digits as bytes of one word, the first in the lowest byte. k / 10^4 as a
  // 32.32 fixed-point number gives two digits per multiplication (exact for k < 10^6).
  uint64_t f = k * 429497u;
  uint64_t digits = pair_bits(uint32_t(f >> 32));
  f = (f & 0xFFFFFFFFu) * 100;
  digits |= pair_bits(uint32_t(f >> 32)) << 16;
  f = (f & 0xFFFFFFFFu) * 100;
  digits |= pair_bits(uint32_t(f >> 32)) << 32;
  // Trailing zeros of the fraction go, and the point with them.
  int zeros = (__builtin_clzll(digits ^ 0x303030303030ull) >> 3) - 2;
  int keep = d - (zeros < d ? zeros : d);  // fraction digits written
  char* o = buf;
  *o = '-';
  o += neg;
  if (e >= 0) {
    int w = 8 * (e + 1);  // bits of the whole part
    uint64_t whole = digits & ((uint64_t(1) << w) - 1);
    uint64_t word = whole | uint64_t('.') << w | (digits >> w) << (w + 8);
    std::memcpy(o, &word, 8);
    *len = size_t(o - buf) + size_t(e + 1) + (keep ? size_t(keep) + 1 : 0);
  } else {
    std::memcpy(o, "0.000000", 8);
    std::memcpy(o + 1 - e, &digits, 8);
    *len = size_t(o - buf) + 2 + size_t(keep);
  }
  return true;
}

}  // namespace

namespace {
__attribute__((noinline)) size_t slow_g(double v, char* buf) {
  auto r = std::to_chars(buf, buf + 40, v, std::chars_format::general, 6);
  return size_t(r.ptr - buf);
}
// fmt_g, expanded where a CSV field is written.
inline __attribute__((always_inline)) size_t g_text(double v, char* buf) {
  size_t n;
  return fast_g(v, buf, &n) ? n : slow_g(v, buf);
}
}  // namespace

size_t fmt_g(double v, char* buf) {
  return g_text(v, buf);
}

size_t fmt_fixed(double v, int decimals, char* buf) {
  uint64_t k;
  if (decimals >= 0 && decimals <= 9 && scaled_round(v, decimals, &k))
    return put_fixed(std::signbit(v), k, decimals, buf);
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
  char* o = buf;
  uint64_t a = uint64_t(v);
  if (v < 0) {
    *o++ = '-';
    a = 0 - a;
  }
  if (a < 10000) {  // readings and line numbers: no loop
    uint32_t u = uint32_t(a);
    if (u < 10) {
      *o = char('0' + u);
      return size_t(o + 1 - buf);
    }
    if (u < 100) {
      put_pair(o, u);
      return size_t(o + 2 - buf);
    }
    uint32_t hi = u / 100;
    if (hi < 10) {
      *o++ = char('0' + hi);
    } else {
      put_pair(o, hi);
      o += 2;
    }
    put_pair(o, u - hi * 100);
    return size_t(o + 2 - buf);
  }
  char* end = o + digit_count(a);
  digits_before(a, end);
  return size_t(end - buf);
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

namespace {

// Everything else: error codes, special formats, scaling and printf formats. Kept out of line:
// the fields above then need no stack frame of this size.
__attribute__((noinline)) size_t format_slot(const ValueSlot& v, uint32_t flags, char* buf) {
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

}  // namespace

namespace {

// A slot's value by the fast path its format allows, with a point for a decimal; 0 when the
// value needs format_slot. *from_float tells a float's text ("inf" and "nan" among them).
inline __attribute__((always_inline)) size_t fast_text(const ValueSlot& v, char* buf,
                                                       bool* from_float) {
  switch (v.fast) {
    case SLOT_FAST_CENTI:
      if (v.kind == VK_I16 && (v.raw & 0xFFFFFF00u) != 0x7D00u) {
        *from_float = false;
        return fmt_centi(int32_t(v.raw), buf);
      }
      break;
    case SLOT_FAST_PLAIN:
      if (v.kind == VK_I16 ? (v.raw & 0xFFFFFF00u) != 0x7D00u : v.kind >= VK_U16) {
        bool is_signed = v.kind == VK_I16 || v.kind == VK_I32;
        *from_float = false;
        return fmt_int(is_signed ? int64_t(int32_t(v.raw)) : int64_t(v.raw), buf);
      }
      [[fallthrough]];
    case SLOT_FAST_G:
      if (v.kind == VK_F32 && (v.raw & 0xFF000000u) != 0xFD000000u) {
        *from_float = true;
        return g_text(double(f32_from_bits(v.raw)), buf);
      }
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

size_t Decoder::format_value(int s, char* buf) const {
  const ValueSlot& v = slot[s];
  // The fields of nearly every line first, decided by what the slot's format allows.
  bool from_float = false;
  if (size_t n = fast_text(v, buf, &from_float)) {
    if (flags & DEC_DECIMAL_COMMA) {
      if (from_float) {
        if (char* dot = static_cast<char*>(std::memchr(buf, '.', n))) *dot = ',';
      } else if (v.fast == SLOT_FAST_CENTI) {
        buf[n - 3] = ',';
      }
    }
    return n;
  }
  return format_slot(v, flags, buf);
}

size_t Decoder::format_json_number(int s, char* buf) const {
  const ValueSlot& v = slot[s];
  bool from_float = false;
  size_t n = fast_text(v, buf, &from_float);
  // A float's text is a number when the value is finite and the point stays a point.
  if (n && from_float && (((v.raw >> 23) & 0xFF) == 0xFF || (flags & DEC_DECIMAL_COMMA))) return 0;
  return n;
}

double Decoder::shown_value(int s, double computed) const {
  char buf[72];
  size_t n = format_value(s, buf);
  double shown;
  auto r = std::from_chars(buf, buf + n, shown);
  return r.ec == std::errc() && r.ptr == buf + n ? shown : computed;
}

}  // namespace qlx
