#!/usr/bin/env python3
"""Speed near the machine's limit, every figure against its reference in the
same run, on the same files:

  filter     one 100 MB page through `tarvolin-recode --to ENC -`, from a
             file and through a pipe, against `iconv`, `uconv`, `cat`,
             `cat | cat` and memcpy: Windows-1251 -> KOI8-R, Windows-1251 ->
             UTF-8, UTF-8 -> Windows-1251, KOI8-R -> UTF-8; on real Russian
             documentation pages joined as they come (bench/fetch_real_pages.sh)
             and on the synthetic page of bench/make_corpus.py;
  large      200 pages of 1 MB in place against the safe-replacement floor;
  small      5,000 small pages with and without the journal against the floor;
  memory     max RSS of a run over 1k, 10k and 50k small pages;
  journal    10,000 and 100,000 small pages in 100 folders, journal on (and
             durable), against the floor that flushes (read, write a
             temporary file, flush it, rename; each folder flushed once) run
             over the folders through `xargs -P`, on 1, 4 and all the cores
             this script may use, `--jobs` as many; each journaled run then
             undone, its time and peak memory against the run's;
  check      `--check` over 20,000 pages in eleven languages
             (bench/mixed_pages.py) against `enca -L ru` on the same files,
             through `xargs -P` on the same cores;
  undo       a run over 20,000 small pages with lower-cased names, then its
             undo: time and peak memory of each.

The cores are those the script may use (taskset it to fewer); the load
average is stated with each table.

Each timing is the median of --rounds runs on fresh copies. Usage:
speed.py BIN_DIR WORK [--rounds N] [--only filter,large,small,memory,journal,check,undo]
[--real-source FOLDER]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_common import big_page, fresh_copy

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command, stdin_path=None, stdout_path=os.devnull, env=None, allow_status=(0,)):
    """Wall seconds, CPU seconds and peak memory (MiB) of one child."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    stdout = open(stdout_path, "wb")
    # The peak is taken by GNU time, one step away: a child forked from this
    # process starts its peak at this process's size, which outgrows a small
    # run's own once the page lists are made.
    peak_report = tempfile.NamedTemporaryFile(prefix="speed-peak-", delete=False)
    peak_report.close()
    command = ["/usr/bin/time", "-f", "%M", "-o", peak_report.name] + list(command)
    start = time.perf_counter()
    child = subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    err = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    stdout.close()
    if stdin_path:
        stdin.close()
    code = os.waitstatus_to_exitcode(status)
    if code not in allow_status:
        sys.exit("%s failed (%d): %s" % (" ".join(command), code, err[:500]))
    with open(peak_report.name) as report:
        peak_kib = int(report.read().split()[-1])
    os.unlink(peak_report.name)
    return wall, usage.ru_utime + usage.ru_stime, peak_kib / 1024.0


def median_of(rounds, prepare, command_of, allow_status=(0,)):
    walls, cpus, peaks = [], [], []
    for _ in range(rounds):
        args = prepare()
        wall, cpu, peak = run(*command_of(args), allow_status=allow_status)
        walls.append(wall)
        cpus.append(cpu)
        peaks.append(peak)
    return statistics.median(walls), statistics.median(cpus), max(peaks)


def make_corpus(folder, pages, small, extra=()):
    if os.path.isdir(folder) and len(os.listdir(folder)) > 0:
        return
    os.makedirs(folder, exist_ok=True)
    command = [sys.executable, os.path.join(HERE, "make_corpus.py"), "--pages", str(pages),
               "--folders", "1", "--all-declared", folder]
    if small:
        command.insert(2, "--small")
    subprocess.run(command + list(extra), check=True, stdout=subprocess.DEVNULL)


def pages_under(folder):
    return sorted(os.path.join(r, n) for r, _, names in os.walk(folder) for n in names)


