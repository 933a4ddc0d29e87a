/*
 * Turns the sensors found by a bus scan into list lines, channel settings and an export file. The
 * apply functions expect the list already sorted by scan_sort, because sensor j simply goes to the
 * j-th channel of the block that find_block returns. The export builds its folder, path and text
 * from the same bus, serial and time, and takes the finished list lines as they are.
 */
#include "common/formats/sensor_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/core/home_dir.h"
#include "common/core/time98.h"

namespace qlx {

namespace {

std::string fmt(const char* f, auto... a) {
  // Longer results are cut at 399 characters, so text of open length is better appended to the
  // string than passed through here.
  char buf[400];
  std::snprintf(buf, sizeof buf, f, a...);
  return buf;
}

// "nn" sorts after every stored position.
bool before(int a, int b) {
  // As a plain number -1 would sort ahead of position 0. Two "nn" sensors compare as equal, which
  // keeps the ordering valid for stable_sort.
  if (a == SCAN_POS_NN) return false;
  if (b == SCAN_POS_NN) return true;
  return a < b;
}

bool is_w2(uint32_t physkan) {
  return physkan >= W2_TYPE_FIRST && physkan <= W2_TYPE_LAST;
}

struct KindType {
  int kind;
  int physkan;  // -1 unchanged
  const char* unit;
};

// Every type given here lies within 140..151, so a channel that w2_apply has retyped still counts
// as a 2-wire channel at the next apply.
const KindType KIND_TYPES[] = {
    {256, 140, "oC"}, {512, -1, "?Unk?"},  {768, 151, "Cnts"},
    {1024, 144, "?"}, {1280, 141, "Cnts"}, {1536, 143, "?"},
    {1792, 142, "?"}, {2048, 149, "?"},    {2304, 145, "oC"},
};

// The first channel of a type when n channels from there are all of it; else -1 with the
// Error text. The messages name the sensors as `block_name` and `type_name`.
int find_block(const DNode& node, int n, bool (*of_type)(uint32_t), int x_per_channel,
               const char* block_name, const char* type_name, std::string& error) {
  // An empty scan stops here, before a caller can switch off logging on its channels.
  if (n == 0) {
    error = "No Temperature Sensors found";
    return -1;
  }
  // The set's own channel count is capped, so no index reaches PAR_CHANNELS.
  int channels = int(std::min<uint32_t>(node.os.anz_lkan, PAR_CHANNELS));
  int f = 0;
  while (f < channels && !of_type(node.channel[f].physkan)) f++;
  // Only the first channel of the type can start the block; a longer run further on is not tried.
  // With 3 sensors and f = 4, channels 4 to 6 must all match, and the message calls them #5-#7.
  if (f == channels || f + n > channels) {
    error = fmt("%d %s requires a block\n of %d Channels set to correct type.", n, block_name, n);
    return -1;
  }
  for (int c = f; c < f + n; ++c)
    if (!of_type(node.channel[c].physkan)) {
      error = fmt("For %d %s Channels #%d-#%d\nmust be set to correct type.", n, type_name, f + 1,
                  f + n);
      return -1;
    }
  // The identities go into the x area; where the set has none, they would be lost.
  if (int(node.x_count) < x_per_channel * (f + n)) {
    // The x area is indexed by channel, not by sensor: 3 sensors from f = 4 at 16 bytes each need
    // 16 * 7 = 112 bytes.
    error = "No XBytes in Parameters!";
    return -1;
  }
  return f;
}

bool ds_type(uint32_t physkan) {
  return physkan == DS_SENSOR_TYPE;
}

}  // namespace

void scan_sort(std::vector<W2Sensor>& sensors) {
  std::stable_sort(sensors.begin(), sensors.end(), [](const W2Sensor& a, const W2Sensor& b) {
    return before(a.position, b.position);
  });
}

void scan_sort(std::vector<DsSensor>& sensors) {
  std::stable_sort(sensors.begin(), sensors.end(), [](const DsSensor& a, const DsSensor& b) {
    return before(a.position, b.position);
  });
}

std::string scan_line(int i, const W2Sensor& s) {
  std::string line = fmt("#%d:", i);
  if (s.position == SCAN_POS_NO_REPLY)
    line += "   Pos.: --NoReply---";
  else if (s.position == SCAN_POS_NN)
    line += "   Pos.:(nn)";
  else
    line += fmt("   Pos.:%-4d", s.position);
  line += fmt(" Adr.:$%04X Type:%d", unsigned(s.address), s.kind);
  if (!s.description.empty()) line += fmt(" Descr.:'%s'", s.description.c_str());
  // A sensor without coefficients gets no such part, rather than sixteen zeros.
  if (s.coeff_count > 0) {
    line += " Coeffs.:";
    for (int k = 0; k < 16; ++k) line += fmt(" %02X", unsigned(s.coeffs[k]));
  }
  return line;
}

std::string scan_line(int i, const DsSensor& s) {
  std::string line = fmt("#%d:", i);
  line += s.position == SCAN_POS_NN ? std::string("   Pos.:(nn)") : fmt("   Pos.:%-4d", s.position);
  // The temperature is held in hundredths: 2156 prints as 21.56.
  line += fmt("  Temp.:%.02f oC   Digital ID:", double(s.temp_centi) / 100);
  for (uint8_t b : s.id) line += fmt(" %d", int(b));
  return line;
}

int scan_no_reply_count(const std::vector<W2Sensor>& sensors) {
  return int(std::count_if(sensors.begin(), sensors.end(),
                           [](const W2Sensor& s) { return s.position == SCAN_POS_NO_REPLY; }));
}

int w2_apply(DNode& node, const std::vector<W2Sensor>& sorted, std::string& error) {
  int n = int(sorted.size());
  int f = find_block(node, n, is_w2, 16, "Digital W2 Temperature Sensors",
                     "Digital 2W Temperature Sensors", error);
  // All checks are done before the first write, which is what leaves the node unchanged on -1.
  if (f < 0) return -1;
  int channels = int(std::min<uint32_t>(node.os.anz_lkan, PAR_CHANNELS));
  // Logging goes off on all channels of the type, also those behind the block, so that a channel
  // from an earlier, longer list does not go on logging without a sensor.
  for (int c = 0; c < channels; ++c)
    if (is_w2(node.channel[c].physkan)) node.channel[c].action &= ~(ACTION_LOG | ACTION_CACHED);
  for (int j = 0; j < n; ++j) {
    const W2Sensor& s = sorted[size_t(j)];
    DNodeChannel& ch = node.channel[f + j];
    ch.action |= ACTION_LOG;
    ch.sno24 = s.address;
    // A kind missing from the table, such as the -1 of a sensor without details, keeps the
    // channel's type and unit.
    for (const KindType& k : KIND_TYPES)
      if (k.kind == s.kind) {
        if (k.physkan >= 0) ch.physkan = uint32_t(k.physkan);
        std::snprintf(ch.einheit, sizeof ch.einheit, "%s", k.unit);
      }
    uint8_t* x = node.x + 16 * (f + j);
    // Without a full set of 16 the area is filled with 0xFF, so coefficients of a sensor assigned
    // earlier cannot remain.
    if (s.coeff_count == 16)
      std::memcpy(x, s.coeffs, 16);
    else
      std::memset(x, 0xFF, 16);
  }
  return 0;
}

int ds_apply(DNode& node, const std::vector<DsSensor>& sorted, std::string& error) {
  int n = int(sorted.size());
  int f = find_block(node, n, ds_type, 8, "Digital Temperature Sensors",
                     "Digital Temperature Sensors", error);
  if (f < 0) return -1;
  int channels = int(std::min<uint32_t>(node.os.anz_lkan, PAR_CHANNELS));
  // As in w2_apply, channels of this type outside the new block stop logging too.
  for (int c = 0; c < channels; ++c)
    if (ds_type(node.channel[c].physkan)) node.channel[c].action &= ~(ACTION_LOG | ACTION_CACHED);
  for (int j = 0; j < n; ++j) {
    node.channel[f + j].action |= ACTION_LOG;
    // The 8 bytes of the ID are the channel's whole entry here; type and unit stay, since the
    // block already has the one type there is.
    std::memcpy(node.x + 8 * (f + j), sorted[size_t(j)].id, 8);
  }
  return 0;
}

std::string scan_export_dir(const std::string& data_dir, ScanBus bus) {
  return data_dir + (bus == SCAN_W2 ? "/w2_strings" : "/therm_strings");
}

std::string scan_export_path(const std::string& data_dir, ScanBus bus, uint32_t serial,
                             uint32_t t98) {
  char stamp[20];
  time98_format(t98, stamp, 3);
  // The serial is padded to six hex digits: 0x1A2B becomes "001A2B".
  return scan_export_dir(data_dir, bus) + fmt("/%06X_%s.txt", unsigned(serial), stamp);
}

std::string scan_export_text(ScanBus bus, const std::string& path, uint32_t serial,
                             const char* loggername, uint32_t t98, const char* title,
                             const std::vector<std::string>& lines) {
  const std::string dashes(73, '-');
  char date[20];
  time98_format(t98, date, 0);
  std::string t = dashes + "\n";
  t += fmt(bus == SCAN_W2 ? "*** Digital W2 Sensor Scan (%s) ***\n"
                          : "*** Digital Temperature Sensor Scan (%s) ***\n",
           title);
  t += "File:    " + path + "\n\n";
  t += fmt("Logger:  #%06X (Loggername: '%s')", unsigned(serial), loggername);
  t += fmt("\nDate:    %s\n\n", date);
  t += "Comment: \n\n\n";
  t += fmt("%d Sensors:\n", int(lines.size()));
  // Appended directly, so the length limit of fmt does not apply to the lines again.
  for (const std::string& l : lines) t += l + "\n";
  t += "\n" + dashes + "\n";
  return t;
}

int scan_export_write(const std::string& data_dir, ScanBus bus, uint32_t serial,
                      const char* loggername, uint32_t t98, const char* title,
                      const std::vector<std::string>& lines, std::string& path,
                      std::string& error) {
  std::string dir = scan_export_dir(data_dir, bus);
  if (!make_dirs(dir)) {
    error = "Can't make Directory '" + dir + "'";
    return -1;
  }
  // The path is set before the file is opened, so the caller has it even when writing fails; it
  // stays untouched when the folder cannot be made.
  path = scan_export_path(data_dir, bus, serial, t98);
  std::string text = scan_export_text(bus, path, serial, loggername, t98, title, lines);
  std::FILE* f = std::fopen(path.c_str(), "w");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered text may reach the disk only on closing, so a failure there counts as a failed write.
  // Opening, writing and closing share one Error text.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    error = "Can't open file '" + path + "'";
    return -1;
  }
  return 0;
}

}  // namespace qlx
