#!/usr/bin/env python3
"""Real text in many languages: the translations in this system's message
catalogues (/usr/share/locale/LANG/LC_MESSAGES/*.mo, the files msgunfmt reads),
one string a paragraph, deduplicated, in a stable order.

Usage as a module: catalogue_text.paragraphs("pl") -> list of str; the
detector's statistics are built from half 0, measured on half 1.
As a program: scripts/catalogue_text.py LANG [N] prints N paragraphs.
"""

import glob
import gettext
import os
import re
import sys

LOCALE_DIR = "/usr/share/locale"
# Format directives and markup a translation carries for its program.
NOISE = re.compile(r"%[-+ #0-9.*]*[a-zA-Z]|%\([a-z_]+\)[a-z]|\{[^}]*\}|[<>&_\\\t\r\n]+|\s+")


def catalogues(lang):
    return sorted(glob.glob(os.path.join(LOCALE_DIR, lang, "LC_MESSAGES", "*.mo")))


def paragraphs(lang, min_letters=12, half=None):
    """half 0 or 1 takes every other catalogue, so that statistics built from
    one half are measured on the other; None takes them all."""
    seen = set()
    out = []
    for index, path in enumerate(catalogues(lang)):
        if half is not None and index % 2 != half:
            continue
        try:
            with open(path, "rb") as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except Exception:  # a catalogue in a form the module cannot read
            continue
        for key in sorted(catalog, key=str):
            if not key:  # the catalogue's header
                continue
            text = catalog[key]
            if not isinstance(text, str):
                continue
            text = NOISE.sub(" ", text).strip()
            if sum(ch.isalpha() for ch in text) < min_letters or text in seen:
                continue
            seen.add(text)
            out.append(text)
    return out


def main():
    lang = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    for p in paragraphs(lang)[:n]:
        print(p)


if __name__ == "__main__":
    main()