def real_corpus(work, source):
    """The real pages in each of UTF-8, Windows-1251 and KOI8-R, each page as a
    legacy site would hold it (bench/real_pages.py)."""
    corpus = os.path.join(work, "real-pages")
    if not os.path.isdir(corpus):
        subprocess.run([os.path.join(HERE, "fetch_real_pages.sh"), source], check=True)
        subprocess.run([sys.executable, os.path.join(HERE, "real_pages.py"), corpus, source],
                       check=True, stdout=subprocess.DEVNULL)
    return corpus


def holds_c1_control(data, encoding):
    """U+0080 to U+009F, which a page in an 8-bit encoding cannot hold and no
    reference can stand for: the filter rightly stops at such a page."""
    text = data.decode({"windows-1251": "cp1251", "koi8-r": "koi8_r"}.get(encoding, encoding))
    return any(0x80 <= ord(c) <= 0x9F for c in text)


def joined_real_page(path, corpus, size, encoding):
    """The real pages in encoding joined in name order as they are, whole, and
    the join repeated to at least size bytes; pages holding a C1 control (a
    few, text decoded twice) are left out in every encoding alike."""
    if os.path.exists(path) and os.path.getsize(path) >= size:
        return
    names = sorted(os.listdir(os.path.join(corpus, "utf-8")))
    keep = [n for n in names
            if not holds_c1_control(open(os.path.join(corpus, "utf-8", n), "rb").read(), "utf-8")]
    text = b"".join(open(os.path.join(corpus, encoding, n), "rb").read() for n in keep)
    with open(path, "wb") as out:
        written = 0
        while written < size:
            out.write(text)
            written += len(text)


def page_facts(path):
    """The share of Cyrillic letters among the bytes, the line breaks, and how
    many tags carry attributes, of a page in Windows-1251."""
    data = open(path, "rb").read(8 << 20)
    cyrillic = sum(data.count(bytes([b])) for b in range(0xC0, 0x100)) + data.count(b"\xa8") + \
        data.count(b"\xb8")
    tags = data.count(b"<")
    with_attributes = len([t for t in data.split(b"<")[1:] if b"=" in t.split(b">", 1)[0]])
    breaks = "CR LF" if data.count(b"\r\n") * 2 > data.count(b"\n") else "LF"
    return "%.0f %% Cyrillic letters, %s breaks, %.0f %% of tags with attributes" % (
        100.0 * cyrillic / len(data), breaks, 100.0 * with_attributes / max(tags, 1))


def memcpy_seconds(floor, page):
    out = subprocess.run([floor, page], check=True, capture_output=True, text=True).stdout
    return float(out.split()[0])


def load_stated():
    return "load average %.1f, %d cores" % (os.getloadavg()[0], len(os.sched_getaffinity(0)))


