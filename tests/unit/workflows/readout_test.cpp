// The read-out workflow on a scripted driver: the upload-type choice, the attempts, the file
// and its conversion.
#include "workflows/readout.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "common/core/time98.h"
#include "common/formats/readout_export.h"
#include "tests/unit/workflows/workflow_fixture.h"
#include "workflows/readout_file.h"
#include "workflows/readout_history.h"
#include "workflows/readout_record.h"

namespace qlx::test {
namespace {

class Readout : public WorkflowTest {
 protected:
  std::vector<uint8_t> memory_bytes;
  void SetUp() override {
    WorkflowTest::SetUp();
    use_set(dnode_make(SERIAL, 200, 2));
    sim::RecordingConfig cfg;
    cfg.channels = 2;
    cfg.target_bytes = 12000;
    memory_bytes = sim::generate_recording(cfg);
  }
  // The device sends memory_bytes from the address of the command on; each attempt stops
  // after `per_attempt` bytes with a radio failure until everything is there.
  void device_sends(size_t per_attempt = SIZE_MAX) {
    drv.on_command = [this, per_attempt](ScriptedDriver& d, const std::string& c) {
      if (c.rfind("u ", 0) != 0) return 0;
      size_t from = size_t(std::stol(c.substr(2)));
      size_t n = std::min(per_attempt, memory_bytes.size() - from);
      d.receive(std::vector<uint8_t>(memory_bytes.begin() + long(from),
                                     memory_bytes.begin() + long(from + n)));
      return from + n == memory_bytes.size() ? 1 : -10;
    };
  }
};

TEST_F(Readout, UploadTypeChoices) {
  struct Case {
    int64_t T, U, R;
    std::string question;
    int answer;
    std::string command;  // "" nothing sent
    int last_error;
  } cases[] = {
      {65536, 70000, 10000,
       "Select Upload Type:\n\nMaximum Upload: 65536 Bytes Data\nIncremental: 60000 Bytes new Data",
       UPLOAD_INCREMENTAL, "u 10000", 0},
      // The memory has wrapped: a full read-out starts at the oldest byte still stored.
      {65536, 70000, 10000,
       "Select Upload Type:\n\nMaximum Upload: 65536 Bytes Data\nIncremental: 60000 Bytes new Data",
       UPLOAD_FULL, "u 4464", 0},
      {65536, 70000, 1000, "", -1, "u 4464", 0},
      {65536, 70000, -1, "", -1, "u 4464", 0},
      {65536, 12000, 0, "", -1, "u 0", 0},
      {65536, 12000, 4000,
       "Select Upload Type:\n\nFull Upload: 12000 Bytes Data\nIncremental: 8000 Bytes new Data",
       UPLOAD_INCREMENTAL, "u 4000", 0},
      {65536, 12000, 4000,
       "Select Upload Type:\n\nFull Upload: 12000 Bytes Data\nIncremental: 8000 Bytes new Data",
       UPLOAD_CANCEL, "", LAST_ERROR_UPLOAD_CANCEL},
      {65536, 70000, 10000,
       "Select Upload Type:\n\nMaximum Upload: 65536 Bytes Data\nIncremental: 60000 Bytes new Data",
       UPLOAD_CANCEL, "", LAST_ERROR_UPLOAD_WRAPPED_CANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.T);
    SCOPED_TRACE(c.R);
    SetUp();
    drv.clear_calls();
    host.upload_questions.clear();
    host.st.last_error = 0;
    memory(c.T, c.U, c.R);
    if (c.answer >= 0) host.upload_answers.push_back(c.answer);
    drv.auto_result = -5;  // no data: only the choice counts here
    ReadoutRecord rec = readout_to_file(host);
    EXPECT_EQ(host.upload_questions, c.question.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.question});
    EXPECT_EQ(drv.commands(),
              c.command.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.command});
    EXPECT_EQ(host.st.last_error, c.command.empty() ? c.last_error : LAST_ERROR_UPLOAD_NOTHING);
    EXPECT_TRUE(host.unexpected.empty());
    if (!c.command.empty()) {
      // Nothing arrived: the file is gone again and nothing is converted.
      EXPECT_FALSE(std::filesystem::exists(rec.path));
      EXPECT_FALSE(rec.written);
      EXPECT_TRUE(host.texts_shown.empty());
    }
  }
}

