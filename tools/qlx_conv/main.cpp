// qlx_conv: the data formats from the command line.
#include "tools/qlx_conv/tool.h"

int main(int argc, char** argv) {
  CLI::App app{"Conversions of QLX readout and parameter files"};
  qlx::conv::Tool tool{app, {}, 0};
  app.add_option("--home", tool.home, "Home folder (same as QLX_HOME)");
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
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return qlx::conv::EXIT_USAGE;
  }
  return tool.exit_code;
}
