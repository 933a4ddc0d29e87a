#include "viewer/app/time_ticker.h"

namespace qlx {

QString time_label_text(std::string_view t) {
  bool digits = t.size() == 14;
  for (char c : t) digits = digits && c >= '0' && c <= '9';
  if (!digits) return QString::fromLatin1(t.data(), qsizetype(t.size()));
  auto part = [&](size_t at, size_t n) { return QString::fromLatin1(t.data() + at, qsizetype(n)); };
  return part(6, 2) + "." + part(4, 2) + "." + part(0, 4) + "\n" + part(8, 2) + ":" + part(10, 2) +
         ":" + part(12, 2);
}

QString TimeTicker::getTickLabel(double tick, const QLocale& locale, QChar format_char,
                                 int precision) {
  std::string_view t = labels_.at(tick + 1e-9);
  if (t.empty()) return QCPAxisTicker::getTickLabel(tick, locale, format_char, precision);
  return time_label_text(t);
}

}  // namespace qlx
