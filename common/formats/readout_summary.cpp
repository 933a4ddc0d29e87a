/*
 * Condenses one decoding run into a ReadoutSummary. During the run the decoder calls the sink,
 * which counts readings and events and sorts header texts by their prefix; the result and error
 * count are added afterwards.
 */
#include "common/formats/readout_summary.h"

#include <cstdlib>
#include <string_view>

#include "common/core/code_page.h"
#include "common/formats/readout_decoder.h"

namespace qlx {

namespace {

class SummarySink final : public ReadingSink {
 public:
  explicit SummarySink(ReadoutSummary& s) : s_(s) {}
  bool in_summary = false;

  void columns(const Decoder&, const uint8_t*, int) override {}
  void reading(const Decoder&, uint32_t time, const uint8_t*, int) override {
    ++s_.readings;
    if (!time) return;
    // Zero means unknown, so the first nonzero time stays while later ones only move last_time.
    if (!s_.first_time) s_.first_time = time;
    s_.last_time = time;
  }
  void event(const char*, size_t, uint32_t) override { ++s_.events; }
  void header(const char* text, size_t len) override {
    std::string_view t(text, len);
    std::string line = text_to_utf8(t);
    if (t.rfind("<PARAMETER_SET: ", 0) == 0 && t.size() > 17) {
      // The prefix takes 16 characters and the closing '>' one: "<PARAMETER_SET: a.par>" has 22,
      // which leaves 5 for the path.
      s_.parameter_sets.push_back(text_to_utf8(t.substr(16, t.size() - 17)));
    } else if (t.rfind("<PERIOD: ", 0) == 0) {
      // Conversion stops at the blank: "60 sec>" gives 60.
      s_.period_s = uint32_t(std::strtoul(std::string(t.substr(9)).c_str(), nullptr, 10));
    } else if (t.rfind("<TIME: ", 0) != 0) {
      // Neither set, period nor clock: what the decoder says at the end.
      s_.summary.push_back(line);
      return;
    }
    s_.header.push_back(std::move(line));
  }

 private:
  ReadoutSummary& s_;
};

}  // namespace

int readout_summarise(Decoder& dec, const std::string& path, ReadoutSummary& out) {
  out = ReadoutSummary{};
  SummarySink sink(out);
  out.result = dec.readout_export(path.c_str(), -1, sink);
  out.error_count = dec.error_count;
  dec.conv_close();
  return out.result;
}

}  // namespace qlx
