/*
 * Keeps one parameter set for the whole process and refills it from the plug-in's database; a
 * std::exception from the read ends in an error box.
 */
#include "common/SystemParameters.h"

#include "common/ErrorReport.h"
#include "common/MsgBox.h"
#include "app/PluginContext.h"

SystemParameters &SysParams()
{
    static SystemParameters parameters;
    return parameters;
}

void ReadSystemParameters()
{
    try {
        readSystemParameters(PluginDatabaseName(), SysParams());
    } catch (const std::exception &error) {
        ShowErrorMsg(QStringLiteral("系统参数读错误!") + errorMessage(error));
    }
}
