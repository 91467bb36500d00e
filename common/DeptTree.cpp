/*
 * Fills a tree combo with the departments in two passes. The first reads the query into node texts
 * and coded entries, the second lets codedTreeParents pick each parent by index and adds the nodes
 * in the same order.
 */
#include "common/DeptTree.h"

#include "common/CodedTree.h"
#include "common/TextHelpers.h"
#include "widgets/TreeCombo.h"
#include "db/TQuery.h"
#include "app/PluginContext.h"

#include <vector>

namespace {

// Departments nest six levels deep.
constexpr int MaxLevel = 6;

} // namespace

void FillDeptTree(TreeCombo *combo, const QString &extraCondition)
{
    combo->clearNodes();
    TreeCombo::Node *root = combo->addTopNode(QStringLiteral("全部"));

    TQuery query;
    query.setDatabaseName(PluginDatabaseName());
    // The order by code is needed: codedTreeParents looks for a parent only among earlier entries.
    query.SQL() << QStringLiteral(" Select code,describ,dtype,dclass from dept ") + extraCondition
            + QStringLiteral(" order by code ");
    query.Open();

    std::vector<QString> texts;
    std::vector<CodedEntry> entries;
    TField *codeField = query.FieldByName(QStringLiteral("code"));
    TField *nameField = query.FieldByName(QStringLiteral("describ"));
    TField *levelField = query.FieldByName(QStringLiteral("dclass"));
    for (query.First(); !query.Eof(); query.Next()) {
        // The code is taken back out of the node's text, so it ends at the first "-".
        texts.push_back(deptNodeText(codeField->AsString(), nameField->AsString()));
        entries.push_back({TextBeforeChar(texts.back(), QLatin1Char('-')), levelField->AsInteger()});
    }

    // Codes 01, 0101 and 02 at levels 1, 2 and 1 give -1, 0, -1. A parent's index is below its
    // child's, so its node already exists when the loop needs it.
    const std::vector<int> parents = codedTreeParents(entries, MaxLevel, EmptyParentCode::MatchesEveryCode);
    std::vector<TreeCombo::Node *> nodes;
    nodes.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        nodes.push_back(combo->addChildNode(parents[i] < 0 ? root : nodes[size_t(parents[i])], texts[i]));

    if (combo->nodeCount() > 0)
        combo->setText(TreeCombo::nodeText(combo->nodeAt(0)));
}
