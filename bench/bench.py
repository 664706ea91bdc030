#!/usr/bin/env python3
"""Times tarvolin-recode and the window's batch against their floors and GNU recode.

Every contender runs on a fresh copy of the same corpus, once a round, in a
shuffled order (so that no contender always follows the same one), after the
disk has settled from the copy; the table shows the median of the rounds. The outputs of
tarvolin-recode and of the window's batch must be byte for byte the same. The
window takes its pages through the real Open dialog, offscreen.

With --site N... it times instead what a user of one big folder waits for in
the window, for each number of pages: the list filled once the folder question
is answered, a click's page shown while the marks are still being read (median
and worst), all marks read against tarvolin-recode --check on the same folder,
and the window's batch against tarvolin-recode's on the same pages.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

from bench_common import digest, files_under, max_rss_kb, settle

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command):
    """Runs command; returns (seconds, standard output)."""
    start = time.perf_counter()
    process = subprocess.run(command, capture_output=True)
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command[0], process.returncode,
                                         process.stderr.decode(errors="replace")))
    return seconds, process.stdout


class Contender:
    def __init__(self, name, command, checked=False, reports_own_time=False):
        self.name = name
        self.command = command  # function of the working folder
        self.checked = checked  # its output must equal the other checked ones
        self.reports_own_time = reports_own_time
        self.seconds = []


def site_figures(bin_dir, work, counts, rounds):
    """The window on one big folder against tarvolin-recode, for each count."""
    recode_cli = os.path.join(bin_dir, "tarvolin-recode")
    driver = os.path.join(bin_dir, "window_batch_driver")
    os.environ["XDG_STATE_HOME"] = os.path.join(work, "state")
    rows = []
    for count in counts:
        corpus = os.path.join(work, "site-%d" % count)
        if not os.path.isdir(corpus):
            subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), corpus,
                            "--pages", str(count), "--folders", "1", "--small"], check=True)
        copy = os.path.join(work, "site-copy")
        figures = {}
        for _ in range(rounds):
            # --check reads every page and says which contradict their declaration.
            start = time.perf_counter()
            subprocess.run([recode_cli, "--check", "--quiet", os.path.join(corpus, "section00")],
                           capture_output=True)
            figures.setdefault("check_s", []).append(time.perf_counter() - start)
            shutil.rmtree(copy, ignore_errors=True)
            subprocess.run(["cp", "-r", corpus, copy], check=True)
            settle()
            seconds, _ = run([recode_cli, "--to", "windows-1251", "--quiet",
                              os.path.join(copy, "section00")])
            figures.setdefault("recode_s", []).append(seconds)
            expected = digest(copy)
            # Once with clicks while the marks are read, once without: the marks' own time.
            for mode, suffix in [("--site", ""), ("--marks", "_alone")]:
                shutil.rmtree(copy, ignore_errors=True)
                subprocess.run(["cp", "-r", corpus, copy], check=True)
                settle()
                _, out = run([driver, os.path.join(copy, "section00"), "windows-1251", mode])
                for line in out.decode().splitlines():
                    name, value = line.split()
                    if name in ("marks_s", "batch_s"):
                        name = name.replace("_s", suffix + "_s")
                    figures.setdefault(name, []).append(float(value))
                if digest(copy) != expected:
                    sys.exit("the window wrote other bytes than tarvolin-recode")
        shutil.rmtree(copy, ignore_errors=True)
        rows.append((count, {name: statistics.median(v) for name, v in figures.items()}))
        print("%d pages done" % count, flush=True)

    print()
    print("%-44s" % "median of %d rounds" % rounds + "".join("%12d" % c for c, _ in rows))
    lines = [
        ("list filled after the question (s)", lambda f: f["list_filled_s"], "goal <= 1"),
        ("clicks while marks are read", lambda f: f["clicks"], ""),
        ("click to page, median (ms)", lambda f: f.get("click_median_ms", 0), "goal <= 100"),
        ("click to page, worst (ms)", lambda f: f.get("click_worst_ms", 0), "goal <= 100"),
        ("all marks read, with the clicks (s)", lambda f: f["marks_s"], ""),
        ("all marks read, no clicks (s)", lambda f: f["marks_alone_s"], ""),
        ("tarvolin-recode --check (s)", lambda f: f["check_s"], ""),
        ("marks, no clicks / --check", lambda f: f["marks_alone_s"] / f["check_s"], "goal <= 2"),
        ("marks, with the clicks / --check", lambda f: f["marks_s"] / f["check_s"], ""),
        ("window batch (s)", lambda f: f["batch_alone_s"], ""),
        ("tarvolin-recode (s)", lambda f: f["recode_s"], ""),
        ("window batch / tarvolin-recode", lambda f: f["batch_alone_s"] / f["recode_s"],
         "goal <= 1.2"),
    ]
    for label, value, goal in lines:
        print("%-44s" % label + "".join("%12.2f" % value(f) for _, f in rows) + "   " + goal)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("bin", help="folder of the built programs")
    parser.add_argument("work", help="folder for the corpus and the copies")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--pages", type=int, default=2000)
    parser.add_argument("--site", type=int, nargs="+", metavar="N",
                        help="the window on one folder of N pages (several N: one run each)")
    args = parser.parse_args()

    bin_dir = os.path.abspath(args.bin)
    work = os.path.abspath(args.work)
    if args.site:
        site_figures(bin_dir, work, args.site, args.rounds)
        return
    # One folder: the window reaches its pages through the Open dialog and its
    # folder question, as a user would, and must do so for every page.
    corpus = os.path.join(work, "flat-corpus-%d" % args.pages)
    if not os.path.isdir(corpus):
        subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), corpus,
                        "--pages", str(args.pages), "--folders", "1"], check=True)
    pages = files_under(corpus)
    size = sum(os.path.getsize(p) for p in pages)
    print("corpus: %d pages, %.1f MB, %d rounds" % (len(pages), size / 1e6, args.rounds))

    recode_cli = os.path.join(bin_dir, "tarvolin-recode")
    # The undo journal beside the copies, on their file system, never the user's.
    os.environ["XDG_STATE_HOME"] = os.path.join(work, "state")
    contenders = [
        Contender("cp -r (raw copy floor)", None),
        Contender("safe-replacement floor", lambda d: [os.path.join(bin_dir, "replace_floor"), d]),
        Contender("tarvolin-recode", lambda d: [recode_cli, "--to", "windows-1251", "--recursive",
                                                "--quiet", d], checked=True),
        Contender("tarvolin-recode --no-journal", lambda d: [recode_cli, "--no-journal", "--to",
                                                             "windows-1251", "--recursive",
                                                             "--quiet", d], checked=True),
        Contender("tarvolin-recode --jobs 1", lambda d: [recode_cli, "--jobs", "1", "--to",
                                                         "windows-1251", "--recursive", "--quiet",
                                                         d], checked=True),
        Contender("GNU recode", lambda d: ["recode", "-f", "koi8-r..cp1251"] + files_under(d)),
        Contender("window batch", lambda d: [os.path.join(bin_dir, "window_batch_driver"),
                                             os.path.join(d, "section00"), "windows-1251"],
                  checked=True,
                  reports_own_time=True),
    ]

    copy = os.path.join(work, "copy")
    expected = None
    for round_number in range(args.rounds):
        order = list(contenders)
        random.Random(round_number).shuffle(order)
        for contender in order:
            shutil.rmtree(copy, ignore_errors=True)
            if contender.command is None:
                settle()
                seconds, _ = run(["cp", "-r", corpus, copy])
            else:
                subprocess.run(["cp", "-r", corpus, copy], check=True)
                settle()
                seconds, out = run(contender.command(copy))
                if contender.reports_own_time:
                    seconds = float(out.decode().split()[0])
            contender.seconds.append(seconds)
            if contender.checked:
                result = digest(copy)
                if expected is None:
                    expected = result
                elif result != expected:
                    sys.exit("%s wrote other bytes than the other front end" % contender.name)
        print("round %d done" % (round_number + 1), flush=True)
    shutil.rmtree(copy, ignore_errors=True)

    median = {c.name: statistics.median(c.seconds) for c in contenders}
    print()
    print("%-28s %10s %10s %10s" % ("contender", "median s", "min s", "max s"))
    for c in contenders:
        print("%-28s %10.2f %10.2f %10.2f" % (c.name, median[c.name], min(c.seconds),
                                                max(c.seconds)))
    print()

    def ratio(label, a, b, goal):
        print("%-58s %6.2f   (%s)" % (label, median[a] / median[b], goal))

    ratio("tarvolin-recode / safe-replacement floor", "tarvolin-recode",
          "safe-replacement floor", "goal <= 1.25; stretch < 1")
    ratio("tarvolin-recode --jobs 1 / safe-replacement floor", "tarvolin-recode --jobs 1",
          "safe-replacement floor", "one file at a time")
    ratio("GNU recode / tarvolin-recode", "GNU recode", "tarvolin-recode", "goal >= 1.3")
    ratio("GNU recode / tarvolin-recode --jobs 1", "GNU recode", "tarvolin-recode --jobs 1",
          "one file at a time")
    ratio("tarvolin-recode / tarvolin-recode --no-journal", "tarvolin-recode",
          "tarvolin-recode --no-journal", "the journal's cost")
    ratio("window batch / tarvolin-recode", "window batch", "tarvolin-recode", "goal <= 1.5")
    ratio("window batch / tarvolin-recode --jobs 1", "window batch", "tarvolin-recode --jobs 1",
          "against one file at a time")
    ratio("safe-replacement floor / cp -r", "safe-replacement floor", "cp -r (raw copy floor)",
          "what replacing costs")

    # Memory must not grow with the number of files: half the corpus against all of it.
    half = os.path.join(work, "half")
    print()
    print("%-28s %14s %14s" % ("peak memory (KB)", "half corpus", "whole corpus"))
    for name, command in [("tarvolin-recode", contenders[2].command),
                          ("window batch", contenders[5].command)]:
        peaks = []
        for folder, take in [(half, len(pages) // 2), (copy, len(pages))]:
            shutil.rmtree(folder, ignore_errors=True)
            for page in pages[:take]:
                target = os.path.join(folder, os.path.relpath(page, corpus))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copyfile(page, target)
            peaks.append(max_rss_kb(command(folder)))
            shutil.rmtree(folder, ignore_errors=True)
        print("%-28s %14d %14d" % (name, peaks[0], peaks[1]))


if __name__ == "__main__":
    main()
