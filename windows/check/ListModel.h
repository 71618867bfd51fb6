#pragma once
// The data behind the markers and the timers lists: it stores nothing per cell but asks for each
// cell's text when the list draws it; the row-number column is bold on the button face, the
// data cells on white.
#include <QAbstractTableModel>
#include <QFont>
#include <QStringList>

#include <functional>
#include <string>

namespace quillon {

class ListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using CellText = std::function<std::wstring(int row, int column)>;

  ListModel(QStringList headings, CellText cellText, QFont rowNumberFont, QObject* parent);

  // Sets the number of rows without a reset, so the list keeps its scroll position, and has
  // every shown cell drawn anew.
  void SetRowCount(int rows);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QStringList m_headings;
  CellText m_cellText;
  QFont m_rowNumberFont;
  int m_rows = 0;
};

}  // namespace quillon
