// Loads an effect module and finds its entry point "main".
#ifndef VV_HOST_MODULE_LOADER_H
#define VV_HOST_MODULE_LOADER_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_api.h"

namespace vvhost {

class Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // False with a message in *error: missing file, not a module, no "main".
    bool Load(const std::string& path, std::string* error);
    PF_EffectMain entry() const { return entry_; }
    // The module's property list bytes (resource "PiPL" 16000 on Windows,
    // exported data natively); empty when it has none.
    std::vector<uint8_t> PropertyListBytes() const;
    const std::string& path() const { return path_; }

private:
    void* handle_ = nullptr;
    PF_EffectMain entry_ = nullptr;
    std::string path_;
};

// The module built beside this executable.
std::string DefaultModulePath();

}  // namespace vvhost

#endif
