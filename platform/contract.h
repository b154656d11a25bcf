// Contracts between the core's routines that the types cannot state,
// checked in the host build, where the tests, the fuzz target and the
// sanitizers run; the DOS build compiles the checks out, since every byte of
// its 64 KB of code counts. A broken contract stops the process with the
// condition and its place.
#pragma once

#if __STDC_HOSTED__
#include <stdio.h>
#include <stdlib.h>

[[noreturn]] inline void contract_broken(const char* condition, const char* file, int line) {
    fprintf(stderr, "%s:%d: contract broken: %s\n", file, line, condition);
    abort();
}

#define CONTRACT(condition)                                                                        \
    ((condition) ? static_cast<void>(0) : contract_broken(#condition, __FILE__, __LINE__))
// True where the checks run: for state kept only to check a contract.
#define CONTRACTS_CHECKED 1
#else
#define CONTRACT(condition) static_cast<void>(0)
#define CONTRACTS_CHECKED 0
#endif
