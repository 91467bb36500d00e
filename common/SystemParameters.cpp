#include "common/SystemParameters.h"

#include "common/ErrorReport.h"
#include "common/MsgBox.h"
#include "db/TQuery.h"
#include "app/PluginContext.h"

namespace {

// Upper-cases the ASCII letters only, then keeps the first character.
QString flagText(const QString &value)
{
    QString flag = value.left(1);
    if (!flag.isEmpty() && flag[0] >= QLatin1Char('a') && flag[0] <= QLatin1Char('z'))
        flag[0] = QChar(flag[0].unicode() - 'a' + 'A');
    return flag;
}

} // namespace

SystemParameters &SysParams()
{
    static SystemParameters parameters;
    return parameters;
}

void ReadSystemParameters()
{
    SystemParameters &p = SysParams();
    try {
        TQuery query;
        query.Close();
        query.setDatabaseName(PluginDatabaseName());
        query.SQL().clear();
        query.SQL() << QStringLiteral(" select * from Important ");
        query.Open();
        // Each value is stored as soon as it is read, so a missing column leaves the
        // earlier ones fresh and the later ones as they were.
        const auto text = [&](const char *name) { return query.FieldByName(QLatin1String(name))->AsString(); };
        const auto number = [&](const char *name) { return query.FieldByName(QLatin1String(name))->AsInteger(); };
        p.shopno = text("shopno");
        p.p1 = text("p1");
        p.p2 = number("p2");
        p.SPFlag = flagText(text("SPFlag"));
        p.PLFlag = flagText(text("PLFlag"));
        p.DHFlag = flagText(text("DHFlag"));
        p.LogSaveMonth = number("LogSaveMonth");
        p.ShopMode = flagText(text("ShopMode"));
        p.DJNum = number("DJNum");
        p.CheckBarCode = flagText(text("CheckBarCode"));
        p.IsLxKc = text("IsLxKc").left(1);
        p.PrintRpt = number("PrintRpt");
        p.PrtRptMode = number("PrtRptMode");
        p.Iprecision = number("Iprecision");
        p.Rprecision = number("Rprecision");
        p.Mprecision = number("Mprecision");
        p.Nprecision = number("Nprecision");
        p.SysType = text("SysType").left(1);
        if (p.SysType.isEmpty())
            p.SysType = QStringLiteral("0");
        query.Close();
    } catch (const std::exception &error) {
        ShowErrorMsg(QStringLiteral("系统参数读错误!") + errorMessage(error));
    }
}

QString DisplayFormatForPrecision(int precision)
{
    if (precision == 0)
        return QStringLiteral("0");
    if (precision > 0)
        return QStringLiteral("0.") + QString(precision, QLatin1Char('0'));
    return QStringLiteral("0.");
}
