/*
 * Loads a string-table entry from the module's resources into a PString, empty when not found.
 */
#include <windows.h>

#include "core/module_instance.h"
#include "core/pstring.h"

PString LoadResourceString(int id) {
    char text[256];
    int n = LoadStringA(ModuleInstance(), static_cast<UINT>(id), text, sizeof text);
    if (n <= 0) return PString{};
    text[n] = '\0';
    return MakePString(text);
}
