/*
 * Lists the differences between two parameter sets as lines of name, old value and new value.
 * Fields with a form row come first, under their labels and as the form displays them; the walk
 * through the field table then adds what no form row has covered. The sets of member offsets
 * connect the two passes and keep a field from being listed again in raw form. Each line goes
 * through add, which drops equal texts and hides secret values.
 */
#include "common/formats/param_changes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "common/formats/battery_bits.h"
#include "common/formats/par_fields.h"
#include "common/formats/vp_help.h"

namespace qlx {
namespace {

// Covers the raw listing only; form rows carry their own secret flag. A new secret field without a
// form row has to be added here.
bool is_secret_key(const char* key) {
  return std::strcmp(key, "gsm_etal.gsm_pin") == 0 || std::strcmp(key, "gsm_etal.ppppass") == 0 ||
         std::strcmp(key, "gsm_etal.api_key") == 0;
}

// Built piece by piece: GCC 12 warns wrongly (-Wrestrict) about "'" + text + "'".
std::string quoted(const char* text) {
  std::string out(1, '\'');
  out += text;
  out += '\'';
  return out;
}

std::string element_text(const DNode& n, const ParField& f, int ch, int i) {
  const void* p = par_field_ptr(n, f, ch, i);
  char buf[64];
  if (f.part == PP_X) {
    std::snprintf(buf, sizeof buf, "%u", unsigned(*static_cast<const uint8_t*>(p)));
    return buf;
  }
  switch (f.type) {
    case PF_F32:
      std::snprintf(buf, sizeof buf, "%g", *static_cast<const double*>(p));
      return buf;
    case PF_TEXT:
      return quoted(static_cast<const char*>(p));
    case PF_I32:
      std::snprintf(buf, sizeof buf, "%d", *static_cast<const int32_t*>(p));
      return buf;
    default:
      std::snprintf(buf, sizeof buf, "%u", *static_cast<const uint32_t*>(p));
      return buf;
  }
}

void add(std::vector<std::string>& out, const std::string& name, const std::string& a,
         const std::string& b, bool secret) {
  // The comparison uses the real texts, before they are masked. A changed PIN is therefore still
  // reported, as "*** -> ***".
  if (a == b) return;
  out.push_back(name + ": " + (secret ? "***" : a) + " -> " + (secret ? "***" : b));
}

}  // namespace

std::vector<std::string> param_changes(const DNode& before, const DNode& after,
                                       const std::vector<FormTable>& extra) {
  std::vector<std::string> out;
  // Two sets are needed because node offsets count from DNode and channel offsets from
  // DNodeChannel, so equal numbers can mean different fields.
  std::set<size_t> node_members, channel_members;
  size_t ng = 0, nc = 0;
  const FormField* g = global_fields(&ng);
  const FormField* c = channel_fields(&nc);

  auto walk = [&](const FormField* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (rows[i].channel) continue;
      // Marked even if the value did not change, since the field is covered by its form row either
      // way.
      node_members.insert(rows[i].member);
      add(out, rows[i].label, form_display(before, rows[i], 0), form_display(after, rows[i], 0),
          rows[i].secret);
    }
  };
  walk(g, ng);

  bool x_shown = false;
  // The larger count is used, so a channel that exists on just one side is compared too.
  uint32_t channels = std::max(before.os.anz_lkan, after.os.anz_lkan);
  if (channels > PAR_CHANNELS) channels = PAR_CHANNELS;
  for (uint32_t ch = 0; ch < channels; ++ch) {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "Channel #%u ", ch + 1);
    for (size_t i = 0; i < nc; ++i) {
      const FormField& f = c[i];
      if (f.kind == FK_XBYTES) {
        // The bytes as each side's type shows them; a type without them lists nothing.
        uint32_t ca = type_caps(before.channel[ch].physkan) & (CAP_X8 | CAP_X16);
        uint32_t cb = type_caps(after.channel[ch].physkan) & (CAP_X8 | CAP_X16);
        // Both sides are shown with the combined capabilities, so the two texts have the same form
        // even when the channel type changed.
        if (ca || cb) {
          // Once a channel has shown its x bytes, the raw listing of the x area further down is
          // left out as a whole.
          x_shown = true;
          add(out, prefix + std::string(f.label), xbytes_show(before, int(ch), ca | cb),
              xbytes_show(after, int(ch), ca | cb), false);
        }
        continue;
      }
      channel_members.insert(f.member);
      add(out, prefix + std::string(f.label), form_display(before, f, int(ch)),
          form_display(after, f, int(ch)), f.secret);
    }
  }
  // These rows must be walked before the field table, because the walk also marks their members as
  // covered.
  for (const FormTable& t : extra) walk(t.rows, t.count);

  // The battery as "Battery:" and "%" show it, not as 17 raw numbers.
  add(out, "Battery", battery_date_text(before), battery_date_text(after), false);
  add(out, "Battery used", std::to_string(batbits_percent(before.gsm_etal.batbits)) + " %",
      std::to_string(batbits_percent(after.gsm_etal.batbits)) + " %", false);

  size_t nf = 0;
  const ParField* fields = par_fields(&nf);
  for (size_t k = 0; k < nf; ++k) {
    const ParField& f = fields[k];
    // The two battery fields are already covered by the lines above, and the cookie is left out of
    // the list.
    if (std::strcmp(f.key, "user.cookie") == 0 || std::strcmp(f.key, "gsm_etal.batbits[]") == 0 ||
        std::strcmp(f.key, "gsm_etal.LastBatChange") == 0) {
      continue;
    }
    if (f.part == PP_CHANNEL) {
      if (channel_members.count(f.member)) continue;
      for (uint32_t ch = 0; ch < channels; ++ch) {
        char name[48];
        // Skips the 10 characters of "channel[].", so "channel[].steilheit" is shown as
        // "steilheit" behind the channel number, which counts from 1 here.
        std::snprintf(name, sizeof name, "Channel #%u %s", ch + 1, f.key + 10);
        add(out, name, element_text(before, f, int(ch), 0), element_text(after, f, int(ch), 0),
            false);
      }
      continue;
    }
    if (f.part == PP_X) {
      if (x_shown) continue;
      // The row's count is 0, so the loop runs over the whole array and names just the bytes that
      // differ.
      for (int i = 0; i < PAR_X_MAX; ++i) {
        if (before.x[i] == after.x[i]) continue;
        char name[16];
        std::snprintf(name, sizeof name, "x[%d]", i);
        add(out, name, element_text(before, f, 0, i), element_text(after, f, 0, i), false);
      }
      continue;
    }
    if (node_members.count(f.member)) continue;
    for (int i = 0; i < f.count; ++i) {
      std::string name = f.key;
      // Replaces the empty brackets at the end of the key: "os.koeffs[]" with element 3 becomes
      // "os.koeffs[3]".
      if (f.count > 1) name = name.substr(0, name.size() - 2) + "[" + std::to_string(i) + "]";
      add(out, name, element_text(before, f, 0, i), element_text(after, f, 0, i),
          is_secret_key(f.key));
    }
  }
  return out;
}

}  // namespace qlx
