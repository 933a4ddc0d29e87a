// qlx_ctl: the device workflows of the shell from the command line, and unattended
// collection from many interfaces.
#include "tools/qlx_ctl/ctl.h"

int main(int argc, char** argv) {
  return qlx::ctl::ctl_main(argc, argv);
}
