#pragma once
// Parameter files (".qlp"): the image followed by the change mask and a marker, and the
// request file that a conversion leaves when it misses a parameter set.
#include <cstdio>
#include <string>
#include <vector>

#include "common/formats/d_node.h"

namespace qlx {

class Decoder;

// Loads a parameter file into the device image. With neither path nor stream the file is
// looked up under data_dir by expected_sno and par_id. Returns 0; 1 no serial number known;
// -12 the file cannot be opened; -13 not a valid parameter file (or, with parse, an image
// that does not parse). With parse the image is unpacked into d_node and the channel units of
// `units` (the program-wide decoder when null) follow the new set.
int par_file_load(ParState& ps, const char* path, FILE* stream, bool parse,
                  Decoder* units = nullptr);
// The lookup path for expected_sno and par_id ("%s/%06X/par/%06X_<id>.qlp").
std::string par_lookup_path(const ParState& ps);

enum ParFileKind {
  PAR_FILE_STAMPED = 0,
  PAR_FILE_NEWPAR = 1,
  PAR_FILE_CURRENT = 2,
  PAR_FILE_CMD = 3
};
// Writes the device image with the change mask of the last build into the logger's "par"
// directory: 0, -1 short write, -2 cannot create. The path is left in ps.par_path.
int par_file_write(ParState& ps, int kind);
// The path par_file_write would use.
std::string par_file_path(const ParState& ps, int kind);
// The bytes of a parameter file: the image, the change mask and the trailer.
std::vector<uint8_t> par_file_bytes(const ParState& ps);
// Writes them to `path` (replaced whole, readable by the owner only): 0, -1 short write, -2
// cannot create.
int par_file_save(const ParState& ps, const std::string& path);

// Writes "<SNO>_getcurpar.cmd" holding the cookie of the set last looked up by cookie; a
// failure is reported into the conversion log of `out` (program-wide when null). Returns 0.
int par_request_write(ParState& ps, Decoder* out = nullptr);

}  // namespace qlx
