/*
 * Lists the files to ingest by comparing the data folder with the names and sizes of stored
 * read-outs. Errors on the way are not thrown: a missing folder gives an empty list, and a failed
 * step ends the walk with what was found so far.
 */
#include "store/pending_readouts.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

namespace qlx::store {

std::vector<std::string> pending_readouts(SqlDb& db, const std::string& data_dir) {
  std::set<std::pair<std::string, int64_t>> stored;
  db.each("SELECT file_name, file_bytes FROM readouts", {}, [&](const SqlRow& r) {
    stored.insert({as_text(r[0]), as_int(r[1])});
  });
  std::vector<std::string> out;
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(data_dir, ec)) return out;
  for (fs::recursive_directory_iterator
           it(data_dir, fs::directory_options::skip_permission_denied, ec),
       end;
       it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (p.extension() != ".qlb" || !it->is_regular_file(ec)) continue;
    int64_t size = int64_t(it->file_size(ec));
    // The folder plays no part, and a file that has grown since counts as pending again.
    if (stored.count({p.filename().string(), size})) continue;
    out.push_back(p.string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qlx::store