TEST_F(Readout, ContinuesAfterAStopIntoTheSameFile) {
  memory(65536, int64_t(memory_bytes.size()), 0);
  device_sends(5000);
  host.answers = {ANSWER_OK, ANSWER_OK};
  ReadoutRecord rec = upload_device(host);
  EXPECT_EQ(drv.commands(), (std::vector<std::string>{"u 0", "u 5000", "u 10000"}));
  ASSERT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(host.questions[0].caption, "Upload Stopped!");
  EXPECT_EQ(host.questions[0].text, "After 5000 Bytes\nTry to continue OK or Cancel?");
  EXPECT_EQ(host.questions[1].text, "After 10000 Bytes\nTry to continue OK or Cancel?");
  EXPECT_TRUE(rec.complete);
  EXPECT_EQ(read_bytes(rec.path), memory_bytes);
  EXPECT_EQ(host.waits.at(0).caption, "Upload Device 01:#00A101");
  EXPECT_EQ(host.waits.at(0).mode, TRANSFER_SHOW_TOTAL);
  // The driver had the file for the whole read-out and gave it back before it was closed.
  std::vector<std::string> calls = drv.calls();
  EXPECT_EQ(calls.front(), "upload_begin");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "upload_end"), 1);
  EXPECT_EQ(identify_values().read_mem.value, int64_t(memory_bytes.size()));
  EXPECT_EQ(identify_values().sapos_mem.value, int64_t(memory_bytes.size()));
  EXPECT_EQ(host.st.last_error, 0);
  EXPECT_FALSE(host.st.workflow_busy);
  // Converted, and the CSV beside the file is shown.
  std::string csv = path_with_extension(rec.path, ".csv");
  EXPECT_EQ(host.texts_shown, std::vector<std::string>{csv});
  EXPECT_GT(read_lines(csv).size(), 20u);
  EXPECT_EQ(read_lines(csv).back().rfind("<INFO: Decode OK, ", 0), 0u) << read_lines(csv).back();
  // The record beside the file tells how it came about and proves its content.
  ASSERT_EQ(rec.record, rec.path + ".json");
  nlohmann::json j = nlohmann::json::parse(std::ifstream(rec.record));
  EXPECT_EQ(j["serial"], "00A101");
  EXPECT_EQ(j["net"], "01");
  EXPECT_EQ(j["start_address"], 0);
  EXPECT_EQ(j["end_address"], int(memory_bytes.size()));
  EXPECT_EQ(j["bytes"], int(memory_bytes.size()));
  EXPECT_EQ(j["attempts"], 3);
  EXPECT_EQ(j["result"], "complete");
  EXPECT_EQ(j["sha256"], *file_sha256(rec.path));
}

// A second read-out within the same second must not empty the first one's file.
TEST_F(Readout, AReadoutNeverOverwritesAnEarlierFileOfTheSameSecond) {
  const std::string raw = home.data + "/00A101/raw/";
  std::filesystem::create_directories(raw);
  const uint32_t now = time98_local_now();
  for (uint32_t t = now; t < now + 3; ++t) {
    char stamp[24];
    time98_format(t, stamp, 3);
    std::ofstream(raw + "00A101_" + stamp + ".qlb") << "earlier";
  }
  memory(65536, int64_t(memory_bytes.size()), 0);
  device_sends();
  ReadoutRecord rec = readout_to_file(host);
  ASSERT_TRUE(rec.complete);
  EXPECT_EQ(rec.path.substr(rec.path.size() - 6), "-2.qlb") << rec.path;
  EXPECT_EQ(read_bytes(rec.path), memory_bytes);
  std::string first = rec.path.substr(0, rec.path.size() - 6) + ".qlb";
  EXPECT_EQ(read_lines(first), std::vector<std::string>{"earlier"});
}

