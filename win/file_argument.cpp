#include "win/file_argument.h"

#include <QString>
#include <cctype>

#include "common/core/log.h"
#include "workflows/remote_params.h"

namespace qlx {
namespace {

// The logger of a file: the hex number that begins its name, when "_" follows it.
bool file_serial(const std::string& path, uint32_t* sno) {
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) cut = path.find_last_of('\\');
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  size_t n = 0;
  uint32_t v = 0;
  for (; n < name.size() && std::isxdigit(static_cast<unsigned char>(name[n])); ++n) {
    char c = char(std::toupper(static_cast<unsigned char>(name[n])));
    v = v * 16 + uint32_t(c <= '9' ? c - '0' : c - 'A' + 10);
  }
  if (n == 0 || n >= name.size() || name[n] != '_') return false;
  *sno = v;
  return true;
}

}  // namespace

int convert_file_argument(WorkflowHost& host, const std::string& path, int flags) {
  auto dot = path.find_last_of('.');
  QString ext = dot == std::string::npos ? QString() : QString::fromStdString(path.substr(dot));
  auto is = [&](const char* e) { return ext.compare(e, Qt::CaseInsensitive) == 0; };
  if (!is(".qlb") && !is(".qlp") && !is(".ptx")) {
    message_box(3, "'%s' Type: ('.qlb', '.qlp', '.ptx')", path.c_str());
    return -1;
  }
  if (is(".qlp")) {
    uint32_t sno = 0;
    if (!file_serial(path, &sno)) {
      message_box(2, "File '%s', Unknown Loggers Serial No.!", path.c_str());
      sno = 0;
    }
    return remote_parameter_edit(host, path, sno, flags >= 0 ? uint32_t(flags) : 0);
  }
  // The read-out workflow takes over the readout files; until then nothing is converted
  // and the window stays open.
  return 0;
}

}  // namespace qlx
