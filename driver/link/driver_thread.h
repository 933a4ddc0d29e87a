#pragma once
// Starting and stopping the one driver thread.

namespace qlx {

void driver_thread_start();
// Ends the thread after its running command (which should be canceled first) and joins it.
void driver_thread_stop();

}  // namespace qlx
