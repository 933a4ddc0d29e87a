#pragma once
// Every reading traceable to the read-out that brought it: at ingest each read-out gets the
// digest of its readings and its link in the chain of read-outs in storage order; verify
// checks that each read-out file is still there with the SHA-256 of its record, that its
// readings are unchanged, and that no read-out is missing from the chain.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/sql_db.h"

namespace qlx::store {

// Inside the ingest's transaction, after the readings: the read-out's digests. first_t and
// last_t bound its readings' times (nothing: it added none).
void seal_readout(SqlDb& db, int64_t logger_id, int64_t readout_id, const std::string& path,
                  std::optional<int64_t> first_t, std::optional<int64_t> last_t);

// An append to the audit trail (ingests, acknowledgements, settings).
void audit(SqlDb& db, const std::string& kind, std::optional<int64_t> logger_id,
           const std::string& text);

struct VerifyProblem {
  int64_t readout_id = 0;  // 0: not of one read-out
  std::string what;
};
struct VerifyReport {
  int64_t readouts = 0, readings = 0, files_bytes = 0;
  std::vector<VerifyProblem> problems;
  std::string chain_head;  // the last link: note it to show later that nothing was replaced
};
// The whole chain always; files and readings of one logger when serial is given. threads:
// how many read the readings side by side (0: as many as the machine has, up to 16).
VerifyReport verify_store(SqlDb& db, const std::string& serial = {}, int threads = 0);

}  // namespace qlx::store
