#pragma once
// The service actions on a device's radio and mode: radio off, all radios on, reset, and the
// start of a device's server connection. Each asks first; Cancel leaves everything as it was.
#include <functional>

#include "workflows/service_outcome.h"

namespace qlx {

class WorkflowHost;

ServiceOutcome radio_off_workflow(WorkflowHost& host);
// All radios of the net of the settings, or of all nets with broadcast on.
ServiceOutcome all_radio_on_workflow(WorkflowHost& host);
ServiceOutcome reset_workflow(WorkflowHost& host);
// show_terminal comes up before the command, so the device's replies can be followed.
ServiceOutcome server_connection_workflow(WorkflowHost& host,
                                          const std::function<void()>& show_terminal);

}  // namespace qlx
