#pragma once
#include <QString>

class QSqlError;

// The engine's own text of an error, else the driver's.
QString engineMessage(const QSqlError &error);

// The message without the secret, which is kept out at the source: an attribute "PWD=…" or
// "password=…" of a connection string that an engine quotes is removed whatever its value,
// and a quoted value that is the secret itself (a user name equal to the password) shows as
// "******". Ordinary text is never touched, so that a short password neither mangles a
// message nor shows itself by where the gaps are.
QString withoutSecret(const QString &message, const QString &secret);
