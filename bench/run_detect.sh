#!/usr/bin/env bash
# The content detector's accuracy and speed on Russian text it was not built
# from: the Russian fortunes, the Debian FAQ and the Debian developers'
# reference in Russian, unpacked from their Debian packages to /tmp/ru-test,
# and the Ukrainian help of Double Commander (for KOI8-U) in /tmp/uk-test.
# Then the false alarms on this system's HTML documentation (English and other
# non-Russian UTF-8 pages): the detector alone, and tarvolin-recode's --check
# and --detect on the pages that declare UTF-8. Last, the peers (uchardet,
# enca, chardet, charset-normalizer, jschardet) beside it on the same
# samples, at most 200 of each kind and encoding (bench/detect_peers.py).
# Usage: bench/run_detect.sh [--pages N] [--excerpts N] [--seed S]
# The work is bench/run_bench.sh detect.
exec "$(dirname "$0")/run_bench.sh" detect "$@"
