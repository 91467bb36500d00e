#include "db/TDatabase.h"

#include "db/EngineMessage.h"
#include "db/OdbcIni.h"
#include "db/QueryCancellation.h"
#include "db/StatementCanceller.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Every database of the process, in the order they were made, and the lock that guards the
// list and the names the databases are registered under: a worker's thread looks its own
// database up while the user-interface thread makes and removes others. Neither is ever
// destroyed: a process that exits with the library loaded destroys its static objects before
// the library's unload handler closes the plug-in's database, which still needs them.
std::vector<TDatabase *> &instances()
{
    static auto *list = new std::vector<TDatabase *>;
    return *list;
}

std::mutex &registryMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

QString firstEntry(const QString &section, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString value = odbcDataSourceValue(section, QLatin1String(key));
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

SqlDialect::Kind engineOf(const QString &driver, const QString &library)
{
    const QString name = driver.toLower();
    const QString file = QFileInfo(library).fileName().toLower();
    if (name.contains(u"sqlite3") || file.contains(u"sqlite3odbc"))
        return SqlDialect::Kind::Sqlite;
    if (name.contains(u"postgres") || file.contains(u"psqlodbc"))
        return SqlDialect::Kind::PostgreSql;
    return SqlDialect::Kind::TransactSql;
}

// A whole number of at least 0 (seconds, 0 for no limit; a count); an entry that is no such
// number leaves the default.
int secondsEntry(const QString &section, const char *key, int fallback)
{
    bool ok = false;
    const int seconds = firstEntry(section, {key}).toInt(&ok);
    return ok && seconds >= 0 ? seconds : fallback;
}

// Several servers, the list turned by so many places (libpq tries them in the order given).
void rotateServers(DataSourceInfo &source, int rotation)
{
    QStringList hosts = source.host.split(u',');
    if (rotation <= 0 || hosts.size() < 2)
        return;
    const int by = rotation % int(hosts.size());
    std::rotate(hosts.begin(), hosts.begin() + by, hosts.end());
    source.host = hosts.join(u',');
    if (source.ports.size() == hosts.size()) {
        std::rotate(source.ports.begin(), source.ports.begin() + by, source.ports.end());
        source.port = source.ports.first();
    }
}

} // namespace

DataSourceInfo resolveDataSource(const QString &alias)
{
    const QString name = alias.trimmed();
    const auto notFound = [&] {
        return EDatabaseError(QStringLiteral("data source name not found: \"%1\"").arg(name));
    };
    if (name.isEmpty())
        throw notFound();
    DataSourceInfo info;
    info.driver = odbcDataSourceValue(name, QStringLiteral("Driver"));
    if (info.driver.isEmpty())
        throw notFound();
    // A Driver entry is either a library path or the name of a driver in odbcinst.ini.
    if (info.driver.contains(u'/'))
        info.driverLibrary = info.driver;
    else
        info.driverLibrary = odbcDriverValue(info.driver, QStringLiteral("Driver"));
    info.engine = engineOf(info.driver, info.driverLibrary);
    // The keys of SQLite, PostgreSQL and FreeTDS entries; each engine's entry holds the ones
    // that concern it, and its dialect reads the servers as the engine takes them.
    info.database = firstEntry(name, {"Database"});
    SqlDialect::create(info.engine)
        ->resolveServers(info, name, firstEntry(name, {"Servername", "Server"}), firstEntry(name, {"Port"}));
    info.targetSessionAttrs = firstEntry(name, {"target_session_attrs"});
    info.user = firstEntry(name, {"Username", "User", "UID"});
    info.lockTimeout = secondsEntry(name, "LockTimeout", info.lockTimeout);
    info.statementTimeout = secondsEntry(name, "StatementTimeout", info.statementTimeout);
    info.connectTimeout = secondsEntry(name, "ConnectTimeout", info.connectTimeout);
    info.parallel = secondsEntry(name, "Parallel", info.parallel);
    info.parallelMinDocuments = secondsEntry(name, "ParallelMinDocuments", info.parallelMinDocuments);
    info.foldedGroupsFrom = secondsEntry(name, "FoldedGroupsFrom", info.foldedGroupsFrom);
    const QString spread = firstEntry(name, {"Spread"}).trimmed().toLower();
    info.spread = spread == u"yes" || spread == u"1" || spread == u"true";
    info.readOnly = isYesEntry(firstEntry(name, {"ReadOnly"}));
    return info;
}

bool isYesEntry(const QString &text)
{
    static const QStringList yes{QStringLiteral("yes"), QStringLiteral("y"), QStringLiteral("true"),
                                 QStringLiteral("on"), QStringLiteral("1")};
    return yes.contains(text.trimmed().toLower());
}

TDatabase::TDatabase(QObject *owner) : QObject(owner)
{
    m_lockWaits.cancelled = [this] { return m_cancellation && m_cancellation->pending(); };
    std::lock_guard lock(registryMutex());
    instances().push_back(this);
}

