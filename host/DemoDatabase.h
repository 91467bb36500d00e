#pragma once
#include <QDate>
#include <QString>

#include <cstdint>

class QSqlDatabase;

// How much demo data to make. The defaults give a small shop's quarter.
struct DemoSize {
    int goods = 300;
    int documentLines = 20000; // receipt and return lines together
    int days = 90;             // the documents cover today and the days before it
    int suppliers = 30;
    int returnPercent = 10;    // share of the lines that are returns
    uint64_t seed = 0x7E2A10C5;
};

struct DemoSummary {
    int goods = 0;
    int extraBarcodes = 0;
    int categories = 0;
    int departments = 0;
    int suppliers = 0;
    int receipts = 0;
    int receiptLines = 0;
    int returns = 0;
    int returnLines = 0;
};

// Creates the host's tables in an empty database and fills them, all in one transaction:
// categories (Important.p3 "222"), departments, suppliers, goods with barcodes, and receipts
// and returns over the given days up to and including today. The same size and today give
// the same rows. Works on QSQLITE (dates as 'YYYY-MM-DD 00:00:00' text), QPSQL (timestamps)
// and QODBC to a SQL Server (datetime). Raises std::runtime_error with the database's message;
// nothing is kept then.
DemoSummary generateDemoDatabase(QSqlDatabase &db, const DemoSize &size, const QDate &today);

// EAN-13 check digit of twelve digits.
int ean13CheckDigit(const QString &twelveDigits);
