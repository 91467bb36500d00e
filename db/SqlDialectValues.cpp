#include "db/SqlDialect.h"

#include "db/Decimal.h"
#include "contracts/Values.h"

#include <QSqlField>

namespace {

// ODBC SQL types.
constexpr int OdbcNumeric = 2;
constexpr int OdbcDecimal = 3;
constexpr int OdbcChar = 1;
constexpr int OdbcWChar = -8;
// PostgreSQL type numbers.
constexpr int PgNumericOid = 1700;
constexpr int PgBpcharOid = 1042;

} // namespace

// ---- Transact-SQL over ODBC ----

// The driver takes a decimal as its exact text.
QVariant SqlDialect::bindValue(const QVariant &value) const
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    return value;
}

// Qt reports decimals as doubles and fixed-width text as strings; the driver's own type
// number tells them apart.
TFieldType SqlDialect::columnType(const QSqlField &field) const
{
    const int id = field.metaType().id();
    if (isIntegerMetaType(id))
        return TFieldType::Integer;
    if (isFloatMetaType(id))
        return exactNumericColumn(field.typeID()) ? TFieldType::BCD : TFieldType::Float;
    switch (id) {
    case QMetaType::QString:
        return fixedCharColumn(field.typeID()) ? TFieldType::FixedChar : TFieldType::String;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return TFieldType::DateTime;
    case QMetaType::Bool:
        return TFieldType::Boolean;
    default:
        return TFieldType::String;
    }
}

bool SqlDialect::exactNumericColumn(int typeId) const { return typeId == OdbcNumeric || typeId == OdbcDecimal; }

bool SqlDialect::fixedCharColumn(int typeId) const { return typeId == OdbcChar || typeId == OdbcWChar; }

// ---- What SQLite and PostgreSQL share ----

// SQLite keeps date-times as text of this form; PostgreSQL reads the same text as a
// timestamp without applying the session's time zone, which a QDateTime would bring.
QVariant StandardSql::bindValue(const QVariant &value) const
{
    const int id = value.metaType().id();
    if (id == QMetaType::QDateTime && !value.isNull()) {
        const QDateTime dt = value.toDateTime();
        const QString format = dt.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                                : QStringLiteral("yyyy-MM-dd hh:mm:ss");
        return dt.toString(format);
    }
    if (id == QMetaType::QDate && !value.isNull())
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    return SqlDialect::bindValue(value);
}

// ---- SQLite ----

// Decimals are kept as reals; a real compares with them as the engine compares its own.
QVariant Sqlite::bindValue(const QVariant &value) const
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toDouble();
    return StandardSql::bindValue(value);
}

// Qt takes Int and Double from a declared integer or real/numeric column; for other columns
// (expressions) it reports the storage class of a single value, or nothing.
TFieldType Sqlite::columnType(const QSqlField &field) const
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
        return TFieldType::Integer;
    case QMetaType::Double:
        return TFieldType::BCD;
    default:
        return TFieldType::Unknown;
    }
}

// ---- PostgreSQL ----

bool PostgreSql::exactNumericColumn(int typeId) const { return typeId == PgNumericOid; }

bool PostgreSql::fixedCharColumn(int typeId) const { return typeId == PgBpcharOid; }
