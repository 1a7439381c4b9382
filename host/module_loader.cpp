#include "host/module_loader.h"

#include <cstring>
#include <fstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "core/plugin_identity.h"

namespace vvhost {

namespace {

bool FileExists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return f.good();
}

std::string ExecutableDir() {
#if defined(_WIN32)
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    std::string path(buffer, n);
    size_t slash = path.find_last_of("\\/");
#else
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

Module::~Module() {
#if defined(_WIN32)
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
#else
    if (handle_ != nullptr) dlclose(handle_);
#endif
}

bool Module::Load(const std::string& path, std::string* error) {
    path_ = path;
    if (!FileExists(path)) {
        *error = "no module at " + path;
        return false;
    }
#if defined(_WIN32)
    // No "cannot load" dialog box for a file that is not a DLL.
    UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE h = LoadLibraryA(path.c_str());
    SetErrorMode(old_mode);
    if (h == nullptr) {
        *error = path + " is not a loadable module (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    handle_ = h;
    entry_ = reinterpret_cast<PF_EffectMain>(reinterpret_cast<void*>(GetProcAddress(h, "main")));
#else
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* why = dlerror();
        *error = path + " is not a loadable module (" + (why ? why : "unknown") + ")";
        return false;
    }
    handle_ = h;
    entry_ = reinterpret_cast<PF_EffectMain>(dlsym(h, "main"));
#endif
    if (entry_ == nullptr) {
        *error = path + " has no entry point \"main\"";
        return false;
    }
    return true;
}

std::vector<uint8_t> Module::PropertyListBytes() const {
    std::vector<uint8_t> bytes;
    if (handle_ == nullptr) return bytes;
#if defined(_WIN32)
    auto module = static_cast<HMODULE>(handle_);
    HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(VV_PIPL_RESOURCE_ID), "PiPL");
    if (res == nullptr) return bytes;
    HGLOBAL loaded = LoadResource(module, res);
    DWORD size = SizeofResource(module, res);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data != nullptr) bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
#else
    auto* size = static_cast<const unsigned int*>(dlsym(handle_, "VV_PropertyListSize"));
    auto* data = static_cast<const uint8_t*>(dlsym(handle_, "VV_PropertyList"));
    if (size != nullptr && data != nullptr) bytes.assign(data, data + *size);
#endif
    return bytes;
}

std::string DefaultModulePath() {
#if defined(_WIN32)
    return ExecutableDir() + "\\VAVoriv.aex";
#else
    return ExecutableDir() + "/libVAVoriv.so";
#endif
}

}  // namespace vvhost
