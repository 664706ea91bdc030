#!/usr/bin/env python3
"""Accuracy of the content detector on Russian text it was not built from.

Usage: bench/detect_accuracy.py [--pages N] [--excerpts N] [--seed S]
           [--ukrainian DIR] [--foreign DIR] DETECT_BENCH [SOURCE...]

Makes whole pages and 8-16-letter excerpts from the sources, encodes each in
Windows-1251, KOI8-R, UTF-8, Mac Cyrillic (pages also in CP866, ISO-8859-5 and
KOI8-U, and ASCII pages), and pages and excerpts of Ukrainian text in KOI8-U,
asks detect_bench for the answers and counts right, unknown and wrong per
encoding and per length in letters. An answer that reads the same text is
right: Russian text in KOI8-U is the same bytes as in KOI8-R, and Mac Cyrillic
differs from Windows-1251 only in the capitals, я and ё. A source is a folder or a
file; fortune files (no extension) and .html are read. By default: the Russian
fortunes and the Debian FAQ and developers' reference in Russian (Debian
packages fortunes-ru, debian-faq-ru, developers-reference-ru), which
bench/run_detect.sh unpacks to /tmp/ru-test, and the Ukrainian help of Double
Commander (doublecmd-help-uk) in /tmp/uk-test.

Mac Cyrillic: excerpts of exactly 16 and 50 letters, counted apart.

Other alphabets: pages and excerpts of 16 and 50 letters of real text in
other languages (the half of this system's message catalogues the detector's
statistics were not built from, scripts/catalogue_text.py) in the 8-bit and
double-byte encodings their pages come in: none may read as Cyrillic.

False alarms: every HTML page under the foreign folder (by default
/usr/share/doc, English and other languages) that is well-formed UTF-8 with
characters beyond ASCII must read as UTF-8; the same text in Windows-1252 must
read as no Cyrillic encoding and not as UTF-8.
"""

import argparse
import collections
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import catalogue_text as ct  # noqa: E402
import russian_text as rt  # noqa: E402

DEFAULT_SOURCES = ["/tmp/ru-test/usr/share/games/fortunes/ru", "/tmp/ru-test/usr/share/doc/debian",
                   "/tmp/ru-test/usr/share/developers-reference/ru"]
UKRAINIAN_SOURCES = ["/tmp/uk-test/usr/share/doublecmd/doc/uk"]
FOREIGN_SOURCES = ["/usr/share/doc"]
PAGE_ENCODINGS = (["windows-1251"] * 4 + ["koi8-r"] * 4 + ["utf-8"] * 2 +
                  ["cp866", "iso8859-5", "mac_cyrillic", "koi8_u"])
EXCERPT_ENCODINGS = ["windows-1251", "koi8-r", "windows-1251", "koi8-r", "utf-8", "mac_cyrillic"]
LABEL = {"windows-1251": "windows-1251", "koi8-r": "koi8-r", "utf-8": "utf-8",
         "cp866": "ibm866", "iso8859-5": "iso-8859-5", "mac_cyrillic": "x-mac-cyrillic",
         "koi8_u": "koi8-u", "ascii": "ascii", "cp1252": "windows-1252"}
# Python's codec of each answer.
CODEC = {label: encoding for encoding, label in LABEL.items()}


def reads_the_same(data, answer, encoding):
    """An answer is right when it reads the text the same: Russian text in
    KOI8-U is KOI8-R byte for byte, and a Mac Cyrillic excerpt without
    capitals, я and ё is Windows-1251 byte for byte."""
    if answer == LABEL[encoding]:
        return True
    if answer == "koi8-u" and encoding == "koi8-r" and mends_source(data):
        return True
    if answer not in CODEC or encoding == "ascii":
        return False
    try:
        return data.decode(CODEC[answer]) == data.decode(encoding)
    except UnicodeDecodeError:
        return False
def mends_source(data):
    """A KOI8-U answer that reads as Ukrainian letters what the source holds
    as box drawing inside Cyrillic words ("т╕ клят╕ москал╕": a Ukrainian
    fortune whose і was read as KOI8-R when the package was made) reads the
    text as its author wrote it."""
    koi8r, koi8u = data.decode("koi8_r"), data.decode("koi8_u")

    def cyrillic(i):
        return 0 <= i < len(koi8r) and koi8r[i] in rt.CLASS_OF

    return all(r == u or ("\u2500" <= r <= "\u257f" and (cyrillic(i - 1) or cyrillic(i + 1)))
               for i, (r, u) in enumerate(zip(koi8r, koi8u)))


