#pragma once
#include <QMetaType>
#include <QStringView>

// Questions about values that the dataset, the filter, the grid and the grid library all ask.
// Header only and Qt only, so that the grid library can use it without linking the data layer.

// Whether a variant of this type id holds a whole number (signed or not, of any width).
inline bool isIntegerMetaType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

inline bool isFloatMetaType(int id) { return id == QMetaType::Double || id == QMetaType::Float; }

// Fixed-width text columns arrive padded with blanks; the padding is no part of the value.
inline QStringView withoutTrailingBlanks(QStringView text)
{
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    return text;
}
