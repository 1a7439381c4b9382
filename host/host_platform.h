// What the reference host needs from the operating system, in one place:
// loading a module file, the property list it carries, the program's own
// folder, terminals, Ctrl+C, and replacing a file in one step.
// host_platform_posix.cpp and host_platform_win32.cpp implement it.
#ifndef VV_HOST_HOST_PLATFORM_H
#define VV_HOST_HOST_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vvhost {

// A loaded shared library (DLL / .so); null when loading failed, with the
// system's reason in *error.
void* OpenLibrary(const std::string& path, std::string* error);
void CloseLibrary(void* library);
void* FindLibrarySymbol(void* library, const char* name);
// The property list bytes a module carries: the "PiPL" resource on
// Windows, exported data natively. Empty when it has none.
std::vector<uint8_t> LibraryPropertyList(void* library, int resource_id);

// The folder of the running executable.
std::string ExecutableDir();
extern const char kPathSeparator[];
// The effect module's file name as the build names it.
extern const char kModuleFileName[];

bool IsTerminal(std::FILE* stream);
// Columns of the terminal behind `stream`, or 80 when unknown.
int TerminalColumns(std::FILE* stream);

// Ctrl+C (and console close on Windows) calls `handler` instead of ending
// the process; the handler may run on another thread, so it should only
// set a flag.
void InstallInterruptHandler(void (*handler)());

// The program's arguments in UTF-8, as the host keeps every path.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Renames `from` over `to`, replacing it; false with a reason otherwise.
bool RenameOver(const std::string& from, const std::string& to, std::string* error);

// True when `path` is an existing file we must not replace: one we may not
// write, or one marked read-only (no write permission for anyone on POSIX,
// the read-only attribute on Windows).
bool IsReadOnlyFile(const std::string& path);

// Gives the file `to` the permissions of the existing file `like` (POSIX
// mode bits; the hidden and system attributes on Windows), so a file
// written in its place keeps them. True, doing nothing, when `like` does
// not exist; false with a reason when they cannot be set.
bool CopyFilePermissions(const std::string& like, const std::string& to, std::string* error);

}  // namespace vvhost

#endif
