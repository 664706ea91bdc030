#!/usr/bin/env python3
"""The undo journal under load: the cost of an undo against its run, and kills.

undo-speed: 20,000 small KOI8-R pages with upper-case names, converted with
  --lowercase-names and then undone, a fresh tree each round; prints the median,
  least and most seconds of each and checks every page came back.
kills: pages of several hard links (30 MB each) among small ones; tarvolin-recode
  is killed with SIGKILL at a random moment of its run (and, one time in three,
  its undo too); after each kill --list-runs opens the journal, then the tree is
  checked: every name holds its whole old or whole new bytes, one of its two
  spellings only; then --undo must bring every page back. Prints the counts.
"""
import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import time


def koi_page(i, lines):
    head = b"<meta charset=koi8-r>\n%d\n" % i
    line = b"\xf0\xd2\xc9\xd7\xc5\xd4 " + bytes([97 + i % 26]) * 40 + b"\n"
    return head + line * lines


def name(i):
    return "Page%05d.HTM" % i


def run(program, folder, *args, check=True):
    process = subprocess.run([program, *args], cwd=folder, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    if check and process.returncode != 0:
        sys.exit("%s %s failed (%d): %s" % (program, " ".join(args), process.returncode,
                                             process.stderr.decode(errors="replace")))
    return process


def make_tree(folder, pages, lines):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for i in range(pages):
        with open(os.path.join(folder, name(i)), "wb") as out:
            out.write(koi_page(i, lines))


def undo_speed(program, work, pages, rounds):
    tree = os.path.join(work, "site")
    runs, undos = [], []
    for _ in range(rounds):
        make_tree(tree, pages, 40)
        start = time.perf_counter()
        run(program, tree, "--to", "windows-1251", "--lowercase-names", "--quiet", ".")
        runs.append(time.perf_counter() - start)
        start = time.perf_counter()
        run(program, tree, "--undo")
        undos.append(time.perf_counter() - start)
        for i in range(pages):
            with open(os.path.join(tree, name(i)), "rb") as page:
                if page.read() != koi_page(i, 40):
                    sys.exit("page %s did not come back" % name(i))
    for label, times in (("run ", runs), ("undo", undos)):
        print("%s %d pages: median %.2f s (least %.2f, most %.2f)" %
              (label, pages, statistics.median(times), min(times), max(times)))


def kills(program, work, count, seed):
    rng = random.Random(seed)
    tree = os.path.join(work, "site")
    links = os.path.join(work, "links")
    big = 30 * 1024 * 1024 // 48
    shared = {i for i in range(0, 32, 4)}
    sizes = {i: (big if i in shared else 200) for i in range(32)}
    shutil.rmtree(links, ignore_errors=True)
    make_tree(tree, 0, 0)
    os.makedirs(links)
    original = {}
    for i, lines in sizes.items():
        original[i] = koi_page(i, lines)
        with open(os.path.join(tree, name(i)), "wb") as out:
            out.write(original[i])
        if i in shared:
            for extra in "ab":
                os.link(os.path.join(tree, name(i)), os.path.join(links, "%d%s" % (i, extra)))
    convert = ["--to", "windows-1251", "--lowercase-names", "--quiet", "."]
    start = time.perf_counter()
    run(program, tree, *convert)
    full = time.perf_counter() - start
    converted = {i: open(os.path.join(tree, name(i).lower()), "rb").read() for i in sizes}
    run(program, tree, "--undo")

    def check():
        now_new = 0
        for i in sizes:
            old, new = os.path.join(tree, name(i)), os.path.join(tree, name(i).lower())
            if os.path.exists(old) == os.path.exists(new):
                sys.exit("%s under both names or none" % name(i))
            data = open(old if os.path.exists(old) else new, "rb").read()
            if data not in (original[i], converted[i]):
                sys.exit("%s is cut: %d bytes" % (name(i), len(data)))
            now_new += data == converted[i]
            if i in shared:
                for extra in "ab":
                    if open(os.path.join(links, "%d%s" % (i, extra)), "rb").read() != data:
                        sys.exit("%s: its other names differ" % name(i))
        return now_new

    def start_and_kill(*args):
        child = subprocess.Popen([program, *args], cwd=tree, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, full))
        child.send_signal(signal.SIGKILL)
        child.wait()

    inside = rolled_back = undo_kills = 0
    for k in range(count):
        start_and_kill(*convert)
        listed = run(program, tree, "--list-runs")
        rolled_back += listed.stderr.count(b"rolled back ")
        now_new = check()
        inside += 0 < now_new < len(sizes)
        if k % 3 == 2:
            start_and_kill("--undo")
            undo_kills += 1
            run(program, tree, "--list-runs")
            check()
        undo = run(program, tree, "--undo", check=False)
        if undo.returncode != 0 and b"no run to undo" not in undo.stderr:
            sys.exit("undo failed: %s" % undo.stderr.decode(errors="replace"))
        for i in sizes:
            if open(os.path.join(tree, name(i)), "rb").read() != original[i]:
                sys.exit("%s did not come back after kill %d" % (name(i), k + 1))
    print("kills of a run: %d (%d inside it, leaving pages old and new); kills of an undo: %d;"
          " pages rolled back by the next opening: %d; cut pages: 0; lost pages: 0"
          % (count, inside, undo_kills, rolled_back))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["undo-speed", "kills"])
    parser.add_argument("bin", help="folder of the built tarvolin-recode")
    parser.add_argument("work", help="work folder (removed and made again)")
    parser.add_argument("--pages", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--kills", type=int, default=100)
    parser.add_argument("--seed", type=int, default=18)
    options = parser.parse_args()
    program = os.path.join(os.path.abspath(options.bin), "tarvolin-recode")
    work = os.path.abspath(options.work)
    os.makedirs(work, exist_ok=True)
    os.environ["XDG_STATE_HOME"] = os.path.join(work, "state")
    shutil.rmtree(os.environ["XDG_STATE_HOME"], ignore_errors=True)
    if options.what == "undo-speed":
        undo_speed(program, work, options.pages, options.rounds)
    else:
        kills(program, work, options.kills, options.seed)


if __name__ == "__main__":
    main()
