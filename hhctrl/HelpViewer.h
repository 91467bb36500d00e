#pragma once
#include "hhctrl/SitemapIndex.h"

#include <QWidget>

#include <memory>

class ChmArchive;
class ChmBrowser;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The help window of one help file: its contents and keyword index beside the topic.
// Not modal; it lives until the user closes it, and a later request reuses it.
class HelpViewer : public QWidget {
    Q_OBJECT
public:
    HelpViewer(std::shared_ptr<const ChmArchive> archive, QWidget *parent = nullptr);
    ~HelpViewer() override;

    const SitemapIndex &index() const { return m_index; }
    const ChmArchive &archive() const { return *m_archive; }

    // Shows the first topic of an index entry, with the entry chosen in the index.
    void showEntry(int entry);
    // Opens the index with text typed into its search line, the nearest keyword chosen,
    // and the help file's first topic beside it.
    void showIndex(const QString &text);
    void showTopic(const QString &path);
    void present();

private:
    void fillIndex();
    void fillContents();
    void indexTextEdited(const QString &text);
    void indexItemActivated(QListWidgetItem *item);
    void contentsItemActivated(QTreeWidgetItem *item);

    std::shared_ptr<const ChmArchive> m_archive;
    SitemapIndex m_index;
    SitemapIndex m_contents;
    QTabWidget *m_navigation;
    QTreeWidget *m_contentsTree;
    QLineEdit *m_indexEdit;
    QListWidget *m_indexList;
    ChmBrowser *m_topic;
};