# Other languages and Python's codecs of the encodings their pages come in.
OTHER_LANGUAGES = {
    "fr": ["cp1252", "iso8859-15"], "de": ["cp1252"], "es": ["cp1252"], "it": ["cp1252"],
    "pt_BR": ["cp1252"], "pl": ["iso8859-2", "cp1250"], "cs": ["cp1250", "iso8859-2"],
    "hu": ["iso8859-2"], "tr": ["cp1254"], "lt": ["cp1257"], "vi": ["cp1258"],
    "el": ["iso8859-7", "cp1253"], "he": ["cp1255"], "ar": ["cp1256"], "th": ["cp874"],
    "zh_CN": ["gbk", "gb18030"], "zh_TW": ["big5"], "ja": ["shift_jis", "euc_jp"],
    "ko": ["euc_kr"],
}


# Lengths in letters the table is split by.
LENGTHS = [(8, 11), (12, 16), (17, 99), (100, 999), (1000, 10 ** 9)]


def length_bucket(letters):
    for low, high in LENGTHS:
        if low <= letters <= high:
            return "%d-%s" % (low, high if high < 10 ** 9 else "")
    return "0-7"


def letter_count(text, alphabet):
    return sum(ch in alphabet for ch in text)
# What an author without the character in the encoding would have typed.
SUBSTITUTES = {"«": '"', "»": '"', "„": '"', "“": '"', "”": '"', "—": "-", "–": "-",
               "…": "...", "№": "N", "\u00a0": " ", "’": "'", "‘": "'"}


def encode(text, encoding):
    try:
        return text.encode(encoding)
    except UnicodeEncodeError:
        text = "".join(SUBSTITUTES.get(ch, ch) for ch in text)
        return text.encode(encoding, errors="replace")


UKRAINIAN_LETTERS = set("АБВГҐДЕЄЖЗИІЇЙКЛМНОПРСТУФХЦЧШЩЬЮЯабвгґдеєжзиіїйклмнопрстуфхцчшщьюя")
UKRAINIAN_ONLY = set("ҐЄІЇґєії")


def paragraphs(sources, alphabet=None):
    alphabet = alphabet or rt.CLASS_OF
    out = []
    for path in rt.source_files(sources, ("",)):
        name = os.path.basename(path)
        fortune = "fortunes" in path and not name.endswith((".dat", ".u8"))
        if not (fortune or name.endswith(".html")):
            continue
        out += [" ".join(p.split()) for p in rt.read_text(path).replace("%\n", "\n\n").split("\n\n")]
    seen = set()
    return [p for p in out if p and p not in seen and not seen.add(p)
            and sum(ch in alphabet for ch in p) >= 8]


def foreign_pages(sources):
    """Well-formed UTF-8 HTML pages with characters beyond ASCII and no
    Russian letter."""
    for path in rt.source_files(sources, (".html", ".htm")):
        try:
            with open(path, "rb") as f:
                data = f.read()
            text = data.decode("utf-8")
        except (OSError, UnicodeDecodeError):
            continue
        if any(ord(ch) > 0x7F for ch in text) and not any(ch in rt.CLASS_OF for ch in text):
            yield path, data, text


def html_text(markup):
    """What a reader sees of a generated page: its text, as the detector reads it."""
    return rt.html_to_text(markup)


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


def excerpt(rng, paras, alphabet=None, want=None):
    """A piece of running text from a word start holding 8 to 16 letters (or
    want), now and then between « » or after a dash, as a short sample would
    stand."""
    alphabet = alphabet or rt.CLASS_OF
    while True:
        p = rng.choice(paras)
        starts = [i for i in range(len(p)) if p[i] in alphabet and (i == 0 or p[i - 1] == " ")]
        if starts:
            break
    want = want or rng.randint(8, 16)
    i, letters = rng.choice(starts), 0
    end = i
    while end < len(p) and letters < want:
        letters += p[end] in alphabet
        end += 1
    text = p[i:end]
    style = rng.random()
    if style < 0.2:
        text = "«%s»" % text
    elif style < 0.35:
        text = "— %s" % text
    return "<p>%s</p>" % escape(text), sum(ch in alphabet for ch in text)


