"""Russian text for the detector's statistics: the letter classes it scores
and plain text taken from HTML, fortune and plain-text sources."""

import gzip
import html
import os
import re

UPPER = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
LOWER = UPPER.lower()
# Class 0 stands for anything that is not a Russian letter (a word boundary);
# 1..33 are the capitals, 34..66 the small letters, in alphabet order.
LETTERS = UPPER + LOWER
CLASS_COUNT = 1 + len(LETTERS)
CLASS_OF = {ch: i + 1 for i, ch in enumerate(LETTERS)}

_TAG = re.compile(r"<[^>]*>", re.S)
_SKIPPED = re.compile(r"<(script|style)\b.*?</\1\s*>", re.S | re.I)


def html_to_text(markup):
    """The text a browser would show, roughly: scripts, styles and tags gone."""
    markup = _SKIPPED.sub(" ", markup)
    return html.unescape(_TAG.sub("\n", markup))


def read_text(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        data = f.read()
    text = data.decode("utf-8", errors="replace")
    if path.endswith((".html", ".htm", ".xhtml")):
        text = html_to_text(text)
    return text


def source_files(roots, suffixes):
    for root in roots:
        if os.path.isfile(root):
            yield root
            continue
        for folder, _, names in sorted(os.walk(root)):
            for name in sorted(names):
                if name.endswith(suffixes):
                    yield os.path.join(folder, name)


def unique_paragraphs(roots, suffixes):
    """Each distinct paragraph (non-empty line) holding a Russian letter, once:
    help pages repeat their headers and footers on every page."""
    seen = set()
    for path in source_files(roots, suffixes):
        for line in read_text(path).splitlines():
            line = " ".join(line.split())
            if line and line not in seen and any(ch in CLASS_OF for ch in line):
                seen.add(line)
                yield line


def classes(text):
    """The text as classes, a run of non-letters folded into one boundary."""
    out = [0]
    for ch in text:
        c = CLASS_OF.get(ch, 0)
        if c or out[-1]:
            out.append(c)
    if out[-1]:
        out.append(0)
    return out
