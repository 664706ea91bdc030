#!/usr/bin/env python3
"""Makes a corpus of Russian HTML pages for the benchmark.

Pages are 5 KB to 200 KB (sizes spread evenly on a log scale), in KOI8-R or
Windows-1251; most declare their encoding, some declare none. KOI8-R pages have
LF line breaks, Windows-1251 pages CR LF, as they came from each side. The text
is made here from Russian syllables, so the corpus needs nothing from outside.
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


def words(rng, n):
    out = []
    for _ in range(n):
        word = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4)))
        if rng.random() < 0.08:
            word = word.capitalize()
        out.append(word)
    return out


def page(rng, size, declared):
    head = ["<html>", "<head>", "<title>" + " ".join(words(rng, 5)) + "</title>"]
    if declared:
        head.append('<meta http-equiv="Content-Type" content="text/html; charset=%s">' % declared)
    head += ["</head>", "<body>"]
    lines = list(head)
    length = sum(len(line) + 1 for line in lines)
    while length < size:
        tag = rng.choice(TAGS)
        line = "<%s>%s.</%s>" % (tag, " ".join(words(rng, rng.randint(6, 16))), tag)
        lines.append(line)
        length += len(line) + 1
    lines += ["</body>", "</html>"]
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder")
    parser.add_argument("--pages", type=int, default=2000)
    parser.add_argument("--folders", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1998)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    total = 0
    for i in range(args.pages):
        folder = os.path.join(args.folder, "section%02d" % (i % args.folders))
        os.makedirs(folder, exist_ok=True)
        size = int(math.exp(rng.uniform(math.log(5_000), math.log(200_000))))
        koi = rng.random() < 0.5
        roll = rng.random()
        declared = None if roll < 0.1 else ("koi8-r" if koi else "windows-1251")
        if declared and rng.random() < 0.3:
            declared = declared.upper()
        lines = page(rng, size, declared)
        data = ("\n" if koi else "\r\n").join(lines).encode("koi8_r" if koi else "cp1251")
        ext = "html" if rng.random() < 0.3 else "htm"
        with open(os.path.join(folder, "page%04d.%s" % (i, ext)), "wb") as out:
            out.write(data)
        total += len(data)
    print("corpus: %d pages, %.1f MB in %s" % (args.pages, total / 1e6, args.folder))


if __name__ == "__main__":
    main()
