/*
 * The Windows RunProcess builds one command line from quoted arguments, hands the child
 * inheritable handles to NUL and the two output files, starts it through StartProcess and waits
 * for it with no timeout. The interrupt cue is ignored, matching InterruptSupported's false. The
 * exit code is whatever GetExitCodeProcess reports, and CRLF pairs in both outputs are turned into
 * LF so tests compare the texts they printed.
 */
#include <windows.h>

#include <string>

#include "tests/support/start_process_win32.h"

#include "tests/host/run_process.h"

namespace {

// Quoting by the rules CommandLineToArgvW / the C runtime undo.
std::string Quote(const std::string& arg) {
    // Arguments with no space, tab or quote go unquoted; an empty argument still becomes "".
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string q = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes
        // "a\\\"b".
        if (c == '"') q.append(backslashes * 2 + 1, '\\');
        else q.append(backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, '\\');
    return q + "\"";
}

HANDLE Inheritable(const char* path, DWORD access, DWORD disposition) {
    // bInheritHandle TRUE lets the child receive the handle through STARTF_USESTDHANDLES.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // The read and write sharing flags let the file be opened again while this handle is still
    // open.
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// A console Ctrl+C reaches only processes sharing the console, which a
// test under Wine does not have.
bool InterruptSupported() { return false; }

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string&) {
    ProcessResult r;
    std::string out_path = "process.stdout", err_path = "process.stderr";
    std::string command = Quote(program);
    for (const std::string& a : args) command += " " + Quote(a);
    HANDLE in = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = Inheritable(out_path.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = Inheritable(err_path.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const DWORD start_error = StartProcess(program.c_str(), command, TRUE, &si, &pi);
    // The parent's copies are closed whether or not the start succeeded; a started child holds its
    // own inherited handles.
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (start_error != 0) {
        r.err = "CreateProcess failed, error " + std::to_string(start_error);
        return r;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Codes above INT_MAX, such as crash status values, come out negative.
    r.exitCode = static_cast<int>(code);
    r.out = Slurp(out_path);
    r.err = Slurp(err_path);
    // The C runtime writes "\r\n" to files; compare texts as the tests wrote them.
    for (std::string* s : {&r.out, &r.err}) {
        std::string t;
        // A '\r' is dropped only when a '\n' follows it; a lone '\r' is kept.
        for (size_t i = 0; i < s->size(); ++i)
            if (!((*s)[i] == '\r' && i + 1 < s->size() && (*s)[i + 1] == '\n')) t += (*s)[i];
        *s = t;
    }
    return r;
}
