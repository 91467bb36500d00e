#include "db/SqlDialect.h"

// The ISO week of a day is the week of its Thursday, and so is its year: the Thursday of
// the week that runs from Monday to Sunday around the day. 1900-01-01 was a Monday, which
// gives the weekday without asking for the session's first day of the week.
QString SqlDialect::periodKey(const QString &dateTime, Period period) const
{
    const auto text = [&](int characters) {
        return QStringLiteral("convert(char(%1),").arg(characters) + dateTime + QStringLiteral(",120)");
    };
    switch (period) {
    case Period::Day:
        return text(10);
    case Period::Month:
        return text(7);
    case Period::Year:
        return text(4);
    case Period::Quarter:
        return text(4) + QStringLiteral("+'-Q'+convert(varchar(1),datepart(quarter,") + dateTime + QStringLiteral("))");
    case Period::Week: {
        const QString thursday = QStringLiteral("dateadd(day,3-datediff(day,'19000101',") + dateTime
            + QStringLiteral(")%7,") + dateTime + u')';
        return QStringLiteral("convert(char(4),") + thursday + QStringLiteral(",120)+'-W'+right('0'+convert(varchar(2),(datepart(dayofyear,")
            + thursday + QStringLiteral(")-1)/7+1),2)");
    }
    }
    return text(10);
}

QString TransactSql::typedDecimal(const QString &expression) const
{
    return QStringLiteral("convert(decimal(19,4),") + expression + u')';
}

// SQLite keeps a day as the text "YYYY-MM-DD HH:MM:SS"; its weekday modifier moves forward
// to the next day of that weekday (4, Thursday) unless the day is one already.
QString Sqlite::periodKey(const QString &dateTime, Period period) const
{
    const auto head = [&](int characters) { return QStringLiteral("substr(%1,1,%2)").arg(dateTime).arg(characters); };
    switch (period) {
    case Period::Day:
        return head(10);
    case Period::Month:
        return head(7);
    case Period::Year:
        return head(4);
    case Period::Quarter:
        return head(4) + QStringLiteral("||'-Q'||((cast(substr(") + dateTime + QStringLiteral(",6,2) as integer)+2)/3)");
    case Period::Week: {
        const QString thursday = QStringLiteral("date(") + dateTime + QStringLiteral(",'-3 days','weekday 4')");
        return QStringLiteral("strftime('%Y',") + thursday + QStringLiteral(")||'-W'||substr('0'||((cast(strftime('%j',")
            + thursday + QStringLiteral(") as integer)-1)/7+1),-2)");
    }
    }
    return head(10);
}

QString PostgreSql::periodKey(const QString &dateTime, Period period) const
{
    const auto format = [&](const char *pattern) {
        return QStringLiteral("to_char(") + dateTime + QStringLiteral(",'") + QLatin1String(pattern) + QStringLiteral("')");
    };
    switch (period) {
    case Period::Day:
        return format("YYYY-MM-DD");
    case Period::Month:
        return format("YYYY-MM");
    case Period::Year:
        return format("YYYY");
    case Period::Quarter:
        return format("YYYY-\"Q\"Q");
    case Period::Week:
        return format("IYYY-\"W\"IW");
    }
    return format("YYYY-MM-DD");
}
