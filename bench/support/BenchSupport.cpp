#include "BenchSupport.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

int PrintingApplication::messageBox(const QString &text, const QString &, unsigned)
{
    std::printf("  box: %s\n", qPrintable(text));
    return 1;
}

double medianMs(int runs, const std::function<void()> &work)
{
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void execOrDie(QSqlDatabase db, const QString &statement, const QVariantList &values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool ran = [&] {
        if (values.isEmpty())
            return query.exec(statement);
        if (!query.prepare(statement))
            return false;
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    }();
    if (!ran)
        qFatal("%s\n%s", qPrintable(statement), qPrintable(query.lastError().text()));
}

} // namespace bench
