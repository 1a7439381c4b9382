/*
 * Slurp reads a whole output file into a string, ignoring any read error.
 */
#include "tests/host/run_process.h"

#include "host/project.h"

std::string Slurp(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    vvhost::ReadFileBytes(path, &bytes, &error);
    return std::string(bytes.begin(), bytes.end());
}
