#pragma once
#include <QByteArray>
#include <QString>

// The host's Chinese code page, GB18030 (a superset of GB2312 and GBK), in which the
// fixed-width fields of the host shared block are written.
QByteArray EncodeHostCodePage(const QString &text);
// Bytes that are not valid GB18030 are taken as Latin-1, so nothing is lost.
QString DecodeHostCodePage(const QByteArray &bytes);
