#pragma once
// The shell's driver: the program's driver client, waiting for a busy link with the window's
// events flowing.
#include "workflows/client_driver.h"

namespace qlx {

class WindowClientDriver : public ClientDriver {
 protected:
  void wait_idle() const override;
};

}  // namespace qlx
