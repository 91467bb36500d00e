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

    // The text shown; only a node's text can be chosen.
    QString Text() const;
    void setText(const QString &text);
    Node *selectedNode() const;

Q_SIGNALS:
    // The chosen node changed, by the user or by the program.
    void textChanged(const QString &text);

public:
    void showPopup() override;

private:
    class Private;
    Private *d;
};
