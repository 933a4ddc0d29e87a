#pragma once
// Where the programs keep their settings, server list, cache, logs and data.
#include <string>
#include <vector>

namespace qlx {

// What decides the home folders: the environment and the running executable's folder.
struct HomePlaces {
  std::string qlx_home;         // QLX_HOME
  std::string exe_dir;          // folder of the running executable
  std::string xdg_config_home;  // XDG_CONFIG_HOME, empty: user_home + "/.config"
  std::string xdg_data_home;    // XDG_DATA_HOME, empty: user_home + "/.local/share"
  std::string xdg_cache_home;   // XDG_CACHE_HOME, empty: user_home + "/.cache"
  std::string xdg_state_home;   // XDG_STATE_HOME, empty: user_home + "/.local/state"
  std::string user_home;        // HOME

  static HomePlaces from_environment();
};

struct Home {
  // The settings files (qlx_v3.ini, serverlist.ini, Trendix.ini) and the about files.
  std::string settings;
  // data/ and the viewer's work files. The same folder as `settings` with QLX_HOME or a
  // portable install.
  std::string files;
  // The device name cache: `files`/cache with QLX_HOME or a portable install.
  std::string cache;
  // The log files; empty: the log/ folder of the data path, as with QLX_HOME or a portable
  // install.
  std::string logs;
  // Lines for the log: what was moved from where the programs kept their files before.
  std::vector<std::string> notes;
};

// QLX_HOME when set; else the executable's folder when a qlx_v3.ini already lies there and
// the folder is not a build folder or the bin/ of an installed prefix (a portable install);
// else $XDG_CONFIG_HOME/qlx_v3 for the settings, $XDG_CACHE_HOME/qlx_v3 for the cache,
// $XDG_STATE_HOME/qlx_v3 for the logs and $XDG_DATA_HOME/qlx_v3 for the rest. Creates the
// folders. A configuration the programs used to keep in one folder (the executable's, when it
// was writable, or $XDG_DATA_HOME/qlx_v3) is moved over once, and so is the cache the data
// folder used to hold.
Home resolve_home(const HomePlaces& places);
// The home of this process, resolved from the environment now (a changed QLX_HOME counts).
Home home();

// The folder of the installed read-only files (example server list, manual): the prefix's
// share/qlx beside the executable's bin/, in a build tree as after an install.
std::string install_data_dir(const std::string& exe_dir);
// A file the user may put into the settings folder, else the installed one; when neither
// exists the settings folder's path, for the message.
std::string shared_file(const std::string& settings_dir, const std::string& name);
// Copies the installed example of a settings file into the settings folder when it has
// none: true when one was copied.
bool seed_settings_file(const std::string& settings_dir, const std::string& name);

// Moves what `from` holds into `to` (made when missing), keeping what `to` has already, and
// removes `from` when it is left empty; lines for the log say what was moved or not.
void move_folder_contents(const std::string& from, const std::string& to,
                          std::vector<std::string>& notes);

// The running executable, read from /proc/self/exe (argv[0] can lie).
std::string executable_path();
// True when the directory exists and is readable and writable.
bool dir_usable(const std::string& path);
// Creates a directory and its parents (mode 0755); true when it exists afterwards.
bool make_dirs(const std::string& path);

}  // namespace qlx
