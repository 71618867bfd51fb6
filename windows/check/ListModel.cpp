/*
 * Exposes a flat table whose column count comes from the headings and whose rows are only a count.
 * Each cell's text is fetched from the callback when asked for; alignment, font and background are
 * chosen by column alone.
 */
#include "ListModel.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>

namespace quillon {
namespace {

// The row numbers sit in column 1, not 0; only the heading of column 0 is aligned left.
constexpr int kRowNumberColumn = 1;

}  // namespace

ListModel::ListModel(QStringList headings, CellText cellText, QFont rowNumberFont, QObject* parent)
    : QAbstractTableModel(parent),
      m_headings(std::move(headings)),
      m_cellText(std::move(cellText)),
      m_rowNumberFont(std::move(rowNumberFont)) {}

void ListModel::SetRowCount(int rows) {
  // Negative counts become 0, so SetRowCount(-3) empties the list.
  rows = std::max(rows, 0);
  if (rows > m_rows) {
    beginInsertRows({}, m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
  } else if (rows < m_rows) {
    beginRemoveRows({}, rows, m_rows - 1);
    m_rows = rows;
    endRemoveRows();
  }
  // Raised even when the count stays the same, as the callback's texts may have changed; skipped
  // at zero rows, where index(-1, ...) would be invalid.
  if (m_rows > 0) emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1), {Qt::DisplayRole});
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  // Rows at or past m_rows yield an empty value, so the callback is only called for rows 0 to
  // m_rows - 1.
  if (!index.isValid() || index.row() >= m_rows) return {};
  const bool rowNumber = index.column() == kRowNumberColumn;
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdWString(m_cellText(index.row(), index.column()));
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
    case Qt::FontRole:
      return rowNumber ? QVariant(m_rowNumberFont) : QVariant();
    case Qt::BackgroundRole:
      return rowNumber ? QBrush(QApplication::palette().color(QPalette::Button)) : QBrush(Qt::white);
    default:
      return {};
  }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= m_headings.size()) return {};
  if (role == Qt::DisplayRole) return m_headings[section];
  if (role == Qt::TextAlignmentRole) return int(section == 0 ? Qt::AlignLeft : Qt::AlignCenter);
  return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace quillon
