// qlx_ctl with awkward input and signals: parameter texts that are no regular files, sets the
// parameter dialog would refuse, a stop in the middle of a command, a collect that hears no
// one.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "tests/integration/ctl/ctl_fixture.h"

using namespace qlx;
using namespace qlx::test;

namespace {

// Generous: a run that has not ended by then hangs.
constexpr double HANG_S = 120;

// qlx_ctl started with a pipe on its standard input that stays open until it ends.
struct Started {
  pid_t pid = -1;
  int stdin_w = -1;
  std::string err_path;
};

Started start_ctl(const std::vector<std::string>& args, const std::string& home) {
  Started s;
  s.err_path = home + "/.stop_err";
  int in[2];
  if (pipe(in) != 0) return s;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, s.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv = {QLX_CTL, "--home", home};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> a;
  for (auto& x : argv) a.push_back(x.data());
  a.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("QLX_DONGLES=sim");
  std::vector<char*> e;
  for (auto& x : env) e.push_back(x.data());
  e.push_back(nullptr);
  if (posix_spawn(&s.pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  s.stdin_w = in[1];
  return s;
}

// True once the process has its own handler for sig (so a signal now is not the default
// action).
bool catches(pid_t pid, int sig) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("SigCgt:", 0) == 0) {
      unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return mask & (1ULL << (sig - 1));
    }
  return false;
}

// The exit status, or -1 when it did not end within limit_s.
int wait_end(pid_t pid, double limit_s) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
  for (;;) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid)
      return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Replaces the values of the given keys in a "+D V2.00" text (lines "VALUE\t KEY").
std::string with_values(std::string text,
                        const std::vector<std::pair<std::string, std::string>>& kv) {
  for (const auto& [key, value] : kv) {
    size_t at = text.find("\t " + key + "\n");
    if (at == std::string::npos) return {};
    size_t line = text.rfind('\n', at) + 1;
    text.replace(line, at - line, value);
  }
  return text;
}

std::string value_of(const std::string& text, const std::string& key) {
  size_t at = text.find("\t " + key + "\n");
  if (at == std::string::npos) return {};
  size_t line = text.rfind('\n', at) + 1;
  return text.substr(line, at - line);
}

}  // namespace

TEST_F(CtlTest, ParamsSetReadsOnlyARegularFileOfModestSize) {
  std::string fifo = home + "/fifo", big = home + "/big.txt", link = home + "/zero";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
  {
    std::ofstream f(big);
    f << "+D V2.00\n" << std::string(2 << 20, '#');
  }
  struct Case {
    std::string path, why;
  } cases[] = {{fifo, "not a regular file"}, {"/dev/zero", "not a regular file"},
               {link, "not a regular file"}, {home, "not a regular file"},
               {big, "larger than"},         {home + "/missing.txt", "No such file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Started s = start_ctl({"-q", "params", "set", "01:00A101", c.path}, home);
    ASSERT_GT(s.pid, 0);
    int status = wait_end(s.pid, HANG_S);
    close(s.stdin_w);
    EXPECT_EQ(status, 2);
    EXPECT_NE(read_text(s.err_path).find(c.why), std::string::npos) << read_text(s.err_path);
  }
}

// The first SIGTERM or SIGINT ends a command that waits on its input, on the radio or on the
// list, with its clean-up and the status of a stopped command.
TEST_F(CtlTest, FirstSignalStopsTheCommand) {
  struct Case {
    std::vector<std::string> args;
    int sig;
  } cases[] = {{{"params", "set", "01:00A101", "-"}, SIGTERM},
               {{"list", "--wait", "600"}, SIGTERM},
               {{"list", "--wait", "600"}, SIGINT},
               {{"readout", "01:00A101", "--full"}, SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.sig));
    Started s = start_ctl(c.args, home);
    ASSERT_GT(s.pid, 0);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!catches(s.pid, c.sig) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(catches(s.pid, c.sig));
    kill(s.pid, c.sig);
    int status = wait_end(s.pid, HANG_S);
    close(s.stdin_w);
    EXPECT_EQ(status, 1) << read_text(s.err_path);
    EXPECT_NE(read_text(s.err_path).find("qlx_ctl: stopped"), std::string::npos)
        << read_text(s.err_path);
  }
}

TEST_F(CtlTest, CollectThatHearsNoLoggerFails) {
  std::string w = write_world("empty.json", world(nlohmann::json::array()));
  RunResult r = ctl({"collect", "--wait", "2"}, "sim:" + w);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("no logger heard"), std::string::npos) << r.err;
  RunResult j = ctl({"collect", "--wait", "2", "--json", "-q"}, "sim:" + w);
  EXPECT_EQ(j.status, 1);
  EXPECT_TRUE(j.json()["loggers"].empty()) << j.out;
}

// Every rule of the parameter dialog holds for a set written from a text: a refused set is
// not written, the status says so and the message names the rule.
TEST_F(CtlTest, ParamsSetRefusesWhatTheDialogRefuses) {
  std::string cur = home + "/current.txt", edited = home + "/edited.txt";
  RunResult g = ctl({"-q", "params", "get", "01:00A101", "-o", cur});
  ASSERT_EQ(g.status, 0) << g.err;
  std::string text = read_text(cur);
  std::string period = value_of(text, "user.periode_2sec");
  ASSERT_FALSE(period.empty());
  struct Case {
    std::vector<std::pair<std::string, std::string>> values;
    std::string rule;
  } cases[] = {
      {{{"user.periode_2sec", "0"}}, "Period must be >= 2 sec"},
      {{{"user.periode_2sec", "50000"}}, "Period must be <= 24 hr"},
      {{{"user.periode_2sec", "300"}, {"user.periode_offset", "300"}},
       "Period Offset must be < Period"},
      {{{"user.periode_2sec", "300"}, {"user.periode_alarm", "400"}},
       "Alarm Period must be 0 (= Off) or <= Period and >= 2 sec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::string t = with_values(text, c.values);
    ASSERT_FALSE(t.empty());
    std::ofstream(edited, std::ios::trunc) << t;
    RunResult r = ctl({"-q", "params", "set", "01:00A101", edited});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find("parameter set refused: " + c.rule), std::string::npos) << r.err;
  }
  ASSERT_EQ(ctl({"-q", "params", "get", "01:00A101", "-o", cur}).status, 0);
  EXPECT_EQ(value_of(read_text(cur), "user.periode_2sec"), period);

  // A question of the dialog needs --yes.
  unsigned bits = unsigned(std::stoul(value_of(text, "user.userbits")));
  std::ofstream(edited, std::ios::trunc)
      << with_values(text, {{"user.userbits", std::to_string(bits & ~1u)}});
  RunResult asked = ctl({"-q", "params", "set", "01:00A101", edited, "--dry-run"});
  EXPECT_EQ(asked.status, 2);
  EXPECT_NE(asked.err.find("'Radio OFF' after Reset! OK? (--yes answers OK)"), std::string::npos)
      << asked.err;
  EXPECT_EQ(ctl({"-q", "params", "set", "01:00A101", edited, "--dry-run", "--yes"}).status, 0);
}
