#pragma once
#include <QString>
#include <QStringList>

// A statement whose ":name" parameters have been replaced by "?" in order of appearance, so
// that every driver binds them positionally. Parameters are not looked for inside '...'
// and "..." literals, comments, or a "::" cast.
struct PositionalStatement {
    QString text;
    QStringList names; // one entry per "?", a name repeating where the statement repeats it
};

PositionalStatement toPositional(const QString &statement);