def other_samples(rng, pages, excerpts):
    """(kind, language, codec, bytes): pages and 16- and 50-letter excerpts of
    each other language in each of its encodings."""
    out = []
    for lang, codecs in OTHER_LANGUAGES.items():
        paras = ct.paragraphs(lang, half=1)
        if not paras:
            continue
        is_letter = {ch for p in paras for ch in p if ch.isalpha()}
        long_paras = [p for p in paras if letter_count(p, is_letter) >= 50] or paras
        for codec in codecs:
            def add(kind, text):
                out.append((kind, lang, codec, text.encode(codec, errors="replace")))
            for _ in range(pages):
                start = rng.randrange(len(paras))
                add("other-page", page(rng, paras[start:start + 30]))
            for n in range(excerpts):
                want = 16 if n % 2 == 0 else 50
                text, _letters = excerpt(rng, long_paras, is_letter, want)
                add("other-excerpt-%d" % want, text)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, default=20000)
    parser.add_argument("--excerpts", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--records", help="keep the sample records here")
    parser.add_argument("--ukrainian", action="append", help="Ukrainian text for KOI8-U")
    parser.add_argument("--foreign", action="append", help="non-Russian HTML for false alarms")
    parser.add_argument("detect_bench")
    parser.add_argument("sources", nargs="*")
    args = parser.parse_args()
    paras = paragraphs(args.sources or DEFAULT_SOURCES)
    if not paras:
        sys.exit("no Russian text found in the sources")
    uk_paras = [p for p in paragraphs(args.ukrainian or UKRAINIAN_SOURCES, UKRAINIAN_LETTERS)
                if any(ch in UKRAINIAN_ONLY for ch in p)]
    rng = random.Random(args.seed)
    samples = []  # (kind, encoding, bytes, letters)

    def add(kind, encoding, text, alphabet=rt.CLASS_OF):
        data = encode(text, "ascii" if encoding == "ascii" else encoding)
        samples.append((kind, encoding, data, letter_count(html_text(text), alphabet)))

    for _ in range(args.pages):
        add("page", rng.choice(PAGE_ENCODINGS), page(rng, paras))
    for _ in range(args.pages // 10):
        add("page", "ascii", ascii_page(rng, paras))
    for n in range(args.excerpts):
        text, letters = excerpt(rng, paras)
        if letters >= 8:
            add("excerpt", EXCERPT_ENCODINGS[n % len(EXCERPT_ENCODINGS)], text)
    if uk_paras:
        for _ in range(args.pages // 10):
            add("uk-page", "koi8_u", page(rng, uk_paras), UKRAINIAN_LETTERS)
        for _ in range(args.excerpts // 10):
            text, letters = excerpt(rng, uk_paras, UKRAINIAN_LETTERS)
            if letters >= 8:
                add("uk-excerpt", "koi8_u", text, UKRAINIAN_LETTERS)
    long_paras = [p for p in paras if letter_count(p, rt.CLASS_OF) >= 50]
    for n in range(args.excerpts // 5):
        want = 16 if n % 2 == 0 else 50
        text, letters = excerpt(rng, long_paras, want=want)
        if letters == want:
            add("mac-excerpt-%d" % want, "mac_cyrillic", text)
    other_alphabets = other_samples(rng, args.pages // 20, args.excerpts // 50)
    foreign = list(foreign_pages(args.foreign or FOREIGN_SOURCES))
    for _path, data, text in foreign:
        samples.append(("foreign", "utf-8", data, 0))
        try:
            latin = text.encode("cp1252")
        except UnicodeEncodeError:
            continue
        samples.append(("foreign", "cp1252", latin, 0))

    records = args.records or tempfile.mkstemp(suffix=".records")[1]
    with open(records, "wb") as f:
        for kind, encoding, data, _letters in samples:
            f.write(b"%s %s %d\n" % (kind.encode(), LABEL[encoding].encode(), len(data)))
            f.write(data + b"\n")
        for kind, _lang, codec, data in other_alphabets:
            f.write(b"%s %s %d\n" % (kind.encode(), codec.encode(), len(data)))
            f.write(data + b"\n")
    answers = subprocess.run([args.detect_bench, "answers", records], check=True,
                             capture_output=True, text=True).stdout.split("\n")
    other_answers = answers[len(samples):]
    tally = collections.defaultdict(collections.Counter)
    by_length = collections.defaultdict(collections.Counter)
    alarms = collections.defaultdict(collections.Counter)
    wrong = []
    for (kind, encoding, data, letters), answer in zip(samples, answers):
        reading = answer.split()[0]
        if kind == "foreign":
            # UTF-8 must read as UTF-8; Windows-1252 as nothing Cyrillic.
            ok = reading == "utf-8" if encoding == "utf-8" else reading in ("unknown", "ascii")
            alarms[LABEL[encoding]]["pages"] += 1
            if not ok:
                alarms[LABEL[encoding]][reading] += 1
                wrong.append((kind, LABEL[encoding], reading, data[:120]))
            continue
        outcome = ("right" if reads_the_same(data, reading, encoding) else
                   "unknown" if reading == "unknown" else "wrong")
        tally[(kind, LABEL[encoding])][outcome] += 1
        if encoding != "ascii" and not kind.startswith("mac-excerpt"):
            by_length[(LABEL[encoding], length_bucket(letters))][outcome] += 1
        if outcome == "wrong":
            wrong.append((kind, LABEL[encoding], reading, data[:120]))
    print("%d paragraphs of Russian test text, %d of Ukrainian, %d foreign pages" % (
        len(paras), len(uk_paras), len(foreign)))
    print()
    print("| kind | encoding | samples | right | unknown | wrong |")
    print("|---|---|---:|---:|---:|---:|")
    totals = collections.defaultdict(collections.Counter)
    for (kind, label), c in sorted(tally.items()):
        n = sum(c.values())
        totals[kind].update(c)
        print("| %s | %s | %d | %d | %d | %d |" % (kind, label, n, c["right"], c["unknown"],
                                                  c["wrong"]))
    print()
    print("| encoding | letters | samples | right | unknown | wrong |")
    print("|---|---|---:|---:|---:|---:|")
    for (label, bucket), c in sorted(by_length.items(),
                                     key=lambda kv: (kv[0][0], int(kv[0][1].split("-")[0]))):
        n = sum(c.values())
        print("| %s | %s | %d | %.2f %% | %.2f %% | %.3f %% |" % (
            label, bucket, n, 100.0 * c["right"] / n, 100.0 * c["unknown"] / n,
            100.0 * c["wrong"] / n))
    print()
    print("| false alarms on non-Russian pages | pages | read otherwise |")
    print("|---|---:|---|")
    for label, c in sorted(alarms.items()):
        others = ", ".join("%s %d" % (r, k) for r, k in sorted(c.items()) if r != "pages")
        print("| %s | %d | %s |" % (label, c["pages"], others or "none"))
    print()
    other = collections.defaultdict(collections.Counter)
    other_wrong = []
    for (kind, lang, codec, data), answer in zip(other_alphabets, other_answers):
        reading = answer.split()[0]
        cyrillic = reading not in ("unknown", "ascii", "utf-8")
        other[(kind, lang, codec)]["samples"] += 1
        other[(kind, lang, codec)]["cyrillic"] += cyrillic
        if cyrillic:
            other_wrong.append((kind, codec, reading, data[:120]))
    print("| other alphabets | language | encoding | samples | read as Cyrillic |")
    print("|---|---|---|---:|---:|")
    kinds = collections.defaultdict(collections.Counter)
    for (kind, lang, codec), c in sorted(other.items()):
        kinds[kind].update(c)
    for (kind, lang, codec), c in sorted(other.items(), key=lambda kv: (kv[0][1], kv[0][2], kv[0][0])):
        if kind == "other-page":
            n = sum(other[(k, lang, codec)]["samples"] for k in kinds)
            cyr = sum(other[(k, lang, codec)]["cyrillic"] for k in kinds)
            print("| pages and excerpts | %s | %s | %d | %d |" % (lang, codec, n, cyr))
    for kind, c in sorted(kinds.items()):
        print("| all | %s | | %d | %d |" % (kind, c["samples"], c["cyrillic"]))
    print()
    for kind, c in sorted(totals.items()):
        n = sum(c.values())
        print("%s: %d samples, wrong %d (%.4f %%), unknown %d (%.2f %%)" % (
            kind, n, c["wrong"], 100.0 * c["wrong"] / n, c["unknown"], 100.0 * c["unknown"] / n))
    for kind, expected, reading, text in wrong[:30]:
        print("WRONG %s %s -> %s: %r" % (kind, expected, reading, text))
    for kind, codec, reading, text in other_wrong[:30]:
        print("CYRILLIC %s %s -> %s: %r" % (kind, codec, reading, text))
    if not args.records:
        os.unlink(records)


if __name__ == "__main__":
    main()
