#pragma once
// The controls of the parameter dialogs as tables: for each control the field of d_node it
// edits, how it shows and reads that field (base, limits, unit list, check-box values), when
// it is shown (a bit of os.visbits or os.hk_bitmask, the sensor type's capabilities), its
// colour cue and its place in the dialog. One walk over a table fills, stores, shows or hides
// the controls; the change listing and the headless tools read the same rows, so a field
// is described once.
//
// A later dialog adds its own table: a `static const FormField ROWS[] = {...}` in its own
// source file (the network settings beside their dialog's other helpers, for example), with
// `area` FA_OTHER and the offsets made with FORM_NODE / FORM_CHANNEL; it fills and stores
// its controls with form_fill / form_store like the parameter dialog, and hands the table to
// param_changes so that its fields are listed under their captions. A kind that no existing
// one fits (an IP address, say) goes into FormKind and into the switch of form_fill and
// form_store in form_fields.cpp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/formats/d_node.h"

namespace qlx {

enum FormArea : uint8_t { FA_GLOBAL, FA_BUS, FA_CHANNEL, FA_OTHER };

enum FormKind : uint8_t {
  FK_INT,     // edit: integer in `base`, min ... max, shown with `format`
  FK_PERIOD,  // edit and unit list ("sec", "min", "hr"); 2-second units in d_node
  FK_TEXT,    // edit of at most `max` characters; written only when it differs
  FK_CHAR,    // edit of one character (a code below '0' is stored as '0')
  FK_FLOAT,   // edit: float_show / float_read
  FK_LIST,    // list box: the item index
  FK_CHECK,   // check box: `on` / `off` into the bits outside `keep`
  FK_TYPE,    // the sensor-type list of a channel (type_list)
  FK_XBYTES,  // the extra bytes of a digital sensor (xbytes_show / xbytes_store)
};

// When a control is shown.
enum FormVis : uint8_t {
  FV_ALWAYS,
  FV_NEVER,
  FV_VISBITS,        // os.visbits has any of vis_bits
  FV_HKMASK,         // os.hk_bitmask has any of vis_bits
  FV_CAPS,           // the channel's type capabilities have any of vis_bits
  FV_CAPS_MEASURED,  // ... and the channel's "no measure" bit is clear
};

// How a check box reads its field.
enum FormCheck : uint8_t {
  FC_BIT,      // checked when the field has `on`
  FC_NOT_OFF,  // checked unless the field is `off`
  FC_NONZERO,  // checked when the field is not 0
};

enum FormCue : uint8_t { CUE_NONE, CUE_RED_UNCHECKED, CUE_YELLOW_UNCHECKED, CUE_AQUA_CHECKED };

// When a control is read back into d_node.
enum FormStore : uint8_t {
  FS_ALWAYS,            // also while hidden: it holds what the fill put there
  FS_IF_ENABLED,        // only while the edit is enabled
  FS_IF_SHOWN_ENABLED,  // only while shown and enabled
  FS_IF_SHOWN_CHECKED,  // check box: `on` only while shown and checked
};

struct FormField {
  const char* name;     // object name of the control
  const char* caption;  // its label in the dialog
  const char* label;    // its name in the change listing
  FormArea area;
  FormKind kind;
  bool channel;   // member lies in DNodeChannel (else in DNode)
  size_t member;  // offset of the field
  int base;
  int64_t min, max;    // limits; FK_TEXT: max characters
  const char* format;  // FK_INT: "%d", "%02X", ...
  uint32_t on, off, keep;
  FormCheck test;
  FormVis vis;
  uint32_t vis_bits;
  FormCue cue;
  FormStore store;
  const char* items;  // FK_LIST: the items joined by '|'
  const char* hint;   // tool tip
  uint8_t row, col;   // place in its area (check boxes: the row of boxes and their order)
  bool is_signed;     // the field holds an int32_t
  bool secret;        // shown as "***" in listings
};

#define FORM_NODE(part, type, m) (offsetof(DNode, part) + offsetof(type, m))
#define FORM_CHANNEL(m) offsetof(DNodeChannel, m)

// The controls of "Global Parameters" and "Sensor Power and Bus Settings", in the order
// they are stored.
const FormField* global_fields(size_t* count);
// The controls of "Channel Parameters", in the order they are stored.
const FormField* channel_fields(size_t* count);
// A row of either table by control name; nullptr when unknown.
const FormField* form_field_find(const char* name);

// The state of one control, as the dialog (or a tool) holds it.
struct FieldValue {
  std::string text;  // edits
  int index = 0;     // unit index of a period, item of a list, position in the type list;
                     // for a list or type an index outside what it offers (-1, or the entry
                     // of unlisted_text) keeps the stored value
  bool checked = false;
  bool shown = true;
  bool enabled = true;
};

// The field's value into the control's state (channel fields: of channel ch).
void form_fill(const DNode& node, const FormField& f, int ch, FieldValue& v);
// The control's state into the field; corrections of the user's text count in `errors` and
// are left in v.text. `fill_caps`: the capabilities of the type the channel area was filled
// for (FK_XBYTES is read in the layout it was shown in).
void form_store(DNode& node, const FormField& f, int ch, FieldValue& v, int& errors,
                uint32_t fill_caps = 0);
// Why the control's text cannot be stored, naming the field; empty when it can. An integer
// field whose text does not begin with a number is refused (it would be read as 0: net 00,
// no alarm period), instead of being corrected like a number out of its limits.
std::string form_refusal(const FormField& f, const FieldValue& v);
// The user's note of a correction form_store made: "LABEL: 'TYPED' corrected to 'NOW'".
std::string form_correction_text(const FormField& f, const std::string& typed,
                                 const std::string& now);
// The entry a list shows for a stored value it does not offer: "<?7?>".
std::string unlisted_text(uint32_t value);

// Whether the control is shown; caps and action of the channel shown.
bool form_visible(const DNode& node, const FormField& f, uint32_t caps, uint32_t action);
// The field's value as the dialog shows it ("10 min", "on", "Smart", a type name).
std::string form_display(const DNode& node, const FormField& f, int ch);

// The unit list of the periods.
extern const char* const PERIOD_UNITS[3];

// The type codes offered for channel ch: its fixed type when it has one (channels 1 to 12),
// else the flexible types up to the first 255. At most 20.
std::vector<uint32_t> type_list(const DNode& node, int ch);
// The type a channel is stored with: the listed type at `index`; the stored one when the
// list is empty, so a channel without offered types keeps what it had.
uint32_t type_at(const DNode& node, int ch, int index);

// The extra bytes of channel ch for a type with caps: 8 "%d" or 16 "%02X" joined by blanks;
// empty for a type without them. *missing: the x area is too short for every channel.
std::string xbytes_show(const DNode& node, int ch, uint32_t caps, bool* missing = nullptr);
// Reads them back (8 decimal or 16 hex numbers, each 0 ... 255); a missing, negative or too
// big number counts an error.
void xbytes_store(DNode& node, int ch, uint32_t caps, const std::string& text, int& errors);

// "Parameter Set:": "%06X_" and the cookie as YYYYMMDDhhmmss.
std::string parset_text(const DNode& node);
// "Battery:": the date of the last battery change, or "(unknown)".
std::string battery_date_text(const DNode& node);

}  // namespace qlx
