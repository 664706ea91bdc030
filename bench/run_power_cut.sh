#!/usr/bin/env bash
# The power-cut harness for longer: the real tarvolin-recode recorded call by
# call over a site of PAGES more pages (default 40), and the disk rebuilt and
# checked at every write, flush and rename of the convert, the undo and the
# move of names to UTF-8 (tests/power_cut_slow_test.cpp). Needs the test build:
#   bench/run_power_cut.sh [BUILD_DIR] [PAGES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
pages=${2:-40}
cmake --build "$build" --target power_cut_slow_test >/dev/null
POWER_CUT_PAGES=$pages "$build/bin/power_cut_slow_test" --gtest_filter='PowerCut.Convert*' |
  grep -E '^cut points|OK|FAILED'
