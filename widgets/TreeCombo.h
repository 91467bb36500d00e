#pragma once
#include <QComboBox>
#include <QString>

class QStandardItem;
class QStandardItemModel;
class QTreeView;

// A drop-down whose text is chosen only from its tree of nodes; the popup is a tree view,
// shown expanded, eight rows high, with the nodes in the order they were added. With
// checkable nodes the user may tick several in the popup (a click on a node's check box, or
// Space); a node chosen by its text, the keys or the wheel is chosen alone again.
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

    void setNodesCheckable(bool checkable);
    bool nodesCheckable() const;
    // The ticked nodes in adding order. One ticked node is chosen as selectNode chooses it;
    // with several, the box shows their texts joined by "、", and that is its Text().
    QList<Node *> checkedNodes() const;
    void setCheckedNodes(const QList<Node *> &nodes);
    // What the box stands for: the ticked nodes, or else the chosen node (or none).
    QList<Node *> chosenNodes() const;
    QTreeView *treeView() const;

Q_SIGNALS:
    // The chosen node (or nodes) changed, by the user or by the program.
    void textChanged(const QString &text);

public:
    // Shows the whole tree expanded, eight rows high, the chosen node current.
    void showPopup() override;

protected:
    // Up, Down, Home, End and the page keys walk the nodes in the order the tree shows them,
    // children included, as the wheel does; typed characters choose the node they begin.
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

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
    // Ticks or unticks a node in the popup; the box stands for the ticked nodes then.
    void toggleTick(Node *node);
    void clearTicks();
    void announceIfChanged();

    class Private;
    Private *d;
};
