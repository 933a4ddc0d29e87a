/*
 * Reads the records beside a logger's stored read-outs to tell where its data end, to mend
 * read-outs that were killed, and to find the earlier bytes that lead into a new one. Everything
 * starts from stored_readouts, which lists them oldest first. A file is relied on as stored data
 * only if its size equals the address range in its record. Recovery should therefore run before
 * the stored end is asked for: it turns a "running" record into a "partial" one whose range fits
 * the file.
 */
#include "workflows/readout_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/core/config.h"
#include "common/formats/file_names.h"

namespace qlx {

namespace {

constexpr const char* RECORD_EXT = ".qlb.json";
// A chain of stored read-outs decoded ahead of a new one stops growing here; what lies
// further back no longer changes how the new one is read.
constexpr long LEAD_IN_MAX = 64L << 20;
// Both limits are tested before a file is added, so the last one may carry the total past 64 MiB.
constexpr int LEAD_IN_FILES_MAX = 10000;

std::string raw_dir(uint32_t serial) {
  char dir[32];
  std::snprintf(dir, sizeof dir, "/%06X/raw/", serial & 0xFFFFFFu);
  return config().data_dir + dir;
}

// Two read-outs started within one second are told apart by the "-2", "-3" of their names.
int same_second_index(const std::string& qlb) {
  // A dash before the last slash belongs to a folder and is ignored. atoi stops at the dot, so
  // "-10.qlb" gives 10 and sorts after "-2", which a comparison of text would not do.
  size_t dash = qlb.find_last_of('-');
  size_t slash = qlb.find_last_of('/');
  if (dash == std::string::npos || (slash != std::string::npos && dash < slash)) return 1;
  return std::atoi(qlb.c_str() + dash + 1);
}

bool older(const StoredReadout& a, const StoredReadout& b) {
  if (a.facts.start_time != b.facts.start_time) return a.facts.start_time < b.facts.start_time;
  int ia = same_second_index(a.qlb), ib = same_second_index(b.qlb);
  if (ia != ib) return ia < ib;
  return a.qlb < b.qlb;
}

// Returns -1 for a missing path and for anything that is not a regular file, which is how
// stored_readouts drops records without their data file.
long file_size(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return long(st.st_size);
}

bool received_data(const ReadoutFacts& f) {
  return f.result == "complete" || f.result == "partial";
}

// The file holds exactly the addresses its record names.
bool file_matches(const StoredReadout& s) {
  return file_size(s.qlb) == long(s.facts.end_address) - long(s.facts.start_address);
}

// Appends to out without clearing it; readout_context relies on this to join several files. After
// a read error the part already read stays in out.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

std::vector<StoredReadout> stored_readouts(uint32_t serial) {
  std::vector<StoredReadout> out;
  const std::string dir = raw_dir(serial);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  const size_t ext = std::char_traits<char>::length(RECORD_EXT);
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() <= ext || name.compare(name.size() - ext, ext, RECORD_EXT) != 0) continue;
    auto facts = readout_record_read(dir + name);
    if (!facts || (facts->serial & 0xFFFFFFu) != (serial & 0xFFFFFFu)) continue;
    // Cutting the five characters of ".json" off the record's name leaves the ".qlb" file it
    // describes.
    StoredReadout s{dir + name.substr(0, name.size() - 5), *facts};
    if (file_size(s.qlb) < 0) continue;
    out.push_back(std::move(s));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), older);
  return out;
}

long long stored_readout_end(uint32_t serial) {
  std::vector<StoredReadout> all = stored_readouts(serial);
  // Goes from the newest back to the first usable one. The newest end is taken, not the highest:
  // partial read-outs count too, as long as size and range agree.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (received_data(it->facts) && file_matches(*it)) return it->facts.end_address;
  return -1;
}

// Does not wait: false means another open of the file holds the lock. The system drops the lock
// when the file is closed or its process dies, so a "running" record with a free lock belongs to a
// killed read-out.
bool readout_file_lock(int fd) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

std::vector<std::string> recover_killed_readouts(uint32_t serial) {
  std::vector<std::string> mended;
  for (StoredReadout& s : stored_readouts(serial)) {
    if (s.facts.result != "running") continue;
    int fd = ::open(s.qlb.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    const bool free = readout_file_lock(fd);
    struct stat st;
    const bool stat_ok = ::fstat(fd, &st) == 0;
    if (!free || !stat_ok) {
      ::close(fd);
      continue;  // still being written, or not ours to judge
    }
    const std::string record = readout_record_path(s.qlb);
    // Nothing arrived, so file and record both go and the read-out is not listed as mended.
    if (st.st_size == 0) {
      std::remove(s.qlb.c_str());
      std::remove(record.c_str());
      ::close(fd);
      continue;
    }
    ReadoutFacts f = s.facts;
    f.bytes = long(st.st_size);
    // The end is derived from the size on disk: a start of 4096 and 1000 stored bytes give 5096.
    // This is what makes file_matches accept the file afterwards.
    f.end_address = int(f.start_address + st.st_size);
    f.end_time = st.st_mtime;
    f.result = "partial";
    f.recovered = true;
    // Written while the lock is held, so a second program mending the same record waits.
    if (readout_record_write(s.qlb, f) == 0) mended.push_back(s.qlb);
    ::close(fd);
  }
  return mended;
}

ReadoutContext readout_context(const std::string& qlb) {
  ReadoutContext c;
  auto facts = readout_record_read(readout_record_path(qlb));
  if (!facts) return c;
  c.complete = facts->result == "complete";
  std::vector<StoredReadout> all = stored_readouts(facts->serial);
  // The file's own place in the history: only read-outs before it can lead into it.
  auto self = std::find_if(all.begin(), all.end(), [&](const StoredReadout& s) {
    return file_name_of(s.qlb) == file_name_of(qlb);
  });
  long long start = facts->start_address;
  std::vector<const StoredReadout*> chain;
  long total = 0;
  auto before = self;
  // Walks back through adjoining ranges. For a start of 6000 with 4096-6000 and 0-4096 stored, it
  // takes the first, then the second, and stops at 0. A gap ends the chain.
  while (start > 0 && int(chain.size()) < LEAD_IN_FILES_MAX && total < LEAD_IN_MAX) {
    auto it =
        std::find_if(std::make_reverse_iterator(before), all.rend(), [&](const StoredReadout& s) {
          return received_data(s.facts) && s.facts.end_address == start &&
                 s.facts.start_address < start && file_matches(s);
        });
    if (it == all.rend()) break;
    chain.push_back(&*it);
    total += long(it->facts.end_address - it->facts.start_address);
    start = it->facts.start_address;
    // Points at the read-out just taken, so the next search begins with the one before it. Each
    // step goes further back, and no file is taken twice.
    before = std::prev(it.base());
    // A read-out that begins with a token is a place the stream can be read from.
    uint8_t first = 0;
    std::FILE* f = std::fopen(it->qlb.c_str(), "rb");
    if (f) {
      // An empty or unreadable file counts as not starting with a token, so the search goes on.
      if (std::fread(&first, 1, 1, f) != 1) first = 0;
      std::fclose(f);
    }
    if (first == 0xFE) break;
  }
  if (chain.empty()) return c;
  c.before_complete = chain.front()->facts.result == "complete";
  // The chain was gathered newest first; reading it in reverse puts the bytes in address order. If
  // one file fails, all lead-in bytes are dropped, since a gap would break the sequence.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (!read_file((*it)->qlb, c.before)) {
      c.before.clear();
      return c;
    }
  return c;
}

}  // namespace qlx
