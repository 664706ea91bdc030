#!/usr/bin/env python3
"""Writes one text file per language for the tests of pages in other alphabets:
real translations from this system's message catalogues (the half the
detector's statistics were not built from, scripts/catalogue_text.py), each
line a paragraph that every encoding of its language's pages holds.
Run from anywhere; needs the catalogues of these languages installed.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "scripts"))
import catalogue_text as ct  # noqa: E402

# language: Python's codecs of the encodings its pages come in
LANGUAGES = {
    "fr": ["cp1252", "iso8859-15"], "de": ["cp1252", "latin-1"], "pl": ["iso8859-2", "cp1250"],
    "cs": ["cp1250", "iso8859-2"], "tr": ["cp1254"], "el": ["iso8859-7", "cp1253"],
    "he": ["cp1255"], "ar": ["cp1256"], "th": ["cp874"], "zh_CN": ["gbk", "gb18030"],
    "zh_TW": ["big5"], "ja": ["cp932", "euc_jp", "iso2022_jp"], "ko": ["cp949"],
}
PARAGRAPHS = 24


def holds(text, codecs):
    try:
        for codec in codecs:
            text.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def main():
    for lang, codecs in LANGUAGES.items():
        paras = [p for p in ct.paragraphs(lang, min_letters=20, half=1)
                 if holds(p, codecs) and len(p) < 200 and sum(ord(c) > 0x7F for c in p) >= 2]
        if len(paras) < PARAGRAPHS:
            sys.exit("too little %s text" % lang)
        step = len(paras) // PARAGRAPHS
        chosen = paras[::step][:PARAGRAPHS]
        with open(os.path.join(HERE, lang + ".txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(chosen) + "\n")


if __name__ == "__main__":
    main()