TEST_F(Readout, StoppedAndCancelledKeepsAndConvertsWhatArrived) {
  memory(65536, int64_t(memory_bytes.size()), 0);
  device_sends(5000);
  host.answers = {ANSWER_CANCEL};
  ReadoutRecord rec = upload_device(host);
  EXPECT_FALSE(rec.complete);
  EXPECT_EQ(read_bytes(rec.path).size(), 5000u);
  EXPECT_TRUE(host.has_line("ERROR: Upload Error after 5000 Bytes"));
  EXPECT_EQ(host.st.last_error, LAST_ERROR_UPLOAD_STOPPED);
  EXPECT_TRUE(host.has_line("Raw-Data to CSV: '" + rec.path + "' ..."));
  // The device's read position is not moved by a read-out that did not end.
  EXPECT_EQ(identify_values().read_mem.value, 0);
  nlohmann::json j = nlohmann::json::parse(std::ifstream(rec.record));
  EXPECT_EQ(j["result"], "partial");
  EXPECT_EQ(j["bytes"], 5000);
  EXPECT_EQ(j["attempts"], 1);
  // The converted files say so too, at their end, with what arrived of what was expected.
  const std::string note =
      "<ERROR: Partial Read-out: 5000 of " + std::to_string(memory_bytes.size()) + " Bytes read>";
  for (const char* ext : {".csv", ".log"}) {
    std::vector<std::string> lines = read_lines(path_with_extension(rec.path, ext));
    ASSERT_FALSE(lines.empty()) << ext;
    EXPECT_EQ(lines.back(), note) << ext;
  }
}

// The readings of a CSV without their running numbers, in order.
std::vector<std::string> readings_of(const std::string& csv) {
  std::vector<std::string> out;
  for (const std::string& l : read_lines(csv))
    if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0])))
      out.push_back(l.substr(l.find(',')));
  return out;
}

// The reading rows of a readout's export (their events left out), read on from the stored
// read-outs it continues when `continued`.
std::string export_rows(const std::string& qlb, bool continued) {
  Decoder& dec = decoder();
  if (continued) dec.set_context(readout_context(qlb));
  std::string out = qlb + ".export";
  std::FILE* f = std::fopen(out.c_str(), "wb");
  int r = readout_export(dec, qlb, ExportOptions{}, f);
  EXPECT_TRUE(r == 0 || r == -17) << qlb << ": " << r;  // -17: a piece with no reading
  std::fclose(f);
  std::vector<std::string> lines = read_lines(out);
  std::string rows;
  // Each reading's row without its event field (the last; quoted when it holds a comma).
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    size_t quoted = l.find(",\"");
    std::string values = l.substr(0, quoted != std::string::npos ? quoted : l.rfind(','));
    // An event at a time no reading has is no reading.
    if (values.find_first_not_of(',', values.find(',')) != std::string::npos) rows += values + "\n";
  }
  return rows;
}

