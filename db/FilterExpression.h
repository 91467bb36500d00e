#pragma once
#include "db/EDatabaseError.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// A dataset's filter: comparisons of fields with constants, and, or, not, parentheses,
// quoted strings (a trailing "*" matches a prefix), numbers and IS NULL.
// parse() raises EDatabaseError on a malformed text (a blank text lets every row through);
// bind() raises for an unknown field. The syntax is described in README.md.
class FilterExpression {
public:
    virtual ~FilterExpression() = default;

    static std::unique_ptr<FilterExpression> parse(const QString &text);

    // Resolves field names (case-insensitive) to indexes, once before evaluating rows.
    virtual void bind(const std::function<int(const QString &fieldName)> &fieldIndex) = 0;
    // Whether the row whose values fieldValue gives passes; raises EDatabaseError when a
    // value cannot be compared.
    virtual bool matches(const std::function<QVariant(int fieldIndex)> &fieldValue) const = 0;
};
