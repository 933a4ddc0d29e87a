#pragma once
// Opening a file named by someone else inside a folder of ours, so that neither "..", an
// absolute name nor a symbolic link anywhere on the way leads out of it, even when the
// folder's contents change between a check and the open.
#include <string>

namespace qlx {

// Opens `name` (relative to `root`, "/" between components) with the open flags given
// (O_NOFOLLOW and O_CLOEXEC are added). Every component is looked up without following a
// link, and no component may be "..". Returns the descriptor, or -1 with errno set (ELOOP or
// EXDEV for a link or a way out).
int open_beneath(const std::string& root, const std::string& name, int flags, int mode = 0);

// The same, one component at a time with O_NOFOLLOW, as on a kernel without openat2 (used
// there; exposed for tests).
int open_beneath_walk(const std::string& root, const std::string& name, int flags, int mode = 0);

// The part of `path` below `root` ("root/a/b" gives "a/b"); a relative path is taken as it
// is. False when an absolute path does not lie below root.
bool path_below(const std::string& path, const std::string& root, std::string& relative);

// A folder as configured and as resolved once (links on the way followed), for a folder
// that is itself reached through a link (a service's state folder). Files are opened
// beneath the resolved one.
struct ResolvedFolder {
  std::string configured;
  std::string resolved;  // the configured path when it could not be resolved
};
ResolvedFolder resolve_folder(const std::string& configured);

// path_below for either name of the folder: an absolute path may be written with the
// configured path or with the resolved one.
bool path_below(const std::string& path, const ResolvedFolder& folder, std::string& relative);

}  // namespace qlx
