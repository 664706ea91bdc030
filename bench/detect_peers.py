#!/usr/bin/env python3
"""The content detector beside its peers, on the same samples.

Usage: bench/detect_peers.py [--per-cell N] [--seed S] DETECT_BENCH RECORDS

RECORDS is the file bench/detect_accuracy.py --records wrote. Of each cell
(a kind of sample and its encoding) at most N samples, drawn alike for every
detector, are read by detect_bench and by each peer installed: uchardet and
enca (their libraries, libuchardet0 and libenca0, called in this process),
chardet and charset-normalizer (Python packages, python3-chardet and
python3-charset-normalizer) and jschardet (node-jschardet, through node). A
peer not installed is named and left out. An answer is right when the text
reads the same in it; for other alphabets' samples the count is how many read
as a Cyrillic encoding. The best of each cell is in bold.
"""

import argparse
import codecs
import collections
import ctypes
import ctypes.util
import json
import os
import random
import subprocess
import sys

CYRILLIC = {"cp1251", "koi8_r", "koi8_u", "cp866", "iso8859_5", "mac_cyrillic", "cp855",
            "kz1048", "ptcp154"}
# The labels bench/detect_accuracy.py writes for Russian samples, as codecs.
LABELS = {"windows-1251": "cp1251", "koi8-r": "koi8_r", "utf-8": "utf_8", "ibm866": "cp866",
          "iso-8859-5": "iso8859_5", "x-mac-cyrillic": "mac_cyrillic", "koi8-u": "koi8_u",
          "ascii": "ascii", "windows-1252": "cp1252"}
OTHER_KINDS = ("other-page", "other-excerpt-16", "other-excerpt-50")
# Kinds compared: the Russian and Ukrainian ones, and the other alphabets'.
KINDS = ("page", "excerpt", "mac-excerpt-16", "mac-excerpt-50", "uk-page", "uk-excerpt") + OTHER_KINDS


def codec_of(name):
    """Python's codec of an encoding name as a detector gives it, or None."""
    if not name:
        return None
    name = name.strip().lower()
    if name.startswith("x-"):
        name = name[2:]
    name = {"maccyrillic": "mac_cyrillic", "mac-cyrillic": "mac_cyrillic"}.get(name, name)
    try:
        return codecs.lookup(name).name.replace("-", "_")
    except LookupError:
        return None


def read_records(path):
    out = []
    with open(path, "rb") as f:
        data = f.read()
    i = 0
    while i < len(data):
        nl = data.index(b"\n", i)
        kind, encoding, size = data[i:nl].split()
        size = int(size)
        out.append((kind.decode(), encoding.decode(), data[nl + 1:nl + 1 + size]))
        i = nl + 2 + size
    return out


def library(name, functions):
    """The C library, its functions given their result and argument types
    (name: (restype, argtypes)), or None when it is not installed."""
    path = ctypes.util.find_library(name)
    if not path:
        return None
    lib = ctypes.CDLL(path)
    for function, (restype, argtypes) in functions.items():
        getattr(lib, function).restype = restype
        getattr(lib, function).argtypes = argtypes
    return lib


def uchardet():
    void, text, size = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t
    lib = library("uchardet", {"uchardet_new": (void, []),
                               "uchardet_handle_data": (ctypes.c_int, [void, text, size]),
                               "uchardet_data_end": (None, [void]),
                               "uchardet_reset": (None, [void]),
                               "uchardet_get_charset": (text, [void])})
    if lib is None:
        return None
    handle = lib.uchardet_new()

    def detect(data):
        lib.uchardet_reset(handle)
        lib.uchardet_handle_data(handle, data, len(data))
        lib.uchardet_data_end(handle)
        return (lib.uchardet_get_charset(handle) or b"").decode() or None
    return detect


class EncaEncoding(ctypes.Structure):
    _fields_ = [("charset", ctypes.c_int), ("surface", ctypes.c_int)]


def enca():
    void, text, size = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t
    lib = library("enca", {"enca_analyser_alloc": (void, [text]),
                           "enca_analyse_const": (EncaEncoding, [void, text, size]),
                           "enca_charset_name": (text, [ctypes.c_int, ctypes.c_int])})
    if lib is None:
        return None
    analyser = lib.enca_analyser_alloc(b"ru")
    iconv_style = 3  # ENCA_NAME_STYLE_ICONV

    def detect(data):
        found = lib.enca_analyse_const(analyser, data, len(data))
        if found.charset < 0:
            return None
        return (lib.enca_charset_name(found.charset, iconv_style) or b"").decode() or None
    return detect


