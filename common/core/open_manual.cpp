/*
 * Hands the path to the installed program side and falls back to a box naming the file.
 */
#include "common/core/open_manual.h"

#include "common/core/log.h"
#include "common/core/program_side.h"

namespace qlx {

bool open_manual(const std::string& path) {
  if (program_side().open_document(path)) return true;
  message_box(3, "No program to show PDF files is installed. The manual is '%s'.", path.c_str());
  return false;
}

}  // namespace qlx
