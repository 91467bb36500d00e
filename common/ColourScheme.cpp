#include "common/ColourScheme.h"

#include "report/InstallationSettings.h"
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

namespace {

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
std::array<QColor, StoredColourKinds> readColours()
{
    const std::array<qint64, StoredColourKinds> values = readStoredColours(PluginDatabaseName());
    std::array<QColor, StoredColourKinds> colours;
    for (size_t kind = 0; kind < values.size(); ++kind)
        colours[kind] = fromWindowsColour(values[kind]);
    return colours;
}

} // namespace

void ApplyColourScheme(QWidget *Form)
{
    if (!Form)
        return;
    const std::array<QColor, StoredColourKinds> colours = readColours();

    const QList<QWidget *> widgets = Form->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!ownedByForm(widget, Form))
            continue;
        if (auto *gridEh = qobject_cast<DBGridEh *>(widget)) {
            gridEh->setColor(colours[size_t(StoredColourKind::GridEh)]);
            gridEh->setFooterColor(colours[size_t(StoredColourKind::GridEh)]);
        } else if (auto *table = qobject_cast<QTableView *>(widget); table && !qobject_cast<QTableWidget *>(widget)) {
            // A table view over a dataset is this toolkit's plain data grid; a table widget
            // holds its own cells, as a string grid would, and is no data grid.
            setBackground(table, colours[size_t(StoredColourKind::Grid)]);
        } else if (auto *tree = qobject_cast<QTreeView *>(widget)) {
            setBackground(tree, colours[size_t(StoredColourKind::Tree)]);
        } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
            setBackground(list, colours[size_t(StoredColourKind::List)]);
        }
    }
}
