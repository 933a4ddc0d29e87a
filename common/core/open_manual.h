#pragma once
// Opening the PDF manual from a Help button.
#include <string>

namespace qlx {

// Shows the manual (an existing file) with the desktop's program for PDF files; when there is
// none, says so and where the manual is, so it can be opened by hand. True when it opened.
bool open_manual(const std::string& path);

}  // namespace qlx
