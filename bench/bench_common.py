"""What the benchmarks share: the files of a folder, a fresh copy of a corpus,
a settled disk, a timed child, its peak memory, and one large page made of a
corpus's pages."""
import hashlib
import os
import shutil
import subprocess
import sys
import time


def files_under(folder):
    """The visible files below folder, in name order, folders walked in name order."""
    found = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        found += [os.path.join(root, name) for name in sorted(names) if not name.startswith(".")]
    return found


def digest(folder):
    """One hash of every file's name and bytes below folder."""
    total = hashlib.sha256()
    for path in files_under(folder):
        total.update(os.path.relpath(path, folder).encode())
        with open(path, "rb") as data:
            total.update(hashlib.sha256(data.read()).digest())
    return total.hexdigest()


def settle():
    """Lets the writes and discards of the last step reach the disk first."""
    subprocess.run(["sync"], check=True)
    time.sleep(1)


def fresh_copy(source, target, sync=False):
    """target made a copy of source anew; flushed to disk when sync says so."""
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(source, target)
    if sync:
        subprocess.run(["sync"])
    return target


def timed(command, stdin=None, stdout=subprocess.DEVNULL):
    """Wall seconds of one run of command; a failing run ends the benchmark."""
    start = time.perf_counter()
    process = subprocess.run(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command, process.returncode,
                                         process.stderr.decode(errors="replace")))
    return seconds


def max_rss_kb(command):
    """The peak resident memory of one run of command, from /usr/bin/time."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("%s failed: %s" % (command[0], result.stderr))
    return int(result.stderr.strip().splitlines()[-1])


CODECS = {"utf-8": "utf-8", "koi8-r": "koi8_r", "windows-1251": "cp1251"}


def big_page(path, source_pages, size, encoding, source="windows-1251"):
    """One page of about size bytes in encoding, made of the source pages that
    declare source, kept when path already holds one that large."""
    if os.path.exists(path) and os.path.getsize(path) >= size:
        return
    parts = []
    for page in source_pages:
        with open(page, "rb") as data:
            text = data.read()
        if source.encode() in text.lower():
            parts.append(text)
    text = b"".join(parts)
    if len(text) > size:
        # Enough for one page: cut after the last line break within size,
        # then padded with its own start to size.
        text = text[:text.rindex(b"\n", 0, size) + 1]
        text += text[:size - len(text)]
    if encoding != source:
        text = text.decode(CODECS[source], errors="replace").replace(source, encoding).encode(
            CODECS[encoding], "xmlcharrefreplace")
    with open(path, "wb") as out:
        written = 0
        while written < size:
            out.write(text)
            written += len(text)
