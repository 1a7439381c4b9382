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
// folder (pipes stall under Wine). exitCode is -1 when it could not start
// (err then says why), 256 + the signal when a signal ended it.
// With a non-empty `interrupt_on` the program gets Ctrl+C (SIGINT) as soon
// as its stderr holds that text (so it is surely under way, whatever the
// machine's load), where InterruptSupported().
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& interrupt_on = "");
bool InterruptSupported();

// What the program wrote into one of its output files.
std::string Slurp(const std::string& path);

#endif
