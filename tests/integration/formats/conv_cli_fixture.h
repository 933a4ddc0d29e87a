#pragma once
// qlx_conv run as a user runs it, in a temporary folder with its own home folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qlx {

struct CliRun {
  int status;
  std::string out;
};

class ConvCli : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qlx_conv_cli_XXXXXX";
    dir = ::mkdtemp(tmpl);
    home = dir + "/home";
    // The expected times are written for a PC on UTC; a test of another zone sets its own.
    ::setenv("TZ", "UTC", 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // With this test's home folder first.
  CliRun conv(const std::string& args) { return run("--home '" + home + "' " + args); }
  // Standard output alone in out, standard error in err.
  CliRun conv_split(const std::string& args, std::string& err) {
    CliRun r = popen_run(std::string(QLX_CONV_EXE) + " --home '" + home + "' " + args + " 2>'" +
                         dir + "/stderr.txt'");
    err = text(dir + "/stderr.txt");
    return r;
  }
  CliRun run(const std::string& args) {
    return popen_run(std::string(QLX_CONV_EXE) + " " + args + " 2>&1");
  }
  static CliRun popen_run(const std::string& cmd) {
    CliRun r{0, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.out += buf;
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }
  std::string put(const std::string& name, const std::vector<uint8_t>& b) {
    std::string p = dir + "/" + name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return p;
  }
  static std::string text(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string dir, home;
};

}  // namespace qlx
