// Figures of qlx_netd under heavy and hostile peers (printed, never judged):
//   - commands lost out of 10^6 pipelined in one batch,
//   - the delay until a second client hears the busy line while the first reads nothing,
//   - files from outside the fetch folder in 10^5 G opens while a folder is swapped for a link.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "driver/client/tcp_func.h"
#include "driver/link/driver_policy.h"
#include "tests/integration/client/subprocess.h"

using namespace qlx;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// mkdtemp replaces the X's inside the buffer it is given, so the template has to be a writable
// array; the return copies the finished path out before that array goes.
std::string temp_dir() {
  char tmpl[] = "/tmp/qlx_netd_bench_XXXXXX";
  return mkdtemp(tmpl);
}

// Port 0 leaves the choice of a free port to the system, so the real one is read from the daemon's
// own output: the digits after the 23 characters of the searched text. Gives 0 when an empty line
// or 50 lines pass without it. The environment is set before the process is created.
int start_daemon(std::unique_ptr<test::Subprocess>& d, const std::string& home,
                 std::vector<std::string> extra) {
  setenv("QLX_HOME", home.c_str(), 1);
  std::vector<std::string> argv = {QLX_NETD, "--listen", "127.0.0.1:0", "--sim"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  d = std::make_unique<test::Subprocess>(argv);
  for (int i = 0; i < 50; i++) {
    std::string l = d->line();
    size_t at = l.find("listening on 127.0.0.1:");
    if (at != std::string::npos) return std::atoi(l.c_str() + at + 23);
    if (l.empty()) break;
  }
  return 0;
}

// Reads everything until the prompt line; counts lines beginning with `prefix`.
long read_counting(int s, const std::string& prefix, bool* prompt) {
  // Holds the unfinished last line between reads: after "$C0\n$C" the first line is counted and
  // "$C" stays to be joined with the next bytes.
  std::string carry;
  long n = 0;
  char buf[65536];
  *prompt = false;
  while (!*prompt) {
    pollfd p{s, POLLIN, 0};
    // A minute of silence, an error or a closed connection ends the count with the prompt still
    // unset.
    if (poll(&p, 1, 60000) <= 0) break;
    ssize_t got = recv(s, buf, sizeof buf, 0);
    if (got <= 0) break;
    carry.append(buf, size_t(got));
    size_t start = 0, nl;
    while ((nl = carry.find('\n', start)) != std::string::npos) {
      std::string_view line(carry.data() + start, nl - start);
      if (line.substr(0, prefix.size()) == prefix) n++;
      if (line == "$>") *prompt = true;
      start = nl + 1;
    }
    carry.erase(0, start);
  }
  return n;
}

// Sending has its own thread because answers can come back while the 3,000,002 bytes are still
// going out; sending everything before reading could fill the buffers both ways and block both
// ends.
void pipelined(int port) {
  const long lines = 1000000;
  int s = tcp_connect("127.0.0.1", std::to_string(port));
  std::thread writer([s] {
    std::string batch;
    for (long i = 0; i < lines; i++) {
      const char line[] = {'P', char('0' + i % 10), '\n'};
      batch.append(line, sizeof line);
    }
    batch += ".\n";
    tcp_send(s, batch.data(), int(batch.size()));
  });
  auto t = Clock::now();
  bool prompt = false;
  long answered = read_counting(s, "$C", &prompt);
  // The writer still uses the socket until it ends, so the join comes before the close.
  writer.join();
  tcp_close(s);
  std::printf("pipelined: %ld commands, %ld answered, %ld lost, prompt %s, %.0f ms\n", lines,
              answered, lines - answered, prompt ? "yes" : "no", ms_since(t));
}

void second_client(int port) {
  int a = tcp_connect("127.0.0.1", std::to_string(port));
  int small = 4096;
  // With a small receive buffer and a 64 MiB file requested, the unread reply soon fills what the
  // connection can hold.
  setsockopt(a, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::string g = "Gbig.bin\n.\n";
  tcp_send(a, g.data(), int(g.size()));
  usleep(500000);
  double worst = 0;
  for (int i = 0; i < 20; i++) {
    auto t = Clock::now();
    int b = tcp_connect("127.0.0.1", std::to_string(port));
    char buf[64];
    pollfd p{b, POLLIN, 0};
    // A try with no data within 30 s, or with a connection closed unanswered, counts as 30000 ms,
    // and later tries cannot lower it.
    if (poll(&p, 1, 30000) > 0 && recv(b, buf, sizeof buf, 0) > 0)
      worst = std::max(worst, ms_since(t));
    else
      worst = 30000;
    tcp_close(b);
  }
  std::printf(
      "second client while the first reads nothing: busy line after %.1f ms at most (20 tries)\n",
      worst);
  tcp_close(a);
}

// Opens through the policy in this process, not through the daemon.
void fetch_race(const std::string& top) {
  std::string root = top + "/fetch";
  mkdir(root.c_str(), 0755);
  mkdir((root + "/sub").c_str(), 0755);
  std::ofstream(root + "/sub/in.txt") << "inside";
  mkdir((top + "/secret").c_str(), 0755);
  std::ofstream(top + "/secret/in.txt") << "outside";
  DriverPolicy p = policy_restricted({}, root);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    std::string sub = root + "/sub", aside = root + "/sub.real", tmp = root + "/sub.link";
    // One round moves the folder aside, puts the link in its place, then undoes both. Between the
    // renames the name is missing, so some refusals are expected.
    while (!stop) {
      (void)!symlink((top + "/secret").c_str(), tmp.c_str());
      rename(sub.c_str(), aside.c_str());
      rename(tmp.c_str(), sub.c_str());
      unlink(tmp.c_str());
      rename(sub.c_str(), tmp.c_str());
      rename(aside.c_str(), sub.c_str());
      unlink(tmp.c_str());
    }
  });
  long outside = 0, inside = 0, refused = 0;
  const long attempts = 100000;
  for (long i = 0; i < attempts; i++) {
    int fd = p.open_file(root + "/sub/in.txt");
    if (fd < 0) {
      refused++;
      continue;
    }
    // Zero-filled and read one byte short, so the text stays terminated for the comparisons.
    char buf[16] = {};
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n > 0 && std::string(buf) == "outside") outside++;
    if (n > 0 && std::string(buf) == "inside") inside++;
  }
  stop = true;
  swapper.join();
  std::printf("fetch race: %ld attempts, %ld from outside, %ld inside, %ld refused\n", attempts,
              outside, inside, refused);
}

}  // namespace

int main() {
  setenv("QLX_TIME_SCALE", "0.05", 1);
  std::string top = temp_dir();
  {
    // The inner scope closes the file, writing out all 64 blocks before the daemon starts.
    std::ofstream big(top + "/big.bin", std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 64; i++) big << block;
  }
  std::unique_ptr<test::Subprocess> d;
  int port = start_daemon(d, top, {"--fetch-dir", top});
  if (port == 0) {
    std::fprintf(stderr, "qlx_netd did not start\n");
    return 1;
  }
  pipelined(port);
  second_client(port);
  d.reset();
  fetch_race(top);
  (void)!std::system(("rm -rf '" + top + "'").c_str());
  return 0;
}
