/*
 * Implements the same platform layer on Windows, converting UTF-8 strings to UTF-16 at every wide
 * system call. Modules load through LoadLibraryW with error dialogs suppressed, and the property
 * list is read from a "PiPL" resource. Console control events are routed to the stored interrupt
 * callback. Loading, renaming and attribute copying all turn failures into text through
 * SystemMessage. Hidden, system and not-indexed attributes carry over from an old file to its
 * replacement.
 */
#include "host/host_platform.h"

#include <io.h>
#include <windows.h>

namespace vvhost {

namespace {

// Produces the system's message for the code with trailing newlines and spaces trimmed, then "
// (error N)". When the system has no text for the code, only the " (error N)" part remains.
std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message + " (error " + std::to_string(code) + ")";
}

// The host keeps paths in UTF-8; the system's wide calls take UTF-16.
std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The first call, with a null buffer, asks for the UTF-16 length, and the second fills a
    // string of exactly that length. A failed conversion (n of 0) yields an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string Narrow(const wchar_t* text, size_t length) {
    if (length == 0) return std::string();
    // Uses the same two-call pattern as Widen: measure first, then convert into a buffer of that
    // size.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &narrow[0], n, nullptr, nullptr);
    return narrow;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    // argv is in the ANSI code page, which cannot hold every file name.
    int count = 0;
    // The system splits the wide command line again. If that fails, the ANSI argv is used as
    // given.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (wide == nullptr) {
        for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
        return args;
    }
    // The array comes back as one allocation, freed with a single LocalFree after every argument
    // has been copied.
    for (int i = 0; i < count; ++i) args.push_back(Narrow(wide[i], wcslen(wide[i])));
    LocalFree(wide);
    return args;
}

void* OpenLibrary(const std::string& path, std::string* error) {
    // No "cannot load" dialog box for a file that is not a DLL.
    UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE h = LoadLibraryW(Widen(path).c_str());
    // The error code is read before SetErrorMode restores the old mode, so the restoring call
    // cannot change what gets reported.
    DWORD code = GetLastError();
    SetErrorMode(old_mode);
    if (h == nullptr) *error = SystemMessage(code);
    return h;
}

void CloseLibrary(void* library) {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

void* FindLibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::vector<uint8_t> LibraryPropertyList(void* library, int resource_id) {
    std::vector<uint8_t> bytes;
    auto module = static_cast<HMODULE>(library);
    // resource_id selects a resource of type "PiPL". A module without one gives an empty list.
    HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(resource_id), "PiPL");
    if (res == nullptr) return bytes;
    HGLOBAL loaded = LoadResource(module, res);
    DWORD size = SizeofResource(module, res);
    // A resource that cannot be loaded or locked also gives an empty list.
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data != nullptr) bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return bytes;
}

const char kPathSeparator[] = "\\";
const char kModuleFileName[] = "VAVoriv.aex";

std::string ExecutableDir() {
    // Starts at MAX_PATH characters. A return equal to the buffer size means the path may have
    // been cut, so the buffer doubles until it is at least 32768 characters.
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = 0;
    // A full buffer may hold a cut path: try a larger one.
    while ((n = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()))) == buffer.size() &&
           buffer.size() < 32768)
        buffer.resize(buffer.size() * 2);
    std::string path = Narrow(buffer.data(), n);
    // Either separator is accepted, and a path with neither gives ".".
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

int TerminalColumns(std::FILE* stream) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (h != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(h, &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

namespace {
void (*gInterruptHandler)() = nullptr;

// Runs on a thread of its own; returning TRUE keeps the process alive so
// the current module call can finish.
BOOL WINAPI OnConsoleEvent(DWORD type) {
    // Other event types return FALSE, which passes them on to the next handler in the system's
    // list.
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT || type == CTRL_CLOSE_EVENT) {
        gInterruptHandler();
        return TRUE;
    }
    return FALSE;
}
}  // namespace

void InstallInterruptHandler(void (*handler)()) {
    gInterruptHandler = handler;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
    // std::rename does not replace an existing file on Windows.
    if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = SystemMessage(GetLastError());
    return false;
}

bool IsReadOnlyFile(const std::string& path) {
    // A path that cannot be queried, or a directory, is not reported read-only.
    DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool CopyFilePermissions(const std::string& like, const std::string& to, std::string* error) {
    // Access rights come from the folder for both files; the attributes a
    // user sets by hand are what the old file would lose.
    const DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD old_attributes = GetFileAttributesW(Widen(like).c_str());
    if (old_attributes == INVALID_FILE_ATTRIBUTES) return true;  // a new file
    std::wstring wide_to = Widen(to);
    DWORD new_attributes = GetFileAttributesW(wide_to.c_str());
    if (new_attributes == INVALID_FILE_ATTRIBUTES) {
        *error = SystemMessage(GetLastError());
        return false;
    }
    // Keeps every other attribute of the new file and takes only the three kept bits from the old
    // one. For example, a hidden old file makes the new one hidden, and a visible old file clears
    // hidden on the new one.
    DWORD wanted = (new_attributes & ~kKept) | (old_attributes & kKept);
    // No attribute bits at all must be expressed as FILE_ATTRIBUTE_NORMAL for SetFileAttributesW.
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    // Skips the system call when the attributes would not change.
    if (wanted == new_attributes || SetFileAttributesW(wide_to.c_str(), wanted)) return true;
    *error = SystemMessage(GetLastError());
    return false;
}

}  // namespace vvhost
