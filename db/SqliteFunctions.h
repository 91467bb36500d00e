#pragma once

class QSqlDatabase;

// Gives an open SQLite connection LIKE, lower() and upper() that fold every letter the way
// Qt folds it, where the engine's own fold only the 26 ASCII letters: "ｕｈｔ" then finds
// "ＵＨＴ纯牛奶" as it does on PostgreSQL. Raises EDatabaseError when the engine refuses.
void registerSqliteFunctions(QSqlDatabase &db);
