/*
 * Builds the help window and keeps its contents tree, index list and topic pane working together.
 * The constructor parses both sitemaps once, fills the tree and the list from them, and only then
 * connects the signals. Choosing an entry, by the user or through showEntry(), ends in
 * showTopic(), which gives the browser a new source. Index rows and entries of m_index share their
 * numbers, and several methods rely on that.
 */
#include "hhctrl/HelpViewer.h"

#include "hhctrl/ChmArchive.h"
#include "hhctrl/ChmBrowser.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// EntryRole holds an index row's position in m_index; TopicRole holds the topic path of a contents
// item.
constexpr int EntryRole = Qt::UserRole;
constexpr int TopicRole = Qt::UserRole + 1;

// A sitemap that is not given or cannot be read yields an empty index, so the window still opens,
// with an empty tab.
SitemapIndex readSitemap(const ChmArchive &archive, const QString &path)
{
    if (path.isEmpty())
        return {};
    const std::optional<QByteArray> bytes = archive.read(path);
    return bytes ? SitemapIndex::parse(ChmArchive::decodeText(*bytes)) : SitemapIndex();
}

} // namespace

// Members are initialised in the order of their declaration, and m_archive is declared first. The
// later initialisers must use the member, since the parameter has been moved from by then.
HelpViewer::HelpViewer(std::shared_ptr<const ChmArchive> archive, QWidget *parent)
    : QWidget(parent, Qt::Window), m_archive(std::move(archive)), m_index(readSitemap(*m_archive, m_archive->indexFile())),
      m_contents(readSitemap(*m_archive, m_archive->contentsFile())), m_navigation(new QTabWidget),
      m_contentsTree(new QTreeWidget), m_indexEdit(new QLineEdit), m_indexList(new QListWidget),
      m_topic(new ChmBrowser(m_archive))
{
    setObjectName(QStringLiteral("HtmlHelpViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A help window left open must not keep the host running once its own windows are closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    const QString title = m_archive->title();
    setWindowTitle(title.isEmpty() ? QStringLiteral("HTML Help") : title);
    resize(860, 600);

    m_navigation->setObjectName(QStringLiteral("navigation"));
    m_contentsTree->setObjectName(QStringLiteral("contentsTree"));
    m_contentsTree->setHeaderHidden(true);
    m_indexEdit->setObjectName(QStringLiteral("indexEdit"));
    m_indexList->setObjectName(QStringLiteral("indexList"));
    m_topic->setObjectName(QStringLiteral("topicBrowser"));

    auto *indexPage = new QWidget;
    indexPage->setObjectName(QStringLiteral("indexPage"));
    auto *indexLayout = new QVBoxLayout(indexPage);
    auto *showButton = new QPushButton(QStringLiteral("显示"));
    showButton->setObjectName(QStringLiteral("indexShow"));
    indexLayout->addWidget(m_indexEdit);
    indexLayout->addWidget(m_indexList, 1);
    indexLayout->addWidget(showButton, 0, Qt::AlignRight);

    m_navigation->addTab(m_contentsTree, QStringLiteral("目录"));
    m_navigation->addTab(indexPage, QStringLiteral("索引"));

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(m_navigation);
    splitter->addWidget(m_topic);
    // Only the topic pane has a stretch factor, so it takes the extra width when the window grows.
    // The starting widths, 240 and 620, add up to the window's 860.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 620});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    fillContents();
    fillIndex();

    // textEdited is sent for the user's typing but not for setText(), so showEntry() can fill the
    // line without the search choosing another row.
    connect(m_indexEdit, &QLineEdit::textEdited, this, &HelpViewer::indexTextEdited);
    connect(m_indexEdit, &QLineEdit::returnPressed, this, [this] { indexItemActivated(m_indexList->currentItem()); });
    connect(m_indexList, &QListWidget::itemActivated, this, &HelpViewer::indexItemActivated);
    connect(m_indexList, &QListWidget::itemDoubleClicked, this, &HelpViewer::indexItemActivated);
    connect(showButton, &QPushButton::clicked, this, [this] { indexItemActivated(m_indexList->currentItem()); });
    connect(m_contentsTree, &QTreeWidget::itemActivated, this, &HelpViewer::contentsItemActivated);
    connect(m_contentsTree, &QTreeWidget::itemClicked, this, &HelpViewer::contentsItemActivated);
}

HelpViewer::~HelpViewer() = default;

void HelpViewer::fillIndex()
{
    // One row is added per entry, in the same order, so row i is entry i. Sorting or filtering the
    // list would break showEntry() and indexTextEdited(), which pass entry numbers as rows.
    // Nesting shows only as spaces: level 2 gets eight.
    const auto &entries = m_index.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        auto *item = new QListWidgetItem(QString(entries[i].level * 4, QLatin1Char(' ')) + entries[i].keyword);
        item->setData(EntryRole, int(i));
        m_indexList->addItem(item);
    }
}

void HelpViewer::fillContents()
{
    // The chain of items from the top level down to the latest one. For levels 0, 1, 1, 0 the
    // second and third items both hang under the first, since the chain is cut back to one before
    // the third, and the last one is top-level again. An entry that skips levels hangs under the
    // item just before it.
    std::vector<QTreeWidgetItem *> parents;
    for (const SitemapIndex::Entry &entry : m_contents.entries()) {
        const size_t level = size_t(entry.level);
        if (parents.size() > level)
            parents.resize(level);
        QTreeWidgetItem *item = parents.empty() ? new QTreeWidgetItem(m_contentsTree) : new QTreeWidgetItem(parents.back());
        item->setText(0, entry.keyword);
        // value(0) is an empty string for an entry without topics, and showTopic() ignores that,
        // so clicking a mere heading leaves the page as it is.
        item->setData(0, TopicRole, entry.topics.value(0));
        parents.push_back(item);
    }
    m_contentsTree->expandAll();
}

void HelpViewer::showTopic(const QString &path)
{
    if (!path.isEmpty())
        m_topic->setSource(ChmBrowser::topicUrl(path));
}

void HelpViewer::showEntry(int entry)
{
    if (entry < 0 || size_t(entry) >= m_index.entries().size())
        return;
    m_navigation->setCurrentIndex(1);
    m_indexList->setCurrentRow(entry);
    m_indexEdit->setText(m_index.entries()[size_t(entry)].keyword);
    showTopic(m_index.entries()[size_t(entry)].topics.value(0));
}

void HelpViewer::showIndex(const QString &text)
{
    // Tab 1 is the index, by the order of the addTab() calls in the constructor.
    m_navigation->setCurrentIndex(1);
    m_indexEdit->setText(text);
    // Called by hand because setText() does not send textEdited.
    indexTextEdited(text);
    // A reused window keeps the topic it already shows.
    if (m_topic->topicPath().isEmpty())
        showTopic(m_archive->defaultTopic());
    m_indexEdit->setFocus();
}

void HelpViewer::present()
{
    show();
    raise();
    activateWindow();
}

void HelpViewer::indexTextEdited(const QString &text)
{
    // With no match the current row is cleared. Enter and the show button then pass a null item,
    // which indexItemActivated() ignores, instead of opening an earlier choice.
    const int entry = m_index.nearest(text);
    if (entry >= 0)
        m_indexList->setCurrentRow(entry);
    else
        m_indexList->setCurrentRow(-1);
}

void HelpViewer::indexItemActivated(QListWidgetItem *item)
{
    if (!item)
        return;
    const int entry = item->data(EntryRole).toInt();
    showTopic(m_index.entries()[size_t(entry)].topics.value(0));
}

void HelpViewer::contentsItemActivated(QTreeWidgetItem *item)
{
    if (item)
        showTopic(item->data(0, TopicRole).toString());
}
