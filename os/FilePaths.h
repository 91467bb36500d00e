#pragma once
#include <QString>

// The folder of the running program's executable, with native separators and without a
// trailing delimiter (a root keeps its own). Inside a host this is the host's folder.
QString executableFolder();
// The folder and the file name joined with one path delimiter.
QString joinedPath(const QString &folder, const QString &fileName);
