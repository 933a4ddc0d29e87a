/*
 * Presents a file as a list of rows without reading it into memory. open maps the file and scans
 * it once for the line starts; after that, line cuts a row's bytes out of the map and converts
 * them when a view asks. WorkFileDelegate uses the longest row found in that scan to size all
 * rows.
 */
#include "viewer/app/work_file_model.h"

#include <cstring>

#include "qtside/file_text.h"

namespace qlx {

bool WorkFileModel::open(const QString& path) {
  beginResetModel();
  if (map_) file_.unmap(const_cast<uchar*>(map_));
  map_ = nullptr;
  file_.close();
  starts_.clear();
  longest_row_ = -1;
  size_ = 0;
  file_.setFileName(path);
  bool ok = file_.open(QIODevice::ReadOnly);
  if (ok) {
    size_ = file_.size();
    if (size_ > 0) map_ = file_.map(0, size_);
    // An empty file is not mapped and still opens well, with no rows; a failed map of any other
    // file is an error.
    if (size_ > 0 && !map_) ok = false;
  }
  if (ok && map_) {
    const char* p = reinterpret_cast<const char*>(map_);
    const char* end = p + size_;
    starts_.reserve(size_t(size_ / 64 + 16));
    const char* line = p;
    qint64 longest = -1;
    while (line < end) {
      starts_.push_back(line - p);
      const char* nl = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
      const char* next = nl ? nl + 1 : end;
      // Measured in bytes with the line end; of equally long lines the first is kept.
      if (next - line > longest) {
        longest = next - line;
        longest_row_ = int(starts_.size() - 1);
      }
      line = next;
    }
    // A closing entry gives the last row its end: "ab\ncd" yields 0, 3, 5, so there is one entry
    // more than rows.
    starts_.push_back(size_);
  }
  endResetModel();
  return ok;
}

void WorkFileModel::clear() {
  beginResetModel();
  if (map_) file_.unmap(const_cast<uchar*>(map_));
  map_ = nullptr;
  file_.close();
  file_.setFileName(QString());
  starts_.clear();
  longest_row_ = -1;
  size_ = 0;
  endResetModel();
}

int WorkFileModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || starts_.empty()) return 0;
  return int(starts_.size() - 1);
}

QString WorkFileModel::line(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  qint64 from = starts_[size_t(row)], to = starts_[size_t(row) + 1];
  const char* p = reinterpret_cast<const char*>(map_) + from;
  qsizetype n = qsizetype(to - from);
  while (n > 0 && (p[n - 1] == '\n' || p[n - 1] == '\r')) --n;
  return file_text(std::string_view(p, size_t(n)));
}

QVariant WorkFileModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return line(index.row());
}

QSize WorkFileDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const auto* m = qobject_cast<const WorkFileModel*>(index.model());
  if (!m || m->longest_row() < 0) return QStyledItemDelegate::sizeHint(option, index);
  // One measurement stands for every row, so the view can scroll to the end of the longest line.
  return QStyledItemDelegate::sizeHint(option, m->index(m->longest_row()));
}

}  // namespace qlx
