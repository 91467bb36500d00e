#include "common/ColourScheme.h"

#include "db/SqlDialect.h"
#include "db/TField.h"
#include "db/TQuery.h"
#include "widgets/DBGridEh.h"
#include "app/PluginContext.h"

#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QColor>
#include <QComboBox>
#include <QListWidget>
#include <QPalette>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QWidget>

#include <array>
#include <optional>

namespace {

// Reading order of the keys; the index is the slot of the colour in the walk below.
enum Slot { GridSlot, GridEhSlot, TreeSlot, ListSlot, SlotCount };
constexpr std::array<const char *, SlotCount> ColourKeys{"TDBGrid", "TDBGridEh", "TTreeView", "TListBoxColor"};
const QString ColourTable = QStringLiteral("syscolor");

// 0x00BBGGRR: red in the lowest byte. The top byte carries nothing for a plain colour.
QColor fromWindowsColour(qint64 value)
{
    const auto v = quint32(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// A view that is part of another control (the tree of a tree combo's popup, the calendar of
// a date edit, the frozen column laid over a grid) belongs to that control, not to the form,
// and keeps the look its owner gives it.
bool ownedByForm(const QWidget *widget, const QWidget *form)
{
    for (const QWidget *up = widget->parentWidget(); up && up != form; up = up->parentWidget()) {
        if (qobject_cast<const QComboBox *>(up) || qobject_cast<const QAbstractSpinBox *>(up)
            || qobject_cast<const QCalendarWidget *>(up) || qobject_cast<const QAbstractItemView *>(up))
            return false;
    }
    return true;
}

void setBase(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

// The viewport paints the background; a style sheet on the view gives it a palette of its
// own, which the view's palette then no longer reaches.
void setBackground(QAbstractItemView *view, const QColor &colour)
{
    setBase(view, colour);
    setBase(view->viewport(), colour);
}

// The colour of each key, all four read before anything is painted, so that a failing read
// leaves the form as it was.
std::array<QColor, SlotCount> readColours()
{
    std::array<QColor, SlotCount> colours;
    // Asked of the catalogue at most once per call, where the engine needs it asked.
    std::optional<bool> tableExists;
    const auto askCatalogue = [&tableExists](const QString &catalogueQuery) {
        if (!tableExists) {
            TQuery catalogue;
            catalogue.setDatabaseName(PluginDatabaseName());
            catalogue.SQL().append(catalogueQuery);
            catalogue.Open();
            tableExists = !catalogue.IsEmpty();
        }
        return *tableExists;
    };
    TQuery query;
    for (int slot = 0; slot < SlotCount; ++slot) {
        query.Close();
        query.setDatabaseName(PluginDatabaseName());
        query.SQL().clear();
        query.SQL().append(colourStatement(query.Dialect(), QString::fromLatin1(ColourKeys[size_t(slot)]), askCatalogue));
        query.Open();
        qint64 value = DefaultGridColour;
        if (!query.IsEmpty()) {
            query.First();
            const TField *field = query.FieldByName(QStringLiteral("tColor"));
            // A stored NULL means the host never set the colour: the default stands in.
            if (!field->IsNull())
                value = field->Value().toLongLong();
        }
        colours[size_t(slot)] = fromWindowsColour(value);
    }
    return colours;
}

} // namespace

QString colourStatement(const SqlDialect &dialect, const QString &key,
                        const std::function<bool(const QString &catalogueQuery)> &tableExists)
{
    const QString stored = QStringLiteral("select tColor from ") + ColourTable + QStringLiteral(" where tsender=")
        + dialect.stringConstant(key);
    const QString fallback = QStringLiteral("select ") + QString::number(DefaultGridColour) + QStringLiteral(" as tColor");
    const QString catalogueQuery = dialect.tableExistsQuery(ColourTable);
    if (const std::optional<QString> statement = dialect.ifExists(catalogueQuery, stored, fallback))
        return *statement;
    return tableExists(catalogueQuery) ? stored : fallback;
}

void ApplyColourScheme(QWidget *Form)
{
    if (!Form)
        return;
    const std::array<QColor, SlotCount> colours = readColours();

    const QList<QWidget *> widgets = Form->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!ownedByForm(widget, Form))
            continue;
        if (auto *gridEh = qobject_cast<DBGridEh *>(widget)) {
            gridEh->setColor(colours[GridEhSlot]);
            gridEh->setFooterColor(colours[GridEhSlot]);
        } else if (auto *table = qobject_cast<QTableView *>(widget); table && !qobject_cast<QTableWidget *>(widget)) {
            // A table view over a dataset is this toolkit's plain data grid; a table widget
            // holds its own cells, as a string grid would, and is no data grid.
            setBackground(table, colours[GridSlot]);
        } else if (auto *tree = qobject_cast<QTreeView *>(widget)) {
            setBackground(tree, colours[TreeSlot]);
        } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
            setBackground(list, colours[ListSlot]);
        }
    }
}
