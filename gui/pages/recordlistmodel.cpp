/*
 * Holds one core ListTable for a QTableView, turning its GBK cells into display text, alignment
 * and per-row text colours. setList replaces the whole table inside a model reset and clears every
 * row colour; deleteDayRow removes one row through the core and keeps the colour list in step.
 * setUpRecordList binds a view to the model with the given columns, hides the columns of width 0
 * and attaches one ColumnFit, which recomputes the column widths on every viewport resize and
 * model reset. The free helpers measure a list's full width and return its selected rows in
 * ascending order.
 */
#include "gui/pages/recordlistmodel.h"

#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/skinmetrics.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace {

// Every alignment is centred vertically; Center, and any value not named, centres in both
// directions.
Qt::Alignment alignment(Align align) {
    switch (align) {
    case Align::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Center:
        break;
    }
    return Qt::AlignCenter;
}

// The columns' widths as the size's font makes them: the lists' own widths were made for a font
// whose digits are 6 pixels wide, and a wider one widens them alike, unless the size in use says by
// how much.
double widthScale(const QTableView* view) {
    // Example: with no listScale and digits 9 pixels wide, the scale is 1.5, so a column of width
    // 60 becomes 90. A font whose digits are narrower than 6 pixels never shrinks the columns.
    const SkinMetrics& metrics = skinMetrics();
    return metrics.listScale > 0 ? metrics.listScale
                                 : std::max(1.0, view->fontMetrics().horizontalAdvance(QLatin1Char('0')) / 6.0);
}

// Keeps a list's columns within its width, however wide its font and however narrow the list:
// as wide as their size makes them where there is room, down to what their texts need where there
// is not, the last column taking what is left. Fitted again whenever the list is resized or refilled.
class ColumnFit final : public QObject {
public:
    // Parented to the view, so it is deleted together with the view.
    ColumnFit(QTableView* view, RecordListModel* model) : QObject(view), m_view(view), m_model(model) {
        setObjectName(QStringLiteral("columnFit"));
        view->viewport()->installEventFilter(this);
        connect(model, &QAbstractItemModel::modelReset, this, &ColumnFit::fit);
    }

    void fit() {
        const ListTable& list = m_model->list();
        const double scale = widthScale(m_view);
        const std::vector<std::size_t> longest = longestCells(list);
        const QFontMetrics cells = m_view->fontMetrics();
        const QFontMetrics headers = m_view->horizontalHeader()->fontMetrics();
        // Room for the focus frame on each side plus a little extra; for example, a margin of 1
        // gives 2*(1+1)+2 = 6 pixels.
        const int cellPadding =
            2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1) + 2;
        const int headerPadding =
            2 * m_view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_view->horizontalHeader()) + 4;
        std::vector<int> shown;
        std::vector<ColumnRoom> rooms;
        for (std::size_t i = 0; i < list.columns.size(); ++i) {
            // A width of 0 marks a hidden column. It gets no room, and shown keeps the real
            // indices of the other columns.
            if (list.columns[i].width == 0)
                continue;
            shown.push_back(static_cast<int>(i));
            ColumnRoom room;
            // Rounded to the nearest pixel: 60 * 1.5 + 0.5 = 90.5, which becomes 90.
            room.wanted = static_cast<int>(list.columns[i].width * scale + 0.5);
            // The header must always fit, and so must the longest cell when there are rows and
            // that row has this column.
            room.least = headers.horizontalAdvance(fromGbk(list.columns[i].header)) + headerPadding;
            if (!list.rows.empty() && i < list.rows[longest[i]].size())
                room.least =
                    std::max(room.least, cells.horizontalAdvance(fromGbk(list.rows[longest[i]][i])) + cellPadding);
            room.wanted = std::max(room.wanted, room.least); // a long number widens its column
            rooms.push_back(room);
        }
        if (!rooms.empty()) // a note may be cut, the other columns' texts not
            rooms.back().least =
                headers.horizontalAdvance(fromGbk(list.columns[static_cast<std::size_t>(shown.back())].header)) +
                headerPadding;
        // Passed to fitColumns: true when the last shown column is not right-aligned, or when no
        // column is shown.
        const bool lastIsText =
            shown.empty() || list.columns[static_cast<std::size_t>(shown.back())].align != Align::Right;
        const std::vector<int> widths = fitColumns(rooms, m_view->viewport()->width(), lastIsText);
        // widths follow the order of shown, so each width goes back to its real column.
        for (std::size_t i = 0; i < widths.size(); ++i)
            m_view->setColumnWidth(shown[i], widths[i]);
    }

protected:
    // Fits the columns on every viewport resize and never consumes the event.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    QTableView* m_view;
    RecordListModel* m_model;
};

} // namespace

// Inside a reset, so views drop all rows at once. Every row colour goes back to invalid, so
// colours must be set again after each setList.
void RecordListModel::setList(ListTable list) {
    beginResetModel();
    m_list = std::move(list);
    m_rowColours.assign(m_list.rows.size(), QColor());
    endResetModel();
}

