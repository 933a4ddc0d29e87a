// qlx_ctl params get|set: a device's parameter set as "+D V2.00" text, and a text written
// back to it (only the changed blocks, each changed field listed first).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/formats/d_node.h"
#include "common/formats/par_text.h"
#include "common/formats/param_changes.h"
#include "common/formats/param_rules.h"
#include "tools/qlx_ctl/ctl_run.h"
#include "tools/qlx_ctl/device_session.h"
#include "tools/qlx_ctl/stop_request.h"
#include "tools/qlx_ctl/text_input.h"
#include "workflows/param_transfer.h"

namespace qlx::ctl {
namespace {

int run_get(Ctl& ctl, const std::string& device, const std::string& out_path) {
  DeviceSession s(ctl);
  int r = s.open(device);
  if (r != EXIT_OK) return r;
  r = s.identify();
  if (r != EXIT_OK) return r;
  // --json without a file: the text goes into the document.
  char* mem = nullptr;
  size_t mem_size = 0;
  bool to_json = ctl.opt.json && out_path.empty();
  FILE* f = to_json            ? open_memstream(&mem, &mem_size)
            : out_path.empty() ? stdout
                               : std::fopen(out_path.c_str(), "w");
  if (!f) {
    fail("can't write '%s'", out_path.c_str());
    return EXIT_FAILED;
  }
  int w = par_text_write(par_state(), f);
  bool ok = (f == stdout ? std::fflush(f) : std::fclose(f)) == 0 && w == 0;
  std::string text = mem ? std::string(mem, mem_size) : "";
  std::free(mem);
  if (!ok) {
    fail("can't write the parameter text%s%s", out_path.empty() ? "" : " to ", out_path.c_str());
    return EXIT_FAILED;
  }
  if (ctl.opt.json) {
    nlohmann::json doc = {{"device", device_text_of(s.device)}};
    if (to_json)
      doc["text"] = text;
    else
      doc["file"] = out_path;
    print_json(doc);
  }
  return EXIT_OK;
}

// A parameter text is some tens of kilobytes; anything far larger is no such text.
constexpr size_t PARAM_TEXT_MAX = 1 << 20;

std::string text_name(const std::string& path) {
  return path == "-" ? "standard input" : "'" + path + "'";
}

// The text as the command line names it (a regular file or "-"), read before anything is
// connected: EXIT_OK, or the status to end with.
int take_text(const std::string& path, std::string& text) {
  std::string why;
  if (read_text_input(path, PARAM_TEXT_MAX, text, why)) return EXIT_OK;
  if (stop_requested()) return EXIT_FAILED;
  fail("can't read the parameter text from %s: %s", text_name(path).c_str(), why.c_str());
  return EXIT_USAGE;
}

// The text parsed over the device's set: EXIT_OK, or EXIT_USAGE when it is no parameter text
// or holds a value its field cannot take (nothing is sent then). It is parsed from a private
// copy, whose log goes with it.
int parse_text(const std::string& path, const std::string& text, ParState& into) {
  std::string dir = private_temp_dir();
  if (dir.empty()) {
    fail("can't make a folder for the parameter text");
    return EXIT_FAILED;
  }
  std::string copy = dir + "/params.txt";
  FILE* f = std::fopen(copy.c_str(), "wb");
  bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && std::fclose(f) != 0) written = false;
  ParTextProblem problem;
  int r = written ? par_text_read_checked(into, copy.c_str(), false, problem) : -20;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (r >= 1) return EXIT_OK;
  if (r == PAR_TEXT_BAD_VALUE)
    fail("%s line %d: %s: %s", text_name(path).c_str(), problem.line, problem.key.c_str(),
         problem.why.c_str());
  else
    fail("%s is not a parameter text (Code %d)", text_name(path).c_str(), r);
  return EXIT_USAGE;
}

// The parameter dialog's rules over the edited set: EXIT_OK, or EXIT_USAGE naming the rule
// it breaks (nothing is sent then). Its questions are answered OK only with --yes.
int check_rules(const Ctl& ctl, DeviceSession& s, const DNode& edited, bool yes) {
  std::vector<std::string> notes;
  RuleBreak b = param_rule_broken(edited, par_state().d_node, s.host.state().remote, yes, &notes);
  for (const std::string& n : notes) note(ctl, "%s", n.c_str());
  if (!b.broken()) return EXIT_OK;
  fail("parameter set refused: %s%s", b.text.c_str(), b.question ? " (--yes answers OK)" : "");
  return EXIT_USAGE;
}

int run_set(Ctl& ctl, const std::string& device, const std::string& path, bool dry_run, bool yes) {
  DeviceArg checked;
  int r = device_argument(device, checked);
  if (r != EXIT_OK) return r;
  std::string text;
  r = take_text(path, text);
  if (r != EXIT_OK) return r;
  DeviceSession s(ctl);
  r = s.open(device);
  if (r != EXIT_OK) return r;
  r = s.identify();
  if (r != EXIT_OK) return r;
  auto edited = std::make_unique<ParState>(par_state());
  r = parse_text(path, text, *edited);
  if (r != EXIT_OK) return r;
  r = check_rules(ctl, s, edited->d_node, yes);
  if (r != EXIT_OK) return r;
  std::vector<std::string> changes = param_changes(par_state().d_node, edited->d_node);
  nlohmann::json doc = {{"device", device_text_of(s.device)}, {"changes", changes}};
  if (dry_run) {
    // What the write would list, and nothing sent.
    if (ctl.opt.json) {
      doc["dry_run"] = true;
      print_json(doc);
    } else {
      for (const std::string& c : changes) std::printf("%s\n", c.c_str());
      if (changes.empty()) std::printf("No Changes\n");
    }
    return EXIT_OK;
  }
  s.host.history_to_stdout = !ctl.opt.json;
  s.host.edited_set = &edited->d_node;
  int mask = parameters_edit(s.host, true);
  bool written = mask > 0 && s.host.last_wait_result == 1 && s.host.state().device_state == 2;
  if (mask > 0 && !written) {
    fail("parameters of %s not written", device_text_of(s.device).c_str());
    r = s.failure_status();
  } else if (mask < 0) {
    r = EXIT_FAILED;
  }
  if (ctl.opt.json) {
    doc["written"] = written;
    print_json(doc);
  }
  return r;
}

}  // namespace

