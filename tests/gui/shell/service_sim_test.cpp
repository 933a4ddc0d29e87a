// The setup dialog's service actions and the band scan view on the real driver client and the
// simulated world: firmware that the simulated devices then run, refused files that leave
// their flash alone, radios off and on, an echo test timed against the air, and a band scan.
#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "common/core/clock.h"
#include "common/core/config.h"
#include "driver/client/client_api.h"
#include "driver/link/dongle_transport.h"
#include "shell_fixture.h"
#include "sim/logger/logger_world.h"
#include "sim/logger/sim_logger.h"
#include "sim/transport/sim_transport.h"
#include "tests/fixtures/firmware_maker.h"
#include "win/service/band_scan_form.h"
#include "win/service/echo_settings.h"
#include "win/service/settings_form.h"
#include "win/service/terminal_form.h"

using namespace qlx;
using namespace qlx::test;

namespace {
constexpr uint32_t OFFICE = 0x00A101;

const fixture::FirmwareSample& sample(const std::string& name) {
  static const std::vector<fixture::FirmwareSample> all = fixture::firmware_samples();
  for (const auto& s : all)
    if (s.name == name) return s;
  throw std::runtime_error(name);
}
}  // namespace

class ServiceSimTest : public QObject, public SimShell {
  Q_OBJECT

