#!/usr/bin/env python3
"""Accuracy of the content detector on Russian text it was not built from.

Usage: bench/detect_accuracy.py [--pages N] [--excerpts N] [--seed S] DETECT_BENCH [SOURCE...]

Makes whole pages and 8-16-letter excerpts from the sources, encodes each in
Windows-1251, KOI8-R, UTF-8 (pages also in CP866 and ISO-8859-5, and ASCII pages),
asks detect_bench for the answers and counts right, unknown and wrong. A source is
a folder or a file; fortune files (no extension) and .html are read. By default:
the Russian fortunes and the Debian FAQ and developers' reference in Russian
(Debian packages fortunes-ru, debian-faq-ru, developers-reference-ru), which
bench/run_detect.sh unpacks to /tmp/ru-test.
"""

import argparse
import collections
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import russian_text as rt  # noqa: E402

DEFAULT_SOURCES = ["/tmp/ru-test/usr/share/games/fortunes/ru", "/tmp/ru-test/usr/share/doc/debian",
                   "/tmp/ru-test/usr/share/developers-reference/ru"]
PAGE_ENCODINGS = ["windows-1251"] * 4 + ["koi8-r"] * 4 + ["utf-8"] * 2 + ["cp866", "iso8859-5"]
LABEL = {"windows-1251": "windows-1251", "koi8-r": "koi8-r", "utf-8": "utf-8",
         "cp866": "ibm866", "iso8859-5": "iso-8859-5", "ascii": "ascii"}
# What an author without the character in the encoding would have typed.
SUBSTITUTES = {"«": '"', "»": '"', "„": '"', "“": '"', "”": '"', "—": "-", "–": "-",
               "…": "...", "№": "N", "\u00a0": " ", "’": "'", "‘": "'"}


def encode(text, encoding):
    try:
        return text.encode(encoding)
    except UnicodeEncodeError:
        text = "".join(SUBSTITUTES.get(ch, ch) for ch in text)
        return text.encode(encoding, errors="replace")


def paragraphs(sources):
    out = []
    for path in rt.source_files(sources, ("",)):
        name = os.path.basename(path)
        fortune = "fortunes" in path and not name.endswith((".dat", ".u8"))
        if not (fortune or name.endswith(".html")):
            continue
        out += [" ".join(p.split()) for p in rt.read_text(path).replace("%\n", "\n\n").split("\n\n")]
    seen = set()
    return [p for p in out if p and p not in seen and not seen.add(p)
            and sum(ch in rt.CLASS_OF for ch in p) >= 8]


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def page(rng, paras):
    start = rng.randrange(len(paras))
    body = paras[start:start + rng.choice([1, 2, 3, 5, 10, 30])]
    title = escape(body[0][:40])
    parts = ['<!DOCTYPE html>\n<html><head><title>%s</title>\n' % title,
             '<link rel="stylesheet" href="style.css"></head>\n<body class="page">\n']
    for p in body:
        tag = rng.choice(["p", "div", "li", 'p class="note"'])
        parts.append('<%s>%s</%s>\n<a href="next.html">&raquo;</a>\n' % (tag, escape(p),
                                                                         tag.split()[0]))
    parts.append("</body></html>\n")
    return "".join(parts)


def ascii_page(rng, paras):
    return "".join(ch for ch in page(rng, paras) if ord(ch) < 0x80)


def excerpt(rng, paras):
    """A piece of running text from a word start holding 8 to 16 letters, now
    and then between « » or after a dash, as a short sample would stand."""
    while True:
        p = rng.choice(paras)
        starts = [i for i in range(len(p)) if p[i] in rt.CLASS_OF and (i == 0 or p[i - 1] == " ")]
        if starts:
            break
    want = rng.randint(8, 16)
    i, letters = rng.choice(starts), 0
    end = i
    while end < len(p) and letters < want:
        letters += p[end] in rt.CLASS_OF
        end += 1
    text = p[i:end]
    style = rng.random()
    if style < 0.2:
        text = "«%s»" % text
    elif style < 0.35:
        text = "— %s" % text
    return "<p>%s</p>" % escape(text), sum(ch in rt.CLASS_OF for ch in text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, default=20000)
    parser.add_argument("--excerpts", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--records", help="keep the sample records here")
    parser.add_argument("detect_bench")
    parser.add_argument("sources", nargs="*")
    args = parser.parse_args()
    paras = paragraphs(args.sources or DEFAULT_SOURCES)
    if not paras:
        sys.exit("no Russian text found in the sources")
    rng = random.Random(args.seed)
    samples = []  # (kind, encoding, text)
    for _ in range(args.pages):
        samples.append(("page", rng.choice(PAGE_ENCODINGS), page(rng, paras)))
    for _ in range(args.pages // 10):
        samples.append(("page", "ascii", ascii_page(rng, paras)))
    for n in range(args.excerpts):
        text, letters = excerpt(rng, paras)
        if letters < 8:
            continue
        samples.append(("excerpt", ["windows-1251", "koi8-r", "windows-1251", "koi8-r",
                                    "utf-8"][n % 5], text))
    records = args.records or tempfile.mkstemp(suffix=".records")[1]
    with open(records, "wb") as f:
        for kind, encoding, text in samples:
            data = encode(text, "ascii" if encoding == "ascii" else encoding)
            f.write(b"%s %s %d\n" % (kind.encode(), LABEL[encoding].encode(), len(data)))
            f.write(data + b"\n")
    answers = subprocess.run([args.detect_bench, "answers", records], check=True,
                             capture_output=True, text=True).stdout.split("\n")
    tally = collections.defaultdict(collections.Counter)
    wrong = []
    for (kind, encoding, text), answer in zip(samples, answers):
        reading = answer.split()[0]
        outcome = ("right" if reading == LABEL[encoding] else
                   "unknown" if reading == "unknown" else "wrong")
        tally[(kind, LABEL[encoding])][outcome] += 1
        if outcome == "wrong":
            wrong.append((kind, LABEL[encoding], reading, text[:120]))
    print("%d paragraphs of test text" % len(paras))
    print("%-8s %-13s %8s %8s %8s %8s" % ("kind", "encoding", "samples", "right", "unknown",
                                         "wrong"))
    totals = collections.defaultdict(collections.Counter)
    for (kind, label), c in sorted(tally.items()):
        n = sum(c.values())
        totals[kind].update(c)
        print("%-8s %-13s %8d %8d %8d %8d" % (kind, label, n, c["right"], c["unknown"], c["wrong"]))
    for kind, c in sorted(totals.items()):
        n = sum(c.values())
        print("%s: %d samples, wrong %d (%.4f %%), unknown %d (%.2f %%)" % (
            kind, n, c["wrong"], 100.0 * c["wrong"] / n, c["unknown"], 100.0 * c["unknown"] / n))
    for kind, expected, reading, text in wrong[:30]:
        print("WRONG %s %s -> %s: %r" % (kind, expected, reading, text))
    if not args.records:
        os.unlink(records)


if __name__ == "__main__":
    main()
