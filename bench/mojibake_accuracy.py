#!/usr/bin/env python3
"""Measures the repair of double-decoded text on pages it was not tuned on.

Paragraphs of real Russian text are taken from the UTF-8 HTML of the source
folders (Russian documentation packages, not the detector's table source) and
put together into pages:

  clean      pages of clean paragraphs, never to be touched;
  whole      every paragraph damaged the same way;
  paragraph  one paragraph damaged, the rest clean.

Each damage is one way of decoding twice: UTF-8 read as an 8-bit encoding, or
text in one Cyrillic 8-bit encoding read as another. The pages go through
`tarvolin-recode --repair`, in place on a copy, and each
damaged paragraph counts as repaired exactly when it comes back as it was.

Usage: mojibake_accuracy.py BENCH_BIN WORK SOURCE... [--clean N] [--damaged N] [--failures FILE]
"""
import argparse
import html
import os
import random
import re
import shutil
import subprocess
import sys

TAG = re.compile(r"<[^>]*>")
BLOCK = re.compile(r"<(?:p|li|td|th|dd|dt|h[1-6]|pre|title)\b[^>]*>(.*?)</(?:p|li|td|th|dd|dt|h[1-6]|pre|title)>",
                   re.S | re.I)
RUSSIAN = re.compile(r"[А-Яа-яЁё]")

EIGHT_BIT = {
    "windows-1251": "cp1251",
    "koi8-r": "koi8_r",
    "ibm866": "cp866",
    "iso-8859-5": "iso8859_5",
    "x-mac-cyrillic": "mac_cyrillic",
    "koi8-u": "koi8_u",
}
WESTERN = {"windows-1252": "cp1252", "iso-8859-1": "latin-1"}


# Where browsers (and the program) read a byte otherwise than Python's codec.
BROWSER_BYTES = {"mac_cyrillic": {0xFF: "\u20ac"}, "koi8_u": {0xAE: "\u045e", 0xBE: "\u040e"}}


def decode_sloppy(data, codec):
    # Bytes a codec leaves undefined read as the C1 control of their number,
    # as browsers read them.
    if codec == "latin-1":
        return data.decode("latin-1")
    fixed = BROWSER_BYTES.get(codec, {})
    return "".join(fixed.get(data[i]) or data[i:i + 1].decode(codec, errors="ignore") or chr(data[i])
                   for i in range(len(data)))


def encode_browser(text, codec):
    back = {c: b for b, c in BROWSER_BYTES.get(codec, {}).items()}
    return b"".join(bytes([back[c]]) if c in back else c.encode(codec) for c in text)


def damage(text, kind):
    written, read = kind
    if written == "utf-8":
        return decode_sloppy(text.encode("utf-8"), {**EIGHT_BIT, **WESTERN}[read])
    return decode_sloppy(encode_browser(text, EIGHT_BIT[written]), EIGHT_BIT[read])


def kinds(known):
    out = [("utf-8", r) for r in list(EIGHT_BIT) + list(WESTERN) if r in known]
    out += [(w, r) for w in EIGHT_BIT for r in EIGHT_BIT if w != r and w in known and r in known]
    return out


def paragraphs(sources):
    seen = set()
    for source in sources:
        for root, _, names in os.walk(source):
            for name in sorted(names):
                if not name.endswith((".html", ".htm")):
                    continue
                try:
                    text = open(os.path.join(root, name), "rb").read().decode("utf-8")
                except UnicodeDecodeError:
                    continue
                for block in BLOCK.findall(text):
                    para = " ".join(html.unescape(TAG.sub(" ", block)).split())
                    if len(RUSSIAN.findall(para)) >= 4 and para not in seen:
                        seen.add(para)
                        yield para


def already_damaged(para):
    # The sources hold a few dashes decoded twice ("\u00e2\u0080\u0094"): C1
    # controls never stand in clean text.
    return any("\x80" <= c <= "\x9f" for c in para)


