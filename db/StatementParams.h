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

// The statement with each "..." constant written as '...' (doubled quotes inside undone, single
// quotes doubled), for a Transact-SQL connection whose quoted identifiers are off, where both
// mean the same text. '...' constants, [bracketed] names and comments stay as they are.
QString withSingleQuotedConstants(const QString &statement);
