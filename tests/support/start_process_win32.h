// Starting a child process from a Windows test. Under Wine a start now and
// then fails on a loaded machine and succeeds a moment later; a program
// that truly cannot start fails every attempt.
#ifndef VV_TESTS_SUPPORT_START_PROCESS_WIN32_H
#define VV_TESTS_SUPPORT_START_PROCESS_WIN32_H

#include <windows.h>

#include <string>

// CreateProcessA with `command` (the full command line) tried up to three
// times; 0 when the process started, else the last error.
inline DWORD StartProcess(const char* program, std::string command, BOOL inherit_handles, STARTUPINFOA* startup,
                          PROCESS_INFORMATION* process) {
    DWORD error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) Sleep(250);
        if (CreateProcessA(program, &command[0], nullptr, nullptr, inherit_handles, 0, nullptr, nullptr, startup,
                           process))
            return 0;
        error = GetLastError();
    }
    return error;
}

#endif
