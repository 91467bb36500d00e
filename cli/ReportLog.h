#pragma once
#include <QString>

// Everything the program says goes to standard error through here: one line per message,
// the database password masked wherever an engine or a path happened to contain it, and
// progress only while standard error is a terminal (rewritten in place, never logged).
namespace reportlog {

void setProgram(const QString &name);
// A secret to mask from now on (the password of the environment, then that of a file);
// added as soon as it is known, before anything else is printed.
void addSecret(const QString &secret);
QString withoutSecret(const QString &text);

// "tervalo-report: text"
void message(const QString &text);
// A progress line on a terminal; nothing when standard error is not one.
void progress(const QString &text);
bool progressShown();
// Qt's own debug output and warnings (a missing runtime folder, a font fallback) say
// nothing a scheduled run can act on, and each would arrive as mail from cron: they are
// dropped. Critical messages pass, masked like every other line.
void installQtMessageFilter();

// Clears a progress line still standing on the terminal.
void endProgress();

} // namespace reportlog
