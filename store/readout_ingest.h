#pragma once
// A read-out file into the store, in one transaction: the file and its record, the logger
// and its channels, every reading (times in UTC) and every event. A read-out stored before
// adds nothing; a reading the store holds already keeps its first value, and one that differs
// is counted as a conflict.
#include <cstdint>
#include <string>
#include <vector>

#include "common/formats/readout_decoder.h"
#include "store/excursions.h"
#include "store/sql_db.h"

namespace qlx {
class Decoder;
}

namespace qlx::store {

// An excursion this read-out showed for the first time, with its channel's name and unit.
struct FoundExcursion {
  Excursion e;
  std::string name, unit;
};

struct IngestSummary {
  std::string file;    // as given
  std::string serial;  // "00A101"
  bool already_stored = false;
  int64_t readout_id = 0;
  int64_t readings = 0;    // new in the store
  int64_t duplicates = 0;  // there already with the same value
  int64_t conflicts = 0;   // there already with another value (that one stays)
  int64_t untimed = 0;     // readings without a time, which the store cannot key
  int64_t events = 0;
  uint32_t decoder_errors = 0;
  bool partial = false;
  std::vector<FoundExcursion> new_excursions;
};

// Decodes and stores the file with `dec` (its parameter set is restored afterwards). Throws
// StoreError when nothing was stored; the store is then as it was.
// A read-out that continues stored ones is decoded on from them with `context` (the stored
// stream before it), so its first readings are whole, as in its CSV.
IngestSummary ingest_readout(SqlDb& db, Decoder& dec, const std::string& qlb_path,
                             const ReadoutContext& context = {});

// One line for people: what was stored.
std::string summary_line(const IngestSummary& s);

}  // namespace qlx::store
