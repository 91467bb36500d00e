#include "support/TestSupport.h"

#include "host/HostSchema.h"
#include "platform/db/TDatabase.h"
#include "plugin/PluginContext.h"
#include "plugin/Startup.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItem>
#include <QTest>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

QStringList RecordingApplication::texts() const
{
    QStringList result;
    for (const Box &box : boxes)
        result << box.text;
    return result;
}

namespace testsupport {

void writeOdbcIni(const QString &folder, const QList<QPair<QString, QStringList>> &sources)
{
    QFile file(QDir(folder).filePath(QStringLiteral("odbc.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const auto &source : sources) {
        file.write("[" + source.first.toUtf8() + "]\n");
        for (const QString &line : source.second)
            file.write(line.toUtf8() + "\n");
        file.write("\n");
    }
    file.close();
    qputenv("ODBCINI", file.fileName().toUtf8());
    // The system driver list stays the installed one, so that Driver names resolve.
    if (!qEnvironmentVariableIsSet("ODBCSYSINI"))
        qputenv("ODBCSYSINI", "/etc");
}

SilentServer::SilentServer()
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(m_fd, 16) != 0
        || getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
}

SilentServer::~SilentServer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SilentServer::waitForClient(int milliseconds) const
{
    pollfd entry{m_fd, POLLIN, 0};
    return poll(&entry, 1, milliseconds) == 1;
}

QPair<QString, QStringList> sqliteSource(const QString &dsn, const QString &file)
{
    return {dsn, {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + file}};
}

QPair<QString, QStringList> postgresSource(const QString &dsn, const QString &database)
{
    return {dsn,
            {QStringLiteral("Driver=PostgreSQL Unicode"), QStringLiteral("Servername=") + postgresHost(),
             QStringLiteral("Port=") + QString::number(postgresPort()), QStringLiteral("Database=") + database,
             QStringLiteral("Username=") + postgresUser()}};
}

bool postgresAvailable()
{
    return qEnvironmentVariableIsSet("TERVALO_PGHOST") && qEnvironmentVariableIsSet("TERVALO_PGPORT");
}

QString postgresHost() { return qEnvironmentVariable("TERVALO_PGHOST", QStringLiteral("127.0.0.1")); }
int postgresPort() { return qEnvironmentVariable("TERVALO_PGPORT", QStringLiteral("5432")).toInt(); }
QString postgresUser() { return qEnvironmentVariable("TERVALO_PGUSER", QStringLiteral("postgres")); }

QString createPostgresDatabase(const QString &prefix)
{
    const QString name = prefix.toLower() + QStringLiteral("_")
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
    {
        QSqlDatabase admin = openPostgresFixture(QStringLiteral("tervalo_pg_admin"), QStringLiteral("postgres"));
        QSqlQuery query(admin);
        if (!query.exec(QStringLiteral("create database ") + name))
            qFatal("create database failed: %s", qPrintable(query.lastError().text()));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tervalo_pg_admin"));
    return name;
}

QSqlDatabase openSqliteFixture(const QString &connectionName, const QString &file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(file);
    if (!db.open())
        qFatal("cannot open %s: %s", qPrintable(file), qPrintable(db.lastError().text()));
    return db;
}

QSqlDatabase openPostgresFixture(const QString &connectionName, const QString &database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(postgresHost());
    db.setPort(postgresPort());
    db.setUserName(postgresUser());
    db.setDatabaseName(database);
    if (!db.open())
        qFatal("cannot open PostgreSQL %s: %s", qPrintable(database), qPrintable(db.lastError().text()));
    return db;
}

void execScript(QSqlDatabase &db, const QString &script)
{
    const QStringList statements = script.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &statement : statements) {
        if (statement.trimmed().isEmpty())
            continue;
        QSqlQuery query(db);
        if (!query.exec(statement))
            QFAIL(qPrintable(QStringLiteral("%1\n%2").arg(statement, query.lastError().text())));
    }
}

void createHostSchema(QSqlDatabase &db)
{
    for (const QString &statement : hostSchemaStatements()) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    }
}

namespace {
void describeNode(const QStandardItem *node, int depth, QStringList &lines)
{
    lines << QString(depth, QLatin1Char(' ')) + node->text();
    for (int row = 0; row < node->rowCount(); ++row)
        describeNode(node->child(row), depth + 1, lines);
}
} // namespace

QStringList describeTree(const QStandardItem *root)
{
    QStringList lines;
    if (root)
        describeNode(root, 0, lines);
    return lines;
}

std::unique_ptr<TDatabase> connectPluginDatabase(const QString &folder, const QString &alias, const QString &file)
{
    writeOdbcIni(folder, {sqliteSource(alias, file)});
    auto database = std::make_unique<TDatabase>();
    ConnectDatabase(database.get(), alias, QString());
    setPluginDatabaseForTests(database.get());
    return database;
}

} // namespace testsupport
