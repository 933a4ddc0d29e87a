// qlx_conv upload FILE.qlp: hands a parameter file to the server script of its GSM logger,
// as the offline edit does.
#include <cstdio>

#include "common/formats/d_node.h"
#include "common/formats/par_file.h"
#include "driver/client/script_upload.h"
#include "tools/qlx_conv/tool.h"

namespace qlx::conv {

namespace {

// An empty text or a port of 0 means the option was not given, and run_upload takes the value from
// the parameter file.
struct UploadArgs {
  std::string path, host, script;
  int port = 0;
};

// Loads the file first because it supplies the key and the defaults for host, script and port.
// Returns 0 only when the script accepted the upload, 1 for every failure.
int run_upload(Tool& tool, const UploadArgs& a) {
  tool_init(tool);
  if (load_par_file(a.path) != 0) return 1;
  const DNodeGsmEtal& g = par_state().d_node.gsm_etal;
  std::string host = a.host.empty() ? std::string(g.webhost) : a.host;
  std::string script = a.script.empty() ? std::string(g.cmdscript) : a.script;
  int port = a.port > 0 ? a.port : int(g.tcp2_port);
  // The option's range check sees only a port from the command line; this one also covers a port
  // from the file, such as a stored 0.
  if (script.empty() || port < 1 || port > 65534) {
    fail("No Script found!");
    return 1;
  }
  // The key goes to the script only; what is printed shows it masked.
  std::printf("POST %s:%d/%s?k=%s (%s)\n", host.c_str(), port, script.c_str(),
              mask_secret(g.api_key).c_str(), a.path.c_str());
  std::string reply;
  int rc = script_upload(host, port, script, a.path, g.api_key, &reply);
  // Printed before the result is judged, so the server's answer is seen after a refusal too.
  if (!reply.empty()) std::printf("%s\n", reply.c_str());
  if (rc == SCRIPT_ACCEPTED) {
    std::printf("Transfer New/Changed Parameters to Server OK\n(%s:%d/%s)\n", host.c_str(), port,
                script.c_str());
    return 0;
  }
  std::printf("Transfer New/Changed Parameters Error! (Code %d)\n(%s:%d/%s)\n", rc, host.c_str(),
              port, script.c_str());
  return 1;
}

}  // namespace

void register_upload(Tool& tool) {
  auto* sub = tool.app.add_subcommand("upload", "Hand a parameter file to its server script");
  auto a = std::make_shared<UploadArgs>();
  sub->add_option("FILE", a->path, "Parameter file (.qlp)")->required();
  sub->add_option("--host", a->host, "Server (default: the file's web host)");
  // The check runs only on a port that is given, so the default of 0 can still mean "not given".
  sub->add_option("--port", a->port, "Port (default: the file's second TCP port)")
      ->check(CLI::Range(1, 65534));
  sub->add_option("--script", a->script, "Script path (default: the file's command script)");
  sub->callback([&tool, a] { tool.exit_code = run_upload(tool, *a); });
}

}  // namespace qlx::conv
