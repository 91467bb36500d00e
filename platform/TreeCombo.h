#pragma once
#include <QComboBox>
#include <QString>

class QStandardItem;
class QStandardItemModel;
class QTreeView;

// A drop-down whose text is chosen only from its tree of nodes; the popup is a tree view,
// shown expanded, eight rows high, with the nodes in the order they were added.
class TreeCombo : public QComboBox {
    Q_OBJECT
public:
    using Node = QStandardItem;

    explicit TreeCombo(QWidget *parent = nullptr);
    ~TreeCombo() override;

    void clearNodes();
    Node *addTopNode(const QString &text);
    Node *addChildNode(Node *parent, const QString &text);
    int nodeCount() const;
    Node *nodeAt(int index) const; // in adding order
    static QString nodeText(const Node *node);

    // The text shown; only a node's text can be chosen. setText chooses the first node, in
    // adding order, with that text; a text no node has chooses none and shows nothing.
    QString Text() const;
    void setText(const QString &text);
    Node *selectedNode() const;
    void selectNode(Node *node);
    QTreeView *treeView() const;

Q_SIGNALS:
    // The chosen node changed, by the user or by the program.
    void textChanged(const QString &text);

public:
    // Shows the whole tree expanded, eight rows high, the chosen node current.
    void showPopup() override;

protected:
    // Up, Down, Home, End and the page keys walk the nodes in the order the tree shows them,
    // children included, as the wheel does; typed characters choose the node they begin.
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    Node *nextInTree(Node *node) const;
    Node *previousInTree(Node *node) const;
    Node *lastInTree() const;
    void widenPopupToNodes();
    // Chooses the first node, in the order the tree shows, whose text starts with what was
    // typed; true when text was a character to search with.
    bool chooseByTyping(const QString &text);
    Node *appendNode(QStandardItem *parent, const QString &text);
    void announce();

    class Private;
    Private *d;
};
