#pragma once
// A throwaway PostgreSQL cluster for tests: made with initdb in a temporary folder, served on
// a free loopback port, removed at the end. Run as the `postgres` user when the test runs as
// root (the server refuses root).
#include <string>
#include <vector>

namespace qlx::test {

class PgCluster {
 public:
  PgCluster() = default;
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // The folder with initdb and pg_ctl of the installed server; empty when there is none.
  static std::string programs();
  // Makes and starts the cluster; false with the reason.
  bool start(std::string& error);
  // Starts it again after stop() (same data, same port).
  bool restart(std::string& error);
  // Stops at once, as a crash or a pulled cable would.
  void stop();
  int port() const { return port_; }
  std::string uri() const;

 private:
  int run(const std::vector<std::string>& args) const;
  std::string bin_, dir_;
  int port_ = 0;
  bool running_ = false;
};

}  // namespace qlx::test
