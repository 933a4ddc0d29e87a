#pragma once
// The driver client: one link at a time, to the local driver or over TCP to a remote
// driver; batches out, report lines in (to the report interpreter), cancel.
#include <cstdint>
#include <string>

namespace qlx {

// At program start: creates the history line queue, starts the client thread and connects.
int drv_start(const std::string& interface_name);
// Disconnects what is connected and connects the named interface ("(PC local)",
// "NAME (TCP:PORT:HOST)", "PORT:HOST", anything else: no link). 0 or a negative code.
int drv_connect(const std::string& interface_name);
// Connects to no link and ends the client thread.
void drv_stop();
// Sends the text as one batch: split at '@', each part a line, then ".". Returns link_status
// (1 when the batch went out), or 1 when the previous batch did not end within 30 seconds.
int drv_command(const std::string& text);
// One line or binary command frame; 0 when it was not delivered.
int line_send(const void* line, int len);
int line_send(const std::string& line);
// Cancels the running batch (TCP: the single byte 27).
void drv_cancel();

// The device-list set-up from the settings (broadcast_flag, wakepolicy, rf_netz): "s%d $%x 0",
// with "x0@" first when the driver has more than one interface and "@h0" after it with
// clear. Returns what drv_command returns.
int drv_list_mode(bool clear);
std::string list_mode_text(bool clear, int dongle_count);
// Makes a device the target of the following commands: "s17 $%x $%x" (net, serial).
int drv_select(int net, long serial);

// The file-name prefix of the current link ("PC_local_" before the first connect).
std::string name_prefix();
// The name the last connect was given ("(PC local)", "NAME (TCP:PORT:HOST)", ...).
std::string connected_interface();

// Waits (50 ms steps, at most 30 s) while a batch runs; true when the link became idle.
bool drv_wait_idle();
// Clears progress, signal, echo rate and last result before a new batch.
void drv_clear_status();
// What a sender returns once its "." is out (sent or not): 1 when the batch went out, even if
// it has already ended; otherwise link_status.
int batch_result(bool sent);

}  // namespace qlx
