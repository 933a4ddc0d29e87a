#pragma once
// The offline edit of a logger reached only through a server: the parameter file named on
// the command line is edited in the parameter dialog, and the change is handed to the
// server script or left beside the file as a pending change.
#include <cstdint>
#include <string>

namespace qlx {

class WorkflowHost;

// The pending-change files beside a parameter file (in its folder).
std::string pending_par_path(const std::string& arg, uint32_t sno);    // SNO_newpar.qlp
std::string pending_clear_path(const std::string& arg, uint32_t sno);  // SNO_clear.cmd

// Whether the set's server script settings can be used (a script name, port 1 ... 65534).
bool script_usable(const std::string& script, int port);

// Edits the parameter file `path` of logger `sno`: 1 a changed set was saved or uploaded,
// -1 failed, cancelled or nothing but a command was sent.
int remote_parameter_edit(WorkflowHost& host, const std::string& path, uint32_t sno,
                          uint32_t decoder_flags);

}  // namespace qlx
