#pragma once
#include "db/Decimal.h"
#include "db/TField.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QLatin1StringView>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string_view>
#include <vector>

// The values of one field over every fetched row, kept by type: decimals as mantissas at
// one scale per column, texts in one character buffer, dates as day-and-time counts. A
// fetched row costs a few bytes per value and no allocation of its own.
class QueryColumn {
public:
    // A BCD column with a fixed scale keeps every value at that scale (see TField::Scale).
    explicit QueryColumn(TFieldType type = TFieldType::Unknown, bool calculated = false, int fixedScale = -1);

    TFieldType type() const { return m_type; }
    int fixedScale() const { return m_fixedScale; } // -1: none
    int rowCount() const { return int(m_nulls.size()); }
    void reserve(int rows);

    // Appends a value delivered by the engine, converted to the column's type; raises
    // EDatabaseError when it cannot be converted.
    void append(const QVariant &value);
    // Appends what the client worked out itself: a decimal, a null, or row's value of
    // another column as it is stored there (converted when the types differ).
    void appendDecimal(const Decimal &value);
    void appendNull();
    void appendFrom(const QueryColumn &source, int row);
    // Values as an engine's client library hands them over, straight into a typed column
    // without a QVariant: the text of a number into a BCD or Integer column, UTF-8 into a
    // String or FixedChar column. False, with nothing appended, where the column keeps
    // variants or the value takes the general way (append).
    bool appendNumberText(QLatin1StringView text);
    bool appendUtf8(QByteArrayView text);
    // Only for calculated columns, whose values are set row by row after fetching.
    void set(int row, const QVariant &value);

    bool isNull(int row) const { return m_nulls[size_t(row)]; }
    QVariant value(int row) const;
    QString text(int row) const;   // String and FixedChar columns
    // A text column whose every character is Latin-1 keeps them a byte each: its texts as
    // they are kept, without making a QString.
    bool holdsLatin1Texts() const { return isTextType(m_type) && !m_wideText && !usesVariants(); }
    std::string_view latin1Text(int row) const
    {
        const auto r = size_t(row);
        const quint32 begin = r == 0 ? 0 : m_ends[r - 1];
        return std::string_view(m_narrow.data() + begin, m_ends[r] - begin);
    }
    Decimal decimal(int row) const; // BCD columns
    // A BCD column's values are mantissas at the column's one scale.
    int decimalScale() const { return m_scale; }
    Decimal::Mantissa mantissa(int row) const
    {
        return m_isWide ? m_wide[size_t(row)] : Decimal::Mantissa(m_integers[size_t(row)]);
    }

    // Bytes held for the values (not counting the column object itself).
    std::size_t byteSize() const;
    // Gives back what the vectors reserved while growing; called once all rows are in.
    void squeeze();

    // Values of a column whose type the engine does not tell (SQLite reports the type of an
    // expression column per value) are kept as they come, and typed once all are in.
    static QueryColumn staged();
    bool isStaged() const { return m_staged; }
    // The type the staged values fit best: Integer, BCD, DateTime or String.
    TFieldType inferredType() const;
    // Rebuilds a staged column as a typed one.
    QueryColumn typed(TFieldType type) const;

    // Converts a value to a field type the way a column stores it (Locate compares so).
    static QVariant convert(const QVariant &value, TFieldType type, bool *ok);

    // Values kept as QVariants: staged and untyped columns, and calculated texts and
    // decimals (the calculated numbers are written into their typed vector).
    bool usesVariants() const;

private:
    void appendText(QStringView text);

    TFieldType m_type;
    bool m_calculated = false;
    bool m_staged = false;
    std::vector<bool> m_nulls;
    std::vector<qint64> m_integers; // Integer, DateTime, Boolean, BCD mantissas that fit
    std::vector<Decimal::Mantissa> m_wide; // BCD mantissas once one no longer fits 64 bits
    bool m_isWide = false;
    int m_scale = 0;
    int m_fixedScale = -1;
    std::vector<double> m_doubles;
    // Texts in one buffer: Latin-1 bytes while every character fits one, UTF-16 after.
    std::vector<char> m_narrow;
    std::vector<char16_t> m_chars;
    bool m_wideText = false;
    std::vector<quint32> m_ends; // end of each row's text in the buffer
    std::vector<QVariant> m_variants; // staged, calculated and Unknown columns
};
