#include "tests/integration/store/pg_cluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qlx::test {

namespace fs = std::filesystem;

namespace {

int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

}  // namespace

std::string PgCluster::programs() {
  std::error_code ec;
  std::string best;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    std::string bin = e.path().string() + "/bin";
    if (fs::exists(bin + "/initdb", ec) && fs::exists(bin + "/pg_ctl", ec) && bin > best)
      best = bin;
  }
  return best;
}

int PgCluster::run(const std::vector<std::string>& args) const {
  pid_t pid = ::fork();
  if (pid == 0) {
    int log = ::open((dir_ + "/commands.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("postgres");
      if (!pw || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) ::_exit(126);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool PgCluster::start(std::string& error) {
  bin_ = programs();
  if (bin_.empty()) {
    error = "no initdb and pg_ctl under /usr/lib/postgresql";
    return false;
  }
  std::string t = fs::temp_directory_path().string() + "/qlx_pg_XXXXXX";
  dir_ = ::mkdtemp(t.data());
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam("postgres");
    if (!pw) {
      error = "running as root, and there is no user 'postgres' to run the server as";
      return false;
    }
    if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error = "can't give '" + dir_ + "' to the user 'postgres'";
      return false;
    }
  }
  if (run({bin_ + "/initdb", "-D", dir_ + "/data", "-U", "qlx", "-A", "trust", "-E", "UTF8",
           "--locale=C", "--no-sync"}) != 0) {
    error = "initdb failed; see " + dir_ + "/commands.log";
    return false;
  }
  port_ = free_port();
  return restart(error);
}

bool PgCluster::restart(std::string& error) {
  std::string opts = "-p " + std::to_string(port_) + " -h 127.0.0.1 -k " + dir_ +
                     " -c fsync=off -c max_connections=40";
  if (run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "120",
           "-o", opts, "start"}) != 0) {
    std::ifstream f(dir_ + "/server.log");
    std::stringstream s;
    s << f.rdbuf();
    error = "the server did not start: " + s.str();
    return false;
  }
  running_ = true;
  return true;
}

void PgCluster::stop() {
  if (!running_) return;
  run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "-t", "120", "stop"});
  running_ = false;
}

PgCluster::~PgCluster() {
  stop();
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string PgCluster::uri() const {
  return "postgresql://qlx@127.0.0.1:" + std::to_string(port_) + "/postgres";
}

}  // namespace qlx::test
