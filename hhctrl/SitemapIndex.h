#pragma once
#include <QString>
#include <QStringList>

#include <vector>

// The keyword index of a help file, read from its sitemap (.hhk): the entries in their
// order, each with its nesting level and the topics it leads to.
class SitemapIndex {
public:
    struct Entry {
        QString keyword;
        QStringList topics; // paths inside the help file, as the sitemap wrote them
        int level = 0;      // 0 for a top entry, 1 for a sub-keyword, ...
    };

    static SitemapIndex parse(const QString &sitemap);

    const std::vector<Entry> &entries() const { return m_entries; }
    // The first entry whose keyword equals one of keywords (";" between them), without
    // regard to case; -1 when none has an entry.
    int find(const QString &keywords) const;
    // The entry an index search for text would land on: the first keyword that starts
    // with it, without regard to case; -1 when none does.
    int nearest(const QString &text) const;

private:
    std::vector<Entry> m_entries;
};
