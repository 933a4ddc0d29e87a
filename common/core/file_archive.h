#pragma once
// Putting a file into an archive folder without ever replacing what the archive holds.
#include <string>

namespace qlx {

struct Archived {
  std::string path;      // where the file lies in the archive; empty on failure
  long code = 0;         // the byte count, or file_copy's failure code (errno says why)
  bool copied = false;   // false: the archive already held the same bytes
  bool renamed = false;  // true: another file had the name, so it lies under a new one
};

// Archives `src` in `dir` under `name`. The same bytes already there are not copied again;
// a different file of that name stays, and the new one goes beside it as "BASE-2.EXT",
// "BASE-3.EXT" ... (the first name that is free or holds the same bytes).
Archived archive_file(const std::string& src, const std::string& dir, const std::string& name);
// The same for a copy made already (`made`, a file in `dir`): moved to its archive name, or
// removed when the archive holds its bytes.
Archived archive_made_copy(const std::string& made, const std::string& dir,
                           const std::string& name);

}  // namespace qlx
