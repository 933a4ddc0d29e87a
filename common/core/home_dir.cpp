#include "common/core/home_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef QLX_DATA_FROM_BIN
#define QLX_DATA_FROM_BIN "../share/qlx"
#endif

namespace qlx {
namespace {

constexpr const char* APP_FOLDER = "qlx_v3";
constexpr const char* INI_NAME = "qlx_v3.ini";
// What belongs to the settings folder; moved together when an old home is taken over.
constexpr const char* SETTINGS_FILES[] = {"qlx_v3.ini", "serverlist.ini", "Trendix.ini",
                                          "about.bmp", "ablink.dat"};

bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& dir) {
  auto slash = dir.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : dir.substr(0, slash);
}

// A folder the build system or a package put the programs into: its files belong to the
// install, not to the user, so the programs never keep settings there.
bool is_program_folder(const std::string& exe_dir) {
  if (is_file(exe_dir + "/CMakeCache.txt") || is_file(parent_of(exe_dir) + "/CMakeCache.txt"))
    return true;
  return is_dir(install_data_dir(exe_dir));
}

// rename(2), or a copy and a delete across file systems.
bool move_path(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  std::error_code ec;
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, ec);
  if (ec) {
    std::filesystem::remove_all(to, ec);
    return false;
  }
  std::filesystem::remove_all(from, ec);
  return true;
}

std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The data_path line of a configuration that still names `from` is changed to `to`; every
// other byte stays.
void retarget_data_path(const std::string& ini, const std::string& from, const std::string& to) {
  std::string text = read_text(ini);
  std::string old_line = from + "\t data_path";
  size_t at = text.find(old_line);
  if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return;
  text.replace(at, from.size(), to);
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
}

// Takes over a home that kept everything in one folder `old`: the settings files go to the
// settings folder; data/ follows to the files folder when it is not there yet, and what
// cache/ holds to the cache folder.
void migrate(const std::string& old, Home& h) {
  std::string moved;
  for (const char* name : SETTINGS_FILES) {
    std::string from = old + "/" + name, to = h.settings + "/" + name;
    if (!is_file(from) || is_file(to)) continue;
    if (move_path(from, to)) moved += std::string(moved.empty() ? "" : ", ") + name;
  }
  if (moved.empty()) return;
  h.notes.push_back("Moved " + moved + " from '" + old + "' to '" + h.settings + "'\n");
  if (old == h.files) return;
  std::string from = old + "/data", to = h.files + "/data";
  if (is_dir(from) && !is_dir(to)) {
    if (move_path(from, to)) {
      h.notes.push_back("Moved '" + from + "' to '" + to + "'\n");
      retarget_data_path(h.settings + "/" + INI_NAME, from, to);
    } else {
      h.notes.push_back("'" + from + "' stays where it is (cannot move it to '" + to + "')\n");
    }
  }
  if (is_dir(old + "/cache")) move_folder_contents(old + "/cache", h.cache, h.notes);
}

// An XDG variable's folder: absolute paths only, relative ones are ignored as XDG says.
std::string xdg_folder(const std::string& variable, const std::string& fallback) {
  return !variable.empty() && variable[0] == '/' ? variable : fallback;
}

}  // namespace

HomePlaces HomePlaces::from_environment() {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  HomePlaces p;
  p.qlx_home = env("QLX_HOME");
  p.xdg_config_home = env("XDG_CONFIG_HOME");
  p.xdg_data_home = env("XDG_DATA_HOME");
  p.xdg_cache_home = env("XDG_CACHE_HOME");
  p.xdg_state_home = env("XDG_STATE_HOME");
  p.user_home = env("HOME");
  p.exe_dir = parent_of(executable_path());
  return p;
}

Home resolve_home(const HomePlaces& p) {
  Home h;
  if (!p.qlx_home.empty()) {
    // Absolute, or the data path stored in the configuration would mean another folder on
    // every run started elsewhere.
    std::error_code ec;
    std::string home = std::filesystem::absolute(p.qlx_home, ec).lexically_normal().string();
    if (ec || home.empty()) home = p.qlx_home;
    if (home.size() > 1 && home.back() == '/') home.pop_back();
    h.settings = h.files = home;
    h.cache = home + "/cache";
    make_dirs(h.settings);
    return h;
  }
  bool program_folder = is_program_folder(p.exe_dir);
  if (!program_folder && is_file(p.exe_dir + "/" + INI_NAME)) {
    h.settings = h.files = p.exe_dir;
    h.cache = p.exe_dir + "/cache";
    return h;
  }
  std::string user = p.user_home.empty() ? std::string("/tmp") : p.user_home;
  std::string app = std::string("/") + APP_FOLDER;
  h.settings = xdg_folder(p.xdg_config_home, user + "/.config") + app;
  h.files = xdg_folder(p.xdg_data_home, user + "/.local/share") + app;
  h.cache = xdg_folder(p.xdg_cache_home, user + "/.cache") + app;
  h.logs = xdg_folder(p.xdg_state_home, user + "/.local/state") + app;
  for (const std::string* d : {&h.settings, &h.files, &h.cache, &h.logs}) make_dirs(*d);
  // The cache the data folder held before it had a folder of its own.
  if (is_dir(h.files + "/cache")) move_folder_contents(h.files + "/cache", h.cache, h.notes);
  if (is_file(h.settings + "/" + INI_NAME)) return h;
  // Where the earlier rule kept everything: the executable's folder when it was writable,
  // else the data folder.
  if (program_folder && dir_usable(p.exe_dir) && is_file(p.exe_dir + "/" + INI_NAME))
    migrate(p.exe_dir, h);
  else if (is_file(h.files + "/" + INI_NAME))
    migrate(h.files, h);
  return h;
}

Home home() {
  return resolve_home(HomePlaces::from_environment());
}

std::string install_data_dir(const std::string& exe_dir) {
  return std::filesystem::path(exe_dir + "/" + QLX_DATA_FROM_BIN).lexically_normal().string();
}

std::string shared_file(const std::string& settings_dir, const std::string& name) {
  std::string own = settings_dir + "/" + name;
  if (is_file(own)) return own;
  std::string installed = install_data_dir(parent_of(executable_path())) + "/" + name;
  return is_file(installed) ? installed : own;
}

bool seed_settings_file(const std::string& settings_dir, const std::string& name) {
  std::string to = settings_dir + "/" + name;
  std::string from = install_data_dir(parent_of(executable_path())) + "/" + name;
  if (is_file(to) || !is_file(from)) return false;
  std::error_code ec;
  return std::filesystem::copy_file(from, to, ec) && !ec;
}

void move_folder_contents(const std::string& from, const std::string& to,
                          std::vector<std::string>& notes) {
  if (from == to || !is_dir(from)) return;
  make_dirs(to);
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(from, ec))
    names.push_back(e.path().filename().string());
  size_t moved = 0;
  for (const std::string& name : names) {
    std::string src = from + "/" + name, dst = to + "/" + name;
    if (!std::filesystem::exists(std::filesystem::symlink_status(dst, ec)) && move_path(src, dst))
      ++moved;
  }
  bool emptied = std::filesystem::remove(from, ec);  // only an empty folder goes
  if (moved)
    notes.push_back("Moved " + std::to_string(moved) + " file(s) from '" + from + "' to '" + to +
                    "'\n");
  if (!emptied)
    notes.push_back("'" + from + "' keeps what '" + to + "' already has or cannot take\n");
}

std::string executable_path() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

bool dir_usable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::access(path.c_str(), R_OK | W_OK | X_OK) == 0;
}

bool make_dirs(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) make_dirs(path.substr(0, slash));
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace qlx
