/*
 * Supplies the text of the create statements for the host's tables and runs none of them itself.
 * Each string is one statement, and each index follows the table it belongs to, so the list has to
 * be run in order. The statements do not ask whether a table exists: on a database that already
 * has one, its create statement fails.
 */
#include "host/HostSchema.h"

QStringList hostSchemaStatements(HostSchemaDialect dialect)
{
    // Only the two sdate columns depend on the dialect: "sdate datetime" for TransactSql, "sdate
    // timestamp" otherwise. Everything else has to stay within what all the engines accept.
    const QString dateTime = dialect == HostSchemaDialect::TransactSql ? QStringLiteral("datetime")
                                                                       : QStringLiteral("timestamp");
    // The item tables are tied to their documents by orderno alone. No foreign key is declared, so
    // the database accepts an item without its document, and the index on orderno is not unique,
    // so that a document can have many items. Barcodes are not unique either, neither in goods nor
    // in barincode; a lookup by barcode can return several rows. Of the two item tables only
    // sptoxsitem has giftqty. The numeric(19,4) columns hold 15 digits before the point and 4
    // after it.
    return {
        QStringLiteral("create table Important (shopno varchar(10), p1 varchar(20), p2 integer, SPFlag varchar(5),"
                       " PLFlag varchar(5), DHFlag varchar(5), LogSaveMonth integer, ShopMode varchar(5), DJNum integer,"
                       " CheckBarCode varchar(5), IsLxKc varchar(5), PrintRpt integer, PrtRptMode integer,"
                       " Iprecision integer, Rprecision integer, Mprecision integer, Nprecision integer,"
                       " SysType varchar(5), p3 varchar(10))"),
        QStringLiteral("create table syscolor (tsender varchar(30) not null, tColor integer)"),
        QStringLiteral("create table dept (code varchar(12) not null primary key, describ varchar(30),"
                       " dtype varchar(2), dclass integer)"),
        QStringLiteral("create table customer (custno varchar(10) not null primary key, custname varchar(60))"),
        QStringLiteral("create table ssort (stype varchar(12) not null primary key, sdesc varchar(30))"),
        QStringLiteral("create table goods (incode varchar(13) not null primary key, barcode varchar(30),"
                       " fname varchar(30), specs varchar(12), unit varchar(6), stype varchar(12))"),
        QStringLiteral("create index goods_barcode on goods (barcode)"),
        QStringLiteral("create index goods_stype on goods (stype)"),
        QStringLiteral("create table barincode (barcode varchar(30) not null, incode varchar(13) not null)"),
        QStringLiteral("create index barincode_barcode on barincode (barcode)"),
        QStringLiteral("create table sptoxs (orderno varchar(16) not null primary key, sdate ") + dateTime
            + QStringLiteral(", stat char(1), grpno varchar(12), custno varchar(10))"),
        QStringLiteral("create index sptoxs_sdate on sptoxs (sdate)"),
        QStringLiteral("create table sptoxsitem (orderno varchar(16) not null, incode varchar(13), barcode varchar(30),"
                       " fname varchar(30), specs varchar(12), unit varchar(6), qty numeric(19,4),"
                       " giftqty numeric(19,4), iamt numeric(19,4), ramt numeric(19,4))"),
        QStringLiteral("create index sptoxsitem_orderno on sptoxsitem (orderno)"),
        QStringLiteral("create table spTuiHuo (orderno varchar(16) not null primary key, sdate ") + dateTime
            + QStringLiteral(", stat char(1), grpno varchar(12), custno varchar(10))"),
        QStringLiteral("create index sptuihuo_sdate on spTuiHuo (sdate)"),
        QStringLiteral("create table spTuiHuoitem (orderno varchar(16) not null, incode varchar(13), barcode varchar(30),"
                       " fname varchar(30), specs varchar(12), unit varchar(6), qty numeric(19,4),"
                       " iamt numeric(19,4), ramt numeric(19,4))"),
        QStringLiteral("create index sptuihuoitem_orderno on spTuiHuoitem (orderno)"),
    };
}
