#pragma once
// The work file of a running viewer. The list under the chart reads it lazily, so every
// viewer writes its own copy (cswork.<pid>.tmp, cswork.<pid>_<n>.tmp for further windows) and
// removes it at exit; after each load the fixed name cswork.tmp is pointed at the newest copy
// without touching the file another viewer may still be reading.
#include <string>

namespace qlx {

class WorkFiles {
 public:
  explicit WorkFiles(const std::string& dir);
  ~WorkFiles();
  WorkFiles(const WorkFiles&) = delete;
  WorkFiles& operator=(const WorkFiles&) = delete;

  const std::string& own() const { return own_; }
  const std::string& fixed() const { return fixed_; }
  // After a load: the fixed name gets the content of the own copy.
  void publish() const;
  // Copies of viewers that ended without removing theirs.
  static void remove_stale(const std::string& dir);

 private:
  std::string fixed_, own_;
};

}  // namespace qlx