// Incremental read-outs that each stop somewhere (a reply the logger sent but the PC never
// got moves the logger's read position one chunk past what is stored) hold the memory byte
// for byte, and their CSVs every reading of one full read-out once.
TEST_F(Readout, AChainOfStoppedReadoutsHoldsTheWholeMemory) {
  const int64_t size = int64_t(memory_bytes.size());
  const std::vector<size_t> stops = {5000, 5001, 6999, 7000, 9876, 11111};
  std::vector<uint8_t> joined;
  std::vector<std::string> rows, exported;
  int64_t stored = 0;
  for (size_t i = 0; i <= stops.size(); ++i) {
    SCOPED_TRACE(i);
    const size_t stop = i < stops.size() ? stops[i] : memory_bytes.size();
    // The logger believes everything up to the next chunk after the stored end was read.
    memory(65536, size, i == 0 ? 0 : std::min<int64_t>(stored + 128, size));
    drv.clear_calls();
    drv.on_command = [this, stop](ScriptedDriver& d, const std::string& c) {
      if (c.rfind("u ", 0) != 0) return 0;
      size_t from = size_t(std::stol(c.substr(2)));
      d.receive(std::vector<uint8_t>(memory_bytes.begin() + long(from),
                                     memory_bytes.begin() + long(stop)));
      return stop == memory_bytes.size() ? 1 : -7;
    };
    host.answers = {ANSWER_CANCEL};
    if (i > 0) host.upload_answers = {UPLOAD_INCREMENTAL};
    ReadoutRecord rec = upload_device(host);
    ASSERT_TRUE(rec.written);
    EXPECT_EQ(drv.commands(), std::vector<std::string>{"u " + std::to_string(stored)});
    EXPECT_EQ(rec.complete, stop == memory_bytes.size());
    std::vector<uint8_t> got = read_bytes(rec.path);
    joined.insert(joined.end(), got.begin(), got.end());
    std::vector<std::string> r = readings_of(path_with_extension(rec.path, ".csv"));
    rows.insert(rows.end(), r.begin(), r.end());
    exported.push_back(export_rows(rec.path, true));
    stored = int64_t(stop);
  }
  EXPECT_EQ(joined, memory_bytes);
  convert_and_view(host, home.write("whole.qlb", memory_bytes));
  std::vector<std::string> whole = readings_of(home.dir + "/whole.csv");
  ASSERT_GT(whole.size(), 100u);
  for (size_t k = 0; k < std::min(rows.size(), whole.size()); ++k)
    if (rows[k] != whole[k]) {
      ADD_FAILURE() << "first difference at " << k << ": " << rows[k] << " / " << whole[k];
      break;
    }
  EXPECT_EQ(rows.size(), whole.size());
  std::string whole_export = export_rows(home.dir + "/whole.qlb", false);
  std::string chain_export;
  for (const std::string& e : exported) chain_export += e;
  EXPECT_GT(whole_export.size(), 10000u);
  if (chain_export != whole_export) {
    size_t at = 0;
    while (at < chain_export.size() && at < whole_export.size() &&
           chain_export[at] == whole_export[at])
      ++at;
    size_t from = at < 200 ? 0 : at - 200;
    ADD_FAILURE() << "the exports differ at " << at << ":\n"
                  << chain_export.substr(from, 400) << "\n----\n"
                  << whole_export.substr(from, 400);
  }
}

// A read-out killed on the way leaves its file and a record that still says "running": the
// next read-out mends the record from the file, converts it, and continues after it.
TEST_F(Readout, AKilledReadoutIsRecoveredAtTheNextStart) {
  const std::string raw = home.data + "/00A101/raw/";
  std::filesystem::create_directories(raw);
  const std::string killed = raw + "00A101_20260101120000.qlb";
  std::ofstream(killed, std::ios::binary)
      .write(reinterpret_cast<const char*>(memory_bytes.data()), 3000);
  ReadoutFacts f;
  f.serial = SERIAL;
  f.net = 1;
  f.start_time = f.end_time = std::time(nullptr) - 3600;
  f.result = "running";
  ASSERT_EQ(readout_record_write(killed, f), 0);

  const int64_t size = int64_t(memory_bytes.size());
  memory(65536, size, 3128);
  device_sends();
  host.upload_answers = {UPLOAD_INCREMENTAL};
  ReadoutRecord rec = upload_device(host);
  EXPECT_EQ(host.upload_questions,
            std::vector<std::string>{"Select Upload Type:\n\nFull Upload: " + std::to_string(size) +
                                     " Bytes Data\nIncremental: " + std::to_string(size - 3000) +
                                     " Bytes new Data"});
  EXPECT_EQ(drv.commands(), std::vector<std::string>{"u 3000"});
  ASSERT_TRUE(rec.complete);
  nlohmann::json j = nlohmann::json::parse(std::ifstream(killed + ".json"));
  EXPECT_EQ(j["result"], "partial");
  EXPECT_EQ(j["end_address"], 3000);
  EXPECT_EQ(j["bytes"], 3000);
  EXPECT_EQ(j["recovered"], true);
  EXPECT_EQ(j["sha256"], *file_sha256(killed));
  EXPECT_TRUE(host.has_line("Interrupted read-out '00A101_20260101120000.qlb' recovered"));
  std::vector<std::string> rows = readings_of(path_with_extension(killed, ".csv"));
  std::vector<std::string> rest = readings_of(path_with_extension(rec.path, ".csv"));
  rows.insert(rows.end(), rest.begin(), rest.end());
  convert_and_view(host, home.write("whole.qlb", memory_bytes));
  EXPECT_EQ(rows, readings_of(home.dir + "/whole.csv"));
}

