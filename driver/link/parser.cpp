// The parser: one command line per call, answered at once or started on the driver thread.
#include <cstring>
#include <string>

#include "common/core/clock.h"
#include "driver/link/command_language.h"
#include "driver/link/command_table.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_internal.h"
#include "driver/link/driver_policy.h"
#include "driver/link/driver_state.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"

namespace qlx {
namespace {

// Lines still queued behind the failed one are dropped before the prompt goes out. With the flag
// at 0, parse_next takes no line until command_put sets it again.
void end_batch() {
  DriverState& d = driver_state();
  queue_clear(d.command_queue);
  report_try_printf("$>");
  d.batch_active = 0;
}

void immediate_result(int r) {
  report_try_printf("$R%d 0", r);
}

// The text of `a` and `G`: leading separators skipped, cut to max.
void store_text(const uint8_t* t, int len, int max) {
  DriverState& d = driver_state();
  int p = 0;
  while (p < len && t[p] == ' ') ++p;
  int n = len - p;
  if (n > max) n = max;
  std::memcpy(d.data, t + p, size_t(n));
  // The terminator goes in at index n, so the buffer must hold max + 1 bytes.
  d.data[n] = 0;
  d.data_len = n;
}

// Runs on the calling thread, not as a numbered command. Closing and opening empty the command and
// report queues, so the rest of the batch is gone and the result and prompt can only be written
// afterwards.
void restart_interfaces() {
  DriverState& d = driver_state();
  driver_close();
  sleep_ms(500);
  int r = driver_open();
  if (r > 0) {
    immediate_result(1);
  } else {
    report_try_printf("$E Init Interface returns %d", r);
    immediate_result(RES_FAILED);
  }
  report_try_printf("$>");
  d.batch_active = 0;
}

void select_logger() {
  DriverState& d = driver_state();
  const auto& select = device_hooks().logger_select;
  // The hook is asked only when there is a choice between several interfaces; a slot outside the
  // open ones leaves the selection as it was.
  if (select && (d.arg1 & 0x80) == 0 && d.interface_count > 1 && d.arg3 > 0) {
    int slot = select(uint32_t(d.arg3.load()), d.arg2);
    if (slot >= 0 && slot < d.interface_count) d.selected = slot;
  }
  // Waits for the command, up to its 500 ms deadline. While waiting, command_start may drop old
  // report lines to keep the queue from filling up.
  command_start(5, 500, true);
}

void run_system_command(const uint8_t* t, int len) {
  std::string text(reinterpret_cast<const char*>(t), size_t(len));
  const auto& run = driver_policy().run_command;
  // Without a run_command policy the status is set to a refusal, so both cases end in the same
  // failure result below.
  int status = run ? run(text) : POLICY_REFUSED;
  if (!run) report_try_printf("$E Cmd 'X' not allowed here");
  // A refusal is a failure the operator must see, not an exit status of a program that ran.
  if (status == POLICY_REFUSED) {
    immediate_result(RES_FAILED);
    return;
  }
  // A nonzero exit status is only a warning: the result is still 1 and the batch goes on.
  if (status != 0) report_try_printf("$W System Result:%d", status);
  immediate_result(1);
}

void binary_frame(const uint8_t* line, int len) {
  DriverState& d = driver_state();
  // The length is tested first because a frame of one byte has no line[1]; number 0 stands for no
  // known command.
  int number = len >= 2 ? frame_command(line[1]) : 0;
  if (len < 8 || number == 0) {
    immediate_result(RES_PROTOCOL);
    return;
  }
  int n = len > DATA_MAX ? DATA_MAX : len;
  std::memcpy(d.data, line, size_t(n));
  d.data_len = n;
  command_start(number, 10000, false);
}

void unknown_letter(uint8_t c) {
  if (c <= 32 || c >= 128)
    report_try_printf("$E Cmd <%d>???", int(c));
  else
    report_try_printf("$E Cmd '%c'???", char(c));
  immediate_result(RES_FAILED);
  end_batch();
}

// Returns 0 for everything but `Q`. Most letters only start a numbered command and return at once;
// its result comes later from the driver thread, and parse_next holds back the next line until
// then.
int execute(const uint8_t* line, int len) {
  DriverState& d = driver_state();
  if (is_too_long_record(line, len)) {
    // As for a letter the driver does not know: what the batch meant to do next may rest on
    // the line that cannot run.
    report_try_printf("$E Line too long (>%d)", COMMAND_LINE_MAX);
    immediate_result(RES_PROTOCOL);
    end_batch();
    return 0;
  }
  uint8_t c = line[0];
  if (c == '*') {
    binary_frame(line, len);
    return 0;
  }
  const uint8_t* rest = line + 1;
  int rest_len = len - 1;
  // These three take the rest of the line as text, so arg1 to arg3 keep the values of an earlier
  // command.
  if (c != 'a' && c != 'G' && c != 'X') {
    int args[3];
    parse_arguments(rest, rest_len, args);
    d.arg1 = args[0];
    d.arg2 = args[1];
    d.arg3 = args[2];
  }
  switch (c) {
    case '.':
      // Prompts only when nothing is queued behind the dot; otherwise the batch runs on and a
      // later dot closes it.
      if (queue_used(d.command_queue) == 0) {
        report_try_printf("$>");
        d.batch_active = 0;
      }
      break;
    case 'B':
      command_start(1, 10000, false);
      break;
    case 'R': {
      int mode = d.arg1;
      // -2 starts command 3, other negative values the reset that driver_close uses, 0 the one
      // driver_open uses; a positive value closes and reopens the interfaces.
      if (mode == -2)
        command_start(3, 1000, false);
      else if (mode < 0)
        command_start(20, 2000, false);
      else if (mode == 0)
        command_start(2, 2000, false);
      else
        restart_interfaces();
      break;
    }
    case 'S':
      command_start(22, 1000, false);
      break;
    case 's':
      select_logger();
      break;
    case 'x':
      if (d.arg1 >= 0 && d.arg1 < d.interface_count) {
        d.selected = d.arg1.load();
        immediate_result(1);
      } else {
        // Running the rest of the batch on another dongle than asked would be worse than
        // stopping here.
        report_try_printf("$E Illegal Idx (%d)", d.arg1.load());
        immediate_result(RES_PROTOCOL);
        end_batch();
      }
      break;
    case 'I':
      interface_list();
      immediate_result(1);
      break;
    case 'P':
      report_try_printf("$C%d", d.arg1.load());
      break;
    case 'Q': {
      immediate_result(1);
      queue_clear(d.command_queue);
      int mode = d.arg1;
      // The codes are negative so that the caller can tell them from the batch flag: 1 gives -2, 2
      // gives -3, anything else -1.
      return mode == 1 ? -2 : mode == 2 ? -3 : -1;
    }
    case 'X':
      run_system_command(rest, rest_len);
      break;
    case 'G':
      // One byte over the limit is kept, so that the command sees the name was too long.
      store_text(rest, rest_len, TEXT_MAX + 1);
      command_start(26, 120000, false);
      break;
    case 'a':
      store_text(rest, rest_len, TEXT_MAX);
      command_start(17, 10000, false);
      break;
    case 'c':
      command_start(8, 30000, false);
      break;
    case 'e':
      // Raised to at least 1 before command_start, since the driver thread may run the command as
      // soon as it is woken.
      if (d.arg1 < 1) d.arg1 = 1;
      if (d.arg2 < 1) d.arg2 = 1;
      command_start(6, 6000000, false);
      break;
    case 'h':
      command_start(10, 10000, false);
      break;
    case 'i':
      command_start(12, 12000, false);
      break;
    case 'm':
      command_start(14, 280000, false);
      break;
    case 'n':
      command_start(16, 500000, false);
      break;
    case 'o':
      if (d.arg1 >= 1)
        command_start(24, 12000, false);
      else
        command_start(25, 20000, false);
      break;
    case 'p':
      command_start(7, 5000, false);
      break;
    case 'r':
      command_start(19, 10000, false);
      break;
    case 't':
      command_start(13, 10000, false);
      break;
    case 'u':
      command_start(9, 10000000, false);
      break;
    case 'z':
      command_start(21, 50000, false);
      break;
    default:
      unknown_letter(c);
      break;
  }
  return 0;
}

}  // namespace

int parse_next() {
  DriverState& d = driver_state();
  if (!d.started) return 0;
  // Read before command_busy, which may cancel an expired command and clear the flag; the caller
  // still gets the value from before this step.
  int entry = d.batch_active;
  command_busy();
  // One command at a time: a line stays queued while a command runs, which keeps the batch in
  // order.
  if (d.batch_active != 1 || d.command != 0) return entry;
  uint8_t line[256];
  int len = int(queue_get(d.command_queue, line));
  if (len == 0) return entry;
  // A record has at most 255 bytes, so the terminator still fits into the 256.
  line[len] = 0;
  int quit = execute(line, len);
  return quit != 0 ? quit : entry;
}

}  // namespace qlx
