// The module's own instance handle (Windows only), for its resources.
#ifndef VV_CORE_MODULE_INSTANCE_H
#define VV_CORE_MODULE_INSTANCE_H

#include <windows.h>

inline HINSTANCE ModuleInstance() {
    // The linker's symbol for this image's base: the DLL, not the host exe.
    extern IMAGE_DOS_HEADER __ImageBase;
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

#endif
