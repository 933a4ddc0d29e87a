#pragma once
// Editing a logger's parameter set and writing the changed blocks to it: the dialog, the
// build, the list of what changed, the transfer with retries, the parameter files, and the
// device following its new radio net.
#include <cstdint>

namespace qlx {

class WorkflowHost;

constexpr int TRANSFER_PARAMS = 0;
constexpr int TRANSFER_COEFFS = 1;

// Writes par_state()'s device image to the current device (kind 0: the blocks of its change
// mask; 1: the whole image as coefficients), asking to retry a failure. The driver's result
// (1 success).
int transfer_parameters(WorkflowHost& host, int kind);

// Result of parameters_edit when the dialog was left without Transfer/Save.
constexpr int PARAMS_NOT_TRANSFERRED = -1;

// "Parameters...": the dialog on par_state().d_node; with a device (with_device) the changed
// set is written to it, without one (the offline edit) it is only built. Returns the change
// mask of the build (0: nothing changed) or PARAMS_NOT_TRANSFERRED.
int parameters_edit(WorkflowHost& host, bool with_device);

}  // namespace qlx
