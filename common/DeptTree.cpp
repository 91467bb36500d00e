#include "common/DeptTree.h"

#include "common/TextHelpers.h"
#include "platform/TreeCombo.h"
#include "platform/db/TQuery.h"
#include "plugin/PluginContext.h"

#include <array>

void FillDeptTree(TreeCombo *combo, const QString &extraCondition)
{
    combo->clearNodes();
    TreeCombo::Node *root = combo->addTopNode(QStringLiteral("全部"));

    TQuery query;
    query.setDatabaseName(PluginDatabaseName());
    query.SQL() << QStringLiteral(" Select code,describ,dtype,dclass from dept ") + extraCondition
            + QStringLiteral(" order by code ");
    query.Open();

    // The last department placed under its proper parent, per level 1 to 6. A slot is not
    // reset when a shallower department comes, so only the prefix test keeps a stale one
    // from becoming a wrong parent.
    std::array<TreeCombo::Node *, 7> current{};
    TField *codeField = query.FieldByName(QStringLiteral("code"));
    TField *nameField = query.FieldByName(QStringLiteral("describ"));
    TField *levelField = query.FieldByName(QStringLiteral("dclass"));
    for (query.First(); !query.Eof(); query.Next()) {
        const QString code = codeField->AsString();
        const QString text = DeptNodeText(code, nameField->AsString());
        const int level = levelField->AsInteger();
        if (level == 1) {
            current[1] = combo->addChildNode(root, text);
            continue;
        }
        if (level >= 2 && level <= 6 && current[level - 1]) {
            const QString parentCode = TextBeforeChar(TreeCombo::nodeText(current[level - 1]), QLatin1Char('-'));
            if (code.startsWith(parentCode)) {
                if (TreeCombo::Node *node = combo->addChildNode(current[level - 1], text)) {
                    current[level] = node;
                    continue;
                }
            }
        }
        combo->addChildNode(root, text);
    }

    if (combo->nodeCount() > 0)
        combo->setText(TreeCombo::nodeText(combo->nodeAt(0)));
}

QString DeptNodeText(const QString &code, const QString &description) { return code + QLatin1Char('-') + description; }
