#pragma once

#include <QList>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

namespace quorlet {

// TLS as every request to a service has it: the server verified against the system's trust store
// and `extraCaCertificates`, its host name checked.
QSslConfiguration verifiedTlsConfiguration(const QList<QSslCertificate>& extraCaCertificates);

// "1 second", "10 seconds", "1500 ms".
QString durationText(int ms);

// Our own words for a failed request: Qt's error texts can quote the address, and nothing of the
// request may reach the user beyond what these say. `timeoutMs` is the bound the request had;
// `sslErrors` what the TLS handshake reported.
QString networkErrorText(QNetworkReply::NetworkError error, int timeoutMs, const QStringList& sslErrors);

} // namespace quorlet
