#pragma once
// What the installation keeps in its own tables, read on a connection named by the caller:
// the one row of table Important (the system parameters) and the colours of table syscolor.
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class SqlDialect;

struct SystemParameters {
    QString shopno, p1;
    int32_t p2 = 0;
    QString SPFlag, PLFlag, DHFlag;
    int32_t LogSaveMonth = 0;
    QString ShopMode;
    int32_t DJNum = 0;
    QString CheckBarCode, IsLxKc;
    int32_t PrintRpt = 0, PrtRptMode = 0, Iprecision = 0, Rprecision = 0, Mprecision = 0, Nprecision = 0;
    QString SysType;
};

// Reads the row into parameters. Each value is stored as soon as it is read, so a missing
// column leaves the earlier ones fresh and the later ones as they were; the failure then
// raises (EDatabaseError, or what the field access raises).
void readSystemParameters(const QString &databaseName, SystemParameters &parameters);

// The display format for a number of decimals: "0", "0.00", or "0." when negative.
QString DisplayFormatForPrecision(int precision);

inline constexpr unsigned DefaultGridColour = 15783624; // 0x00F0D6C8: red 200, green 214, blue 240

// The statement that reads the stored colour of one kind of control, or yields the default
// grid colour as tColor when the host keeps no colour table. Where the engine cannot test
// for the table inside the statement, tableExists is asked first with the dialect's
// catalogue query, and the statement names the table only when it is there.
QString colourStatement(const SqlDialect &dialect, const QString &key,
                        const std::function<bool(const QString &catalogueQuery)> &tableExists);

// The kinds of control syscolor keeps a colour for, in the order they are read.
enum class StoredColourKind { Grid, GridEh, Tree, List };
inline constexpr int StoredColourKinds = 4;
// The stored colour of each kind as a Windows colour value (0x00BBGGRR), the default grid
// colour where none is stored; all four are read before any is returned. Raises EDatabaseError.
std::array<qint64, StoredColourKinds> readStoredColours(const QString &databaseName);
