// A fuzz target's check: a broken property is a finding, reported with
// what broke (libFuzzer then keeps the input and prints the stack).
#ifndef VV_FUZZ_REQUIRE_H
#define VV_FUZZ_REQUIRE_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void Require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz

#endif
