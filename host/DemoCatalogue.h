#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The fixed part of the demo data: the category and department trees and the words the
// generator builds goods and supplier names from.
namespace demo {

struct Category {
    QString code; // two characters a level, as Important.p3 "222" says
    QString name;
};

// A leaf category with what its goods look like.
struct GoodsKind {
    QString category;   // code of a level-3 category
    QString department; // code of the department that receives these goods
    QStringList words;  // product names
    QStringList specs;
    QStringList units;
    int minPriceCents;
    int maxPriceCents;
    bool byWeight; // sold by the kilogram: quantities with one decimal
};

struct Department {
    QString code;
    QString name;
    int level; // dclass
};

const QList<Category> &categories();
const QList<GoodsKind> &goodsKinds();
const QList<Department> &departments();
const QStringList &brands();
const QStringList &variants();

// Supplier names: "<city><word><trade>有限公司", the trade matching the department served.
const QStringList &supplierCities();
const QStringList &supplierWords();
// The trade words of a top-level department code ("01" ... "04").
QStringList supplierTrades(const QString &topDepartment);

} // namespace demo
