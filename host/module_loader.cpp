/*
 * Loads one effect module for the host. Load releases any earlier library, checks that the file
 * opens, loads it and looks up "main", and the destructor closes the library. Property list and
 * default path go through the platform layer.
 */
#include "host/module_loader.h"

#include <filesystem>
#include <fstream>

#include "core/plugin_identity.h"
#include "host/host_platform.h"

namespace vvhost {

Module::~Module() { CloseLibrary(handle_); }

bool Module::Load(const std::string& path, std::string* error) {
    CloseLibrary(handle_);
    handle_ = nullptr;
    entry_ = nullptr;
    path_ = path;
    // The file is opened first so that a missing file gets its own message rather than the system
    // loader's.
    if (!std::ifstream(std::filesystem::u8path(path), std::ios::binary).good()) {
        *error = "no module at " + path;
        return false;
    }
    std::string why;
    handle_ = OpenLibrary(path, &why);
    if (handle_ == nullptr) {
        *error = path + " is not a loadable module: " + why;
        return false;
    }
    entry_ = reinterpret_cast<PF_EffectMain>(FindLibrarySymbol(handle_, "main"));
    if (entry_ == nullptr) {
        *error = path + " has no entry point \"main\"";
        return false;
    }
    return true;
}

std::vector<uint8_t> Module::PropertyListBytes() const {
    if (handle_ == nullptr) return {};
    return LibraryPropertyList(handle_, VV_PIPL_RESOURCE_ID);
}

std::string DefaultModulePath() { return ExecutableDir() + kPathSeparator + kModuleFileName; }

}  // namespace vvhost
