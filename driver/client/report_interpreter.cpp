/*
 * Sorts each incoming report by its second character and turns it into state changes, history
 * lines, beeps or file writes. Binary frames go to binary_frame with their full length, while text
 * lines are first copied and terminated for the field reader. Prompts, the cancel marker and the
 * driver identification end a batch through batch_over. The cancel flags in the link state decide
 * which prompts count, so the stray-prompt deadline must be handled before the dispatch.
 */
#include "driver/client/report_interpreter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/binfield.h"
#include "common/core/log.h"
#include "common/core/program_side.h"
#include "driver/client/report_fields.h"
#include "driver/client/report_parts.h"

namespace qlx {

static void beep(Beep b) {
  program_side().beep(b);
}

static void do_cancel(ClientState& cs) {
  if (cs.cancel) cs.cancel();
}

// Puts a raw line into the history; anything past 255 bytes is cut.
static void show(ClientState& cs, const uint8_t* line, int len) {
  if (len > 255) len = 255;
  queue_put_drop(cs.history, uint32_t(len), line);
}

static void batch_over(ClientState& cs) {
  cs.link.link_status = 0;
  cs.link.watchdog = 0;
}

// A steady clock keeps the deadline in prompt correct when the system time is changed.
static int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// "$>": the end of the batch, unless it is a cancel's second prompt.
static void prompt(ClientState& cs) {
  LinkWords& l = cs.link;
  if (l.cancel_marker) return;  // the marker line ends the cancel
  // The exchange clears the deadline as it reads it, so one cancel can swallow at most one extra
  // prompt. A prompt arriving after the deadline ends the batch as usual.
  int64_t until = l.stray_prompt_until.exchange(0);
  if (until && steady_ms() < until) return;
  // The remote sends both prompts at once; half a second covers any network's gap.
  if (l.cancel_sent.exchange(false)) l.stray_prompt_until = steady_ms() + 500;
  batch_over(cs);
}

static void driver_ident(ClientState& cs, const char* text) {
  ReportFields f;
  report_fields(text, f);
  int type = int(f.num(0)), status = int(f.num(1));
  long serial = f.num(2);
  cs.link.driver_type = type;
  cs.status.camera_interface = type == DRIVER_NETIF_CAMERA;
  if (type == DRIVER_GPRS)
    history_put(cs, "#TCP: GPRS-Server(Driver:%d)", type);
  else if (type == DRIVER_NETIF)
    history_put(cs, "#TCP: HV6(Driver:%d)", type);
  else if (type == DRIVER_NETIF_CAMERA)
    history_put(cs, "#TCP: HV6-CAM(Driver:%d)", type);
  else
    history_put(cs, "#Unknown Driver: %d %d", type, status);
  // The serial number is reported only with status 0; with other statuses the field is not shown.
  if (status == 0 && serial != 0) history_put(cs, "#Driver Serial No.: #%06X", unsigned(serial));
  if (status == -1)
    history_put(cs, "#ERROR: Driver Busy!");
  else if (status != 0)
    history_put(cs, "#ERROR: Code %d", status);
  if (status != 0) beep(Beep::Stop);
  cs.status.driver_status = status;
}

static void interface_line(ClientState& cs, const char* text) {
  ReportFields f;
  report_fields(text, f);
  // A '*' item carries the number of dongles; lines without it describe a single dongle.
  if (f.count > 0 && f.tag[0] == '*') {
    int count = int(f.num(0));
    cs.status.dongle_count = count;
    if (count == 0)
      history_put(cs, "#ERROR: No Wireless USB-Dongle found!");
    else
      history_put(cs, "#Found %d Wireless USB-Dongle(s):", count);
    cs.status.interfaces_shown -= 99;
    return;
  }
  // index, N, T, #, V, F, E, R, X
  int index = int(f.num(0));
  uint32_t serial = uint32_t(f.num(3));
  // The bound protects the array only: a dongle with an index outside 0..7 is still listed in the
  // history, but its serial is not kept.
  if (index >= 0 && index < 8) cs.status.dongle_serials[index] = serial;
  // The version field counts sixteenths, so 40 is shown as V2.5.
  history_put(cs, "#Dongle %d: #%X (%d MHz) V%.1f '%s'", index, serial, int(f.num(5)),
              double(f.num(4)) * 0.0625, f.str(1));
  // A missing field reads as 0, so a line without the T item also gives the warning.
  if (f.num(2) != 3 || f.num(6) != 0) {
    history_put(cs, "#*** Warning: Interface %d not OK", index);
    beep(Beep::Stop);
  }
}

// A zero or missing value leaves the earlier one standing, so a line may update just one of the
// two. The echo flag chooses which rate the first value goes to.
static void progress_line(ClientState& cs, const char* text, bool echo) {
  ReportFields f;
  report_fields(text, f);
  long a = f.num(0), b = f.num(1);
  if (a != 0) (echo ? cs.status.echo_rate : cs.status.progress) = int(a);
  if (b != 0) cs.status.signal = int(b);
}

// Binary report frames: "$*", type, n, [address], data.
static void binary_frame(ClientState& cs, const uint8_t* line, int t) {
  if (t < 4) return;
  char type = char(line[2]);
  const uint8_t* data4 = line + 4;  // unaddressed data
  int n4 = t - 4;
  // Addressed frames carry four more header bytes, high byte first. A frame of 12 bytes thus has 8
  // data bytes when read as unaddressed and 4 when read as addressed.
  bool addressed_ok = t >= 8;
  uint32_t address = addressed_ok ? get_u32_be(line + 4) : 0;
  const uint8_t* data8 = line + 8;
  int n8 = t - 8;
  DriverStatus& st = cs.status;
  SharedBuffers& b = cs.buffers;
  switch (type) {
    case 'G': {
      std::FILE* f = st.fetch_file;
      if (!st.fetch_active || !f) return;
      // On a failed write fetch_active is cleared, so the remaining frames of the transfer are
      // dropped by the test above and the message appears once. The file is not closed here.
      if (n4 > 0 && std::fwrite(data4, 1, size_t(n4), f) != size_t(n4)) {
        do_cancel(cs);
        st.fetch_active = false;
        message_box(3, "File Upload");
        return;
      }
      st.fetch_count += n4;
      st.bytes_received += n4;
      return;
    }
    case 'S':
      std::memcpy(b.band_scan, data4, size_t(n4 < 128 ? n4 : 128));
      return;
    case 'I':
      // Taken whole or not at all: a frame of another length leaves the previous identification in
      // place.
      if (n4 >= 31 && n4 <= 128) {
        std::memcpy(b.ident, data4, size_t(n4));
        b.ident_length = n4;
      }
      return;
    case 'C':
      // Compared as an offset into the image: an address near the top of the range would
      // otherwise wrap round past the end check and land far outside the image.
      if (addressed_ok && n8 >= 1 && n8 <= 128 && address >= uint32_t(SharedBuffers::PAR_BASE) &&
          address - uint32_t(SharedBuffers::PAR_BASE) < uint32_t(SharedBuffers::PAR_SIZE - n8))
        std::memcpy(b.par_image + (address - SharedBuffers::PAR_BASE), data8, size_t(n8));
      return;
    // 'M' starts the measure buffer afresh and 'N' appends to it, so an 'M' frame must come first
    // or the new data lands behind the old.
    case 'M':
      if (addressed_ok && n8 >= 1 && n8 <= 512) {
        std::memcpy(b.measure, data8, size_t(n8));
        b.measure_length = n8;
      }
      return;
    case 'N':
      if (addressed_ok && n8 > 0) {
        int have = b.measure_length;
        // Takes only what still fits: with 500 bytes held, a frame of 20 adds 12 and the rest is
        // dropped.
        int take = n8 < 512 - have ? n8 : 512 - have;
        if (take > 0) {
          std::memcpy(b.measure + have, data8, size_t(take));
          b.measure_length = have + take;
        }
      }
      return;
    case 'U': {
      std::FILE* f = st.upload_file;
      if (!f || !addressed_ok || n8 <= 0 || upload_stopped(cs)) return;
      // The file is written strictly in sequence, without seeking, so each frame must start where
      // the last one ended. A gap or a repeated frame stops the upload, and the halted flag makes
      // later frames return at the test above.
      if (int(address) != st.upload_address) {
        stop_upload(cs);
        do_cancel(cs);
        message_box(3, "Upload: Expected/Received Adr: %d/%d!", int(st.upload_address),
                    int(address));
        return;
      }
      if (std::fwrite(data8, 1, size_t(n8), f) != size_t(n8)) {
        stop_upload(cs);
        do_cancel(cs);
        message_box(3, "Upload: Write to file!");
        return;
      }
      st.bytes_received += n8;
      // Moves the expected address on: after 128 bytes at 0 the next frame must carry 128.
      st.upload_address += n8;
      return;
    }
    default:
      history_put(cs, "$*%c(%d)...", type, t);
  }
}

// The text after the kind letter, with one leading space skipped.
static const char* after_space(const char* s) {
  return *s == ' ' ? s + 1 : s;
}

void interpret_report(ClientState& cs, const uint8_t* line, int len) {
  if (len <= 0) return;
  // Only a prompt that follows the cancel's own directly is its second one.
  if (len < 2 || line[0] != '$' || line[1] != '>') cs.link.stray_prompt_until = 0;
  if (len < 2 || line[0] != '$') {
    show(cs, line, len);
    return;
  }
  // Must come before the text copy, because frame data may contain zero bytes and be longer than
  // the copy holds.
  if (line[1] == '*') {
    binary_frame(cs, line, len);
    return;
  }
  // Text lines: a terminated copy.
  char text[256];
  // At most 255 bytes are copied, which leaves room for the terminator in text[255].
  int n = len < 255 ? len : 255;
  std::memcpy(text, line, size_t(n));
  text[n] = 0;
  const char* rest = text + 2;
  switch (text[1]) {
    case '>':
      prompt(cs);
      return;
    case '~':
      // The local cancel's marker: all its prompts have been read.
      if (cs.link.cancel_marker.exchange(false)) batch_over(cs);
      return;
    case 'X':
      // The type and status are stored before batch_over clears link_status.
      driver_ident(cs, rest);
      batch_over(cs);
      return;
    case 'F':
      interface_line(cs, rest);
      return;
    case 'H':
      device_list_line(cs, rest);
      return;
    case 'C':
      progress_line(cs, rest, false);
      return;
    case 'B':
      progress_line(cs, rest, true);
      return;
    case 'R': {
      ReportFields f;
      report_fields(rest, f);
      int r = int(f.num(0));
      cs.status.last_result = r;
      // Results 1 and -1 are only stored; other results also show their line. A line without a
      // number counts as 0 and is shown.
      if (r != 1 && r != -1) show(cs, line, len);
      return;
    }
    case 'M':
      history_put(cs, "#%s <Measure>", rest);
      beep(Beep::Info);
      return;
    case 'N':
      history_put(cs, "#%s <New Logger>", rest);
      if (cs.hooks.new_logger) cs.hooks.new_logger();
      beep(Beep::Default);
      return;
    case 'E':
      history_put(cs, "#*** ERROR: %s", after_space(rest));
      beep(Beep::Stop);
      return;
    case 'W':
      history_put(cs, "#*** Warning: %s", after_space(rest));
      beep(Beep::Stop);
      return;
    case 'P': {
      char* end;
      // Without digits strtol returns 0 and leaves end at rest, so the whole text follows "Dongle
      // 0:".
      long index = std::strtol(rest, &end, 10);
      history_put(cs, "Dongle %ld: %s", index, after_space(end));
      return;
    }
    case 'J':
      beep(Beep::Info);
      history_put(cs, "#Info: %s", rest);
      return;
    case 'I':
      beep(Beep::Info);
      history_put(cs, "Info: %s", rest);
      return;
    case 'Y':
      // With a hook set, beacon lines go to it alone and do not reach the history from here.
      if (cs.hooks.beacon)
        cs.hooks.beacon(rest);
      else
        show(cs, line, len);
      return;
    case 'T': {
      const char* t = after_space(rest);
      // The scan code looks at the text first, but the text goes to the history whether or not it
      // was a scan reply.
      scan_reply(cs, t);
      history_put(cs, "- %s", t);
      return;
    }
    default:
      show(cs, line, len);
  }
}

}  // namespace qlx