void register_params(Ctl& ctl) {
  auto* params = ctl.app.add_subcommand("params", "A device's parameter set as text");
  params->require_subcommand(1);

  auto* get = params->add_subcommand("get", "The parameter set as \"+D V2.00\" text");
  auto gdev = std::make_shared<std::string>();
  auto out = std::make_shared<std::string>();
  get->add_option("DEVICE", *gdev, "NN:SERIAL or SERIAL (hex)")->required();
  get->add_option("-o,--output", *out, "Write the text to this file (default: stdout)");
  get->callback([&ctl, gdev, out] { ctl.exit_code = run_get(ctl, *gdev, *out); });

  auto* set = params->add_subcommand(
      "set", "Write a parameter text to the device: only the changed blocks");
  auto sdev = std::make_shared<std::string>();
  auto file = std::make_shared<std::string>();
  auto dry = std::make_shared<bool>(false);
  set->add_option("DEVICE", *sdev, "NN:SERIAL or SERIAL (hex)")->required();
  set->add_option("FILE", *file, "Parameter text (\"+D V2.00\"): a file, or - for stdin")
      ->required();
  auto yes = std::make_shared<bool>(false);
  set->add_flag("--dry-run", *dry, "List the changes and send nothing");
  set->add_flag("--yes", *yes,
                "Answer OK to the parameter check's questions (recording off, radio off after "
                "reset, pending changes dropped)");
  set->callback(
      [&ctl, sdev, file, dry, yes] { ctl.exit_code = run_set(ctl, *sdev, *file, *dry, *yes); });
}

}  // namespace qlx::ctl
