#include "common/ErrorReport.h"

#include "common/MsgBox.h"
#include "db/EDatabaseError.h"

QString errorMessage(const std::exception &error)
{
    // The data layer keeps its message as a QString; what() would be its UTF-8 copy.
    if (const auto *database = dynamic_cast<const EDatabaseError *>(&error))
        return database->message();
    return QString::fromUtf8(error.what());
}

void reportUnhandledError(const std::exception &error) { ShowErrorMsg(errorMessage(error)); }
