#pragma once
// The list under the chart: the lines of a text file, read from a memory map on demand, so a
// file of a million lines is listed at once.
#include <QAbstractListModel>
#include <QFile>
#include <vector>

namespace qlx {

class WorkFileModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  // Shows the file; false (and an empty list) when it cannot be read.
  bool open(const QString& path);
  void clear();
  QString path() const { return file_.fileName(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QString line(int row) const;

 private:
  QFile file_;
  const uchar* map_ = nullptr;
  qint64 size_ = 0;
  std::vector<qint64> starts_;  // start of every line, and the end of the file
};

}  // namespace qlx
