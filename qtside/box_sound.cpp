#include "qtside/box_sound.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace qlx {

const char* box_sound_name(Beep kind) {
  switch (kind) {
    case Beep::Info:
      return "dialog-information";
    case Beep::Warning:
      return "dialog-warning";
    case Beep::Stop:
      return "dialog-error";
    case Beep::Question:
      return "dialog-question";
    default:
      return "bell";
  }
}

void play_box_sound(Beep kind) {
  // The sound-theme player is optional; started directly (no shell) with a fixed event id.
  static const QString player = QStandardPaths::findExecutable("canberra-gtk-play");
  if (!player.isEmpty() && qEnvironmentVariableIsSet("DISPLAY")) {
    if (QProcess::startDetached(player, {"-i", QString::fromLatin1(box_sound_name(kind))})) return;
  }
  QApplication::beep();
}

}  // namespace qlx
