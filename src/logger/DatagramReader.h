#pragma once

#include "logger/LoggerMessage.h"

#include <QByteArray>
#include <QByteArrayView>

namespace quorlet::logger {

// WSJT-X's datagrams: QDataStream big-endian (schema 2 is Qt 5.2's stream format, schema 3 Qt 5.4's;
// the two write the fields read here alike), magic 0xadbccbda, schema, message type, client id.
// Heartbeat (0), Status (1), QSO Logged (5), Close (6) and Logged ADIF (12) are read; every other
// type, known or newer, is Ignored. Fields that newer programs append are skipped, and those older
// programs leave off the end of a Status, QSO Logged or Heartbeat are left empty; a datagram that
// ends inside a field is dropped. No length is trusted: a length beyond the bytes left drops the
// datagram before anything of that size is made.
LoggerMessage readWsjtxDatagram(QByteArrayView datagram);

// N1MM Logger+'s XML datagrams: <contactinfo> and <contactreplace> are a QSO logged (the second one
// edited), <RadioInfo> and <AppInfo> a heartbeat of the station, everything else (contactdelete,
// scores, spots) is Ignored. XML that is not well-formed, holds a document type declaration or an
// entity reference, and a contact without a call are Malformed.
LoggerMessage readN1mmDatagram(QByteArrayView datagram);
// The same, always through Qt's XML reader: readN1mmDatagram reads the plain shape N1MM sends without
// it, and must say the same as this of every datagram (the tests and the fuzz target compare them).
LoggerMessage readN1mmDatagramWithXmlReader(QByteArrayView datagram);

LoggerMessage readDatagram(Protocol protocol, QByteArrayView datagram);

} // namespace quorlet::logger
