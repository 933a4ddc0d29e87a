#pragma once
// The SHA-256 of a file, as read-out records carry it and the store checks it.
#include <optional>
#include <string>

namespace qlx {

// The SHA-256 of a file in lower-case hex; nothing when it cannot be read.
std::optional<std::string> file_sha256(const std::string& path);

}  // namespace qlx
