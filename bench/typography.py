#!/usr/bin/env python3
"""Checks that pages read the same after conversion, and times it.

For each target (Windows-1251, KOI8-R, UTF-8) the corpus is copied afresh and
converted by tarvolin-recode; every page is then decoded by its declaration
before and after, its references and escapes resolved where they stand
(&#N; in HTML, \\uXXXX in <script>, CSS escapes in <style>), and the texts
compared, declarations and line breaks aside (every page is written back
with CR LF). The same is done with --letters-only, the byte
maps alone, for comparison. Then both are timed, median of the rounds, each on
a fresh copy. Decoding here uses Python's codecs, not the program's tables.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import time

from bench_common import fresh_copy

CODECS = {"windows-1251": "cp1251", "cp1251": "cp1251", "x-cp1251": "cp1251",
          "koi8-r": "koi8_r", "koi": "koi8_r", "koi8": "koi8_r", "koi8_r": "koi8_r",
          "cskoi8r": "koi8_r", "utf-8": "utf-8", "utf8": "utf-8", "unicode-1-1-utf-8": "utf-8"}
TARGETS = ["windows-1251", "koi8-r", "utf-8"]
LABEL = re.compile(rb"charset\s*=\s*[\"']?([A-Za-z0-9_-]+)", re.I)
XML = re.compile(rb"^(?:\xef\xbb\xbf)?<\?xml\s[^>]*?encoding\s*=\s*[\"']([A-Za-z0-9_-]+)")
RAW = re.compile(r"<(script|style)\b[^>]*>(.*?)</\1", re.I | re.S)
HTML_REF = re.compile(r"&#(?:([0-9]+)|[xX]([0-9A-Fa-f]+));")
JS_ESC = re.compile(r"\\u([dD][89abAB][0-9A-Fa-f]{2})\\u([dD][c-fC-F][0-9A-Fa-f]{2})"
                    r"|\\u([0-9A-Fa-f]{4})|\\(.)", re.S)
CSS_ESC = re.compile(r"\\([0-9A-Fa-f]{1,6})[ \t\r\n\f]?|\\(.)", re.S)


def codec_of(data):
    """The Python codec of the page's last declaration (an XML one counts first)."""
    labels = [m.group(1) for m in XML.finditer(data)] + [m.group(1) for m in LABEL.finditer(data)]
    for label in reversed(labels):
        codec = CODECS.get(label.decode().lower())
        if codec:
            return codec
    return None


def undeclared(text):
    """The text with every declaration's label blanked out."""
    text = re.sub(r"(charset\s*=\s*[\"']?)[A-Za-z0-9_-]+", r"\1*", text, flags=re.I)
    return re.sub(r"(encoding\s*=\s*[\"'])[A-Za-z0-9_-]+", r"\1*", text)


def js_unescape(m):
    if m.group(1):
        high, low = int(m.group(1), 16), int(m.group(2), 16)
        return chr(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00))
    return chr(int(m.group(3), 16)) if m.group(3) else m.group(4)


def css_unescape(m):
    return chr(int(m.group(1), 16)) if m.group(1) else m.group(2)


def reading(data):
    codec = codec_of(data)
    text = data.decode(codec)
    if text.startswith("\ufeff"):
        text = text[1:]
    out, at = [], 0
    for m in RAW.finditer(text):
        out.append(HTML_REF.sub(lambda r: chr(int(r.group(1) or r.group(2), 16 if r.group(2) else 10)),
                                text[at:m.start(2)]))
        escape = JS_ESC if m.group(1).lower() == "script" else CSS_ESC
        out.append(escape.sub(js_unescape if escape is JS_ESC else css_unescape, m.group(2)))
        at = m.end(2)
    out.append(HTML_REF.sub(lambda r: chr(int(r.group(1) or r.group(2), 16 if r.group(2) else 10)),
                            text[at:]))
    return undeclared("".join(out)).replace("\r\n", "\n"), codec


