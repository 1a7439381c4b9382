#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/commands.h"

namespace vvhost {

std::string Args::Get(const std::string& name, const std::string& fallback) const {
    auto it = options.find(name);
    return it == options.end() || it->second.empty() ? fallback : it->second.back();
}

std::vector<std::string> Args::All(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::vector<std::string>() : it->second;
}

int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "vvhost: %s\n", message.c_str());
    return code;
}

bool PrepareHost(EffectHost* host, const Args& args, std::string* error) {
    std::string path = args.Get("--module", DefaultModulePath());
    if (!host->Load(path, error)) return false;
    for (const std::string& suite : args.All("--without-suite")) host->suites().SetAvailable(suite, false);
    host->EchoMessagesTo(stderr);
    return true;
}

bool NumberOption(const Args& args, const std::string& name, double lo, double hi, double* value, std::string* error) {
    std::string text = args.Get(name);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) {
        char range[96];
        std::snprintf(range, sizeof range, " must be a number from %g to %g", lo, hi);
        *error = name + " \"" + text + "\"" + range;
        return false;
    }
    *value = v;
    return true;
}

}  // namespace vvhost
