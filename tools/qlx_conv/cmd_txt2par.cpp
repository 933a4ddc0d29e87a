// qlx_conv txt2par FILE.txt --base BASE.qlp -o OUT.qlp: parameter text applied to a base set.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/core/file_replace.h"
#include "common/formats/par_file.h"
#include "common/formats/par_text.h"
#include "tools/qlx_conv/tool.h"

namespace qlx::conv {

namespace {

// Loads the base into the program-wide state, reads the text over it, builds the image and only
// then writes. A bad text or image returns before the output is touched.
int run_txt2par(Tool& tool, const std::string& text_arg, const std::string& base_arg,
                const std::string& out, bool keep_cookie) {
  tool_init(tool);
  // Standard input can be read only once: the first InputFile would take all of it and leave the
  // second empty.
  if (text_arg == "-" && base_arg == "-") {
    fail("Only one of FILE and --base can be standard input");
    return EXIT_USAGE;
  }
  // Both objects must live until their paths have been read, since a temporary copy of standard
  // input goes away with its object.
  InputFile base(base_arg, ".qlp");
  InputFile text(text_arg, ".txt");
  if (!base.ok() || !text.ok()) return EXIT_FAILED;
  if (load_par_file(base.path()) != 0) return EXIT_FAILED;
  std::string why = open_problem(text.path());
  if (!why.empty()) {
    fail("Can't open '%s': %s", text_arg.c_str(), why.c_str());
    return EXIT_FAILED;
  }
  ParState& ps = par_state();
  // The device part stays the base's: a text describes settings, not the hardware.
  ParTextProblem bad;
  // A result below 1 is a failure; for PAR_TEXT_BAD_VALUE, bad holds the line, key and reason to
  // show.
  int n = par_text_read_checked(ps, text.path().c_str(), false, bad);
  if (n < 1) {
    if (n == PAR_TEXT_BAD_VALUE)
      fail("'%s' line %d: %s: %s; nothing written", text_arg.c_str(), bad.line, bad.key.c_str(),
           bad.why.c_str());
    else if (n == -22)
      fail("No Parameter File: '%s'", text_arg.c_str());
    else
      fail("Error(%d) in '%s'", n, text_arg.c_str());
    return EXIT_FAILED;
  }
  // The first build, without a new cookie, serves to find out whether anything changed: negative
  // is an error, 0 means no change, other values mean changes.
  int mask = par_image_build(ps, false);
  if (mask < 0) {
    fail("Error in Parameter - Code (%d)", mask);
    return EXIT_FAILED;
  }
  if (mask != 0 && !keep_cookie) {
    // A changed set is a new set, with the time of its making as its identity.
    mask = par_image_build(ps, true);
  } else {
    // Reached when nothing changed or --keep-cookie was given: the image just built becomes the
    // device image as it is, with the cookie it has.
    std::memcpy(ps.device_image, ps.work_image, sizeof ps.device_image);
  }
  // Goes to stderr because standard output may carry the file itself. The output is written even
  // without changes.
  if (mask == 0) std::fprintf(stderr, "Parameter Device #%06X: No Changes\n", ps.d_node.os.serno);
  if (out == "-") {
    std::vector<uint8_t> bytes = par_file_bytes(ps);
    // The flush belongs to the test, as a full disk or closed pipe may show only when the buffer
    // is emptied.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
      fail_write("-");
      return EXIT_FAILED;
    }
    return EXIT_OK;
  }
  errno = 0;
  int w = par_file_save(ps, out);
  if (w != 0) {
    // Turns the save's code into a reason; when there is none, the message names just the file.
    std::string why = file_replace_problem(w);
    if (!why.empty())
      fail("Can't write '%s': %s", out.c_str(), why.c_str());
    else
      fail("Can't write '%s'", out.c_str());
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

}  // namespace

void register_txt2par(Tool& tool) {
  auto* sub = tool.app.add_subcommand("txt2par", "Apply a parameter text to a base parameter file");
  auto text = std::make_shared<std::string>();
  auto base = std::make_shared<std::string>();
  auto out = std::make_shared<std::string>();
  auto keep = std::make_shared<bool>(false);
  sub->add_option("FILE", *text, "Parameter text (+D V2.00), or - for standard input")->required();
  sub->add_option("--base", *base, "Parameter file the text is applied to (or -)")->required();
  sub->add_option("-o", *out, "Output parameter file, or - for standard output")->required();
  sub->add_flag("--keep-cookie", *keep, "Keep the base set's identity instead of making a new one");
  sub->callback([&tool, text, base, out, keep] {
    tool.exit_code = run_txt2par(tool, *text, *base, *out, *keep);
  });
}

}  // namespace qlx::conv
