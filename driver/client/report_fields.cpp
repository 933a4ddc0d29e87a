/*
 * Splits a report text into numbered items, working on a private copy so that quoted texts can be
 * terminated in place.
 */
#include "driver/client/report_fields.h"

#include <cstdlib>
#include <cstring>

namespace qlx {

static bool is_tag(char c) {
  return (c >= 'A' && c <= 'z') || c == '#' || c == '*';
}

// For example "0 N:3 #:$1F" gives three items with tags none, 'N' and '#' and values 0, 3 and 31.
int report_fields(const char* text, ReportFields& f) {
  f = ReportFields{};
  std::strncpy(f.copy, text, sizeof f.copy - 1);
  char* p = f.copy;
  int n = 0;
  for (; n < REPORT_FIELDS_MAX; n++) {
    while (*p == ' ') p++;
    if (*p == 0) break;
    if (is_tag(*p)) {
      f.tag[n] = *p++;
      if (*p != 0) {
        if (*p != ':') f.tag[n] = FIELD_BAD_TAG;
        p++;
      }
    }
    if ((*p >= '0' && *p <= '9') || *p == '-') {
      f.value[n] = std::strtol(p, &p, 10);
      f.has_value[n] = true;
    } else if (*p == '$') {
      f.value[n] = long(std::strtoul(p + 1, &p, 16));
      f.has_value[n] = true;
    } else if (*p == '\'') {
      // The pointer refers to this object's own copy; a copied ReportFields would still point into
      // the source.
      f.text[n] = ++p;
      char* q = std::strchr(p, '\'');
      if (q) {
        *q = 0;
        p = q + 1;
      } else {
        p += std::strlen(p);
      }
    } else if (*p == 0) {
      n++;  // a tag at the very end is still an item
      break;
    }
  }
  f.count = n;
  return n;
}

}  // namespace qlx
