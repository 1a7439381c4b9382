/*
 * Implements the host's platform layer on POSIX. Modules are opened with dlopen and searched with
 * dlsym, and the property list comes from two exported symbols. The executable's folder comes from
 * /proc/self/exe, and SIGINT and SIGTERM both go to one stored callback. A replacement file takes
 * the old file's permission bits through chmod.
 */
#include "host/host_platform.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vvhost {

void* OpenLibrary(const std::string& path, std::string* error) {
    // RTLD_NOW resolves every symbol at load time, so a module with an unresolved symbol fails
    // here with dlerror's text rather than later, during a call.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* why = dlerror();
        *error = why != nullptr ? why : "unknown reason";
    }
    return h;
}

void CloseLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}

void* FindLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

std::vector<uint8_t> LibraryPropertyList(void* library, int) {
    std::vector<uint8_t> bytes;
    auto* size = static_cast<const unsigned int*>(dlsym(library, "VV_PropertyListSize"));
    auto* data = static_cast<const uint8_t*>(dlsym(library, "VV_PropertyList"));
    // Both symbols must exist. The value at the size symbol is the byte count of the data, so a
    // size of 0 gives an empty list.
    if (size != nullptr && data != nullptr) bytes.assign(data, data + *size);
    return bytes;
}

const char kPathSeparator[] = "/";
const char kModuleFileName[] = "libVAVoriv.so";

std::string ExecutableDir() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink does not terminate the buffer, so n sets the length. A failed call (n of -1) leaves
    // the path empty, and the function then returns ".".
    std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

int TerminalColumns(std::FILE* stream) {
    winsize ws{};
    // A failed ioctl, as when the output goes to a file, or a zero width falls back to 80 columns.
    if (ioctl(fileno(stream), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

namespace {
void (*gInterruptHandler)() = nullptr;
void OnSignal(int) { gInterruptHandler(); }
}  // namespace

void InstallInterruptHandler(void (*handler)()) {
    gInterruptHandler = handler;
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    *error = std::strerror(errno);
    return false;
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // access() alone says yes to root for any file; no write bit at all is
    // what a user means by read-only.
    return access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0;
}

bool CopyFilePermissions(const std::string& like, const std::string& to, std::string* error) {
    struct stat old_st{};
    if (stat(like.c_str(), &old_st) != 0) return true;  // a new file: the usual mode
    struct stat new_st{};
    // 07777 keeps only the permission, set-id and sticky bits, and chmod is skipped when these
    // already match.
    if (stat(to.c_str(), &new_st) == 0 && (new_st.st_mode & 07777) == (old_st.st_mode & 07777)) return true;
    if (chmod(to.c_str(), old_st.st_mode & 07777) == 0) return true;
    *error = std::strerror(errno);
    return false;
}

}  // namespace vvhost
