// qlx_conv txt2par FILE.txt --base BASE.qlp -o OUT.qlp: parameter text applied to a base set.
#include <cstdio>
#include <cstring>

#include "common/formats/par_file.h"
#include "common/formats/par_text.h"
#include "tools/qlx_conv/tool.h"

namespace qlx::conv {

namespace {

int run_txt2par(Tool& tool, const std::string& text, const std::string& base,
                const std::string& out, bool keep_cookie) {
  tool_init(tool);
  if (load_par_file(base) != 0) return 1;
  ParState& ps = par_state();
  // The device part stays the base's: a text describes settings, not the hardware.
  ParTextProblem bad;
  int n = par_text_read_checked(ps, text.c_str(), false, bad);
  if (n < 1) {
    if (n == PAR_TEXT_BAD_VALUE)
      fail("'%s' line %d: %s: %s; nothing written", text.c_str(), bad.line, bad.key.c_str(),
           bad.why.c_str());
    else if (n == -22)
      fail("No Parameter File: '%s'", text.c_str());
    else
      fail("Error(%d) in '%s'", n, text.c_str());
    return 1;
  }
  int mask = par_image_build(ps, false);
  if (mask < 0) {
    fail("Error in Parameter - Code (%d)", mask);
    return 1;
  }
  if (mask != 0 && !keep_cookie) {
    // A changed set is a new set, with the time of its making as its identity.
    mask = par_image_build(ps, true);
  } else {
    std::memcpy(ps.device_image, ps.work_image, sizeof ps.device_image);
  }
  if (mask == 0) std::fprintf(stderr, "Parameter Device #%06X: No Changes\n", ps.d_node.os.serno);
  if (par_file_save(ps, out) != 0) {
    fail("Can't write '%s'", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

void register_txt2par(Tool& tool) {
  auto* sub = tool.app.add_subcommand("txt2par", "Apply a parameter text to a base parameter file");
  auto text = std::make_shared<std::string>();
  auto base = std::make_shared<std::string>();
  auto out = std::make_shared<std::string>();
  auto keep = std::make_shared<bool>(false);
  sub->add_option("FILE", *text, "Parameter text (+D V2.00)")->required();
  sub->add_option("--base", *base, "Parameter file the text is applied to")->required();
  sub->add_option("-o", *out, "Output parameter file")->required();
  sub->add_flag("--keep-cookie", *keep, "Keep the base set's identity instead of making a new one");
  sub->callback([&tool, text, base, out, keep] {
    tool.exit_code = run_txt2par(tool, *text, *base, *out, *keep);
  });
}

}  // namespace qlx::conv