TEST_F(Readout, ConvertChoosesTheViewersAndTheLoggerFolder) {
  std::string plain = home.write("notes.qlb", memory_bytes);
  struct Case {
    uint32_t bits;
    bool text, chart, doc;
    std::string box;
  } cases[] = {
      {CONV_SHOW_TEXT, true, false, false, ""},
      {CONV_OPEN_VIEWER | CONV_OPEN_ASSOC, false, true, true, ""},
      {CONV_DECIMAL_COMMA, false, false, false, "No Viewer enabled?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    host.texts_shown.clear();
    host.charts_started.clear();
    host.documents.clear();
    host.boxes.clear();
    config().conv_bits = c.bits;
    convert_and_view(host, plain);
    const std::string csv = home.dir + "/notes.csv";
    EXPECT_EQ(host.texts_shown.size(), c.text ? 1u : 0u);
    EXPECT_EQ(host.charts_started,
              c.chart ? std::vector<std::string>{csv} : std::vector<std::string>{});
    EXPECT_EQ(host.documents, c.doc ? std::vector<std::string>{csv} : std::vector<std::string>{});
    if (c.box.empty()) {
      EXPECT_TRUE(host.boxes.empty());
    } else {
      EXPECT_EQ(host.boxes.at(0).text, c.box);
    }
  }
  // Without a serial number in its name the file goes to the folder of logger 0.
  EXPECT_TRUE(std::filesystem::exists(home.data + "/000000/raw/notes.qlb"));
  EXPECT_TRUE(std::filesystem::exists(home.data + "/000000/raw/notes.csv"));
  EXPECT_TRUE(std::filesystem::exists(home.dir + "/notes.log"));
}

TEST_F(Readout, FailedViewersAndMissingFilesAreReported) {
  config().conv_bits = CONV_OPEN_VIEWER | CONV_OPEN_ASSOC;
  host.chart_viewer_starts = false;
  host.documents_open = false;
  std::string p = home.write("00A101_x.qlb", memory_bytes);
  convert_and_view(host, p);
  const std::string csv = home.dir + "/00A101_x.csv";
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].text, "Open Trendix2 '" + csv + "' failed!");
  EXPECT_EQ(host.boxes[1].text, "Open '" + csv + "' failed!");

  host.boxes.clear();
  convert_and_view(host, home.dir + "/missing.qlb");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text.rfind("Error: File Copy '" + home.dir + "/missing.qlb' (", 0), 0u);
}

// The archive keeps the readout it holds: another file of that name goes beside it with a
// warning, and the same bytes are not archived twice.
TEST_F(Readout, TheArchiveKeepsItsReadoutAndTakesAnotherBeside) {
  std::string first = home.write("00A101_r.qlb", memory_bytes);
  convert_and_view(host, first);
  convert_and_view(host, first);
  const std::string raw = home.data + "/00A101/raw/";
  EXPECT_FALSE(std::filesystem::exists(raw + "00A101_r-2.qlb"));
  EXPECT_TRUE(host.boxes.empty());
  std::filesystem::create_directories(home.dir + "/other");
  std::vector<uint8_t> other = memory_bytes;
  other.push_back(0xFE);
  std::string second = home.write("other/00A101_r.qlb", other);
  convert_and_view(host, second);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].level, 2);
  EXPECT_NE(host.boxes[0].text.find("00A101_r-2.qlb"), std::string::npos) << host.boxes[0].text;
  EXPECT_EQ(std::filesystem::file_size(raw + "00A101_r.qlb"), memory_bytes.size());
  EXPECT_EQ(std::filesystem::file_size(raw + "00A101_r-2.qlb"), other.size());
}

// The conversion loads the file's own parameter sets; the device's set is in force again
// afterwards.
TEST_F(Readout, TheDevicesParameterSetSurvivesTheConversion) {
  DNode mine = dnode_make(SERIAL, 210, 5);
  std::strcpy(mine.user.loggername, "Mine");
  use_set(mine);
  convert_and_view(host, home.write("123456_x.qlb", memory_bytes));
  EXPECT_STREQ(par_state().d_node.user.loggername, "Mine");
  EXPECT_EQ(par_state().d_node.os.anz_lkan, 5u);
}

}  // namespace
}  // namespace qlx::test
