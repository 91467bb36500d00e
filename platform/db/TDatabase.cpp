#include "platform/db/TDatabase.h"

#include "platform/db/OdbcIni.h"
#include "platform/db/SqlDialect.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>


#include <vector>

namespace {

std::vector<TDatabase *> &instances()
{
    static std::vector<TDatabase *> list;
    return list;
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

DataSourceInfo::Engine engineOf(const QString &driver, const QString &library)
{
    const QString name = driver.toLower();
    const QString file = QFileInfo(library).fileName().toLower();
    if (name.contains(u"sqlite3") || file.contains(u"sqlite3odbc"))
        return DataSourceInfo::Engine::Sqlite;
    if (name.contains(u"postgres") || file.contains(u"psqlodbc"))
        return DataSourceInfo::Engine::PostgreSql;
    return DataSourceInfo::Engine::Odbc;
}

QString engineMessage(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

// A value of an ODBC connection string: braced when it holds a character that would end
// it or start another attribute. Inside braces the standard doubles a "}"; FreeTDS takes the
// braced text up to the first "};" as it is instead, so a value holding that pair cannot be
// given to it at all.
QString connectionValue(const QString &value, bool freeTds)
{
    static const QString special = QStringLiteral(";{}=[]()*,?!@ ");
    const bool plain = std::none_of(value.begin(), value.end(), [](QChar c) { return special.contains(c); });
    if (plain)
        return value;
    if (freeTds) {
        if (value.contains(QStringLiteral("};")))
            throw EDatabaseError(QStringLiteral("FreeTDS cannot take a connection value that holds \"};\""));
        return u'{' + value + u'}';
    }
    QString escaped = value;
    escaped.replace(u'}', QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

// The connection string of a data source. QODBC puts another "DSN=" before any string that
// names neither a driver nor a server, so the data source's own driver is named beside it; the
// driver still reads the data source's entries. A driver such as FreeTDS reads no user name
// from its entry, so the user name comes from it here. The closing ";" keeps the terminating
// zero, which Qt 6.4 counts as part of the string, out of the password.
QString odbcConnectionString(const DataSourceInfo &source, const QString &alias, const QString &userParam,
                             const QString &password)
{
    const bool freeTds = QFileInfo(source.driverLibrary).fileName().contains(u"tdsodbc", Qt::CaseInsensitive);
    const auto value = [freeTds](const QString &text) { return connectionValue(text, freeTds); };
    QString connection = QStringLiteral("DSN=") + value(alias) + QStringLiteral(";DRIVER=") + value(source.driver) + u';';
    const QString user = userParam.isEmpty() ? source.user : userParam;
    if (!user.isEmpty())
        connection += QStringLiteral("UID=") + value(user) + u';';
    if (!password.isEmpty())
        connection += QStringLiteral("PWD=") + value(password) + u';';
    return connection;
}

// Port numbers separated by commas; empty when any of them is not a port.
QList<int> portList(const QString &entry)
{
    QList<int> ports;
    for (const QString &part : entry.split(u',')) {
        bool ok = false;
        const int port = part.trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return {};
        ports << port;
    }
    return ports;
}

// A keyword value of a libpq connection string, quoted so that it stays one value.
QString conninfoValue(const QString &value)
{
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

SqlDialect::Kind dialectKind(DataSourceInfo::Engine engine)
{
    switch (engine) {
    case DataSourceInfo::Engine::Sqlite:
        return SqlDialect::Kind::Sqlite;
    case DataSourceInfo::Engine::PostgreSql:
        return SqlDialect::Kind::PostgreSql;
    case DataSourceInfo::Engine::Odbc:
        break;
    }
    return SqlDialect::Kind::TransactSql;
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
    switch (info.engine) {
    case DataSourceInfo::Engine::Sqlite:
        info.database = firstEntry(name, {"Database"});
        break;
    case DataSourceInfo::Engine::PostgreSql: {
        info.database = firstEntry(name, {"Database"});
        QStringList hosts = firstEntry(name, {"Servername", "Server"}).split(u',');
        for (QString &host : hosts)
            host = host.trimmed();
        info.host = hosts.join(u',');
        const QString port = firstEntry(name, {"Port"});
        info.ports = port.isEmpty() ? QList<int>{5432} : portList(port);
        if (info.ports.isEmpty() || (info.ports.size() != 1 && info.ports.size() != hosts.size()))
            throw EDatabaseError(
                QStringLiteral("invalid port list \"%1\" for %2 servers in \"%3\"").arg(port).arg(hosts.size()).arg(name));
        info.port = info.ports.first();
        info.targetSessionAttrs = firstEntry(name, {"target_session_attrs"});
        info.user = firstEntry(name, {"Username", "User", "UID"});
        break;
    }
    case DataSourceInfo::Engine::Odbc:
        info.database = firstEntry(name, {"Database"});
        info.host = firstEntry(name, {"Servername", "Server"});
        info.user = firstEntry(name, {"Username", "User", "UID"});
        break;
    }
    return info;
}

TDatabase::TDatabase(QObject *owner) : QObject(owner) { instances().push_back(this); }

TDatabase::~TDatabase()
{
    try {
        setConnected(false);
    } catch (...) {
        // Closing a connection has nothing left to report to.
    }
    auto &list = instances();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool TDatabase::Connected() const
{
    return !m_registeredName.isEmpty() && QSqlDatabase::database(m_registeredName, false).isOpen();
}

QString TDatabase::withoutSecret(const QString &message) const
{
    const QString password = Params.value(QStringLiteral("Password"));
    if (password.isEmpty())
        return message;
    QString cleaned = message;
    cleaned.replace(password, QStringLiteral("******"));
    return cleaned;
}

void TDatabase::setConnected(bool on)
{
    if (!on) {
        if (m_registeredName.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_registeredName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_registeredName);
        m_registeredName.clear();
        return;
    }
    if (Connected())
        return;
    setConnected(false);

    const QString name = DatabaseName.isEmpty() ? AliasName.trimmed() : DatabaseName;
    for (const TDatabase *other : instances()) {
        if (other != this && other->Connected() && other->m_registeredName.compare(name, Qt::CaseInsensitive) == 0)
            throw EDatabaseError(QStringLiteral("Duplicate database name '%1'").arg(name));
    }
    m_source = resolveDataSource(AliasName);
    const QString password = Params.value(QStringLiteral("Password"));
    const QString userParam = Params.value(QStringLiteral("User Name"));

    QSqlDatabase db;
    switch (m_source.engine) {
    case DataSourceInfo::Engine::Sqlite:
        // Read-only: the library writes nothing, and a mistyped path must not leave an
        // empty database behind.
        if (m_source.database.isEmpty() || !QFileInfo(m_source.database).isFile())
            throw EDatabaseError(QStringLiteral("unable to open database file: \"%1\"").arg(m_source.database));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_source.database);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        break;
    case DataSourceInfo::Engine::PostgreSql: {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // Several servers are libpq's to try: the timeout holds for each in turn, so one that
        // does not answer leaves time for the next.
        QStringList options{QStringLiteral("connect_timeout=10")};
        db.setHostName(m_source.host);
        if (m_source.ports.size() > 1) {
            QStringList ports;
            for (const int port : m_source.ports)
                ports << QString::number(port);
            options << QStringLiteral("port=") + conninfoValue(ports.join(u','));
        } else {
            db.setPort(m_source.port);
        }
        if (!m_source.targetSessionAttrs.isEmpty())
            options << QStringLiteral("target_session_attrs=") + conninfoValue(m_source.targetSessionAttrs);
        db.setDatabaseName(m_source.database);
        db.setUserName(userParam.isEmpty() ? m_source.user : userParam);
        db.setPassword(password);
        db.setConnectOptions(options.join(u';'));
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        break;
    }
    case DataSourceInfo::Engine::Odbc: {
        const QString connection = odbcConnectionString(m_source, AliasName.trimmed(), userParam, password);
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(connection);
        // Decimals come as text, so they stay exact.
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        break;
    }
    }
    m_registeredName = name;

    const auto fail = [&](const QString &message) {
        db = QSqlDatabase();
        setConnected(false);
        throw EDatabaseError(withoutSecret(message));
    };
    if (!db.open())
        fail(engineMessage(db.lastError()));
    // The connection is made; the secret need not stay in the settings anyone can read back.
    if (m_source.engine == DataSourceInfo::Engine::Odbc)
        db.setDatabaseName(odbcConnectionString(m_source, AliasName.trimmed(), userParam, QString()));
    db.setPassword(QString());

    // Callers hold the dialect by reference across reconnections: keep the object when the
    // engine stays the same.
    const SqlDialect::Kind kind = dialectKind(m_source.engine);
    if (!m_dialect || m_dialect->kind() != kind)
        m_dialect = SqlDialect::create(kind);
    m_dialect->setConnectionName(name);
    for (const QString &statement : m_dialect->connectStatements()) {
        QSqlQuery query(db);
        // A scrollable statement would be a server cursor, which SQL Server opens for queries only.
        query.setForwardOnly(true);
        if (!query.exec(statement)) {
            const QString message = engineMessage(query.lastError());
            query = QSqlQuery();
            fail(message);
        }
    }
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
    if (!m_dialect) {
        m_dialect = SqlDialect::create(dialectKind(resolveDataSource(AliasName).engine));
        m_dialect->setConnectionName(m_registeredName);
    }
    return *m_dialect;
}

TDatabase *TDatabase::find(const QString &databaseName)
{
    // A connected database first: one left behind by a failed connection must not hide it.
    for (TDatabase *database : instances()) {
        if (database->Connected() && database->m_registeredName.compare(databaseName, Qt::CaseInsensitive) == 0)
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