def python_peer(module):
    try:
        package = __import__(module)
    except ImportError:
        return None
    if module == "chardet":
        return lambda data: package.detect(data)["encoding"]

    def detect(data):
        best = package.from_bytes(data).best()
        return best.encoding if best else None
    return detect


def jschardet_answers(datas):
    """jschardet's answers, one node process for them all, or None."""
    script = ("const j=require('jschardet');const lines=require('fs').readFileSync(0,'utf8')"
              ".split('\\n').filter(l=>l);for(const l of lines){const b=Buffer.from(l,'base64');"
              "const r=j.detect(b.toString('binary'));console.log(JSON.stringify(r.encoding))}")
    import base64
    env = dict(os.environ, NODE_PATH="/usr/share/nodejs:/usr/lib/nodejs")
    try:
        done = subprocess.run(["node", "-e", script], input="\n".join(
            base64.b64encode(d).decode() for d in datas) + "\n", capture_output=True, text=True,
            env=env, check=True)
    except (OSError, subprocess.CalledProcessError):
        return None
    return [json.loads(line) for line in done.stdout.splitlines()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--per-cell", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("detect_bench")
    parser.add_argument("records")
    args = parser.parse_args()
    cells = collections.defaultdict(list)
    for kind, encoding, data in read_records(args.records):
        if kind in KINDS:
            cells[(kind, encoding)].append(data)
    rng = random.Random(args.seed)
    chosen = []  # (cell, data)
    for cell in sorted(cells):
        datas = cells[cell]
        for data in rng.sample(datas, min(args.per_cell, len(datas))):
            chosen.append((cell, data))
    subset = args.records + ".peers"
    with open(subset, "wb") as f:
        for (kind, encoding), data in chosen:
            f.write(b"%s %s %d\n" % (kind.encode(), encoding.encode(), len(data)))
            f.write(data + b"\n")
    ours = subprocess.run([args.detect_bench, "answers", subset], check=True, capture_output=True,
                          text=True).stdout.split("\n")
    os.unlink(subset)
    datas = [data for _cell, data in chosen]
    answers = {"tarvolin": [None if a.split()[0] == "unknown" else a.split()[0]
                            for a in ours[:len(chosen)]]}
    missing = []
    for name, make in (("uchardet", uchardet), ("enca", enca),
                       ("chardet", lambda: python_peer("chardet")),
                       ("charset-normalizer", lambda: python_peer("charset_normalizer"))):
        detect = make()
        if detect is None:
            missing.append(name)
            continue
        answers[name] = [detect(d) for d in datas]
    js = jschardet_answers(datas)
    if js is None:
        missing.append("jschardet")
    else:
        answers["jschardet"] = js
    names = list(answers)
    # Per cell and detector: right (or, for other alphabets, read as Cyrillic).
    score = collections.defaultdict(collections.Counter)
    count = collections.Counter()
    for n, ((kind, encoding), data) in enumerate(chosen):
        count[(kind, encoding)] += 1
        truth = codec_of(LABELS.get(encoding, encoding))
        text = data.decode(truth, errors="replace")
        for name in names:
            codec = codec_of(answers[name][n])
            if kind in OTHER_KINDS:
                score[(kind, encoding)][name] += codec in CYRILLIC
                continue
            try:
                right = codec is not None and data.decode(codec) == text
            except (UnicodeDecodeError, LookupError):
                right = False
            score[(kind, encoding)][name] += right
    print("Peers: %s; not installed: %s" % (", ".join(names[1:]) or "none",
                                            ", ".join(missing) or "none"))
    print()
    print("| kind | encoding | samples | " + " | ".join(names) + " |")
    print("|---|---|---:|" + "---:|" * len(names))
    best_everywhere = []
    for cell in sorted(score, key=lambda c: (c[0] in OTHER_KINDS, c)):
        n = count[cell]
        values = [score[cell][name] for name in names]
        best = min(values) if cell[0] in OTHER_KINDS else max(values)
        shown = []
        for v in values:
            text = ("%d" % v) if cell[0] in OTHER_KINDS else "%.1f %%" % (100.0 * v / n)
            shown.append("**%s**" % text if v == best else text)
        if values[0] != best:
            best_everywhere.append(cell)
        print("| %s | %s | %d | %s |" % (cell[0], cell[1], n, " | ".join(shown)))
    print()
    print("Russian and Ukrainian cells: right answers; other alphabets: read as Cyrillic.")
    if best_everywhere:
        print("Cells where a peer does better: " + ", ".join("%s %s" % c for c in best_everywhere))
    else:
        print("tarvolin is best (or tied) in every cell.")


if __name__ == "__main__":
    main()
