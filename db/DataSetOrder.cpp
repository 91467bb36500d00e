/*
 * Reorders a list of row numbers by several sort keys, optionally keeping groups of member rows
 * together with their subtotal. Each key's values are first extracted into a typed column, indexed
 * by a row's place in the incoming list. A permutation of those places is then sorted, as one run
 * or group by group, and finally translated back into row numbers. The incoming list must
 * therefore stay unchanged until that last step. Sorting is stable throughout, so rows that tie on
 * the keys keep their incoming order.
 */
#include "db/DataSetOrder.h"

#include "db/Decimal.h"
#include "db/QueryColumn.h"
#include "db/TQuery.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>

namespace {

// One key's values for the rows being ordered, by their position among them.
class KeyColumn {
public:
    // collator gives the collator of names, made only when a column holds names.
    KeyColumn(const TQuery &data, const TField &field, const std::vector<int> &rows, bool descending,
              const std::function<const QCollator &()> &collator)
        : m_descending(descending)
    {
        // Values are read here once per row, so that the many comparisons of a sort only index
        // vectors. The index is the position i, not the row number rows[i].
        const QueryColumn &column = data.storedColumn(field.Index());
        const bool calculated = field.Calculated();
        const size_t n = rows.size();
        m_nulls.resize(n);
        for (size_t i = 0; i < n; ++i)
            m_nulls[i] = column.isNull(rows[i]);
        switch (field.DataType()) {
        case TFieldType::BCD:
            m_kind = Kind::Decimal;
            m_decimals.resize(n);
            // Null rows keep a default Decimal, which holds their place; compare() looks at
            // m_nulls first and does not read it.
            for (size_t i = 0; i < n; ++i)
                if (!m_nulls[i])
                    m_decimals[i] = calculated ? Decimal::fromVariant(column.value(rows[i])) : column.decimal(rows[i]);
            break;
        case TFieldType::Float:
            m_kind = Kind::Real;
            m_reals.resize(n);
            for (size_t i = 0; i < n; ++i)
                if (!m_nulls[i])
                    m_reals[i] = column.value(rows[i]).toDouble();
            break;
        case TFieldType::Integer:
        case TFieldType::Boolean:
        case TFieldType::DateTime:
            m_kind = Kind::Integer;
            m_integers.resize(n);
            for (size_t i = 0; i < n; ++i) {
                if (m_nulls[i])
                    continue;
                const QVariant value = column.value(rows[i]);
                // A date and time becomes milliseconds since the epoch, so it can share the 64-bit
                // integer comparison with whole numbers and booleans.
                m_integers[i] = field.DataType() == TFieldType::DateTime ? value.toDateTime().toMSecsSinceEpoch()
                                                                         : value.toLongLong();
            }
            break;
        default: {
            m_plain.reserve(n);
            bool ascii = true;
            for (size_t i = 0; i < n; ++i) {
                // A null still adds an empty text: this vector grows by appending, and skipping a
                // row would shift all later positions.
                QString text = m_nulls[i] ? QString()
                               : calculated || !isTextType(field.DataType()) ? column.value(rows[i]).toString()
                                                                             : column.text(rows[i]);
                // Fixed-width texts come padded: the blanks do not order.
                m_plain.push_back(std::move(text).trimmed());
                // One character outside ASCII in any row turns the whole column to collation, so
                // that all its rows are compared by the same rule.
                ascii = ascii && std::all_of(m_plain.back().cbegin(), m_plain.back().cend(),
                                             [](QChar c) { return c.unicode() < 0x80; });
            }
            // Codes are ordered as they are spelt, without a collator's cost; a column with
            // names in it by their reading.
            m_kind = ascii ? Kind::Code : Kind::Name;
            if (!ascii) {
                // QCollatorSortKey has no default constructor, so the keys are appended rather
                // than assigned into a resized vector.
                m_texts.reserve(n);
                for (const QString &text : m_plain)
                    m_texts.push_back(collator().sortKey(text));
                m_plain = {};
            }
            break;
        }
        }
    }

    // <0, 0, >0 as the row at a comes before, with or after the row at b.
    int compare(size_t a, size_t b) const
    {
        int result = 0;
        if (m_nulls[a] || m_nulls[b]) {
            // Nulls come first when ascending: with a null and b not, 0 - 1 gives -1. Two nulls
            // give 0 and leave the decision to the next key.
            result = int(m_nulls[b]) - int(m_nulls[a]);
        } else {
            switch (m_kind) {
            case Kind::Decimal: result = order(m_decimals[a] <=> m_decimals[b]); break;
            case Kind::Real: result = m_reals[a] < m_reals[b] ? -1 : m_reals[b] < m_reals[a] ? 1 : 0; break;
            case Kind::Integer: result = m_integers[a] < m_integers[b] ? -1 : m_integers[b] < m_integers[a] ? 1 : 0; break;
            case Kind::Code: result = m_plain[a].compare(m_plain[b]); break;
            case Kind::Name: result = m_texts[a].compare(m_texts[b]); break;
            }
        }
        // Negating the result also moves the nulls, which come last in a descending key.
        return m_descending ? -result : result;
    }

private:
    enum class Kind { Decimal, Real, Integer, Code, Name };
    static int order(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }
    static bool isTextType(TFieldType type) { return type == TFieldType::String || type == TFieldType::FixedChar; }