  bool listed(uint32_t serial) const { return row_of(serial) >= 0; }
  // Idle, and the device list asked for meanwhile as wait_for() does.
  bool wait_idle() {
    return wait_for([&] { return drv->link_status() == 0; });
  }
  std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string p = home.filePath(QString::fromStdString(name)).toStdString();
    fixture::write_bytes(p, bytes);
    return p;
  }
  void select(uint32_t serial) { QVERIFY(SimShell::select(serial)); }
  // The software version the device reports.
  int identify_version() {
    form->state().workflow_busy = true;
    drv->select(form->state().current_net, form->state().current_serial);
    drv->command("i");
    int r = form->transfer_wait("Identify", 0);
    drv->list_mode(false);
    form->state().workflow_busy = false;
    std::vector<uint8_t> rec = drv->identify_reply();
    return r == 1 && rec.size() >= 3 ? rec[2] : -r;
  }
  // Opens Setup, clicks `button` in it and leaves it with Cancel.
  void in_setup(const char* button, const std::string& firmware = {}) {
    TSettingsForm* f = form->windows().SettingsForm;
    f->choose_firmware_file = [firmware] { return firmware; };
    QVERIFY(wait_idle());
    when_shown(f, [f, button] {
      f->findChild<QPushButton*>(button)->click();
      if (f->isVisible()) f->reject();
    });
    QTest::mouseClick(find<QPushButton>("Setup"), Qt::LeftButton);
    QVERIFY(wait_idle());
  }
  void expect_clean() { QVERIFY2(script->problems().empty(), script->problems().c_str()); }

 private slots:
  void initTestCase() {
    open();
    QVERIFY(wait_idle());
    QCOMPARE(drv->dongle_count(), 2);
  }
  void cleanupTestCase() { shut_down(); }

  void logger_firmware_update_shows_the_new_version() {
    select(OFFICE);
    QCOMPARE(identify_version(), 0x23);
    std::vector<uint8_t> image, memory;
    with_logger(OFFICE, [&](sim::SimLogger& l) {
      image = l.image();
      memory = l.memory().read(0, l.memory().fill());
    });
    script->expect("Update Firmware to Wireless Device #00A101");
    in_setup("LoggerFwBtn", file("fw.BIN", sample("logger_fw_v24.BIN").bytes));
    expect_clean();
    QVERIFY(has_history("Firmware Update OK"));
    select(OFFICE);
    QCOMPARE(identify_version(), 0x24);
    with_logger(OFFICE, [&](sim::SimLogger& l) {
      QCOMPARE(l.image(), image);
      QVERIFY(l.memory().fill() >= memory.size());
      QCOMPARE(l.memory().read(0, uint32_t(memory.size())), memory);
    });
  }

  void refused_file_leaves_the_flash_alone() {
    select(OFFICE);
    std::vector<uint8_t> flash;
    with_logger(OFFICE, [&](sim::SimLogger& l) { flash = l.flash(); });
    script->expect("Update Firmware to Wireless Device #00A101");
    script->expect("Ilegal File: 28000 Bytes from Adr. 5120 do not fit into the Flash!");
    in_setup("LoggerFwBtn", file("big.BIN", sample("logger_fw_too_big.BIN").bytes));
    script->expect("Update Firmware to Wireless Device #00A101");
    script->expect("Illegal Image File");
    in_setup("LoggerFwBtn", file("k7.BIN", sample("broken_kind7.BIN").bytes));
    expect_clean();
    with_logger(OFFICE, [&](sim::SimLogger& l) { QVERIFY(l.flash() == flash); });
  }

  void radio_off_drops_the_logger_and_all_radio_on_brings_it_back() {
    select(OFFICE);
    script->expect("OK to switch Radio OFF 01:#00A101 (Passive Mode)?");
    in_setup("RadioOffBtn");
    expect_clean();
    bool off = false;
    with_logger(OFFICE, [&](sim::SimLogger& l) { off = l.radio_off(); });
    QVERIFY(off);
    // The list was cleared; the others are heard again, the logger is not.
    QVERIFY(wait_for([&] { return listed(0x00A102); }));
    QVERIFY(!listed(OFFICE));

    script->expect("OK to switch All Radios of All Nets ON (Active Mode)?");
    in_setup("RadioOnBtn");
    expect_clean();
    with_logger(OFFICE, [&](sim::SimLogger& l) { off = l.radio_off(); });
    QVERIFY(!off);
    QVERIFY(wait_for([&] { return listed(OFFICE); }));
  }

  void echo_test_runs_at_the_air_model_speed() {
    select(OFFICE);
    // Measured on the air's own timing: at full speed, not shrunk for the test.
    double scale = time_scale();
    set_time_scale(1.0);
    echo_settings() = {100, 132};
    // The figure lasts until the next batch clears it: read it while the dialog shows it.
    double rate = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      if (client().status.echo_rate != 0) rate = client().status.echo_rate;
    });
    watch.start(10);
    in_setup("EchoBtn");
    watch.stop();
    echo_settings() = {};
    set_time_scale(scale);
    // Request and reply of 132 data bytes (12 bytes of frame each), a turnaround before
    // each, 2 ms in the logger; the driver's figure counts 2048 per 1000 ms.
    double ms = 2 * sim::Air::air_ms(132 + 12) + 2 * sim::Air::TURNAROUND_MS + 2;
    double model = 132.0 * 2048.0 / ms;
    QVERIFY2(rate > 0.9 * model && rate < 1.1 * model,
             (std::to_string(rate) + " vs " + std::to_string(model)).c_str());
  }

  void band_scan_shows_the_noise_floor_and_busy_channels() {
    TRssiForm* r = form->windows().RssiForm;
    auto* plot = r->findChild<QCustomPlot*>("Grafik");
    QCPGraph* curve = plot->graph(plot->graphCount() - 1);
    std::vector<double> levels;
    unsigned avg = 0;
    // Looks at every redraw until one shows a scan, then closes the view.
    QTimer look;
    connect(&look, &QTimer::timeout, [&] {
      if (!r->isVisible() || curve->dataCount() != 128 || curve->data()->at(17)->value < 100)
        return;
      for (int i = 0; i < 128; ++i) levels.push_back(curve->data()->at(i)->value);
      avg = r->shown_average();
      look.stop();
      r->findChild<QPushButton*>("ExitBut")->click();
    });
    look.start(5);
    QVERIFY(wait_idle());
    QTest::mouseClick(find<QPushButton>("ScanBut"), Qt::LeftButton);
    look.stop();
    QCOMPARE(int(levels.size()), 128);
    for (int busy : {17, 18, 64, 101}) QVERIFY(levels[size_t(busy)] >= 110);
    QVERIFY2(avg >= 76 && avg <= 84, std::to_string(avg).c_str());
    QVERIFY(wait_idle());
  }

  void dongle_update_in_a_one_dongle_world() {
    // Two dongles: refused with the count, nothing else.
    script->expect("(Currently connected: 2)");
    in_setup("DongleFwBtn", file("d.BIN", sample("dongle_fw_v33.BIN").bytes));
    expect_clean();

    drv->connect("(none)");
    nlohmann::json w = {
        {"seed", 3},
        {"dongles", {{{"description", "Kestrion Dongle"}, {"serial", 0xF00A}, {"version", 0x32}}}},
        {"devices", sim::builtin_loggers_json()}};
    set_dongle_transport(std::make_unique<SimTransport>(std::make_unique<sim::World>(w)));
    find<QComboBox>("ServerCombo")->setCurrentText("(PC local)");
    find<QPushButton>("TCPButton")->click();
    QVERIFY(wait_idle());
    QCOMPARE(drv->dongle_count(), 1);

    // A file for the wrong address: refused, and the interface stays as it is.
    find<QPlainTextEdit>("HistoryMemo")->clear();
    script->expect("Update Wireless Dongle");
    script->expect("Ilegal File, no USB-Dongle Firmware!");
    in_setup("DongleFwBtn", file("w.BIN", sample("dongle_fw_at_5120.BIN").bytes));
    expect_clean();
    QVERIFY(!has_history("(Re-)Connect to Interface(s)"));

    script->expect("Update Wireless Dongle");
    in_setup("DongleFwBtn", file("d.BIN", sample("dongle_fw_v33.BIN").bytes));
    expect_clean();
    QVERIFY(has_history("Firmware: Update Wireless Dongle #00F00A (6144 Bytes)"));
    QVERIFY(wait_for([&] { return drv->dongle_count() == 1; }));
    // 0x33 in sixteenths of a version: the dongle reports its new firmware.
    QVERIFY(wait_for([&] { return has_history("Dongle 0: #F00A (433 MHz) V3.2"); }));
  }
};

QTEST_MAIN(ServiceSimTest)
#include "service_sim_test.moc"
