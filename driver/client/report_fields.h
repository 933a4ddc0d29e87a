#pragma once
// The field reader of report lines ("$F", "$H", "$X", "$R", "$C", "$B"): up to ten items,
// each an optional tag and a decimal, hexadecimal or quoted text value.
#include <cstdint>

namespace qlx {

constexpr int REPORT_FIELDS_MAX = 10;
constexpr int FIELD_NO_TAG = 0;
constexpr int FIELD_BAD_TAG = -1;

struct ReportFields {
  int count = 0;
  // The tag letter, FIELD_NO_TAG, or FIELD_BAD_TAG when the tag was not followed by ':'.
  int tag[REPORT_FIELDS_MAX] = {};
  bool has_value[REPORT_FIELDS_MAX] = {};
  long value[REPORT_FIELDS_MAX] = {};
  // A quoted text (without the quotes), else null. Points into `copy`.
  const char* text[REPORT_FIELDS_MAX] = {};
  char copy[256] = {};

  long num(int i, long dflt = 0) const { return i < count && has_value[i] ? value[i] : dflt; }
  const char* str(int i) const { return i < count && text[i] ? text[i] : ""; }
};

// Reads the items of text (the part after the two kind characters); returns their number.
int report_fields(const char* text, ReportFields& out);

}  // namespace qlx
