#!/usr/bin/env python3
"""Times the window's batch and its undo against tarvolin-recode's, on real pages.

The pages are real Russian documentation pages as Debian ships them (UTF-8
HTML with attributes and LF breaks), gathered into one folder as a user who
keeps a site in one folder would have them; for more pages than the sources
hold, the same pages come again under further names. Each size runs on 2
cores and on all cores (taskset), each contender on a fresh copy:
tarvolin-recode --to windows-1251 --crlf (the window's line-break rule) and
its --undo, and the window offscreen, its pages picked through the real Open
dialog, its batch, then Файл -> "Отменить последнее перекодирование". The
window's output must be byte for byte the command line's, and each undo must
give back the pages as they were. Prints one table row per size and cores,
each figure the median of the rounds (the machine may be shared).
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time


def pages_of(sources):
    found = []
    for source in sources:
        for root, dirs, names in os.walk(source):
            dirs.sort()
            found += [os.path.join(root, n) for n in sorted(names)
                      if n.endswith(".html") and os.path.isfile(os.path.join(root, n))]
    return found


def make_corpus(folder, sources, count):
    if os.path.isdir(folder) and len(os.listdir(folder)) == count:
        return
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    pages = pages_of(sources)
    for i in range(count):
        page = pages[i % len(pages)]
        shutil.copyfile(page, os.path.join(folder, "%05d-%s" % (i, os.path.basename(page))))


def digest(folder):
    total = hashlib.sha256()
    for name in sorted(os.listdir(folder)):
        total.update(name.encode())
        with open(os.path.join(folder, name), "rb") as data:
            total.update(hashlib.sha256(data.read()).digest())
    return total.hexdigest()


def fresh(corpus, work, name):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(corpus, folder)
    state = os.path.join(work, name + "-state")
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(state)
    subprocess.run(["sync"], check=True)
    time.sleep(1)
    return folder, dict(os.environ, XDG_STATE_HOME=state, QT_QPA_PLATFORM="offscreen")


def timed(command, env):
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True, env=env)
    seconds = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit("%s failed (%d): %s" % (command, done.returncode, done.stderr.decode(errors="replace")))
    return seconds, done.stdout.decode(errors="replace")


def measure(bin_dir, corpus, work, cores):
    cpus = ["taskset", "-c", "0,1" if cores == 2 else "0-%d" % (os.cpu_count() - 1)]
    recode = os.path.join(bin_dir, "tarvolin-recode")
    driver = os.path.join(bin_dir, "window_batch_driver")
    before = digest(corpus)

    folder, env = fresh(corpus, work, "cli")
    cli_run, _ = timed(cpus + [recode, "--to", "windows-1251", "--crlf", folder], env)
    cli_out = digest(folder)
    cli_undo, _ = timed(cpus + [recode, "--undo"], env)
    if digest(folder) != before:
        sys.exit("tarvolin-recode --undo did not give the pages back")

    folder, env = fresh(corpus, work, "window")
    _, out = timed(cpus + [driver, folder, "windows-1251"], env)
    if digest(folder) != cli_out:
        sys.exit("the window's pages differ from tarvolin-recode's")

    folder, env = fresh(corpus, work, "window-undo")
    _, out = timed(cpus + [driver, folder, "windows-1251", "--undo"], env)
    values = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
    if digest(folder) != before:
        sys.exit("the window's undo did not give the pages back: %s" % values.get("undo_box"))
    return {
        "cli_run": cli_run, "cli_undo": cli_undo,
        "win_run": float(values["batch_s"]), "win_undo": float(values["undo_s"]),
        "facts": values.get("facts", ""), "undo_box": values.get("undo_box", ""),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin")
    parser.add_argument("work")
    parser.add_argument("--sources", nargs="+", required=True)
    parser.add_argument("--pages", nargs="+", type=int, default=[3400, 20000])
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    args.work = os.path.abspath(args.work)
    args.sources = [os.path.abspath(source) for source in args.sources]
    os.makedirs(args.work, exist_ok=True)
    # --undo takes the newest run of pages below the current folder.
    os.chdir(args.work)
    print("| pages | cores | tarvolin-recode | window batch | batch ÷ recode | recode --undo | "
          "window undo | undo ÷ recode --undo | window undo ÷ window batch | recode undo ÷ run |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for count in args.pages:
        corpus = os.path.join(args.work, "corpus-%d" % count)
        make_corpus(corpus, args.sources, count)
        for cores in (2, os.cpu_count()):
            rounds = [measure(args.bin, corpus, args.work, cores) for _ in range(args.rounds)]
            m = {key: statistics.median(r[key] for r in rounds) if key not in ("facts", "undo_box")
                 else rounds[-1][key] for key in rounds[0]}
            print("| %d | %d | %.2f s | %.2f s | %.2f | %.2f s | %.2f s | %.2f | %.2f | %.2f |" % (
                count, cores, m["cli_run"], m["win_run"], m["win_run"] / m["cli_run"],
                m["cli_undo"], m["win_undo"], m["win_undo"] / m["cli_undo"],
                m["win_undo"] / m["win_run"], m["cli_undo"] / m["cli_run"]), flush=True)
            print("<!-- %s; %s -->" % (m["facts"], m["undo_box"]), flush=True)


if __name__ == "__main__":
    main()
