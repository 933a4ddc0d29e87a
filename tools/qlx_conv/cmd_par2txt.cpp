// qlx_conv par2txt FILE.qlp [-o OUT]: a parameter file as parameter text.
#include <cstdio>

#include "common/formats/par_text.h"
#include "tools/qlx_conv/tool.h"

namespace qlx::conv {

namespace {

int run_par2txt(Tool& tool, const std::string& path, const std::string& out) {
  tool_init(tool);
  if (load_par_file(path) != 0) return 1;
  FILE* f = out.empty() ? stdout : std::fopen(out.c_str(), "w");
  if (!f) {
    fail("Can't write '%s'", out.c_str());
    return 1;
  }
  int r = par_text_write(par_state(), f);
  bool ok = r == 0 && !std::ferror(f);
  if (f != stdout && std::fclose(f) != 0) ok = false;
  if (!ok) {
    fail("Error: Write '%s'", out.empty() ? "(stdout)" : out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

void register_par2txt(Tool& tool) {
  auto* sub = tool.app.add_subcommand("par2txt", "Write a parameter file (.qlp) as text");
  auto path = std::make_shared<std::string>();
  auto out = std::make_shared<std::string>();
  sub->add_option("FILE", *path, "Parameter file")->required();
  sub->add_option("-o", *out, "Output text file (default: standard output)");
  sub->callback([&tool, path, out] { tool.exit_code = run_par2txt(tool, *path, *out); });
}

}  // namespace qlx::conv