def table(title, header, rows):
    print("\n" + title + "\n")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(row) + " |")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin_dir")
    ap.add_argument("work")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--only", default="filter,large,small,memory,journal,check,undo")
    ap.add_argument("--journal-pages", default="10000,100000",
                    help="the page counts of the journal section")
    ap.add_argument("--big-rounds", type=int, default=None,
                    help="rounds for the 100,000 pages (default: --rounds)")
    ap.add_argument("--big-cores", default=None,
                    help="core counts for the 100,000 pages, of 1, 4 and all (default: each)")
    ap.add_argument("--real-source", default=os.environ.get("REAL_PAGES", "/work/corpora/ru-src"),
                    help="folder of real UTF-8 pages (bench/fetch_real_pages.sh fills it)")
    args = ap.parse_args()
    only = set(args.only.split(","))
    recode = os.path.join(args.bin_dir, "tarvolin-recode")
    floor = os.path.join(args.bin_dir, "replace_floor")
    # Absolute: a relative XDG_STATE_HOME is ignored, and the journals of every
    # run would pile up in the real home instead.
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    state = os.path.join(work, "state")
    env = dict(os.environ, XDG_STATE_HOME=state)

    if "filter" in only:
        memcpy = os.path.join(args.bin_dir, "memcpy_floor")
        sources = os.path.join(work, "speed-sources")
        make_corpus(sources, 400, False)
        src = pages_under(sources)
        real = real_corpus(work, args.real_source)
        pages = {}
        for encoding in ("windows-1251", "koi8-r", "utf-8"):
            pages["real", encoding] = os.path.join(work, "page-100mb-real-%s.htm" % encoding)
            joined_real_page(pages["real", encoding], real, 100 << 20, encoding)
            pages["synthetic", encoding] = os.path.join(work, "page-100mb-%s.htm" % encoding)
            big_page(pages["synthetic", encoding], src, 100 << 20, encoding)
        out = os.path.join(work, "filter-out")
        file_rows, pipe_rows = [], []
        started = load_stated()
        for kind in ("real", "synthetic"):
            for label, source, target, iconv_from, iconv_to in [
                    ("Windows-1251 → KOI8-R", "windows-1251", "koi8-r", "CP1251", "KOI8-R"),
                    ("Windows-1251 → UTF-8", "windows-1251", "utf-8", "CP1251", "UTF-8"),
                    ("UTF-8 → Windows-1251", "utf-8", "windows-1251", "UTF-8", "CP1251"),
                    ("KOI8-R → UTF-8", "koi8-r", "utf-8", "KOI8-R", "UTF-8")]:
                page = pages[kind, source]
                mb = os.path.getsize(page) / 1e6
                none = lambda: None
                mine = median_of(args.rounds, none,
                                 lambda _: ([recode, "--to", target, "-"], page, out, env))
                iconv = median_of(args.rounds, none, lambda _: (
                    ["iconv", "-c", "-f", iconv_from, "-t", iconv_to], page, out))
                uconv = median_of(args.rounds, none, lambda _: (
                    ["uconv", "-c", "-f", iconv_from, "-t", iconv_to], page, out))
                cat = median_of(args.rounds, none, lambda _: (["cat"], page, out))
                piped = median_of(args.rounds, none, lambda _: (
                    ["bash", "-c", 'cat "$0" | "$1" --to "$2" -', page, recode, target],
                    None, out, env))
                cat_cat = median_of(args.rounds, none, lambda _: (
                    ["bash", "-c", 'cat "$0" | cat', page], None, out))
                copy = memcpy_seconds(memcpy, page)
                file_rows.append([
                    kind, label, "%.3f s (%.0f MB/s), CPU %.3f s, peak %.0f MiB" % (
                        mine[0], mb / mine[0], mine[1], mine[2]),
                    "%.3f s" % iconv[0], "%.3f s" % uconv[0], "%.3f s" % cat[0],
                    "%.3f s (%.0f MB/s)" % (copy, mb / copy),
                    "**%.2f×** / %.2f×" % (iconv[0] / mine[0], uconv[0] / mine[0])])
                pipe_rows.append([kind, label, "%.3f s (%.0f MB/s)" % (piped[0], mb / piped[0]),
                                  "%.3f s" % cat_cat[0], "**%.2f×**" % (piped[0] / cat_cat[0])])
        title = "one page of %.0f MB, median of %d; %s at the start, %s at the end" % (
            os.path.getsize(pages["real", "windows-1251"]) / 1e6, args.rounds, started,
            load_stated())
        print("\nReal page: %s; synthetic page: %s" % (
            page_facts(pages["real", "windows-1251"]), page_facts(pages["synthetic", "windows-1251"])))
        table("Filter from a file, " + title,
              ["page", "direction", "`tarvolin-recode --to ENC - < page`", "`iconv`", "`uconv`",
               "`cat`", "memcpy", "`iconv` / `uconv` ÷ Tarvolin (goal ≥ 6)"], file_rows)
        table("Filter through a pipe (`cat page \\| …`), " + title,
              ["page", "direction", "`cat page \\| tarvolin-recode --to ENC -`",
               "`cat page \\| cat`", "÷ `cat \\| cat` (goal ≤ 1.3)"], pipe_rows)

    def in_place(title, corpus, contenders):
        copy = os.path.join(work, "speed-copy")
        results = {}
        for label, command in contenders:
            results[label] = median_of(args.rounds, lambda: fresh_copy(corpus, copy, sync=True),
                                       lambda d, c=command: (c(d), None, os.devnull, env))
        base = results[contenders[0][0]]
        rows = [[label, "%.3f s" % wall, "%.3f s" % cpu, "%.2f×" % (wall / base[0]),
                 "%.2f×" % (cpu / max(base[1], 1e-9))]
                for label, (wall, cpu, _) in results.items()]
        table(title, ["contender", "wall (median)", "CPU", "wall ÷ floor", "CPU ÷ floor"], rows)

    if "large" in only:
        sources = os.path.join(work, "speed-sources")
        make_corpus(sources, 400, False)
        corpus = os.path.join(work, "speed-200-1mb")
        if not os.path.isdir(corpus):
            os.makedirs(corpus)
            for i in range(200):
                big_page(os.path.join(corpus, "page%03d.htm" % i), pages_under(sources)[i:] +
                         pages_under(sources)[:i], 1 << 20, "windows-1251")
        in_place("200 pages of about 1 MB in place, median of %d" % args.rounds, corpus,
                 [("safe-replacement floor", lambda d: [floor, d]),
                  ("`tarvolin-recode --to koi8-r`", lambda d: [recode, "--to", "koi8-r", "--quiet", "--recursive", d])])
    if "small" in only:
        corpus = os.path.join(work, "speed-5000-small")
        make_corpus(corpus, 5000, True)
        in_place("5,000 small pages in place, median of %d" % args.rounds, corpus,
                 [("safe-replacement floor", lambda d: [floor, d]),
                  ("`tarvolin-recode --to koi8-r` (journal on)",
                   lambda d: [recode, "--to", "koi8-r", "--quiet", "--recursive", d]),
                  ("`tarvolin-recode --to koi8-r --no-journal`",
                   lambda d: [recode, "--to", "koi8-r", "--quiet", "--no-journal", "--recursive", d])])
    if "memory" in only:
        rows = []
        for pages in (1000, 10000, 50000):
            corpus = os.path.join(work, "speed-%d-tiny" % pages)
            make_corpus(corpus, pages, True)
            copy = fresh_copy(corpus, os.path.join(work, "speed-copy"), sync=True)
            # A page the run leaves (one reading otherwise) exits 1: the peak still counts.
            _, _, peak = run([recode, "--to", "koi8-r", "--quiet", "--recursive", copy], env=env,
                             allow_status=(0, 1))
            rows.append(["%d" % pages, "%.1f MB" % peak])
        table("Peak memory of `tarvolin-recode --to koi8-r` by page count", ["pages", "max RSS"], rows)

    cores = len(os.sched_getaffinity(0))
    core_counts = sorted({c for c in (1, 4, cores) if c <= cores})
    first_cores = sorted(os.sched_getaffinity(0))

    def on_cores(count, command):
        """command pinned to the first count cores this script may use."""
        return ["taskset", "-c", ",".join(str(c) for c in first_cores[:count])] + command

    if "journal" in only:
        rows = []
        undo_rows = []
        started = load_stated()
        for pages in [int(n) for n in args.journal_pages.split(",")]:
            corpus = os.path.join(work, "speed-%d-journal" % pages)
            if not os.path.isdir(corpus):
                os.makedirs(corpus)
                subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), "--small",
                                "--pages", str(pages), "--folders", "100", "--all-declared",
                                corpus], check=True, stdout=subprocess.DEVNULL)
            rounds = args.rounds if pages < 100000 or args.big_rounds is None else args.big_rounds
            # One tree, worked on in place round after round: a fresh copy of
            # 100,000 files a round (and the removal of the last, slow on a
            # disk mounted with discard) outlasted the rounds themselves. Every
            # timed round converts every page, to whichever 8-bit encoding the
            # tree is not in; a journaled round is undone (untimed) after, and
            # the floor rewrites the same bytes, so neither moves the tree.
            shutil.rmtree(state, ignore_errors=True)
            tree = JournalTree(recode, corpus, env)
            counts = core_counts
            if pages >= 100000 and args.big_cores:
                asked = {cores if c == "all" else int(c) for c in args.big_cores.split(",")}
                counts = [c for c in core_counts if c in asked]
            for count in counts:
                floor_round = lambda: on_cores(count, [
                    "bash", "-c", 'ls -d "$0"/*/ | xargs -P "$1" -n 1 "$2" --sync', corpus,
                    str(count), floor])
                contenders = [
                    ("floor that flushes, `xargs -P %d`" % count, floor_round, None),
                    ("`tarvolin-recode --jobs %d` (journal on)" % count,
                     lambda: on_cores(count, tree.convert(count)), "undo"),
                    ("`--jobs %d --no-journal`" % count,
                     lambda: on_cores(count, tree.convert(count, "--no-journal")), "flip")]
                results = []
                undos = []
                for _, command, after in contenders:
                    walls, cpus, peaks = [], [], []
                    for _ in range(rounds):
                        subprocess.run(["sync"])
                        wall, cpu, peak = run(command(), env=env, allow_status=(0, 1))
                        walls.append(wall)
                        cpus.append(cpu)
                        peaks.append(peak)
                        if after == "undo":
                            subprocess.run(["sync"])
                            undos.append(tree.undo(count, on_cores))
                        elif after == "flip":
                            tree.flip()
                    results.append((statistics.median(walls), statistics.median(cpus), max(peaks)))
                base = results[0][0]
                for (label, _, _), (wall, cpu, _) in zip(contenders, results):
                    rows.append(["%d" % pages, "%d" % count, label, "%.3f s" % wall,
                                 "%.3f s" % cpu, "**%.2f×**" % (wall / base)])
                journaled = results[1]
                undo_wall = statistics.median(u[0] for u in undos)
                undo_peak = max(u[2] for u in undos)
                undo_rows.append(["%d" % pages, "%d" % count,
                                  "%.3f s, %.1f MB" % (journaled[0], journaled[2]),
                                  "%.3f s (**%.2f×**)" % (undo_wall, undo_wall / journaled[0]),
                                  "%.1f MB (**%+.1f MB**)" % (undo_peak,
                                                             undo_peak - journaled[2])])
            tree.settle()
        table("Small pages with the journal against the floor that flushes, median of %d "
              "(100,000 pages: %d); %s at the start, %s at the end" % (
                  args.rounds, args.big_rounds or args.rounds, started, load_stated()),
              ["pages", "cores", "contender", "wall", "CPU", "÷ floor (goal ≤ 1.0)"], rows)
        table("Each journaled run of that table undone (`--undo --jobs N`, untimed there): "
              "median wall, peak memory of the most",
              ["pages", "cores", "run: wall, peak", "undo: wall (÷ run, goal ≤ 1.0)",
               "undo: peak (− run, goal ≤ +2 MB)"], undo_rows)

    if "check" in only:
        corpus = os.path.join(work, "mixed-20000")
        if not os.path.isdir(corpus):
            subprocess.run([sys.executable, os.path.join(HERE, "mixed_pages.py"), corpus,
                            "--pages", "20000"], check=True, stdout=subprocess.DEVNULL)
        size = sum(os.path.getsize(p) for p in pages_under(corpus)) / 1e6
        rows = []
        started = load_stated()
        for count in core_counts:
            mine = median_of(args.rounds, lambda: None, lambda _: (on_cores(count, [
                recode, "--check", "--quiet", "--recursive", "--jobs", str(count), corpus]),
                None, os.devnull, env), allow_status=(0, 1))
            enca = median_of(args.rounds, lambda: None, lambda _: (on_cores(count, [
                "bash", "-c", 'find "$0" -type f -print0 | xargs -0 -P "$1" -n 200 enca -L ru',
                corpus, str(count)]), None, os.devnull), allow_status=(0, 123))
            rows.append(["%d" % count, "%.3f s (%.0f MB/s)" % (mine[0], size / mine[0]),
                         "%.3f s" % enca[0], "**%.2f×**" % (mine[0] / enca[0])])
        table("`--check` over 20,000 pages in eleven languages (%.0f MB), median of %d; "
              "%s at the start, %s at the end" % (size, args.rounds, started, load_stated()),
              ["cores", "`tarvolin-recode --check --jobs N`", "`enca -L ru` (`xargs -P N`)",
               "÷ enca (goal ≤ 1.0)"], rows)
        # Every page is clean text in its own language: each "mojibake" is a false alarm.
        out = subprocess.run([recode, "--check", "--quiet", "--recursive", corpus], env=env,
                             capture_output=True, text=True).stdout
        alarms = {}
        for line in out.splitlines():
            if line.startswith("mojibake "):
                path = line[len("mojibake "):].split(": ")[0]
                language = os.path.basename(os.path.dirname(path))
                alarms[language] = alarms.get(language, 0) + 1
        languages = sorted(os.listdir(corpus))
        table("Pages of that set `--check` calls mojibake (all clean: each a false alarm)",
              languages, [["%d" % alarms.get(language, 0) for language in languages]])

    if "undo" in only:
        corpus = os.path.join(work, "speed-20000-undo")
        if not os.path.isdir(corpus):
            os.makedirs(corpus)
            subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), "--small",
                            "--pages", "20000", "--folders", "40", "--all-declared", corpus],
                           check=True, stdout=subprocess.DEVNULL)
        copy = os.path.join(work, "speed-copy")
        runs, undos = [], []
        started = load_stated()
        for _ in range(args.rounds):
            fresh_copy(corpus, copy, sync=True)
            runs.append(run([recode, "--to", "koi8-r", "--lowercase-names", "--quiet",
                             "--recursive", copy], env=env, allow_status=(0, 1)))
            undos.append(run([recode, "--undo", "--quiet"], env=env))
        median = lambda values, k: statistics.median(v[k] for v in values)
        table("A run over 20,000 small pages (lower-cased names) and its undo, median of %d, "
              "`--jobs` %d; %s at the start, %s at the end" % (
                  args.rounds, convert_jobs(), started, load_stated()),
              ["", "wall", "CPU", "peak memory"],
              [["run", "%.3f s" % median(runs, 0), "%.3f s" % median(runs, 1),
                "%.1f MB" % max(r[2] for r in runs)],
               ["undo", "%.3f s (**%.2f×** the run)" % (median(undos, 0),
                                                      median(undos, 0) / median(runs, 0)),
                "%.3f s" % median(undos, 1), "%.1f MB (%+.1f MB)" % (
                    max(u[2] for u in undos), max(u[2] for u in undos) - max(r[2] for r in runs))]])


