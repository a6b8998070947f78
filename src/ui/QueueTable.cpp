#include "ui/QueueTable.h"

#include "queue/QueueModel.h"

#include <QApplication>
#include <QColor>
#include <QStyle>

namespace quorlet {

using queue::Destination;
using queue::QueueModel;

namespace {

// The order buildDestinations gives: by callsign, a station's own row before its manager row.
bool callLess(const Destination& a, const Destination& b)
{
    if (const int c = a.callsign.compare(b.callsign); c != 0)
        return c < 0;
    return !a.manager && b.manager;
}

// Texts as a reader sorts them; equal ones by call, so that the order is the same every time.
int textCompare(const QString& a, const QString& b)
{
    return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded());
}

} // namespace

QueueTable::QueueTable(QueueModel* model, QObject* parent) : QSortFilterProxyModel(parent), m_model(model)
{
    setSourceModel(model);
}

void QueueTable::setSearch(const QString& text)
{
    const QString search = text.trimmed();
    if (search == m_search)
        return;
    m_search = search;
    invalidateRowsFilter();
}

bool QueueTable::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (m_search.isEmpty())
        return true;
    const Destination& d = m_model->destinations().at(sourceRow);
    if (d.callsign.contains(m_search, Qt::CaseInsensitive))
        return true;
    return std::any_of(d.stations.cbegin(), d.stations.cend(),
                       [this](const QString& station) { return station.contains(m_search, Qt::CaseInsensitive); });
}

bool QueueTable::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const Destination& a = m_model->destinations().at(left.row());
    const Destination& b = m_model->destinations().at(right.row());
    switch (left.column()) {
    case QueueModel::DestinationColumn:
        return callLess(a, b);
    case QueueModel::QsosColumn:
        if (a.qsos.size() != b.qsos.size())
            return a.qsos.size() < b.qsos.size();
        return callLess(a, b);
    default: {
        // Country, then call, is how the bureau sorts its parcel. Rows without the text go last, where
        // they are found together to be filled in.
        const QString ta = left.data().toString().trimmed();
        const QString tb = right.data().toString().trimmed();
        if (ta.isEmpty() != tb.isEmpty())
            return tb.isEmpty();
        if (const int c = textCompare(ta, tb); c != 0)
            return c < 0;
        return callLess(a, b);
    }
    }
}

QVariant QueueTable::data(const QModelIndex& index, int role) const
{
    const bool incomplete = QSortFilterProxyModel::data(index, QueueModel::IncompleteRole).toBool();
    if (role == Qt::BackgroundRole && incomplete)
        return QColor(255, 228, 196);
    if (role == Qt::DecorationRole && incomplete && index.column() == QueueModel::DestinationColumn)
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    if (role == Qt::ToolTipRole && index.column() == QueueModel::DestinationColumn) {
        // The cell may cut a manager's long list of stations short; the tip has all of it.
        const Destination& d = m_model->destinations().at(mapToSource(index).row());
        const QString tip = QSortFilterProxyModel::data(index, role).toString();
        if (!d.manager)
            return tip.isEmpty() ? QVariant() : tip;
        const QString text = QueueModel::destinationText(d);
        return tip.isEmpty() ? text : text + QStringLiteral("\n\n") + tip;
    }
    return QSortFilterProxyModel::data(index, role);
}

} // namespace quorlet
