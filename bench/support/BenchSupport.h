#pragma once
// What the benchmarks share: an application object that prints its boxes, a median timing,
// and statements that must not fail.
#include "plugin/Tervalo.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>

namespace bench {

// Prints each box to standard output and answers OK.
class PrintingApplication : public TApplication {
public:
    QMdiArea *mdiArea() const override { return nullptr; }
    int messageBox(const QString &text, const QString &caption, unsigned flags) override;
};

// The median of so many runs, in milliseconds, after one warm-up run (caches and plans).
double medianMs(int runs, const std::function<void()> &work);
inline double medianMs(const std::function<void()> &work) { return medianMs(5, work); }

// Runs the statement, its values bound in order when there are any; stops the benchmark
// when it fails. Forward-only, as a server cursor would be on SQL Server.
void execOrDie(QSqlDatabase db, const QString &statement, const QVariantList &values = {});

} // namespace bench
