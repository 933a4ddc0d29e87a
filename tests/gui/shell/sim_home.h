#pragma once
// A fresh home folder for a shell run on the simulated dongles: a configuration file and a
// server list with a local daemon, so no first-start boxes come up.
#include <QFile>
#include <QTemporaryDir>

namespace qlx::test {

inline void prepare_sim_home(const QTemporaryDir& home) {
  qputenv("QLX_HOME", home.path().toUtf8());
  qputenv("QLX_DONGLES", "sim");
  auto write = [&](const char* name, const char* text) {
    QFile f(home.filePath(name));
    if (f.open(QIODevice::WriteOnly)) f.write(text);
  };
  write("qlx_v3.ini", "+I QLX_V3 c\n");
  write("serverlist.ini", "5000:127.0.0.1:local_netd\n");
}

}  // namespace qlx::test
