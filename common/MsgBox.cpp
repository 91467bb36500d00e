#include "common/MsgBox.h"

#include "app/PluginContext.h"

uint16_t ShowMsgBox(const QString &text, uint16_t flags)
{
    // Cut here as well: the host's own box may lay out whatever it is given.
    return uint16_t(Application()->messageBox(BoxText(text), MsgBoxCaption, flags));
}

uint16_t ShowErrorMsg(const QString &text) { return ShowMsgBox(text, 0x10); }

uint16_t ShowWarningMsg(const QString &text) { return ShowMsgBox(text, 0x30); }

uint16_t ShowInfoMsg(const QString &text) { return ShowMsgBox(text, 0x40); }
