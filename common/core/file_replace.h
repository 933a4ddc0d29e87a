#pragma once
// Replacing a file whole, so that a crash or a full disk never leaves it half written.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace qlx {

// Writes the bytes to a temporary file beside `path` (its name carries the process id, since
// two programs may write the same file), flushes it to disk and renames it into place. On any
// failure the temporary is removed and the old file stays as it was. A new file gets `mode`;
// a file that exists but cannot be written is refused. 0 done, -2 the temporary cannot be
// created, -1 writing or renaming failed.
int file_replace(const std::string& path, const void* data, size_t size, mode_t mode);

}  // namespace qlx
