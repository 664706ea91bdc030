// An invariant of a fuzz target: when it breaks, say which one and stop, so
// libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(ok)                                     \
  do {                                                     \
    if (!(ok)) {                                           \
      std::fprintf(stderr, "invariant broken: %s\n", #ok); \
      std::abort();                                        \
    }                                                      \
  } while (false)
