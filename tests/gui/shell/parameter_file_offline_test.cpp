// The shell started with a parameter file: the offline edit in the parameter dialog, saved
// beside the file or handed to a server script (a Python stand-in).
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <cstdlib>
#include <cstring>

#include "common/formats/d_node.h"
#include "common/formats/par_file.h"
#include "shell_fixture.h"
#include "tests/integration/client/subprocess.h"
#include "win/parameters/parameter_form.h"

using namespace qlx;
using namespace qlx::test;

namespace {
// Goes both into the file's api_key and onto the server's command line, so the two ends agree on
// it.
constexpr const char* KEY = "K-77";
}

// Works through the shell's start with a file: make_file() writes one into a temporary folder, its
// path becomes the shell's argument, and run() edits and saves in the dialog that this start
// opens. Results are read from the message boxes and from whether 00A101_newpar.qlp lies beside
// the file.
class ParamRemoteTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Subprocess> server;
  // Known only after initTestCase() has read it from the server's first line of output.
  int port = 0;

  // A parameter file of logger 00A101 in a folder of its own, as mail brought it.
  static QString make_file(const QTemporaryDir& dir, int port, const char* script) {
    DNode d = dnode_make(0xA101, 210, 2);
    std::snprintf(d.gsm_etal.webhost, sizeof d.gsm_etal.webhost, "127.0.0.1");
    std::snprintf(d.gsm_etal.cmdscript, sizeof d.gsm_etal.cmdscript, "%s", script);
    std::snprintf(d.gsm_etal.api_key, sizeof d.gsm_etal.api_key, "%s", KEY);
    d.gsm_etal.tcp2_port = uint32_t(port);
    ParState ps;
    ps.d_node = d;
    // The image comes from the same node as ps.d_node, so the name typed later is the only edit.
    // The copy takes its length from the image and relies on device_image being at least that
    // long.
    std::vector<uint8_t> img = par_image_make(d);
    std::memcpy(ps.device_image, img.data(), img.size());
    QString path = dir.filePath("00A101_20240101120000.qlp");
    // qFatal() rather than QVERIFY, whose bare return does not compile in a function that returns
    // a value.
    if (par_file_save(ps, path.toStdString()) != 0) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  // Starts the shell with the file; `edit` works the dialog, then Save is pressed.
  static void run(Shell& sh, std::function<void(TParameterForm&)> edit, bool* saw_dialog) {
    // Queued before show(), because the callback has to run in an event loop that show() enters
    // while the dialog is open; the callers read the outcome as soon as run() returns.
    QTimer::singleShot(0, [&sh, edit, saw_dialog] {
      TParameterForm* f = sh.form->windows().ParameterForm;
      *saw_dialog = f->isVisible();
      QVERIFY(f->windowTitle().endsWith("(*** REMOTE - QLX-SHELL V3.99 ***)"));
      QCOMPARE(f->findChild<QPushButton*>("TransferButton")->text(), QString("Save"));
      edit(*f);
      // If the click leaves the dialog open, the reject() that follows closes it, so that show()
      // can return and the test can report.
      f->findChild<QPushButton*>("TransferButton")->click();
      if (f->isVisible()) f->reject();
    });
    sh.show();
  }
  // Selecting first makes the typed text replace the old name instead of adding to it.
  static void rename(TParameterForm& f) {
    QLineEdit* e = f.findChild<QLineEdit*>("NameEdit");
    e->selectAll();
    QTest::keyClicks(e, "Remote Site");
  }

 private slots:
  void initTestCase() {
    std::string script = std::string(QLX_SOURCE) + "/tests/integration/client/upload_server.py";
    server = std::make_unique<Subprocess>(std::vector<std::string>{"python3", script, KEY});
    // atoi() yields 0 for a line that is not a number, which the check on port then catches.
    port = std::atoi(server->line().c_str());
    QVERIFY(port > 0);
  }
  void cleanupTestCase() { server.reset(); }

  void save_without_script_leaves_the_change_beside_the_file() {
    QTemporaryDir mail;
    QString arg = make_file(mail, 0, "");
    Shell sh({arg.toStdString()});
    bool saw = false;
    run(sh, rename, &saw);
    QVERIFY(saw);
    QVERIFY(sh.form->ended());
    QString pending = mail.filePath("00A101_newpar.qlp");
    QVERIFY(QFile::exists(pending));
    QVERIFY(sh.has_box("No Script found! New/Changed Parameters saved to Disk\n'" +
                       pending.toStdString() + "'"));
    QFile f(pending);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // The name is looked up in the raw bytes: 11 is the length of "Remote Site", 152 the offset
    // where it has to start.
    QCOMPARE(bytes.mid(152, 11), QByteArray("Remote Site"));
  }

  void the_server_script_takes_the_change() {
    QTemporaryDir mail;
    QString arg = make_file(mail, port, "ok");
    Shell sh({arg.toStdString()});
    bool saw = false;
    run(sh, rename, &saw);
    QVERIFY(saw);
    bool ok = false;
    for (const std::string& t : sh.box_texts())
      ok |=
          t == "Transfer New/Changed Parameters to Server OK\n(127.0.0.1:" + std::to_string(port) +
                   "/ok)";
    QVERIFY2(ok, sh.box_texts().empty() ? "no box" : sh.box_texts().back().c_str());
    QVERIFY(!QFile::exists(mail.filePath("00A101_newpar.qlp")));
  }

  void a_refusing_script_is_reported() {
    QTemporaryDir mail;
    QString arg = make_file(mail, port, "refused");
    Shell sh({arg.toStdString()});
    bool saw = false;
    run(sh, rename, &saw);
    bool reported = false;
    // rfind() with position 0 is a prefix test; what follows the code is left open.
    for (const std::string& t : sh.box_texts())
      reported |= t.rfind("Transfer New/Changed Parameters Error! (Code 17)", 0) == 0;
    QVERIFY(reported);
    QVERIFY(!QFile::exists(mail.filePath("00A101_newpar.qlp")));
  }
};

QTEST_MAIN(ParamRemoteTest)
#include "parameter_file_offline_test.moc"