def pages(folder):
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            yield os.path.join(root, name)


def convert(recode, work, target, extra):
    start = time.perf_counter()
    done = subprocess.run([recode, "--quiet", "--recursive", "--to", target, *extra, work],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    skipped = done.stdout.count("skipped ")
    return seconds, skipped


def compare(corpus, work, recode, extra, targets):
    """Pages that read the same, per direction."""
    before = {os.path.relpath(p, corpus): reading(open(p, "rb").read()) for p in pages(corpus)}
    result = {}
    for target in targets:
        fresh_copy(corpus, work)
        _, skipped = convert(recode, work, target, extra)
        for path in pages(work):
            text, codec = before[os.path.relpath(path, work)]
            try:
                after, _ = reading(open(path, "rb").read())
            except UnicodeDecodeError:
                after = None
            key = (codec, CODECS[target])
            if key[0] == key[1] or codec not in (CODECS[t] for t in targets):
                continue
            same, total = result.get(key, (0, 0))
            result[key] = (same + (after == text), total + 1)
        result[("skipped", target)] = (skipped, 0)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("bin", help="folder of the built programs")
    parser.add_argument("work", help="folder for the corpus and the copies")
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--corpus", help="a folder of pages to use instead of generated ones")
    args = parser.parse_args()
    recode = os.path.join(args.bin, "tarvolin-recode")
    corpus = args.corpus or os.path.join(args.work, "typography-%d" % args.pages)
    work = os.path.join(args.work, "copy")
    if not os.path.isdir(corpus):
        subprocess.run(["python3", os.path.join(os.path.dirname(__file__), "make_corpus.py"),
                        "--typography", "--pages", str(args.pages), corpus], check=True)

    # The byte maps know only the two 8-bit encodings.
    for name, extra, targets in (("characters", [], TARGETS),
                                 ("--letters-only", ["--letters-only"], TARGETS[:2])):
        print("reads the same after conversion, %s:" % name)
        for key, (same, total) in sorted(compare(corpus, work, recode, extra, targets).items()):
            if key[0] == "skipped":
                print("  to %-12s skipped %d" % (key[1], same))
            else:
                print("  %-7s -> %-7s %5d of %5d pages (%.1f %%)" % (key + (same, total, 100.0 * same / total)))

    # Timed on the Windows-1251 pages to KOI8-R, which both paths convert.
    timed = os.path.join(args.work, os.path.basename(os.path.normpath(corpus)) + "-cp1251")
    if not os.path.isdir(timed):
        for path in pages(corpus):
            if codec_of(open(path, "rb").read()) == "cp1251":
                target = os.path.join(timed, os.path.relpath(path, corpus))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy(path, target)
    count = sum(1 for _ in pages(timed))
    megabytes = sum(os.path.getsize(p) for p in pages(timed)) / 1e6
    print("time, %d Windows-1251 pages (%.1f MB) to KOI8-R, median of %d rounds on fresh copies:"
          % (count, megabytes, args.rounds))
    floor = [os.path.join(args.bin, "replace_floor")]
    contenders = (("safe-replacement floor", floor), ("tarvolin-recode", []),
                  ("tarvolin-recode --letters-only", ["--letters-only"]))
    medians = {}
    for name, extra in contenders:
        times = []
        for _ in range(args.rounds):
            fresh_copy(timed, work)
            os.sync()
            if extra is floor:
                start = time.perf_counter()
                subprocess.run(floor + [work], check=True, stdout=subprocess.DEVNULL)
                times.append(time.perf_counter() - start)
            else:
                times.append(convert(recode, work, "koi8-r", extra)[0])
        medians[name] = statistics.median(times)
        print("  %-32s %.3f s" % (name, medians[name]))
    base = medians["safe-replacement floor"]
    for name in ("tarvolin-recode", "tarvolin-recode --letters-only"):
        print("  %-32s %.2f x the floor" % (name, medians[name] / base))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
