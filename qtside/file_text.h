#pragma once
// Text from files and devices on screen: UTF-8 when it is UTF-8, else the loggers' 8-bit code
// page (older files and every device text), so both kinds of file read right.
#include <QString>
#include <string_view>

namespace qlx {

QString file_text(std::string_view bytes);

}  // namespace qlx