// Rows out of range are ignored; only the given row is repainted.
void RecordListModel::setRowTextColor(int row, const QColor& colour) {
    if (row < 0 || row >= rowCount())
        return;
    m_rowColours[static_cast<std::size_t>(row)] = colour;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::ForegroundRole});
}

// Rows beyond rowKinds, and kinds without a colour, keep their current colour; one dataChanged
// covers the whole table.
void RecordListModel::colourRowsByKind() {
    for (std::size_t row = 0; row < m_list.rowKinds.size(); ++row)
        if (const std::optional<QColor> colour = kindColour(m_list.rowKinds[row]))
            m_rowColours[row] = *colour;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

// Checks that the row maps to a ledger record before beginRemoveRows, so the view is never told of
// a removal that does not happen. The core's deleteDayRow changes the records and the table, and
// the colour of the same row is erased.
std::optional<RecordChange> RecordListModel::deleteDayRow(int row, std::vector<LedgerRecord>& records) {
    if (row < 0 || !listedRecord(records, m_list, static_cast<std::size_t>(row)))
        return std::nullopt;
    beginRemoveRows({}, row, row);
    std::optional<RecordChange> deletion = ::deleteDayRow(records, m_list, static_cast<std::size_t>(row));
    m_rowColours.erase(m_rowColours.begin() + row);
    endRemoveRows();
    if (rowCount() > row) // the hidden positions below moved up
        Q_EMIT dataChanged(index(row, 0), index(rowCount() - 1, 0));
    return deletion;
}

// Replaces one row's cells without a reset; rows out of range are ignored.
void RecordListModel::replaceRow(int row, std::vector<std::string> cells) {
    if (row < 0 || row >= rowCount())
        return;
    m_list.rows[static_cast<std::size_t>(row)] = std::move(cells);
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// The same colours the combined and debt pages use for their totals; a value outside the four
// kinds gets no colour.
std::optional<QColor> kindColour(RecordKind kind) {
    switch (kind) {
    case RecordKind::Expense:
        return QColor(255, 0, 0);
    case RecordKind::Income:
        return QColor(0, 255, 0);
    case RecordKind::Lent:
        return QColor(255, 0, 255);
    case RecordKind::Borrowed:
        return QColor(128, 0, 255);
    }
    return std::nullopt;
}

// A flat table: a valid parent has no children.
int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_list.rows.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_list.columns.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return fromGbk(m_list.rows[row][column]);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignment(m_list.columns[column].align));
    case Qt::ForegroundRole:
        // An invalid colour gives an empty variant, so the view's own text colour applies.
        if (m_rowColours[row].isValid())
            return m_rowColours[row];
        return {};
    default:
        return {};
    }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only column headers have data; setUpRecordList hides the vertical header.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const ListColumn& column = m_list.columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return fromGbk(column.header);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignment(column.align));
    return {};
}

void setUpRecordList(QTableView* view, RecordListModel* model, const std::vector<ListColumn>& columns,
                     bool multipleSelection) {
    view->setModel(model);
    // An empty table with the columns, so the header and the widths exist before the first
    // refresh.
    ListTable empty;
    empty.columns = columns;
    model->setList(std::move(empty));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(multipleSelection ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    const SkinMetrics& metrics = skinMetrics();
    QFont listFont = view->font();
    listFont.setPointSize(metrics.fontPointSize);
    view->setFont(listFont);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    blackOnWhite(view);
    view->verticalHeader()->hide();
    // Uses the skin's row height, or the font's height plus 6 pixels when the skin gives none.
    view->verticalHeader()->setDefaultSectionSize(metrics.rowHeight > 0 ? metrics.rowHeight
                                                                        : view->fontMetrics().height() + 6);
    view->horizontalHeader()->setSectionsMovable(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setMinimumSectionSize(8);
    const double scale = widthScale(view);
    // The same scaled widths that ColumnFit starts from; a width of 0 hides the column.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int section = static_cast<int>(i);
        view->setColumnHidden(section, columns[i].width == 0);
        if (columns[i].width != 0)
            view->setColumnWidth(section, static_cast<int>(columns[i].width * scale + 0.5));
    }
    // Only one ColumnFit per view, found by its object name, so calling this function again does
    // not add a second.
    if (!view->findChild<QObject*>(QStringLiteral("columnFit"), Qt::FindDirectChildrenOnly))
        new ColumnFit(view, model);
}

// The frame on both sides, room for a vertical scroll bar, and every visible column.
int fullListWidth(const QTableView* view) {
    int width = 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    for (int column = 0; column < view->model()->columnCount(); ++column)
        if (!view->isColumnHidden(column))
            width += view->columnWidth(column);
    return width;
}

// Sorted ascending, so front() is the topmost selected row.
std::vector<std::size_t> selectedRows(const QTableView* view) {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}
