// Times of the colour scheme and of context help. The scheme against the four bare reads on
// the same file, for a small form and for one with many painted controls: the reads stay
// four whatever the form holds. Help: the first request of the process (loading the
// control, opening the help file, making the window) against later ones (the window reused).
#include "common/ColourScheme.h"
#include "contracts/HTMLHelp_Decl.h"
#include "db/TDatabase.h"
#include "widgets/DBGridEh.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

QTextStream out(stdout);

double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

std::unique_ptr<QWidget> formWith(int controlsOfEachKind)
{
    auto form = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(form.get());
    for (int i = 0; i < controlsOfEachKind; ++i) {
        layout->addWidget(new DBGridEh);
        layout->addWidget(new QListWidget);
        layout->addWidget(new QTreeView);
    }
    return form;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("colours.db"));
    {
        QSqlDatabase db = testsupport::openSqliteFixture(QStringLiteral("fixture"), file);
        testsupport::execScript(db, QStringLiteral("create table syscolor (tsender varchar(30) not null, tColor integer);"
                                                   "insert into syscolor values ('TDBGridEh', 255);"
                                                   "insert into syscolor values ('TListBoxColor', 65280)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    const std::unique_ptr<TDatabase> database = testsupport::connectPluginDatabase(dir.path(), QStringLiteral("BenchColours"), file);

    const double bare = bestOf(50, [&] {
        QSqlQuery query(database->connection());
        for (const char *key : {"TDBGrid", "TDBGridEh", "TTreeView", "TListBoxColor"}) {
            query.exec(QStringLiteral("select tColor from syscolor where tsender = '%1'").arg(QLatin1String(key)));
            query.next();
        }
    });
    out << "colour scheme: four bare reads " << bare << " ms" << Qt::endl;
    for (int count : {1, 100}) {
        const std::unique_ptr<QWidget> form = formWith(count);
        const double scheme = bestOf(20, [&] { ApplyColourScheme(form.get()); });
        out << "colour scheme: form with " << count * 3 << " painted controls " << scheme << " ms, "
            << scheme / bare << " x the bare reads" << Qt::endl;
    }

    const QByteArray keyword = QStringLiteral("商品实收货查询").toUtf8();
    QElapsedTimer timer;
    timer.start();
    ShowContextHelp(QString::fromUtf8(keyword));
    const double first = double(timer.nsecsElapsed()) / 1e6;
    const double later = bestOf(20, [&] { ShowContextHelp(QString::fromUtf8(keyword)); });
    out << "context help: first request " << first << " ms, later requests " << later << " ms, ratio "
        << first / later << Qt::endl;
    return 0;
}
