#pragma once
// Firmware updates of the connected USB dongle and of the current device, from a firmware
// file the person chooses. A file the loader or the acceptance rules refuse changes nothing.
#include <functional>
#include <string>

#include "workflows/service_outcome.h"

namespace qlx {

class WorkflowHost;

struct FirmwareHooks {
  // The firmware file to send; empty when the person cancelled the choice.
  std::function<std::string()> choose_file;
  // Connects the interface again, as the main window's "(Re-)Connect..." does.
  std::function<void()> reconnect;
};

ServiceOutcome dongle_firmware_workflow(WorkflowHost& host, const FirmwareHooks& hooks);
ServiceOutcome device_firmware_workflow(WorkflowHost& host, const FirmwareHooks& hooks);

}  // namespace qlx
