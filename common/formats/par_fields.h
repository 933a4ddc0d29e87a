#pragma once
// One table of the parameter set's fields: where each lives in the image, how wide it is,
// how the text file writes and reads it. Parsing, building and the text file all walk it.
#include <cstddef>
#include <cstdint>

#include "common/formats/d_node.h"

namespace qlx {

enum ParFieldType : uint8_t {
  PF_U32,   // unsigned integer
  PF_I32,   // signed integer (sign-extended from the image width)
  PF_F32,   // IEEE single in the image, double in d_node
  PF_TEXT,  // fixed-width text field
};

enum ParTextConv : uint8_t {
  PT_UNSIGNED,  // unsigned decimal
  PT_SIGNED,    // signed decimal (stored in the field's width)
  PT_FLOAT,
  PT_TEXT,
};

enum ParFieldPart : uint8_t { PP_OS, PP_USER, PP_GSM, PP_CHANNEL, PP_X };

struct ParField {
  const char* key;  // text key, arrays with "[]": "os.koeffs[]", "channel[].physkan"
  ParFieldPart part;
  ParFieldType type;
  ParTextConv conv;
  uint16_t image_offset;  // in the image, or in the channel record
  uint8_t width;          // bytes in the image (text: field width)
  uint8_t count;          // array elements (1 for a scalar)
  size_t member;          // offset in DNode, or in DNodeChannel for channel fields
};

// In the order of the text file.
const ParField* par_fields(size_t* count);
// The field of a key with its index removed ("channel[].id"); nullptr when unknown.
const ParField* par_field_find(const char* key, size_t len);

// Element i of a field of `node` (channel fields: of channel `ch`).
void* par_field_ptr(DNode& node, const ParField& f, int ch, int i);
const void* par_field_ptr(const DNode& node, const ParField& f, int ch, int i);
// Bytes of element i in an image whose channel records begin at 768.
size_t par_field_image_pos(const ParField& f, int ch, int i);

}  // namespace qlx
