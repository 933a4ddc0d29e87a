// The device buttons of the main window with their dialogs, on a scripted driver.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "common/formats/readout_tokens.h"
#include "common/formats/vp_help.h"
#include "shell_fixture.h"
#include "sim/stream/recording_writer.h"
#include "win/main/text_viewer_form.h"
#include "win/main/upload_type.h"

using namespace qlx;
using namespace qlx::test;

namespace {
std::string testing_join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& l : v) out += l + "\n";
  return out;
}

// The result need not be exactly 6000 bytes long, so the tests compare with the size of the
// returned vector and not with the configured target.
std::vector<uint8_t> recording() {
  sim::RecordingConfig cfg;
  cfg.channels = 2;
  cfg.target_bytes = 6000;
  return sim::generate_recording(cfg);
}

// A device that answers identify and read-out like a logger with `memory` recorded.
void logger_answers(ScriptedDriver& drv, const std::vector<uint8_t>& memory) {
  // The number has to match the device the test puts on the list with dev(1, 0xA101); it comes
  // back as "00A101" in the history line and in the file path.
  DNode node = dnode_make(0xA101, 200, 2);
  std::strcpy(node.user.loggername, "Office Climate");
  node.user.hkd_reload_value = 4;
  std::vector<uint8_t> image = par_image_make(node);
  // Both captures are copies because the driver calls this after logger_answers has returned, when
  // the local image is gone.
  drv.on_command = [image, memory](ScriptedDriver& d, const std::string& c) {
    using namespace readout;
    if (c == "i") {
      // Starting from empty keeps a repeated identify from adding a second set of frames behind
      // the first.
      d.ident.clear();
      for (auto [s, v] :
           std::vector<std::pair<int, uint32_t>>{{SLOT_HK_MAX_MEM, 65536},
                                                 {SLOT_HK_SAPOS_MEM, uint32_t(memory.size())},
                                                 {SLOT_HK_READ_MEM, 0},
                                                 {SLOT_HK_RTC, 400000000},
                                                 {SLOT_HK_COOKIE, 1234}})
        sim::RecordingWriter::frame_i32(d.ident, s, v);
      // The high byte repeats the 200 given to dnode_make: (200 << 8) | 0x23 is 0xC823.
      sim::RecordingWriter::frame_i16(d.ident, SLOT_HK_TYP_SW, (200 << 8) | 0x23);
      sim::RecordingWriter::frame_i16(d.ident, SLOT_HK_WAKE, 30);
      d.par = image;
      // Fills the block up to 3080 bytes with 0xFF behind the parameter image.
      d.par.resize(3080, 0xFF);
    }
    // Only this exact command delivers data, and its length agrees with the SLOT_HK_SAPOS_MEM
    // value reported by "i". Any other command just returns 1.
    if (c == "u 0") d.receive(memory);
    return 1;
  };
}
}  // namespace

// Qt Test runs each private slot as a separate test. The class has no data members, so every slot
// builds the shell, viewer or folder it needs.
class ShellWorkflowsTest : public QObject {
  Q_OBJECT

 private slots:
  void upload_type_answers_by_button_key_and_close() {
    Shell s;
    s.show();
    TUploadType* u = s.form->windows().UploadType;
    struct Case {
      std::function<void()> act;
      int answer;
    } cases[] = {
        {[&] { QTest::mouseClick(u->findChild<QPushButton*>("FullUpload"), Qt::LeftButton); },
         UPLOAD_FULL},
        {[&] { QTest::keyClick(u, Qt::Key_I, Qt::AltModifier); }, UPLOAD_INCREMENTAL},
        {[&] { QTest::keyClick(u, Qt::Key_Escape); }, UPLOAD_CANCEL},
        {[&] { u->close(); }, UPLOAD_CANCEL},
    };
    for (auto& c : cases) {
      QString shown;
      // The action has to be registered before the question is asked, because ask_upload_type
      // returns only once there is an answer. The label is read first, while the dialog is still
      // open.
      when_shown(u, [&] {
        shown = u->findChild<QLabel*>("Question")->text();
        c.act();
      });
      QCOMPARE(s.form->ask_upload_type("Select Upload Type:\n\nFull Upload: 9 Bytes Data"),
               c.answer);
      QCOMPARE(shown, QString("Select Upload Type:\n\nFull Upload: 9 Bytes Data"));
      QCOMPARE(u->windowTitle(), QString("Upload Type"));
      QCOMPARE(s.side.beeps.back(), Beep::Question);
    }
  }

