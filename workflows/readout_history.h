#pragma once
// What this PC holds of a logger's memory, told by the read-out records in its raw folder:
// where the stored data end (the next incremental read-out starts there when the logger has
// moved its read position past a reply that never arrived), the records of killed read-outs
// mended from their files, and the stored stream a new read-out continues.
#include <cstdint>
#include <string>
#include <vector>

#include "common/formats/readout_decoder.h"
#include "workflows/readout_record.h"

namespace qlx {

struct StoredReadout {
  std::string qlb;
  ReadoutFacts facts;
};

// The read-outs of a logger whose file and record are both in its raw folder, oldest first.
std::vector<StoredReadout> stored_readouts(uint32_t serial);

// The address after the newest stored read-out of a logger that received data; -1 none.
long long stored_readout_end(uint32_t serial);

// Takes the lock a running read-out holds on its file for as long as it writes it, so that
// its record is not mistaken for that of a killed one. false: another holds it.
bool readout_file_lock(int fd);

// Records that still say "running" though no read-out holds their file (the program was
// killed): end and size come from the file, the result becomes "partial". A file that got no
// byte goes with its record. Returns the readout files mended.
std::vector<std::string> recover_killed_readouts(uint32_t serial);

// The stored read-outs the readout file `qlb` continues (its record's start is where they
// end), as one stream, and whether the file itself reached the end of the logger's data.
ReadoutContext readout_context(const std::string& qlb);

}  // namespace qlx
