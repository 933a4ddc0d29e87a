#pragma once
// A daemon started before its dongles: it says why none is open and opens them once they
// are plugged in, instead of serving an empty driver without a word.
#include <string>

namespace qlx {

// "0 interfaces", "1 interface", "2 interfaces" (a failed open counts as none).
inline std::string interfaces_text(int opened) {
  if (opened < 0) opened = 0;
  return std::to_string(opened) + (opened == 1 ? " interface" : " interfaces");
}

// The text for a look that found no usable dongle, e.g. for the journal.
const char* no_dongle_reason(int dongles, int inaccessible, bool failed);

class DongleWatch {
 public:
  // Called with the result of the first driver_open(); says why when nothing opened. Looks
  // again every `look_every_ms` of real time.
  explicit DongleWatch(int opened, unsigned look_every_ms = 2000);
  // Between clients: while no dongle is open, looks for one every few seconds and opens the
  // driver when one is there. Returns the number of open interfaces once it did, else 0.
  int poll();

 private:
  unsigned look_every_ms_;
  unsigned long long next_look_ = 0;
  const char* last_reason_ = nullptr;
};

}  // namespace qlx