  // Follows the whole path: polling fills the list, a click selects the device, Identify enables
  // Upload, and Upload stores the raw file, converts it and opens the viewer.
  void identify_then_load_to_disk_shows_the_csv() {
    Shell s;
    s.show();
    s.side.boxes.clear();  // the first start's
    config().conv_bits = CONV_SHOW_TEXT;
    std::vector<uint8_t> memory = recording();
    logger_answers(s.drv, memory);
    s.drv.set_devices({dev(1, 0xA101)});
    s.poll_list();
    // Item views take mouse events on their viewport, and visualItemRect is in viewport
    // coordinates.
    QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {},
                      s.list()->visualItemRect(s.list()->item(0)).center());
    auto* upload = s.find<QPushButton>("Upload");
    QVERIFY(!upload->isEnabled());
    QTest::mouseClick(s.find<QPushButton>("Identify"), Qt::LeftButton);
    auto h = s.history();
    QVERIFY2(std::find(h.begin(), h.end(), "Device #00A101: 'Office Climate'") != h.end(),
             testing_join(h).c_str());
    QVERIFY(upload->isEnabled());

    // Nothing waits after this click, so read-out, conversion and opening the viewer must all be
    // finished when mouseClick returns.
    QTest::mouseClick(upload, Qt::LeftButton);
    TViewForm* v = s.form->windows().ViewForm;
    QVERIFY(v->isVisible());
    QVERIFY(QString::fromStdString(v->path()).endsWith(".csv"));
    QVERIFY(v->path().find("/00A101/raw/00A101_") != std::string::npos);
    QVERIFY(v->text().contains("NO,TIME,"));
    // The raw read-out is expected beside the CSV under the same base name; only its size is
    // compared, not its bytes.
    QFile qlb(QString::fromStdString(v->path()).replace(".csv", ".qlb"));
    QVERIFY(qlb.open(QIODevice::ReadOnly));
    QCOMPARE(qlb.readAll().size(), qsizetype(memory.size()));
    QVERIFY(!s.form->state().workflow_busy);
    QVERIFY(s.side.boxes.empty());
    v->close();
  }

  // A long CSV fills in while the window goes on; a second file replaces a first that is
  // still filling in.
  void text_viewer_fills_in_a_long_file() {
    QTemporaryDir dir;
    // Returns an empty path if the file can't be opened. The QFile closes when the lambda ends, so
    // the rows are on disk before the viewer loads them.
    auto write = [&](const char* name, int lines) {
      QFile f(dir.filePath(name));
      if (!f.open(QIODevice::WriteOnly)) return std::string();
      for (int i = 1; i <= lines; ++i)
        f.write(QByteArray::number(i) + ",01.01.2024 00:00:00,21.5\n");
      return dir.filePath(name).toStdString();
    };
    std::string big = write("big.csv", 60000), small = write("small.csv", 3);
    TViewForm v;
    QVERIFY(v.load_file(big));
    // No events have run since load_file, so the first rows must already be there while the rest
    // is still to come.
    QVERIFY(v.loading());
    QVERIFY(v.text().startsWith("1,01.01.2024"));
    QTRY_VERIFY_WITH_TIMEOUT(!v.loading(), 20000);
    // Comparing the sizes first makes a cut-off text fail with two short numbers.
    QCOMPARE(v.text().size(), v.file_text().size());
    QCOMPARE(v.text(), v.file_text());
    QVERIFY(v.load_file(big));
    QVERIFY(v.load_file(small));
    // Gives leftover pieces of the big file time to arrive; they would show up in the comparison
    // below.
    QTest::qWait(50);
    QCOMPARE(v.text(), QString("1,01.01.2024 00:00:00,21.5\n2,01.01.2024 00:00:00,21.5\n"
                               "3,01.01.2024 00:00:00,21.5\n"));
  }

  // "qlx_v3shell FILE.qlb": converted, shown in the text viewer until it is closed, then the
  // shell ends without connecting anything.
  void readout_file_argument_converts_shows_and_ends() {
    QTemporaryDir dir;
    std::string path = dir.filePath("00A101_20240101120000.qlb").toStdString();
    std::vector<uint8_t> memory = recording();
    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(memory.data()), qint64(memory.size()));
    f.close();
    Shell s({path, "-f0"}, {nullptr, "+I QLX_V3 c\n1\t conv_bits\n"});
    QVERIFY(!s.form->ended());
    TViewForm* v = s.form->windows().ViewForm;
    QString shown;
    // Registered before the form is shown, since the viewer opens from there. The path is taken
    // before close(), which lets the shell go on to its end.
    when_shown(v, [&] {
      shown = QString::fromStdString(v->path());
      v->close();
    });
    s.form->show();
    QVERIFY(QTest::qWaitFor([&] { return s.form->ended(); }, 5000));
    QCOMPARE(shown, dir.filePath("00A101_20240101120000.csv"));
    QVERIFY(QFile::exists(dir.filePath("00A101_20240101120000.log")));
    // An empty call list proves that the conversion never touched the driver.
    QVERIFY(s.drv.calls().empty());
  }
};

// Supplies main(). The .moc include has to follow because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(ShellWorkflowsTest)
#include "shell_workflows_test.moc"
