#include "win/file_argument.h"

#include <QString>

#include "common/core/log.h"

namespace qlx {

int convert_file_argument(WorkflowHost&, const std::string& path, int) {
  auto dot = path.find_last_of('.');
  QString ext = dot == std::string::npos ? QString() : QString::fromStdString(path.substr(dot));
  auto is = [&](const char* e) { return ext.compare(e, Qt::CaseInsensitive) == 0; };
  if (!is(".qlb") && !is(".qlp") && !is(".ptx")) {
    message_box(3, "'%s' Type: ('.qlb', '.qlp', '.ptx')", path.c_str());
    return -1;
  }
  // The read-out and parameter workflows take over the other types; until then nothing is
  // converted and the window stays open.
  return 0;
}

}  // namespace qlx
