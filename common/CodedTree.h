#pragma once
#include <QString>

#include <vector>

// Trees of coded lists (departments, goods categories): the entries come in code order,
// each with its level, and an entry goes under the last entry placed at the level above
// when its code begins with that entry's code.

struct CodedEntry {
    QString code; // as the node's text gives it back: the part before its first "-"
    int level;    // 1 for the top; a level outside 1 to the tree's depth is unknown
};

// Whether an empty parent code is a prefix of every code (the department tree) or makes
// no parent at all (the category tree).
enum class EmptyParentCode { MatchesEveryCode, MatchesNone };

// The parent of each entry, by index: an earlier entry, or -1 for the root. A level-1
// entry goes under the root and becomes the current entry of level 1. An entry of level n
// goes under the current entry of level n - 1 when there is one and the entry's code
// begins with that one's code, and becomes the current entry of level n. Any other entry
// (unknown level, no current parent, another code) goes under the root and changes no
// current entry. A current entry is not forgotten when a shallower one comes: only the
// prefix test keeps a stale entry of an earlier branch from becoming a wrong parent.
std::vector<int> codedTreeParents(const std::vector<CodedEntry> &entries, int depth, EmptyParentCode emptyParent);
