#include "db/OdbcIni.h"

#include <QFile>
#include <QTextStream>

// Where unixODBC keeps its files; declared by its private header, which is not installed.
extern "C" {
int _odbcinst_UserINI(char *fileName, int verify);
int _odbcinst_SystemINI(char *fileName, int verify);
char *odbcinst_system_file_path(char *buffer);
char *odbcinst_system_file_name(char *buffer);
}

namespace {

constexpr int PathSize = 4096;

// The value of key in section, or a null string when the file, section or key is missing.
QString iniValue(const QString &fileName, const QString &section, const QString &key)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            inSection = close > 0 && line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            const QString value = line.mid(equals + 1).trimmed();
            return value.isNull() ? QStringLiteral("") : value;
        }
    }
    return QString();
}

QString userIni()
{
    char buffer[PathSize] = {};
    return _odbcinst_UserINI(buffer, 0) ? QString::fromLocal8Bit(buffer) : QString();
}

QString systemIni()
{
    char buffer[PathSize] = {};
    return _odbcinst_SystemINI(buffer, 0) ? QString::fromLocal8Bit(buffer) : QString();
}

QString driverIni()
{
    char path[PathSize] = {};
    char name[PathSize] = {};
    const char *folder = odbcinst_system_file_path(path);
    const char *file = odbcinst_system_file_name(name);
    if (!folder || !file)
        return QString();
    return QString::fromLocal8Bit(folder) + u'/' + QString::fromLocal8Bit(file);
}

} // namespace

QString odbcDataSourceValue(const QString &dataSource, const QString &key)
{
    // A user data source hides a system one of the same name, entry by entry as unixODBC does.
    const QString user = iniValue(userIni(), dataSource, key);
    return user.isNull() ? iniValue(systemIni(), dataSource, key) : user;
}

QString odbcDriverValue(const QString &driver, const QString &key)
{
    return iniValue(driverIni(), driver, key);
}
