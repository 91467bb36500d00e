#pragma once
#include <QString>

// Everything the program says goes to standard error through here: one line per message,
// the database password masked wherever an engine or a path happened to contain it, and
// progress only while standard error is a terminal (rewritten in place, never logged).
namespace reportlog {

void setProgram(const QString &name);
// The secret to mask; set as soon as it is known, before anything else is printed.
void setSecret(const QString &secret);
QString withoutSecret(const QString &text);

// "tervalo-report: text"
void message(const QString &text);
// A progress line on a terminal; nothing when standard error is not one.
void progress(const QString &text);
bool progressShown();

} // namespace reportlog
