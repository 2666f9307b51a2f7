#include "framework/ui/string_list_model.h"

#include <algorithm>
#include <climits>

namespace framework::ui {

namespace {
int ToRow(size_t n) { return static_cast<int>(std::min<size_t>(n, INT_MAX)); }
}  // namespace

TStringListModel::TStringListModel(TCount count, TLine line, QObject* parent)
    : QAbstractListModel(parent), count_(std::move(count)), line_(std::move(line)) {
  rows_ = count_();
}

int TStringListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ToRow(rows_);
}

QVariant TStringListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const size_t row = static_cast<size_t>(index.row());
  if (row < offset_) return {};
  const size_t at = row - offset_;
  if (at >= count_()) return {};
  return QString::fromStdString(line_(at));
}

void TStringListModel::Reset() {
  beginResetModel();
  offset_ = 0;
  rows_ = count_();
  endResetModel();
}

void TStringListModel::Shifted(size_t dropped, size_t added) {
  // The source has already changed; rows are mapped through offset_ while the views
  // take the removal, so no view ever reads a line that moved.
  if (dropped >= rows_ && dropped > 0) {
    Reset();
    return;
  }
  if (dropped > 0) {
    offset_ = dropped;
    beginRemoveRows(QModelIndex(), 0, ToRow(dropped) - 1);
    rows_ -= dropped;
    offset_ = 0;
    endRemoveRows();
  }
  if (added > 0) {
    // Rows past the source's end read as empty until they are inserted.
    beginInsertRows(QModelIndex(), ToRow(rows_), ToRow(rows_ + added) - 1);
    rows_ += added;
    endInsertRows();
  }
  if (rows_ != count_()) Reset();
}

}  // namespace framework::ui
