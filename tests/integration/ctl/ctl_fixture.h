#pragma once
// Running qlx_ctl and qlx_netd as a user would: a home folder of its own, simulated worlds
// in files, daemons on free ports, and the output and exit status of each run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/integration/client/subprocess.h"

extern char** environ;

namespace qlx::test {

// Faster than real time for the simulated air and every deadline of the driver.
constexpr const char* CTL_TIME_SCALE = "0.05";

struct RunResult {
  int status = -1;
  std::string out, err;
  double seconds = 0;
  nlohmann::json json() const { return nlohmann::json::parse(out, nullptr, false); }
};

inline std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Starts a program with extra environment entries ("NAME=VALUE"), its output into the files
// `out` and `err`; its process id, or -1.
inline pid_t start_program(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env_extra, const std::string& out,
                           const std::string& err) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), env_extra.begin(), env_extra.end());
  std::vector<char*> a, e;
  std::vector<std::string> args = argv;
  for (auto& s : args) a.push_back(s.data());
  a.push_back(nullptr);
  for (auto& s : env) e.push_back(s.data());
  e.push_back(nullptr);
  pid_t pid;
  int r = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&fa);
  return r == 0 ? pid : -1;
}

// Runs a program to its end with extra environment entries ("NAME=VALUE").
inline RunResult run_program(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env_extra, const std::string& dir) {
  RunResult r;
  std::string out = dir + "/.out", err = dir + "/.err";
  auto start = std::chrono::steady_clock::now();
  pid_t pid = start_program(argv, env_extra, out, err);
  if (pid > 0) {
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.out = read_text(out);
  r.err = read_text(err);
  return r;
}

// A logger entry of a world file.
inline nlohmann::json logger(uint32_t serial, int net, nlohmann::json extra = {}) {
  nlohmann::json j = {{"kind", "logger"},     {"serial", serial},          {"net", net},
                      {"fill", 6000},         {"memory_size", 65536},      {"wake_period_ms", 4000},
                      {"signal", {200, 150}}, {"clear_ack_after_ms", 2500}};
  for (auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

inline nlohmann::json world(nlohmann::json devices) {
  return {{"seed", 7},
          {"dongles",
           {{{"description", "Kestrion Dongle"}, {"serial", 0x00F001}, {"version", 0x32}},
            {{"description", "Kestrion Dongle"}, {"serial", 0x00F002}, {"version", 0x32}}}},
          {"devices", devices}};
}

// qlx_netd on a free port of 127.0.0.1 with its own world.
class Daemon {
 public:
  Daemon(const std::string& world_file) {
    proc_ = std::make_unique<Subprocess>(
        std::vector<std::string>{QLX_NETD, "--listen", "127.0.0.1:0", "--sim", world_file});
    for (int i = 0; i < 50 && port_ == 0; i++) {
      std::string l = proc_->line();
      size_t at = l.find("listening on 127.0.0.1:");
      if (at != std::string::npos) port_ = std::atoi(l.c_str() + at + 23);
      if (l.empty()) break;
    }
  }
  int port() const { return port_; }
  std::string tcp() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::unique_ptr<Subprocess> proc_;
  int port_ = 0;
};

// A home folder per test, and qlx_ctl run in it.
class CtlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qlx_ctl_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
    setenv("QLX_TIME_SCALE", CTL_TIME_SCALE, 1);  // for the daemons started here
  }
  void TearDown() override { (void)!std::system(("rm -rf '" + home + "'").c_str()); }

  std::string write_world(const std::string& name, const nlohmann::json& w) {
    std::string path = home + "/" + name;
    std::ofstream(path) << w.dump();
    return path;
  }
  // qlx_ctl with the home folder and the given dongles ("sim", "sim:FILE" or "none").
  RunResult ctl(std::vector<std::string> args, const std::string& dongles = "sim") {
    args.insert(args.begin(), {QLX_CTL, "--home", home});
    return run_program(args, {"QLX_DONGLES=" + dongles}, home);
  }

  std::string home;
};

}  // namespace qlx::test
