#pragma once
#include <QChar>
#include <QString>

#include <vector>

class TQuery;

// An order of a dataset's rows by some of its fields, as a user asks for it with a click on
// a column's title: numbers (decimals, integers, dates) by value, codes (texts of ASCII
// alone) by their characters, as the result orders its codes, names by the collation of Chinese (pinyin
// where the platform's collator has it), empty values first; rows that tie
// keep the order of the result. The sort keys are taken from the typed columns once per
// ordering, so that the comparisons never convert a value.
//
// A result that carries its own subtotal rows keeps them: the member rows of a group, those
// above its subtotal row, are ordered among themselves, the groups by their subtotal rows,
// members that no subtotal closes among themselves after the groups, and the rows of other
// kinds (the grand total) stay at the end.
class DataSetOrder {
public:
    struct Key {
        QString field;
        bool descending = false;
        friend bool operator==(const Key &, const Key &) = default;
    };
    struct Groups {
        QString kindField;   // empty: no groups
        QChar member;        // the kind of a group's member rows
        QChar summary;       // the kind of the row that closes a group
        friend bool operator==(const Groups &, const Groups &) = default;
    };

    DataSetOrder() = default;
    DataSetOrder(std::vector<Key> keys, Groups groups) : m_keys(std::move(keys)), m_groups(std::move(groups)) {}

    const std::vector<Key> &keys() const { return m_keys; }
    friend bool operator==(const DataSetOrder &, const DataSetOrder &) = default;
    bool isEmpty() const { return m_keys.empty(); }

    // Rearranges rows (storage rows of data, in the order of the result) into this order.
    // Keys whose field data does not have are passed over.
    void arrange(const TQuery &data, std::vector<int> &rows) const;

private:
    std::vector<Key> m_keys;
    Groups m_groups;
};
