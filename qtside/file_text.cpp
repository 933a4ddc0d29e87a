/*
 * Turns raw bytes into a QString, converting them to UTF-8 first when they are not already.
 */
#include "qtside/file_text.h"

#include "common/core/code_page.h"

namespace qlx {

QString file_text(std::string_view bytes) {
  if (is_utf8(bytes)) return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
  std::string u = device_to_utf8(bytes);
  return QString::fromUtf8(u.data(), qsizetype(u.size()));
}

}  // namespace qlx
