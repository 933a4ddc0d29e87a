#pragma once
// The configuration record of a program run, its file and the data directory tree.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qlx {

// Longest path text kept from the executable path or the data_path line (the platform's path
// limit, so a deep folder is never silently cut into a different one).
constexpr size_t PATH_TEXT_MAX = 4095;

// conv_bits
constexpr uint32_t CONV_SHOW_TEXT = 1;      // show the CSV in the built-in text viewer
constexpr uint32_t CONV_OPEN_VIEWER = 2;    // open the CSV with the chart viewer
constexpr uint32_t CONV_OPEN_ASSOC = 4;     // open the CSV with its associated application
constexpr uint32_t CONV_DECIMAL_COMMA = 8;  // ";" between fields, "," as decimal sign
constexpr uint32_t CONV_SIMPLE_CSV = 32;    // fewer comment lines

struct Config {
  std::string exe_dir;    // the settings folder: configuration file, server list, about files
  std::string files_dir;  // work files; the default data_path lies below it
  std::string cache_dir;  // the device name cache; empty: files_dir/cache
  std::string log_dir;    // the log files; empty: data_dir/log
  std::string title;
  std::string app_name;
  std::string data_dir;  // data_path
  std::string ini_path;
  uint32_t logfile_level = 0;
  uint32_t conv_bits = 3;
  uint32_t wakepolicy = 2;
  uint32_t broadcast_flag = 1;
  uint32_t rf_netz = 1;
  int32_t serverindex = 1;
  int32_t camqual = 0;
  // The store of readings ("Store" line): empty none configured (the shell then stores
  // nothing; the tools use the default file), "sqlite", a file, or a PostgreSQL URI.
  std::string store;
  // A logger clock drifting faster than this (ppm, either way) is an event of the store
  // ("clock_drift_limit_ppm" line, written only when changed).
  double clock_drift_limit_ppm = 50;
  std::string xnets;        // viewer only, kept as read
  bool with_xnets = false;  // the viewer writes the xnets line
  bool config_dirty = false;

  // The folders of the cache and the logs, also for a record filled in without core_init.
  std::string cache_folder() const { return cache_dir.empty() ? files_dir + "/cache" : cache_dir; }
  std::string log_folder() const { return log_dir.empty() ? data_dir + "/log" : log_dir; }

  // Decoder flags for the readout conversion: 1 decimal comma, 2 simple CSV.
  uint32_t decoder_flags() const {
    return ((conv_bits & CONV_DECIMAL_COMMA) ? 1u : 0u) | ((conv_bits & CONV_SIMPLE_CSV) ? 2u : 0u);
  }
};

// The program-wide record.
Config& config();

// Reads (or on a first start creates) the configuration file of the directory of parg0,
// creates the data directory and switches the log on. Returns the number of lines read, the
// negative number of a bad line (0 for a bad first line), or -10001 when a first-start file
// cannot be written.
// `files_dir` (work files, the default data_path) is the same folder unless given; the cache
// is its cache/ unless `cache_dir` is given, the logs the data path's log/ unless `log_dir`
// is given (a log/ the data path has then is moved there once).
int core_init(const char* title, const char* app_name, const char* parg0,
              const char* files_dir = nullptr, const char* cache_dir = nullptr,
              const char* log_dir = nullptr);
// core_init on the home folders of this user (QLX_HOME, a portable install or the XDG
// folders); writes into the log what was moved from an earlier home.
int core_init_home(const char* title, const char* app_name, const char* program_name);
// Writes the file while config_dirty is set: 0 (also when nothing is to be written) or -1.
// The file is replaced whole, through a temporary file beside it.
int ini_write();
// Creates the directories of a logger; bit 1 logger directory, 2 "par", 4 "raw".
int logger_dirs(uint32_t serial);
// Copies a file: the byte count, or -10003 (source missing or not a plain file), -10004
// (destination cannot be replaced or created), -10005 (short copy, removed again); errno says
// why. The destination is always created new. When both paths name the
// same file on disk nothing is copied and the result is its size.
long file_copy(const std::string& src, const std::string& dst);
// The same file under a second name: a hard link where the file system allows it (nothing
// written twice), else a copy. Results as file_copy.
long file_link_or_copy(const std::string& src, const std::string& dst);

}  // namespace qlx
