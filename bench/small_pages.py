#!/usr/bin/env python3
"""Small pages, second runs and the filter, each against its floor or peer.

On a corpus of small pages (about 10 KB on average, make_corpus.py --small),
in one folder, every contender runs on a fresh copy, once a round, in a shuffled order:
  - the safe-replacement floor (bench/replace_floor.cpp), one file at a time;
  - tarvolin-recode with its default jobs, and with --jobs 1;
  - the window's batch, driven offscreen through the real Open dialog;
  - xargs -P over the same pages in folders, one tarvolin-recode --jobs 1 a folder;
  - a second run of tarvolin-recode over the converted copy, against cat of
    every page to /dev/null;
  - the filter (tarvolin-recode --to windows-1251 -, a KOI8-R page) on one page below the
    64 MiB cap and one above it, in MB/s against cat.
Medians with the least and the most of the rounds; check `uptime` first.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys

from bench_common import big_page, files_under, settle, timed

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("bin", help="folder of the built programs")
    parser.add_argument("work", help="folder for the corpus and the copies")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--pages", type=int, default=3400)
    parser.add_argument("--folders", type=int, default=40)
    args = parser.parse_args()

    bin_dir = os.path.abspath(args.bin)
    work = os.path.abspath(args.work)
    # The same pages twice: in one folder, as the window's Open takes them, and
    # spread over folders for xargs -P.
    flat = os.path.join(work, "small-flat-%d" % args.pages)
    spread = os.path.join(work, "small-%d-in-%d" % (args.pages, args.folders))
    for corpus, folders in [(flat, 1), (spread, args.folders)]:
        if not os.path.isdir(corpus):
            subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), corpus,
                            "--small", "--all-declared", "--pages", str(args.pages), "--folders", str(folders)],
                           check=True)
    pages = files_under(flat)
    size = sum(os.path.getsize(p) for p in pages)
    print("corpus: %d pages, %.1f MB, %.1f KB on average; %d rounds; load %s"
          % (len(pages), size / 1e6, size / len(pages) / 1e3, args.rounds,
             os.getloadavg()))

    recode = os.path.join(bin_dir, "tarvolin-recode")
    os.environ["XDG_STATE_HOME"] = os.path.join(work, "state")
    # Toward KOI8-R every page needs writing: Windows-1251 pages are converted,
    # KOI8-R pages have LF breaks.
    to = ["--to", "koi8-r", "--quiet"]
    copy = os.path.join(work, "copy")
    one = lambda d: os.path.join(d, "section00")
    subfolders = lambda d: sorted(os.path.join(d, n) for n in os.listdir(d))
    # name: (corpus, command of the copy, whether it prints its own time)
    fresh = {
        "safe-replacement floor": (flat, lambda d: [os.path.join(bin_dir, "replace_floor"), d],
                                   False),
        "tarvolin-recode": (flat, lambda d: [recode] + to + ["--recursive", d], False),
        "tarvolin-recode --jobs 1": (flat, lambda d: [recode, "--jobs", "1"] + to +
                                     ["--recursive", d], False),
        # The journal keeps each old page, so its blocks are freed later, at
        # pruning; without it every replaced page is freed at once, as the
        # floor's are.
        "tarvolin-recode --no-journal": (flat, lambda d: [recode, "--no-journal"] + to +
                                         ["--recursive", d], False),
        "window batch": (flat, lambda d: [os.path.join(bin_dir, "window_batch_driver"), one(d),
                                          "koi8-r"], True),
        "xargs -P 2 over folders": (spread, lambda d: [
            "sh", "-c", 'printf "%s\\0" "$@" | xargs -0 -P 2 -n 1 ' + recode +
            " --jobs 1 --to koi8-r --quiet --recursive", "sh"] + subfolders(d), False),
        "xargs -P 2, --no-journal": (spread, lambda d: [
            "sh", "-c", 'printf "%s\\0" "$@" | xargs -0 -P 2 -n 1 ' + recode +
            " --no-journal --jobs 1 --to koi8-r --quiet --recursive", "sh"] + subfolders(d),
                                     False),
    }
    seconds = {name: [] for name in fresh}
    seconds["second run"] = []
    seconds["cat every page"] = []

    for round_number in range(args.rounds):
        order = list(fresh)
        random.Random(round_number).shuffle(order)
        for name in order:
            corpus, command, own_time = fresh[name]
            shutil.rmtree(copy, ignore_errors=True)
            subprocess.run(["cp", "-r", corpus, copy], check=True)
            settle()
            if own_time:
                out = subprocess.run(command(copy), capture_output=True, check=True).stdout
                seconds[name].append(float(out.split()[0]))
            else:
                seconds[name].append(timed(command(copy)))
        # The copy is converted now: a second run against reading it all.
        listed = files_under(copy)
        for name in random.Random(round_number).sample(["second run", "cat every page"], 2):
            command = ([recode] + to + ["--recursive", copy] if name == "second run"
                       else ["sh", "-c", 'cat "$@" >/dev/null', "sh"] + listed)
            seconds[name].append(timed(command))
        print("round %d done" % (round_number + 1), flush=True)
    shutil.rmtree(copy, ignore_errors=True)

    median = {name: statistics.median(s) for name, s in seconds.items()}
    print()
    print("%-28s %10s %10s %10s" % ("contender", "median s", "min s", "max s"))
    for name, s in seconds.items():
        print("%-28s %10.3f %10.3f %10.3f" % (name, median[name], min(s), max(s)))
    print()

    def ratio(label, a, b, goal):
        spread = (min(seconds[a]) / max(seconds[b]), max(seconds[a]) / min(seconds[b]))
        print("%-46s %6.2f  (extremes %.2f-%.2f; %s)" % (label, median[a] / median[b],
                                                         spread[0], spread[1], goal))

    ratio("tarvolin-recode / floor", "tarvolin-recode", "safe-replacement floor", "goal <= 1.0")
    ratio("tarvolin-recode --jobs 1 / floor", "tarvolin-recode --jobs 1",
          "safe-replacement floor", "one file at a time")
    ratio("tarvolin-recode --no-journal / floor", "tarvolin-recode --no-journal",
          "safe-replacement floor", "goal <= 1.0, old pages freed at once")
    ratio("xargs -P 2 over folders / floor", "xargs -P 2 over folders", "safe-replacement floor",
          "a journal run per folder")
    ratio("xargs -P 2, --no-journal / floor", "xargs -P 2, --no-journal",
          "safe-replacement floor", "folders in parallel processes")
    ratio("window batch / tarvolin-recode", "window batch", "tarvolin-recode", "goal <= 1.2")
    ratio("second run / cat every page", "second run", "cat every page", "goal <= 1.2")

    # The filter: one page under the cap and one over it, against cat.
    print()
    print("%-34s %8s %10s %10s %8s" % ("filter", "MB", "median s", "MB/s", "x cat"))
    for label, mb in [("page under the 64 MiB cap", 40), ("page over the cap, streamed", 150)]:
        page = os.path.join(work, "filter-%d.htm" % mb)
        big_page(page, pages, mb * 1000 * 1000, "koi8-r", source="koi8-r")
        megabytes = os.path.getsize(page) / 1e6
        runs = {"cat": [], "filter": []}
        for _ in range(args.rounds):
            for name in random.sample(list(runs), 2):
                command = ["cat"] if name == "cat" else [recode, "--to", "windows-1251", "-"]
                with open(page, "rb") as data:
                    runs[name].append(timed(command, stdin=data))
        cat, filt = statistics.median(runs["cat"]), statistics.median(runs["filter"])
        print("%-34s %8.1f %10.3f %10.0f %8.1f   (filter %.3f-%.3f s, cat %.3f s)"
              % (label, megabytes, filt, megabytes / filt, filt / cat, min(runs["filter"]),
                 max(runs["filter"]), cat))


if __name__ == "__main__":
    main()
