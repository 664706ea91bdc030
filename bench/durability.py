#!/usr/bin/env python3
"""What flushing to disk costs, every figure against its floor in the same run,
on fresh copies of the same pages:

  5,000 small pages and 200 pages of about 1 MB, converted in place by
  `tarvolin-recode --to koi8-r` (journal on) durable as by default and with
  --no-sync, against the floor that also flushes each file (read, write a
  temporary file, fsync it, rename; each folder flushed once: replace_floor
  --sync) and the floor that flushes nothing (replace_floor). With --today
  BIN, that program (a build from before flushing was the default) runs too.

Cores: those the script may use (bench/run_bench.sh durability runs it on 2 cores
and on all). Each timing is the median of --rounds runs.
Usage: durability.py BIN_DIR WORK [--rounds N] [--today BIN]
"""
import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import speed  # noqa: E402  (the shared timing and corpus helpers)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    for positional in ("bin_dir", "work"):
        ap.add_argument(positional)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--today", help="tarvolin-recode built before flushing was the default")
    args = ap.parse_args()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    recode = os.path.join(args.bin_dir, "tarvolin-recode")
    floor = os.path.join(args.bin_dir, "replace_floor")
    state = os.path.join(work, "durability-state")
    env = dict(os.environ, XDG_STATE_HOME=state)

    small = os.path.join(work, "speed-5000-small")
    speed.make_corpus(small, 5000, True)
    sources = os.path.join(work, "speed-sources")
    speed.make_corpus(sources, 400, False)
    large = os.path.join(work, "speed-200-1mb")
    if not os.path.isdir(large):
        os.makedirs(large)
        pages = speed.pages_under(sources)
        for i in range(200):
            speed.big_page(os.path.join(large, "page%03d.htm" % i), pages[i:] + pages[:i], 1 << 20,
                           "windows-1251")

    def convert(program, *extra):
        return lambda d: [program, "--to", "koi8-r", "--quiet", "--recursive", *extra, d]

    contenders = [
        ("floor that flushes (read, write, fsync, rename)", lambda d: [floor, "--sync", d]),
        ("`tarvolin-recode --to koi8-r` (durable, journal on)", convert(recode)),
        ("`tarvolin-recode --to koi8-r --no-sync`", convert(recode, "--no-sync")),
        ("floor that flushes nothing", lambda d: [floor, d]),
    ]
    if args.today:
        contenders.append(("the program before flushing (journal on)", convert(args.today)))

    print("cores: %d; load average before: %.2f %.2f %.2f" %
          ((len(os.sched_getaffinity(0)),) + os.getloadavg()))
    copy = os.path.join(work, "durability-copy")
    for title, corpus in (("5,000 small pages", small), ("200 pages of about 1 MB", large)):
        rows = []
        results = []
        for _, command in contenders:
            def prepare():
                shutil.rmtree(state, ignore_errors=True)
                return speed.fresh_copy(corpus, copy)

            results.append(speed.median_of(args.rounds, prepare,
                                           lambda d, c=command: (c(d), None, os.devnull, env)))
        base = results[0][0]
        for (label, _), (wall, cpu, peak) in zip(contenders, results):
            rows.append([label, "%.2f s" % wall, "%.2f×" % (wall / base), "%.2f s" % cpu,
                         "%.0f MB" % peak])
        speed.table("%s in place, median of %d" % (title, args.rounds),
                    ["contender", "wall", "against the floor that flushes", "CPU", "max RSS"],
                    rows)
    shutil.rmtree(copy, ignore_errors=True)
    shutil.rmtree(state, ignore_errors=True)


if __name__ == "__main__":
    main()
