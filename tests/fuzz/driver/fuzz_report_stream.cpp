// Any bytes as the report stream of a remote driver on the network: rebuilt into lines and
// binary frames and interpreted as the client thread does, with a sensor scan waiting, a
// read-out and a picture fetch open, so every kind of report has somewhere to go.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "driver/client/client_state.h"
#include "driver/client/report_interpreter.h"
#include "driver/client/report_stream.h"
#include "tests/fuzz/driver/fuzz_driver_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlx;
  static std::FILE* sink = [] {
    fuzz::quiet_program();
    return std::fopen("/dev/null", "wb");
  }();
  auto cs = std::make_unique<ClientState>();
  cs->hooks.selected_serial = [] { return 0x00ABCDL; };
  cs->cancel = [] {};
  scan_reset(cs->scan);
  cs->status.upload_file = sink;
  cs->status.upload_address = 0x1000;
  cs->status.fetch_file = sink;
  cs->status.fetch_active = true;
  ReportStream stream;
  for (size_t i = 0; i < size; ++i) {
    switch (stream.feed(data[i])) {
      case ReportStream::Line:
      case ReportStream::Frame:
        interpret_report(*cs, stream.line(), stream.length());
        break;
      case ReportStream::TooLong:
        // The client drops the connection; a new one starts a fresh stream.
        stream.reset();
        break;
      case ReportStream::More:
        break;
    }
  }
  char buf[300];
  while (drv_next_report(*cs, buf) > 0) {
  }
  return 0;
}
