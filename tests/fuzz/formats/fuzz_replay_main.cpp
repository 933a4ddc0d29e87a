// Runs a fuzz target over the files of its corpus folders (or single files).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Passes each file named on the command line, or found at any depth below a named folder, to the
// linked target within this one process, so an abort ends the whole run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
void run_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}
}  // namespace

int main(int argc, char** argv) {
  int n = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p = argv[i];
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) {
          run_file(e.path());
          ++n;
        }
    } else if (std::filesystem::exists(p)) {
      run_file(p);
      ++n;
    }
  }
  std::printf("%d inputs replayed\n", n);
  // Paths that do not exist are skipped silently, so a run that replayed nothing must fail.
  return n > 0 ? 0 : 1;
}
