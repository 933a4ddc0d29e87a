#pragma once
// Replacing a file whole, so that a crash or a full disk never leaves it half written.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace qlx {

// Writes the bytes to a temporary file beside `path` (its name carries the process id, since
// two programs may write the same file), flushes it to disk and renames it into place. On any
// failure the temporary is removed and the old file stays as it was. A new file gets `mode`;
// a file that exists but cannot be written is refused, and so is anything there that is not a
// regular file (a device, FIFO, folder or link would be replaced by a plain file). 0 done,
// -2 the temporary cannot be created, -1 writing or renaming failed, -3 not a regular file.
int file_replace(const std::string& path, const void* data, size_t size, mode_t mode);

constexpr int FILE_REPLACE_NOT_REGULAR = -3;
// "not a regular file: ..." for -3, else the system's reason (errno) when it gave one.
std::string file_replace_problem(int code);

}  // namespace qlx
