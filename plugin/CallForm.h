#pragma once
#include "plugin/Tervalo.h"

// What the exports do; the module's entry points forward here.
QWidget *OpenAnalysisWindow(TApplication *HostApplication, void (*DestroyNotify)(), TGrantCtrl Grant, int32_t Reserved);
void RestoreOldApplication();

// A counted reference to a grant's text for the length of a scope.
class GrantTextReference {
public:
    explicit GrantTextReference(char *text) : m_text(text) { RcTextAddRef(m_text); }
    ~GrantTextReference() { RcTextRelease(m_text); }
    GrantTextReference(const GrantTextReference &) = delete;
    GrantTextReference &operator=(const GrantTextReference &) = delete;

private:
    char *m_text;
};
