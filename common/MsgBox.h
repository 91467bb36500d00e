#pragma once
#include <QString>
#include <cstdint>

// Every box the library shows goes through the current application object, with the
// caption "管理系统" and a single OK button unless the flags ask otherwise.
uint16_t ShowMsgBox(const QString &text, uint16_t flags);
uint16_t ShowErrorMsg(const QString &text);   // 0x10: stop icon, OK
uint16_t ShowWarningMsg(const QString &text); // 0x30: exclamation icon, OK
uint16_t ShowInfoMsg(const QString &text);    // 0x40: information icon, OK

inline const QString MsgBoxCaption = QStringLiteral("管理系统");
