/*
 * Counts the entries under /proc/self/task whose comm file reads DatabaseWorker; a thread gone
 * since the listing cannot be opened and is skipped.
 */
#include "support/QueryThreads.h"

#include <QDir>
#include <QFile>

int testsupport::queryThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "DatabaseWorker")
            ++count;
    }
    return count;
}
