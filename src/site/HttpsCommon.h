#pragma once

#include <QList>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorlet {

// TLS as every request to a service has it: the server verified against the system's trust store
// and `extraCaCertificates`, its host name checked.
QSslConfiguration verifiedTlsConfiguration(const QList<QSslCertificate>& extraCaCertificates);

// "1 second", "10 seconds", "1500 ms".
QString durationText(int ms);

// "the answer is larger than 64 KiB" ("… 2 MiB"): why an answer over `maxBytes` was refused.
QString tooLargeText(qint64 maxBytes);

// Cuts `reply` off as soon as its Content-Length or the bytes received so far show that it is longer
// than `maxBytes`, and calls `onTooLarge` first, so that a hostile server cannot fill the memory.
void boundReplySize(QNetworkReply* reply, qint64 maxBytes, const std::function<void()>& onTooLarge);

// Our own words for a failed request: Qt's error texts can quote the address, and nothing of the
// request may reach the user beyond what these say. `timeoutMs` is the bound the request had;
// `sslErrors` what the TLS handshake reported.
QString networkErrorText(QNetworkReply::NetworkError error, int timeoutMs, const QStringList& sslErrors);

} // namespace quorlet
