#!/usr/bin/env python3
"""Makes a corpus of real pages in all three encodings from UTF-8 pages.

Each UTF-8 page of the source folders is kept as it is and written again in
Windows-1251 and KOI8-R, its declaration naming the new encoding, as a legacy
site would hold it: a character the encoding lacks becomes &#N;, as an editor
saving the page would write it.
"""
import os
import re
import sys

DECLARED = re.compile(rb"(charset\s*=\s*[\"']?)utf-8", re.I)
TARGETS = {"windows-1251": "cp1251", "koi8-r": "koi8_r"}


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: real_pages.py OUT SOURCE...")
    out, sources = sys.argv[1], sys.argv[2:]
    count = 0
    for source in sources:
        for root, _, names in os.walk(source):
            for name in sorted(names):
                if not name.endswith(".html"):
                    continue
                data = open(os.path.join(root, name), "rb").read()
                if not DECLARED.search(data) or b"\0" in data:
                    continue
                try:
                    text = data.decode("utf-8")
                except UnicodeDecodeError:
                    continue
                count += 1
                stem = "%05d-%s" % (count, name)
                for label, codec in [("utf-8", None)] + list(TARGETS.items()):
                    page = data if codec is None else DECLARED.sub(
                        rb"\g<1>" + label.encode(), text.encode(codec, "xmlcharrefreplace"))
                    folder = os.path.join(out, label)
                    os.makedirs(folder, exist_ok=True)
                    with open(os.path.join(folder, stem), "wb") as f:
                        f.write(page)
    print("%d pages in each of %d encodings" % (count, 1 + len(TARGETS)))


if __name__ == "__main__":
    main()
