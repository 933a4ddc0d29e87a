#pragma once
// The offline edit of a logger reached only through a server: what the shell found beside
// the parameter file it was given, and what the parameter dialog asks it to do.
namespace qlx {

struct RemoteFlags {
  bool remote_mode = false;        // editing a stored set, not a device
  bool pending_par = false;        // a pending parameter change exists
  bool pending_clear = false;      // a pending clear command exists
  bool clear_pending_req = false;  // "Clear Pendig Changes"
  bool clear_logger_req = false;   // "Clear Logger"
};

// Remote command bits in byte 7 of the image, carried by the parameter files written after.
constexpr unsigned REMOTE_CMD_CLEAR = 1;
constexpr unsigned REMOTE_CMD_DROP_PENDING = 2;
constexpr unsigned REMOTE_CMD_NEW_PARAMS = 4;
constexpr int REMOTE_CMD_BYTE = 7;

}  // namespace qlx