class JournalTree:
    """A tree of small pages converted in place round after round, each round
    to the 8-bit encoding it is not in (every page then converts), a journaled
    round undone after: no copy of the tree is made between rounds."""

    TARGETS = ("koi8-r", "windows-1251")

    def __init__(self, recode, folder, env):
        self.recode, self.folder, self.env = recode, folder, env
        # Whatever an earlier bench left it in: every page KOI8-R.
        run([recode, "--to", "koi8-r", "--quiet", "--recursive", "--no-journal", folder],
            env=env, allow_status=(0, 1))
        self.now = 0

    def convert(self, jobs, *more):
        return [self.recode, "--to", self.TARGETS[1 - self.now], "--quiet", "--recursive",
                "--jobs", str(jobs)] + list(more) + [self.folder]

    def flip(self):
        self.now = 1 - self.now

    def undo(self, jobs, on_cores):
        """The newest run undone: wall, CPU, peak."""
        runs = sorted(os.listdir(os.path.join(self.env["XDG_STATE_HOME"], "tarvolin", "undo")))
        return run(on_cores(jobs, [self.recode, "--undo", runs[-1], "--quiet", "--jobs",
                                   str(jobs)]), env=self.env)

    def settle(self):
        """Back in KOI8-R for the next bench."""
        if self.now != 0:
            run([self.recode, "--to", "koi8-r", "--quiet", "--recursive", "--no-journal",
                 self.folder], env=self.env, allow_status=(0, 1))
            self.now = 0


def convert_jobs():
    """The program's default --jobs."""
    return 4


if __name__ == "__main__":
    main()
