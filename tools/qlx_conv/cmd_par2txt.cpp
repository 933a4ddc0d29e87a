// qlx_conv par2txt FILE.qlp [-o OUT]: a parameter file as parameter text.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/formats/par_text.h"
#include "tools/qlx_conv/tool.h"

namespace qlx::conv {

namespace {

// Takes out by value because it rewrites it: "-" and a missing -o both become the empty string
// that stands for standard output.
int run_par2txt(Tool& tool, const std::string& arg, std::string out) {
  tool_init(tool);
  InputFile in(arg, ".qlp");
  if (!in.ok()) return EXIT_FAILED;
  if (load_par_file(in.path()) != 0) return EXIT_FAILED;
  if (out == "-") out.clear();
  FILE* f = out.empty() ? stdout : std::fopen(out.c_str(), "w");
  if (!f) {
    fail("Can't write '%s': %s", out.c_str(), std::strerror(errno));
    return EXIT_FAILED;
  }
  // Cleared so that a write failure reports its own reason.
  errno = 0;
  int r = par_text_write(par_state(), f);
  // Catches a write that failed on the stream even when par_text_write returned 0.
  bool ok = r == 0 && !std::ferror(f);
  // Text still in the buffer can fail here for the first time. Standard output is only flushed, as
  // it isn't this function's to close.
  if ((f == stdout ? std::fflush(f) : std::fclose(f)) != 0) ok = false;
  if (!ok) {
    fail_write(out);
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

}  // namespace

void register_par2txt(Tool& tool) {
  auto* sub = tool.app.add_subcommand("par2txt", "Write a parameter file (.qlp) as text");
  auto path = std::make_shared<std::string>();
  auto out = std::make_shared<std::string>();
  sub->add_option("FILE", *path, "Parameter file, or - for standard input")->required();
  sub->add_option("-o", *out, "Output text file, or - for standard output (default)");
  sub->callback([&tool, path, out] { tool.exit_code = run_par2txt(tool, *path, *out); });
}

}  // namespace qlx::conv
