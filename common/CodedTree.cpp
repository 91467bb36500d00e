/*
 * Finds the parents in one forward pass that remembers the latest placed entry of each level, so a
 * parent's index is always below its child's.
 */
#include "common/CodedTree.h"

std::vector<int> codedTreeParents(const std::vector<CodedEntry> &entries, int depth, EmptyParentCode emptyParent)
{
    std::vector<int> parents(entries.size(), -1);
    // The current entry of each level 1 to depth, -1 while there is none.
    std::vector<int> current(size_t(depth + 1), -1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const CodedEntry &entry = entries[i];
        if (entry.level < 1 || entry.level > depth)
            continue;
        if (entry.level == 1) {
            current[1] = int(i);
            continue;
        }
        const int parent = current[size_t(entry.level - 1)];
        if (parent < 0)
            continue;
        const QString &parentCode = entries[size_t(parent)].code;
        if (parentCode.isEmpty() && emptyParent == EmptyParentCode::MatchesNone)
            continue;
        // Codes 01, 0101, 02, 020101 at levels 1, 2, 1, 3 give -1, 0, -1, -1: the last one meets
        // the stale 0101 and fails here.
        if (entry.code.startsWith(parentCode)) {
            parents[i] = parent;
            current[size_t(entry.level)] = int(i);
        }
    }
    return parents;
}