    Kind m_kind = Kind::Code;
    bool m_descending;
    std::vector<char> m_nulls;
    // Of these value vectors, the constructor leaves filled just the one that m_kind selects.
    std::vector<Decimal> m_decimals;
    std::vector<double> m_reals;
    std::vector<qint64> m_integers;
    std::vector<QString> m_plain;
    std::vector<QCollatorSortKey> m_texts;
};

// Chinese names by their reading where the collator knows it; the system's own collation
// where that is Chinese already.
QCollator nameCollator()
{
    const QLocale system = QLocale::system();
    QCollator collator(system.language() == QLocale::Chinese ? system : QLocale(QLocale::Chinese, QLocale::China));
    // Names that differ only in case tie here and fall through to the next key.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

void DataSetOrder::arrange(const TQuery &data, std::vector<int> &rows) const
{
    // Shared by all keys, so at most one collator is made per call. The KeyColumn constructors use
    // it but do not keep it.
    std::optional<QCollator> names;
    const std::function<const QCollator &()> collator = [&names]() -> const QCollator & {
        if (!names)
            names = nameCollator();
        return *names;
    };
    std::vector<KeyColumn> keys;
    // A key whose field the data does not have is skipped, and the remaining keys still apply in
    // their order.
    for (const Key &key : m_keys)
        if (const TField *field = data.FindField(key.field))
            keys.emplace_back(data, *field, rows, key.descending, collator);
    // Without a usable key the rows keep their order, grouped or not.
    if (keys.empty() || rows.size() < 2)
        return;
    // The first key that tells the rows apart decides. Full ties answer false both ways, as a
    // strict ordering must, and the stable sorts then keep the incoming order.
    const auto before = [&](size_t a, size_t b) {
        for (const KeyColumn &key : keys)
            if (const int c = key.compare(a, b))
                return c < 0;
        return false;
    };

    std::vector<size_t> positions(rows.size());
    std::iota(positions.begin(), positions.end(), size_t(0));
    // An empty or unknown kind field means no grouping: all rows are sorted as one run.
    const TField *kind = m_groups.kindField.isEmpty() ? nullptr : data.FindField(m_groups.kindField);
    if (!kind) {
        std::stable_sort(positions.begin(), positions.end(), before);
    } else {
        // Groups as the result lays them out: members, then the subtotal that closes them.
        struct Group {
            size_t first, end; // its members, in positions
            size_t summary;
        };
        const QueryColumn &kinds = data.storedColumn(kind->Index());
        const auto kindAt = [&](size_t i) {
            // Only the first character after trimming counts; a null or blank kind becomes the
            // null character.
            const QString text = kinds.isNull(rows[i]) ? QString() : kinds.value(rows[i]).toString().trimmed();
            return text.isEmpty() ? QChar() : text.at(0);
        };
        std::vector<Group> groups;
        // Members that no subtotal closes (a table whose only other row is its total) are
        // ordered among themselves, after the groups.
        std::vector<size_t> loose;
        std::vector<size_t> rest;
        size_t first = 0;
        // The variable first marks where the currently open run of members began. With kinds
        // member, member, summary, member, other, row 2 closes the group of rows 0 and 1, row 4
        // sends row 3 to loose and itself to rest.
        for (size_t i = 0; i < positions.size(); ++i) {
            const QChar k = kindAt(i);
            if (k == m_groups.summary) {
                // A summary directly after another closes an empty group (first equals end) and is
                // still kept as a row.
                groups.push_back({first, i, i});
                first = i + 1;
            } else if (k != m_groups.member) {
                // A row of another kind ends the open run without a subtotal, so later summaries
                // cannot claim these members.
                for (size_t j = first; j < i; ++j)
                    loose.push_back(j);
                rest.push_back(i);
                first = i + 1;
            }
        }
        // Members left open at the end of the list have no subtotal either.
        for (size_t j = first; j < positions.size(); ++j)
            loose.push_back(j);
        // Groups are ranked by the key values of their subtotal rows; the members have no say in
        // it.
        std::stable_sort(groups.begin(), groups.end(), [&](const Group &a, const Group &b) { return before(a.summary, b.summary); });
        std::vector<size_t> ordered;
        ordered.reserve(positions.size());
        for (const Group &group : groups) {
            const size_t start = ordered.size();
            for (size_t i = group.first; i < group.end; ++i)
                ordered.push_back(i);
            // Sorts only the members just appended. The subtotal is added afterwards, so it stays
            // last in its group whatever its values or the direction.
            std::stable_sort(ordered.begin() + std::ptrdiff_t(start), ordered.end(), before);
            ordered.push_back(group.summary);
        }
        std::stable_sort(loose.begin(), loose.end(), before);
        ordered.insert(ordered.end(), loose.begin(), loose.end());
        // Rows that are neither member nor summary, such as a grand total, go to the very end in
        // their incoming order, untouched by the keys.
        ordered.insert(ordered.end(), rest.begin(), rest.end());
        positions = std::move(ordered);
    }
    // Built separately because rows is still being read through the permutation; writing in place
    // would overwrite numbers needed later.
    std::vector<int> arranged;
    arranged.reserve(rows.size());
    for (const size_t position : positions)
        arranged.push_back(rows[position]);
    rows = std::move(arranged);
}
