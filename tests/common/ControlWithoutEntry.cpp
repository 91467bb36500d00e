// A help control that loads but offers the wide-character entry point only.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void *HtmlHelpW(void *, const wchar_t *, uint32_t, uintptr_t)
{
    return nullptr;
}
