#pragma once

#include <QSortFilterProxyModel>
#include <QString>

namespace quorlet {

namespace queue {
class QueueModel;
} // namespace queue

// The queue's rows as the table shows them: sorted by the column clicked, narrowed to the calls that
// match the search, incomplete rows marked, and a manager row's whole text in its tip (the cell may
// cut it short).
class QueueTable : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit QueueTable(queue::QueueModel* model, QObject* parent = nullptr);

    // Keeps the rows whose destination or a station worked contains `text` (any letter case).
    void setSearch(const QString& text);
    QString search() const { return m_search; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    queue::QueueModel* m_model;
    QString m_search;
};

} // namespace quorlet
