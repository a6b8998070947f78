#pragma once

#include "addressbook/IAddressBook.h"
#include "queue/Destinations.h"

#include <QAbstractTableModel>
#include <QList>

namespace quorlet::queue {

// The queue's destinations as a table: one row each. The four address cells are editable; an edit
// changes the row (and whether it is incomplete) and is announced for the address book.
class QueueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        DestinationColumn,
        NameColumn,
        Address1Column,
        Address2Column,
        CountryColumn,
        SourceColumn,
        QsosColumn,
        ColumnCount
    };
    // True for a row whose envelope would lack a line; the view marks it.
    static constexpr int IncompleteRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    void setDestinations(const QList<Destination>& destinations);
    const QList<Destination>& destinations() const { return m_destinations; }
    // The row's destination; an empty one for a row that is not there.
    Destination destination(int row) const { return m_destinations.value(row); }
    // A found address for the row, and where it came from.
    void setAddress(int row, const StationAddress& address, const QString& source);
    // Moves a station row's QSOs to the row of its QSL manager: merged into it, or a new row where the
    // order puts it. Returns the manager's row; none, with nothing changed, when the row cannot go there.
    std::optional<int> routeToManager(int row, const QString& manager);

    // The column an address line is shown in, and the line of an address column (none for others).
    static int columnOf(AddressLine line);
    static std::optional<AddressLine> lineOf(int column);
    // What the destination cell says: the callsign, or for a manager "K1A, 3D2X via EA5XX".
    static QString destinationText(const Destination& destination);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // The user changed one line of the row's address.
    void addressEdited(int row, quorlet::AddressLine line, const QString& text);

private:
    void rowChanged(int row);

    QList<Destination> m_destinations;
};

} // namespace quorlet::queue
