#pragma once
#include <QDate>
#include <QLocale>
#include <QString>

// The one way the analysis window writes a date, in its date pickers and in the printed
// report's title: the system's short date, with the year always in four digits; the ISO
// date where the system has no locale of its own.
QString shortDateFormat(const QLocale &locale = QLocale::system());
QString shortDateText(const QDate &date);
