#!/usr/bin/env python3
"""Makes pages in many languages, each in an encoding its language's sites
used, from the system's translation catalogues (/usr/share/locale): Russian,
other Cyrillic languages (Ukrainian, Bulgarian, Belarusian, Serbian) and
languages written otherwise (German, French, Spanish, Polish, Czech, Greek).
Each page is markup as a site holds it: a head that declares its encoding (or,
for one page in eight, declares none), attributes on most tags, LF breaks, and
paragraphs of the catalogue's translated messages in their order.

Usage: mixed_pages.py OUT [--pages N]
"""
import argparse
import gettext
import os
import random

LOCALES = "/usr/share/locale"
# Language, its share of the pages, and the encodings its pages are written in.
LANGUAGES = [
    ("ru", 40, ["windows-1251", "koi8-r", "utf-8"]),
    ("uk", 10, ["windows-1251", "koi8-u", "utf-8"]),
    ("bg", 6, ["windows-1251", "utf-8"]),
    ("be", 4, ["windows-1251", "utf-8"]),
    ("sr", 4, ["windows-1251", "iso-8859-5", "utf-8"]),
    ("de", 8, ["windows-1252", "iso-8859-1", "utf-8"]),
    ("fr", 8, ["windows-1252", "iso-8859-1", "utf-8"]),
    ("es", 5, ["windows-1252", "utf-8"]),
    ("pl", 6, ["windows-1250", "iso-8859-2", "utf-8"]),
    ("cs", 4, ["windows-1250", "iso-8859-2", "utf-8"]),
    ("el", 5, ["iso-8859-7", "windows-1253", "utf-8"]),
]
CODECS = {"windows-1251": "cp1251", "koi8-r": "koi8_r", "koi8-u": "koi8_u",
          "iso-8859-5": "iso8859_5", "windows-1252": "cp1252", "iso-8859-1": "latin_1",
          "windows-1250": "cp1250", "iso-8859-2": "iso8859_2", "iso-8859-7": "iso8859_7",
          "windows-1253": "cp1253", "utf-8": "utf-8"}


def messages(language):
    """The translated messages of every catalogue of the language, longest
    kept whole, in the catalogues' own order."""
    found = []
    folder = os.path.join(LOCALES, language, "LC_MESSAGES")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".mo"):
            continue
        try:
            with open(os.path.join(folder, name), "rb") as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except Exception:
            continue
        for key, text in catalog.items():
            if key and isinstance(text, str) and len(text) > 12 and "\0" not in text:
                found.append(" ".join(text.split()))
    return found


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def page(rng, language, text, encoding, declared):
    head = '<meta http-equiv="Content-Type" content="text/html; charset=%s">\n' % encoding \
        if declared else ""
    parts = ['<!DOCTYPE html>\n<html lang="%s">\n<head>\n%s<title>%s</title>\n'
             '<link rel="stylesheet" type="text/css" href="style.css">\n</head>\n'
             '<body class="page">\n<div id="content">\n' % (language, head, escape(text[0][:60]))]
    for k, message in enumerate(text):
        if k % 7 == 0:
            parts.append('<h2 class="section" id="s%d">%s</h2>\n' % (k, escape(message[:80])))
        elif k % 5 == 0:
            parts.append('<p>%s <a href="page%d.html" title="%s">%s</a></p>\n' % (
                escape(message), rng.randrange(1000), escape(message[:30]), escape(message[:20])))
        else:
            parts.append('<p class="text">%s</p>\n' % escape(message))
    parts.append("</div>\n</body>\n</html>\n")
    return "".join(parts).encode(CODECS[encoding], "xmlcharrefreplace")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--pages", type=int, default=20000)
    args = ap.parse_args()
    rng = random.Random(2027)
    shares = sum(share for _, share, _ in LANGUAGES)
    total = 0
    for language, share, encodings in LANGUAGES:
        text = messages(language)
        if not text:
            continue
        folder = os.path.join(args.out, language)
        os.makedirs(folder, exist_ok=True)
        count = args.pages * share // shares
        at = 0
        for i in range(count):
            # 1 KB to 10 KB of messages, taken on through the catalogues.
            want = int(1000 * 10 ** rng.random())
            chosen, size = [], 0
            while size < want:
                chosen.append(text[at % len(text)])
                size += len(chosen[-1])
                at += 1
            encoding = encodings[i % len(encodings)]
            with open(os.path.join(folder, "%05d.html" % i), "wb") as f:
                f.write(page(rng, language, chosen, encoding, i % 8 != 0))
            total += 1
    print("%d pages in %s" % (total, args.out))


if __name__ == "__main__":
    main()
