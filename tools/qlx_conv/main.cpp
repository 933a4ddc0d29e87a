// qlx_conv: the data formats from the command line.
#include "common/core/program_info.h"
#include "tools/common/cli_parse.h"
#include "tools/qlx_conv/tool.h"

int main(int argc, char** argv) {
  qlx::tools::set_program_name("qlx_conv");
  CLI::App app{"Conversions of QLX readout and parameter files"};
  qlx::conv::Tool tool{app, {}, 0};
  app.add_option("--home", tool.home, "Home folder (same as QLX_HOME)");
  app.set_version_flag("--version", std::string("qlx_conv ") + qlx::qlx_version());
  app.require_subcommand(1);
  // Options of the program count wherever they stand: "convert F --home D" as "--home D
  // convert F".
  app.fallthrough();
  qlx::conv::register_convert(tool);
  qlx::conv::register_export(tool);
  qlx::conv::register_par2txt(tool);
  qlx::conv::register_txt2par(tool);
  qlx::conv::register_info(tool);
  qlx::conv::register_upload(tool);
  if (int status = qlx::cli_parse(app, argc, argv); status >= 0) return status;
  return tool.exit_code;
}
