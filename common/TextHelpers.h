#pragma once
#include <QChar>
#include <QString>

// The part of text before ("L") or after ("R") its first separator; the side letter is
// not case-sensitive, any other letter gives the text unchanged.
QString SplitPart(const QString &text, QChar separator, QChar side);
// The text before the first separator; empty when there is none.
QString TextBeforeChar(const QString &text, QChar separator);
// The folder of the running program's executable, without a trailing delimiter
// (a root keeps its own).
QString GetExeDir();
// The folder and the file name joined with one path delimiter.
QString JoinPath(const QString &folder, const QString &fileName);
