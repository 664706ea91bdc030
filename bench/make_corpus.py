#!/usr/bin/env python3
"""Makes a corpus of Russian HTML pages for the benchmark.

Pages are 5 KB to 200 KB (sizes spread evenly on a log scale; --small makes
them 2 KB to 30 KB, about 10 KB on average, as most real pages are), in KOI8-R or
Windows-1251; most declare their encoding, some declare none. KOI8-R pages have
LF line breaks, Windows-1251 pages CR LF, as they came from each side. The text
is made here from Russian syllables, so the corpus needs nothing from outside.

With --typography the pages also carry what real pages keep as raw bytes:
quotes, dashes, the number sign, a no-break space, box drawing and the like,
each page only the characters its encoding holds, in text, attributes, a
script and a style sheet; and UTF-8 pages join the two 8-bit encodings, some
of them XHTML with an XML declaration, with every label browsers accept.
"""
import argparse
import math
import os
import random

SYLLABLES = (
    "ба ва га да жа за ка ла ма на па ра са та фа ха ца ча ша бе ве ге де же зе ке ле ме не пе "
    "ре се те фе хе це че ше би ви ги ди жи зи ки ли ми ни пи ри си ти фи хи чи ши бо во го до "
    "жо зо ко ло мо но по ро со то фо хо цо чо шо бу ву гу ду жу зу ку лу му ну пу ру су ту фу "
    "ху цу чу шу бы вы ды зы кы лы мы ны пы ры сы ты ё ю я е и о а ст пр тр кр вл сл зн чт щи "
    "ль нь сь ть ъе ья ьё ой ей ый ий ая яя ую юю ом ем ёт ют ят эт эй"
).split()
TAGS = ["p", "div", "li", "td", "span"]
# Typography as it stands in real pages; each page takes what its encoding holds.
TYPOGRAPHY = "«»—–№©°\u00a0…„“”·±™€‰═║╔╗≈≤≥²÷■√ёЁ😀中"
ENCODINGS = {  # Python codec, labels a declaration may use
    "cp1251": ["windows-1251", "cp1251", "x-cp1251", "Windows-1251"],
    "koi8_r": ["koi8-r", "koi8", "KOI8-R", "koi8_r", "cskoi8r"],
    "utf-8": ["utf-8", "UTF-8", "utf8"],
}


def words(rng, n, marks=""):
    out = []
    for _ in range(n):
        word = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4)))
        if rng.random() < 0.08:
            word = word.capitalize()
        if marks and rng.random() < 0.1:
            word = rng.choice(marks) + word
        out.append(word)
    return out


def page(rng, size, declared, marks="", xml=None):
    head = ["<html>", "<head>", "<title>" + " ".join(words(rng, 5, marks)) + "</title>"]
    if xml:
        head.insert(0, '<?xml version="1.0" encoding="%s"?>' % xml)
    if declared:
        head.append('<meta http-equiv="Content-Type" content="text/html; charset=%s">' % declared)
    if marks:
        head.append("<script>var note = '%s';</script>" % " ".join(words(rng, 4, marks)))
        head.append('<style>q:before{content:"%s"}</style>' % rng.choice(marks))
    head += ["</head>", "<body>"]
    lines = list(head)
    length = sum(len(line) + 1 for line in lines)
    while length < size:
        tag = rng.choice(TAGS)
        attribute = ' title="%s"' % " ".join(words(rng, 2, marks)) if marks else ""
        line = "<%s%s>%s.</%s>" % (tag, attribute, " ".join(words(rng, rng.randint(6, 16), marks)), tag)
        lines.append(line)
        length += len(line) + 1
    lines += ["</body>", "</html>"]
    return lines


def can_encode(c, codec):
    try:
        c.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder")
    parser.add_argument("--pages", type=int, default=2000)
    parser.add_argument("--folders", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1998)
    parser.add_argument("--typography", action="store_true")
    parser.add_argument("--small", action="store_true")
    parser.add_argument("--all-declared", action="store_true",
                        help="every page declares its encoding, so every page needs writing")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    total = 0
    for i in range(args.pages):
        folder = os.path.join(args.folder, "section%02d" % (i % args.folders))
        os.makedirs(folder, exist_ok=True)
        low, high = (2_000, 30_000) if args.small else (5_000, 200_000)
        size = int(math.exp(rng.uniform(math.log(low), math.log(high))))
        koi = rng.random() < 0.5
        roll = rng.random()
        declared = None if roll < 0.1 and not args.all_declared else ("koi8-r" if koi else "windows-1251")
        if declared and rng.random() < 0.3:
            declared = declared.upper()
        codec = "koi8_r" if koi else "cp1251"
        marks, xml = "", None
        if args.typography:
            codec = rng.choice(list(ENCODINGS))
            marks = "".join(c for c in TYPOGRAPHY if can_encode(c, codec))
            declared = rng.choice(ENCODINGS[codec])
            if rng.random() < 0.15:
                xml = declared
        lines = page(rng, size, declared, marks, xml)
        data = ("\n" if koi else "\r\n").join(lines).encode(codec)
        ext = "html" if rng.random() < 0.3 else "htm"
        with open(os.path.join(folder, "page%04d.%s" % (i, ext)), "wb") as out:
            out.write(data)
        total += len(data)
    print("corpus: %d pages, %.1f MB in %s" % (args.pages, total / 1e6, args.folder))


if __name__ == "__main__":
    main()
