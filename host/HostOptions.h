#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// What zorhost was asked to do. The database password is never an option: it comes from
// the environment (TERVALO_DB_PASSWORD), so that it does not show in the process list.
struct HostOptions {
    QString alias = QStringLiteral("TervaloDemo");
    QByteArray queryRight = "Y";
    QByteArray printRight = "Y";
    bool demo = false;
    QString demoDir; // empty: the default folder
    int demoLines = -1; // -1: the generator's default
    int demoGoods = -1;
    QString demoPostgres; // a PostgreSQL database to fill instead of the SQLite file
    QString demoTds;      // a SQL Server database to fill instead
    QString screenshot;
    int screenshotDays = 0; // > 0: the window queries the last so many days before the picture
};

// Parses the command line; prints help or an error and exits the process where a command
// line tool would.
HostOptions parseHostOptions(const QStringList &arguments);

QString defaultDemoDir();
