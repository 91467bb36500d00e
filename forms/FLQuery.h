#pragma once
#include <QDialog>
#include <QString>

#include <array>

class QTreeWidgetItem;

namespace Ui { class FenLQueryForm; }

// A category node's text is its code, "-" and its description.
struct SortStru {
    QString Code;
    QString Desc;
};
// Code before the first "-", description after it; without "-" the whole text is the description.
SortStru SplitSortStru(const QString &text);

// The goods category tree dialog "商品品类列表": categories of ssort by the levels of p3.
class TFenLQueryForm : public QDialog {
    Q_OBJECT
public:
    // The item data roles that hold a node's image index and its selected image index.
    static constexpr int ImageIndexRole = Qt::UserRole + 1;
    static constexpr int SelectedIndexRole = Qt::UserRole + 2;

    explicit TFenLQueryForm(QWidget *parent = nullptr);
    ~TFenLQueryForm() override;

    int FChosen = 0; // -1 once a valid category was chosen

    // Reads the level setting and builds the tree. Raises EDatabaseError on a database error
    // and std::invalid_argument for a level setting with a character that is not a digit.
    void FormShow();
    // The cumulative code length per level that the last FormShow built (0 beyond the digits).
    const std::array<int, 10> &levelTable() const { return m_levels; }

    QTreeWidgetItem *selectedNode() const;
    class QLabel *statusPanel(int index) const;

public Q_SLOTS:
    void BitBtn1Click();
    void BitBtn4Click();
    void tvwViewDblClick();

protected:
    // Every way of closing (the buttons, the close box, Escape) ends here.
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormClose();
    int tvwViewGetImageIndex(const QTreeWidgetItem *node) const;
    void tvwViewGetSelectedIndex(QTreeWidgetItem *node);
    void applyImages(QTreeWidgetItem *node);
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text);

    Ui::FenLQueryForm *ui;
    std::array<int, 10> m_levels{};
};

// The form variable of the dialog while ShowCategoryDialog shows it; null otherwise.
extern TFenLQueryForm *FenLQueryForm;

// Shows the dialog modally and destroys it, also when an error passes. Returns -1 and sets
// code when a category was chosen, 0 otherwise. Errors of the level setting or of the
// database pass to the caller before the dialog opens.
int ShowCategoryDialog(QString &code);
