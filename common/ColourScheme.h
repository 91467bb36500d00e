#pragma once
#include <QString>

#include <functional>

class QWidget;
class SqlDialect;

// Reads the four colours of table syscolor and paints the form's grids, tree views and
// list boxes with them; an error passes to the caller and leaves every colour as it was.
void ApplyColourScheme(QWidget *Form);

inline constexpr unsigned DefaultGridColour = 15783624; // 0x00F0D6C8: red 200, green 214, blue 240

// The statement that reads the stored colour of one kind of control, or yields the default
// grid colour as tColor when the host keeps no colour table. Where the engine cannot test
// for the table inside the statement, tableExists is asked first with the dialect's
// catalogue query, and the statement names the table only when it is there.
QString colourStatement(const SqlDialect &dialect, const QString &key,
                        const std::function<bool(const QString &catalogueQuery)> &tableExists);