def encodable(para, kind):
    written, read = kind
    try:
        if written != "utf-8":
            encode_browser(para, EIGHT_BIT[written])
        return damage(para, kind) != para
    except UnicodeEncodeError:
        return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bench_bin")
    ap.add_argument("work")
    ap.add_argument("sources", nargs="+")
    ap.add_argument("--clean", type=int, default=10000)
    ap.add_argument("--damaged", type=int, default=300, help="pages of each kind and form")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--failures", help="write each damaged paragraph not repaired exactly here")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    found = list(paragraphs(args.sources))
    pool = [p for p in found if not already_damaged(p)]
    print("%d paragraphs of real text; %d more hold damage already and are left out" % (
        len(pool), len(found) - len(pool)))
    if len(pool) < 100:
        sys.exit("too few paragraphs in the sources")
    known = subprocess.run([os.path.join(args.bench_bin, "mojibake_bench"), "--readings"],
                           check=True, capture_output=True, text=True).stdout.split()
    folder = os.path.join(args.work, "mojibake-pages")
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    expected = {}  # page -> (kind label, form, [(damaged, original)...], clean text)
    pages = []

    def write(name, paras):
        # Written as markup: a "<" of the text would otherwise open a tag.
        body = "".join("<p>%s</p>\n" % html.escape(p, quote=False) for p in paras)
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write("<html><body>\n" + body + "</body></html>\n")
        pages.append(path)
        return path

    for i in range(args.clean):
        paras = rng.sample(pool, rng.randint(3, 12))
        expected[write("clean-%05d.htm" % i, paras)] = ("clean", "clean", paras)
    for kind in kinds(known):
        label = "%s read as %s" % kind
        usable = [p for p in pool if encodable(p, kind)]
        if len(usable) < 100:
            # Russian text reads the same both ways (KOI8-R and KOI8-U differ
            # in Ukrainian letters alone): no damage to repair.
            print("%s: %d paragraphs change, left out" % (label, len(usable)))
            continue
        for form in ("whole", "paragraph"):
            for i in range(args.damaged):
                paras = rng.sample(usable, rng.randint(3, 8))
                if form == "whole":
                    shown = [damage(p, kind) for p in paras]
                    hurt = list(range(len(paras)))
                else:
                    at = rng.randrange(len(paras))
                    shown = list(paras)
                    shown[at] = damage(paras[at], kind)
                    hurt = [at]
                name = "%s-%s-%s-%04d.htm" % (kind[0], kind[1], form, i)
                expected[write(name, shown)] = (label, form, paras, hurt)

    listing = os.path.join(args.work, "mojibake-pages.txt")
    with open(listing, "w") as f:
        f.write("\n".join(pages) + "\n")
    # Repaired as a user repairs them: tarvolin-recode --repair on a copy, in
    # place (a page with nothing to repair is left as it is).
    out_folder = os.path.join(args.work, "mojibake-repaired")
    shutil.rmtree(out_folder, ignore_errors=True)
    shutil.copytree(folder, out_folder)
    run = subprocess.run([os.path.join(args.bench_bin, "tarvolin-recode"), "--repair", "--no-journal",
                          "--quiet", out_folder], capture_output=True, text=True)
    if run.returncode not in (0, 1) or run.stderr:
        sys.exit("tarvolin-recode --repair failed (%d): %s" % (run.returncode, run.stderr[:500]))

    rows = {}
    failures = open(args.failures, "w", encoding="utf-8") if args.failures else None
    for path, info in expected.items():
        repaired = open(os.path.join(out_folder, os.path.basename(path)), encoding="utf-8").read()
        got = [html.unescape(p) for p in re.findall(r"<p>(.*?)</p>", repaired)]
        if info[0] == "clean":
            row = rows.setdefault(("clean", "clean"), [0, 0, 0, 0, 0, 0])
            row[0] += 1
            row[4] += got != info[2]
            continue
        label, form, paras, hurt = info
        row = rows.setdefault((label, form), [0, 0, 0, 0, 0, 0])
        row[0] += 1
        for at in range(len(paras)):
            letters = len(RUSSIAN.findall(paras[at]))
            if at in hurt:
                row[1] += 1
                ok = got[at] == paras[at]
                row[2] += ok
                if failures and not ok:
                    failures.write("%s\n  was: %s\n  got: %s\n" % (label, paras[at], got[at]))
                if letters >= 16:
                    row[3] += 1
                    row[5] += ok
            elif got[at] != paras[at]:
                row[4] += 1
                if failures:
                    failures.write("clean run touched\n  was: %s\n  got: %s\n" % (paras[at], got[at]))

    print("| damage | form | pages | damaged runs | repaired exactly | runs of 16+ letters repaired exactly | clean runs touched |")
    print("|---|---|---|---|---|---|---|")
    for (label, form), (n, runs, exact, long_runs, touched, long_exact) in sorted(rows.items()):
        if label == "clean":
            print("| none | clean | %d | — | — | — | %d pages |" % (n, touched))
        else:
            print("| %s | %s | %d | %d | %d (%.1f %%) | %d of %d (%.2f %%) | %d |" % (
                label, form, n, runs, exact, 100.0 * exact / runs, long_exact, long_runs,
                100.0 * long_exact / max(long_runs, 1), touched))


if __name__ == "__main__":
    main()