TDatabase::~TDatabase()
{
    try {
        setConnected(false);
    } catch (...) {
        // Closing a connection has nothing left to report to.
    }
    for (StatementCanceller *canceller : m_cancellers)
        canceller->m_database = nullptr;
    std::lock_guard lock(registryMutex());
    auto &list = instances();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool TDatabase::registered() const { return !m_registeredName.isEmpty(); }

bool TDatabase::Connected() const
{
    return !m_registeredName.isEmpty() && QSqlDatabase::database(m_registeredName, false).isOpen();
}

QString TDatabase::withoutSecret(const QString &message) const
{
    return ::withoutSecret(message, Params.value(QStringLiteral("Password")));
}

QString TDatabase::errorMessage(const QSqlError &error) const { return withoutSecret(dialect().errorText(error, m_source)); }

void TDatabase::setConnected(bool on)
{
    if (!on) {
        if (m_registeredName.isEmpty())
            return;
        // A canceller must not reach for a connection that is closed.
        for (StatementCanceller *canceller : m_cancellers)
            canceller->rearm(nullptr);
        {
            QSqlDatabase db = QSqlDatabase::database(m_registeredName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_registeredName);
        std::lock_guard lock(registryMutex());
        m_registeredName.clear();
        return;
    }
    if (Connected())
        return;
    setConnected(false);

    const QString name = DatabaseName.isEmpty() ? AliasName.trimmed() : DatabaseName;
    {
        // Another thread's connection cannot be asked whether it is open; a name that is
        // registered counts as taken.
        std::lock_guard lock(registryMutex());
        for (const TDatabase *other : instances()) {
            if (other != this && other->registered()
                && other->m_registeredName.compare(name, Qt::CaseInsensitive) == 0)
                throw EDatabaseError(QStringLiteral("Duplicate database name '%1'").arg(name));
        }
    }
    m_source = resolvedSource();
    rotateServers(m_source, ServerRotation);
    // Callers hold the dialect by reference across reconnections: keep the object when the
    // engine stays the same.
    if (!m_dialect || m_dialect->kind() != m_source.engine)
        m_dialect = SqlDialect::create(m_source.engine);
    const ConnectionLogin login{AliasName.trimmed(), Params.value(QStringLiteral("User Name")),
                                Params.value(QStringLiteral("Password"))};

    m_sessionIdentity = m_dialect->sessionIdentity(m_source);
    QSqlDatabase db = m_dialect->addConnection(name, m_source, login);
    {
        std::lock_guard lock(registryMutex());
        m_registeredName = name;
    }
    const auto fail = [&](const QString &message) {
        db = QSqlDatabase();
        setConnected(false);
        throw EDatabaseError(withoutSecret(message));
    };
    QElapsedTimer connecting;
    connecting.start();
    if (!db.open()) {
        QString message = m_dialect->errorText(db.lastError(), m_source);
        // A connection that took all the time allowed met a server that did not answer.
        if (!m_source.host.isEmpty() && m_source.connectTimeout > 0
            && connecting.elapsed() >= m_source.connectTimeout * 1000 - 250) {
            const QString server = m_source.port > 0 ? QStringLiteral("%1:%2").arg(m_source.host).arg(m_source.port)
                                                     : m_source.host;
            message = QStringLiteral("the database server %1 did not answer within %2 seconds: %3")
                          .arg(server)
                          .arg(m_source.connectTimeout)
                          .arg(message);
        }
        fail(message);
    }
    // The connection is made; the secret need not stay in the settings anyone can read back.
    m_dialect->forgetSecret(db, login);
    try {
        m_dialect->prepareSession(db, m_source);
        m_dialect->watchLockWaits(db, m_source, m_lockWaits);
    } catch (const EDatabaseError &error) {
        fail(error.message());
    }
    rearmCancellers();
}

DataSourceInfo TDatabase::resolvedSource() const
{
    DataSourceInfo source = resolveDataSource(AliasName);
    const auto readOnly = Params.constFind(QStringLiteral("ReadOnly"));
    if (readOnly != Params.constEnd() && !readOnly->trimmed().isEmpty())
        source.readOnly = isYesEntry(*readOnly);
    return source;
}

bool TDatabase::readOnly() const { return registered() ? m_source.readOnly : resolvedSource().readOnly; }

void TDatabase::rearmCancellers()
{
    for (StatementCanceller *canceller : m_cancellers)
        canceller->rearm(m_dialect->statementCancel(connection()));
}

QSqlDatabase TDatabase::openSession()
{
    if (!Connected()) {
        setConnected(true);
        return connection();
    }
    if (m_dialect->sessionLost(connection(), m_source, m_sessionIdentity)) {
        setConnected(false);
        setConnected(true);
    }
    return connection();
}

void TDatabase::raiseStatementError(const QSqlError &error) const
{
    // A statement interrupted on request fails with the engine's word for it; the request
    // is what the caller is told about.
    if (m_cancellation && m_cancellation->takeRequest())
        throw EQueryCancelled(QStringLiteral("The statement was cancelled (%1)").arg(errorMessage(error)));
    const QString message = errorMessage(error);
    if (!m_registeredName.isEmpty() && dialect().connectionLost(connection(), error))
        throw EConnectionLost(
            QStringLiteral("The connection to the database was lost while the statement ran (%1); the next "
                           "statement connects again")
                .arg(message));
    if (dialect().rightRefused(error))
        throw ERightRefused(message);
    throw EDatabaseError(message);
}

QSqlDatabase TDatabase::connection() const
{
    if (m_registeredName.isEmpty())
        throw EDatabaseError(QStringLiteral("database \"%1\" is not connected").arg(DatabaseName));
    return QSqlDatabase::database(m_registeredName, false);
}

const SqlDialect &TDatabase::dialect() const
{
    // Before the first connection the data source still tells which engine it leads to.
    if (!m_dialect)
        m_dialect = SqlDialect::create(resolveDataSource(AliasName).engine);
    return *m_dialect;
}

TDatabase *TDatabase::find(const QString &databaseName)
{
    std::lock_guard lock(registryMutex());
    // A connected database first: one left behind by a failed connection must not hide it.
    for (TDatabase *database : instances()) {
        if (database->registered() && database->m_registeredName.compare(databaseName, Qt::CaseInsensitive) == 0)
            return database;
    }
    // Else the one made last under that name: the others are left-overs.
    const auto &list = instances();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!(*it)->DatabaseName.isEmpty() && (*it)->DatabaseName.compare(databaseName, Qt::CaseInsensitive) == 0)
            return *it;
    }
    return nullptr;
}
