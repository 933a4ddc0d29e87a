// Any bytes as a sequence of HELLO messages of any length and the list operations between
// them: each step is an operation byte and its operands; a message is copied into a buffer of
// exactly its own length, so reading past its end is caught.
#include <cstdint>
#include <cstring>
#include <memory>

#include "driver/radio/device_list.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t byte() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  uint32_t u24() { return (uint32_t(byte()) << 16) | (uint32_t(byte()) << 8) | byte(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlx;
  DeviceList list;
  Reader r{data, size};
  uint32_t now = 0x40000000u + r.u24();
  int interfaces = 1 + r.byte() % 8;
  uint32_t serials[8] = {0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700, 0x800};
  ListReports out;
  while (r.left > 0) {
    uint8_t op = r.byte();
    now += op >> 5;  // later steps come up to 7 seconds after the one before
    switch (op & 7) {
      case 0:
      case 1:
      case 2: {
        size_t n = r.byte();
        if (n > r.left) n = r.left;
        // Never null, even when empty, as the driver's buffers are.
        std::unique_ptr<uint8_t[]> msg(new uint8_t[n]);
        if (n > 0) std::memcpy(msg.get(), r.p, n);
        r.p += n;
        r.left -= n;
        list.hello_process(msg.get(), int(n), interfaces, now, out);
        break;
      }
      case 3:
        list.age(now);
        break;
      case 4:
        list.report(r.byte() % 3, now, serials, interfaces, out);
        break;
      case 5: {
        uint32_t serial = r.u24();
        int net = r.byte();
        list.select(serial, net, 0, interfaces, out);
        break;
      }
      case 6:
        now += uint32_t(r.byte()) * 16;  // a long silence
        break;
      default:
        list.find(r.u24(), nullptr);
        break;
    }
    out.clear();
  }
  return 0;
}
