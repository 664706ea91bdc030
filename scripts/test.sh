#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer in
# build-test/ and runs every test, the worker pools' tests again under
# ThreadSanitizer in build-tsan/, builds the Debian package and installs,
# runs and removes it, then builds the fuzz targets with clang in build-fuzz/
# and runs each briefly. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTARVOLIN_SANITIZE=ON -DTARVOLIN_TESTS=ON -DTARVOLIN_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs")

# The tests that run the worker pools (the batch, its grouped puts, the undo,
# the check, the filter's pieces) once more under ThreadSanitizer: a data race
# fails them.
pool_tests="piece_pipeline_test batch_test group_put_fault_test undo_journal_test check_cli_test filter_test"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DTARVOLIN_TESTS=ON >/dev/null
# shellcheck disable=SC2086
cmake --build build-tsan -j"$jobs" --target $pool_tests flush_fault
# Without address randomisation: ThreadSanitizer's fixed memory layout does not
# fit the wider randomisation of newer kernels.
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
  ctest --output-on-failure -j"$jobs" -R "^(${pool_tests// /|})\$")

scripts/package.sh
scripts/install_check.sh

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVOLIN_FUZZ=ON -DTARVOLIN_WERROR=ON -DTARVOLIN_FUZZ_SECONDS="${FUZZ_SECONDS:-10}" >/dev/null
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz && ctest --output-on-failure -j"$jobs")
