// Runs a program of the build (vvhost) as a process, as a user would, and
// keeps what it printed.
#ifndef VV_TESTS_HOST_RUN_PROCESS_H
#define VV_TESTS_HOST_RUN_PROCESS_H

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;
    std::string out;  // stdout
    std::string err;  // stderr
};

// `program` with `args`; stdout and stderr go through files in the working
// folder (pipes stall under Wine). exitCode is -1 when it could not start.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args);

#endif
