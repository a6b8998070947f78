#include "queue/QueueModel.h"

#include "queue/QueueCsv.h"

namespace quorlet::queue {

namespace {

QString* lineText(StationAddress& address, AddressLine line)
{
    switch (line) {
    case AddressLine::Name:
        return &address.name;
    case AddressLine::Address1:
        return &address.address1;
    case AddressLine::Address2:
        return &address.address2;
    case AddressLine::Country:
        break;
    }
    return &address.country;
}

QString lineText(const StationAddress& address, AddressLine line)
{
    StationAddress copy = address;
    return *lineText(copy, line);
}

// The tip of the QSOs cell: one line per QSO.
QString qsoTip(const Destination& d)
{
    QStringList lines{QueueModel::tr("QSOs (UTC):")};
    for (const QueuedQso& q : d.qsos)
        lines.append(qsoItem(q));
    return lines.join(u'\n');
}

} // namespace

void QueueModel::setDestinations(const QList<Destination>& destinations)
{
    beginResetModel();
    m_destinations = destinations;
    endResetModel();
}

void QueueModel::setAddress(int row, const StationAddress& address, const QString& source)
{
    if (row < 0 || row >= m_destinations.size())
        return;
    Destination& d = m_destinations[row];
    d.address = address;
    d.source = source;
    d.incomplete = isIncomplete(address);
    rowChanged(row);
}

std::optional<int> QueueModel::routeToManager(int row, const QString& manager)
{
    QList<Destination> routed = m_destinations;
    const std::optional<qsizetype> to = queue::routeToManager(routed, row, manager);
    if (!to)
        return std::nullopt;
    // Rows removed and inserted rather than a reset, so that the view keeps its selection and editors.
    const bool newRow = routed.size() == m_destinations.size();
    beginRemoveRows({}, row, row);
    m_destinations.removeAt(row);
    endRemoveRows();
    const int target = int(*to);
    if (newRow) {
        beginInsertRows({}, target, target);
        m_destinations.insert(target, routed.at(target));
        endInsertRows();
    } else {
        m_destinations[target] = routed.at(target);
        rowChanged(target);
    }
    return target;
}

int QueueModel::columnOf(AddressLine line)
{
    return NameColumn + static_cast<int>(line);
}

std::optional<AddressLine> QueueModel::lineOf(int column)
{
    if (column < NameColumn || column > CountryColumn)
        return std::nullopt;
    return static_cast<AddressLine>(column - NameColumn);
}

QString QueueModel::destinationText(const Destination& d)
{
    if (!d.manager)
        return d.callsign;
    return tr("%1 via %2").arg(d.stations.join(QStringLiteral(", ")), d.callsign);
}

int QueueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_destinations.size());
}

int QueueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_destinations.size())
        return {};
    const Destination& d = m_destinations.at(index.row());
    const int column = index.column();

    if (role == IncompleteRole)
        return d.incomplete;
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (const std::optional<AddressLine> line = lineOf(column))
            return lineText(d.address, *line);
        switch (column) {
        case DestinationColumn:
            return destinationText(d);
        case SourceColumn:
            // Said in words as well as marked, for those who do not see the mark.
            if (!d.incomplete)
                return d.source;
            return d.source.isEmpty() ? tr("address incomplete") : tr("%1; address incomplete").arg(d.source);
        case QsosColumn:
            return int(d.qsos.size());
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        if (column == QsosColumn)
            return qsoTip(d);
        if (d.incomplete)
            return tr("The address is incomplete: this envelope is not printed until it is filled in.");
        return {};
    }
    if (role == Qt::AccessibleTextRole && column == DestinationColumn && d.incomplete)
        return tr("%1, address incomplete").arg(destinationText(d));
    if (role == Qt::TextAlignmentRole && column == QsosColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case DestinationColumn:
        return tr("Destination");
    case NameColumn:
        return tr("Name");
    case Address1Column:
        return tr("Address 1");
    case Address2Column:
        return tr("Address 2");
    case CountryColumn:
        return tr("Country");
    case SourceColumn:
        return tr("Source");
    case QsosColumn:
        return tr("QSOs");
    default:
        return {};
    }
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && lineOf(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool QueueModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_destinations.size())
        return false;
    const std::optional<AddressLine> line = lineOf(index.column());
    if (!line)
        return false;
    const QString text = value.toString().trimmed();
    Destination& d = m_destinations[index.row()];
    QString* current = lineText(d.address, *line);
    if (*current == text)
        return true;
    *current = text;
    d.incomplete = isIncomplete(d.address);
    rowChanged(index.row());
    emit addressEdited(index.row(), *line, text);
    return true;
}

void QueueModel::rowChanged(int row)
{
    emit dataChanged(this->index(row, 0), this->index(row, ColumnCount - 1));
}

} // namespace quorlet::queue
