#pragma once
// The daemon's network side: the local driver served over TCP in the driver language, one
// client at a time.
#include <atomic>
#include <string>
#include <vector>

namespace qlx {

struct TcpServerOptions {
  std::string listen = "127.0.0.1:5000";  // ADDR:PORT; "[v6addr]:PORT" for IPv6
  std::string fetch_dir;                  // `G` sends only regular files below it
  std::vector<std::string> allow_exec;    // `X` runs only these programs, without a shell
  bool camera = false;                    // answer as a camera interface (driver type 210)
  bool sim = false;                       // with camera: the simulated camera
  // Tests: set to stop the server; the port actually bound is stored here.
  std::atomic<bool>* stop = nullptr;
  std::atomic<int>* bound_port = nullptr;
};

// Splits "ADDR:PORT" / "[ADDR]:PORT"; false when the form is wrong.
bool split_listen(const std::string& text, std::string& host, std::string& port);

// Opens the driver (the transport is chosen by the caller), listens and serves until stop
// is set (or forever). Returns the exit code.
int tcp_server_run(const TcpServerOptions& opt);

}  // namespace qlx

namespace qlx {

struct NetdOptions;
// The daemon's default mode: serve the prepared driver over TCP.
int run_tcp_mode(const NetdOptions& opt, const std::string& listen, bool camera);

}  // namespace qlx
