#pragma once
// The list under the chart: the lines of a text file, read from a memory map on demand, so a
// file of a million lines is listed at once.
#include <QAbstractListModel>
#include <QFile>
#include <QStyledItemDelegate>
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
  // The row with the most bytes (-1 when empty): the one that needs the widest item.
  int longest_row() const { return longest_row_; }

 private:
  QFile file_;
  const uchar* map_ = nullptr;
  qint64 size_ = 0;
  std::vector<qint64> starts_;  // start of every line, and the end of the file
  int longest_row_ = -1;
};

// Makes every item of a list with uniform item sizes as wide as the longest line, which the
// list would otherwise measure on one line only and cut the others to.
class WorkFileDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace qlx
