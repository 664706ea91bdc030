#!/usr/bin/env python3
"""What a long list costs the window, against the command line's run list.

100,000 real documentation pages (bench/real_pages.py, in UTF-8, Windows-1251
and KOI8-R; hard links under names of their own, so the corpus takes the room
of one copy) stand in one folder. Each round, on 2 cores and on all cores:
  - the window on an empty state folder, its size the floor of the others;
  - the window started with the folder (as `tarvolin FOLDER` lists it), every
    entry's marks read, then closed, which saves the list;
  - the window restoring that list at its next start;
  - the peer: tarvolin-recode --check over the folder against the same over
    one page, its peak memory (the run keeps its list as the window does).
Each drives the real window offscreen (bench/window_list_driver.cpp). With
--before, the same driver built from an older tree runs beside it. Figures are
bytes a page over the empty window (resident and peak), medians with the
least and the most of the rounds; check `uptime` first.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from speed import real_corpus

HERE = os.path.dirname(os.path.abspath(__file__))


def listed_folder(work, source, pages):
    """A folder of pages links to the real pages, named after them."""
    folder = os.path.join(work, "list-%d" % pages)
    if os.path.isdir(folder) and len(os.listdir(folder)) == pages:
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    corpus = real_corpus(work, source)
    real = sorted(os.path.join(r, n) for r, _, names in os.walk(corpus) for n in names)
    for i in range(pages):
        page = real[i % len(real)]
        stem, extension = os.path.splitext(os.path.basename(page))
        os.link(page, os.path.join(folder, "%s-%d%s" % (stem, i, extension)))
    return folder


def drive(driver, cores, *args):
    """The "name value" lines of one run of the driver, as numbers."""
    result = subprocess.run(["taskset", "-c", cores, driver] + list(args), capture_output=True,
                            text=True)
    if result.returncode != 0:
        sys.exit("%s %s failed: %s" % (driver, args, result.stderr))
    return {k: float(v) for k, v in (line.split() for line in result.stdout.splitlines())}


def one_round(driver, cores, folder):
    """empty, start and restore figures of one build."""
    with tempfile.TemporaryDirectory() as empty_state, tempfile.TemporaryDirectory() as state:
        empty = drive(driver, cores, "empty", empty_state)
        start = drive(driver, cores, "start", state, folder)
        restore = drive(driver, cores, "restore", state)
    pages = start["entries"]
    if restore["entries"] != pages:
        sys.exit("restored %d entries of %d" % (restore["entries"], pages))
    row = {"empty_rss_mib": empty["rss_kib"] / 1024}
    for name, run in (("start", start), ("restore", restore)):
        row[name + "_rss_b"] = (run["rss_kib"] - empty["rss_kib"]) * 1024 / pages
        row[name + "_hwm_b"] = (run["hwm_kib"] - empty["hwm_kib"]) * 1024 / pages
        row[name + "_marks_s"] = run["marks_s"]
    # The list alone, before any page is read for its marks (an older driver may not tell).
    row["unread_b"] = ((restore["listed_rss_kib"] - empty["listed_rss_kib"]) * 1024 / pages
                       if "listed_rss_kib" in restore else float("nan"))
    row["list_s"] = start["list_s"]
    row["save_s"] = start["save_s"]
    row["restore_s"] = restore["restore_s"]
    return row


def check_peak_kib(command):
    """The peak resident memory of a --check, which exits 1 when it finds pages at fault."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, capture_output=True, text=True)
    if result.returncode not in (0, 1):
        sys.exit("%s failed: %s" % (command, result.stderr))
    return int(result.stderr.strip().splitlines()[-1])


def peer(recode, cores, folder, one_page):
    """Bytes a page of tarvolin-recode --check's peak over its peak on one page."""
    command = ["taskset", "-c", cores, recode, "--check", "--quiet"]
    many = check_peak_kib(command + [folder])
    one = check_peak_kib(command + [one_page])
    pages = len(os.listdir(folder))
    return (many - one) * 1024 / pages


def spread(values, digits):
    return "%.*f (%.*f–%.*f)" % (digits, statistics.median(values), digits, min(values), digits,
                                 max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("bin", help="folder of the built programs")
    parser.add_argument("work", help="folder for the corpus")
    parser.add_argument("--before", help="folder of a window_list_driver built from an older tree")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--pages", type=int, default=100_000)
    parser.add_argument("--source", default=os.environ.get("REAL_PAGES", "/work/corpora/ru-src"))
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    folder = listed_folder(work, args.source, args.pages)
    one_page = os.path.join(folder, sorted(os.listdir(folder))[0])
    builds = [("now", os.path.join(os.path.abspath(args.bin), "window_list_driver"))]
    if args.before:
        builds.append(("before", os.path.join(os.path.abspath(args.before), "window_list_driver")))
    recode = os.path.join(os.path.abspath(args.bin), "tarvolin-recode")
    all_cores = "0-%d" % (os.cpu_count() - 1)
    with open("/proc/loadavg") as load:
        print("load average at the start: %s" % " ".join(load.read().split()[:3]))
    print("%d pages in one folder, %d rounds" % (args.pages, args.rounds))
    for cores_name, cores in (("2 cores", "0-1"), ("all cores", all_cores)):
        rows = {name: [] for name, _ in builds}
        peers = []
        for _ in range(args.rounds):
            for name, driver in builds:
                rows[name].append(one_round(driver, cores, folder))
            peers.append(peer(recode, cores, folder, one_page))
        print("\n%s (taskset -c %s)" % (cores_name, cores))
        print("| build | empty window MiB | listed: B/page resident | peak | restored: B/page "
              "resident | peak | restored, marks unread: B/page | list s | marks s | save s | "
              "restore s |")
        print("|---|---|---|---|---|---|---|---|---|---|---|")
        for name, _ in builds:
            r = rows[name]
            col = lambda key, digits=0: spread([x[key] for x in r], digits)
            print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                name, col("empty_rss_mib", 1), col("start_rss_b"), col("start_hwm_b"),
                col("restore_rss_b"), col("restore_hwm_b"), col("unread_b"), col("list_s", 2),
                col("start_marks_s", 1), col("save_s", 2), col("restore_s", 2)))
        print("| tarvolin-recode --check (peer), peak | | | %s | | | | | | | |" % spread(peers, 0))
    with open("/proc/loadavg") as load:
        print("\nload average at the end: %s" % " ".join(load.read().split()[:3]))


if __name__ == "__main__":
    main()
