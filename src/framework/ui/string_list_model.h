// A list of lines kept by a Qt-free model, shown by a QListView without copying: rows are
// fetched from the model when drawn, so a long list costs only its visible lines.
#pragma once

#include <QAbstractListModel>
#include <functional>
#include <string>

namespace framework::ui {

class TStringListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using TCount = std::function<size_t()>;
  using TLine = std::function<const std::string&(size_t)>;
  TStringListModel(TCount count, TLine line, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The lines were replaced as a whole.
  void Reset();
  // `dropped` lines left the front and `added` lines were appended since the last call.
  void Shifted(size_t dropped, size_t added);

 private:
  TCount count_;
  TLine line_;
  size_t rows_ = 0;    // rows the views know of
  size_t offset_ = 0;  // rows at the front already gone from the source (during removal)
};

}  // namespace framework::ui
