#pragma once
// The parameter set as text: "+D V2.00" and one "value<TAB> key" line per field.
#include <cstdio>
#include <string>

#include "common/formats/d_node.h"

namespace qlx {

class Decoder;

// Writes the text of ps.d_node (its texts in UTF-8): 0, or -19 when the receiver_mail line cannot
// be written.
int par_text_write(const ParState& ps, FILE* f);
// Reads a text into ps.d_node; the os part only with `full`. Returns the number of entry lines
// (1 or more) or -1 no extension, -3 log beside the input not creatable, -20 cannot open,
// -21 only comments, -22 not "+D V2.00", -23 line without TAB, -24 index without "]",
// -25 index out of range, -26 cannot close, -27 a text the logger's code page cannot hold.
// The log beside the input becomes the conversion log of `conv` (program-wide when null)
// while the text is read. Texts are taken as UTF-8 when they are UTF-8 and as the device's
// 8-bit text otherwise; for -27, *problem (when given) names the field and the character.
int par_text_read(ParState& ps, const char* path, bool full, Decoder* conv = nullptr,
                  std::string* problem = nullptr);

// A value that does not fit its field, found by par_text_read_checked.
constexpr int PAR_TEXT_BAD_VALUE = -27;
struct ParTextProblem {
  int line = 0;     // in the file, from 1
  std::string key;  // with its index: "channel[3].physkan"
  std::string why;
};
// The same, for a text that must be taken exactly as written: a number outside its field's
// range or no number at all stops the read with PAR_TEXT_BAD_VALUE and the problem filled.
int par_text_read_checked(ParState& ps, const char* path, bool full, ParTextProblem& problem,
                          Decoder* conv = nullptr);

}  // namespace qlx
