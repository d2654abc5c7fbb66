#!/usr/bin/env python3
"""Writes a synthetic CD for the benchmarks: listings in DIR layout and the two configurations.

    bench/generate_cd.py --entries N --out DIR [--seed S] [--listings 40] [--max-lines 32700]
                         [--layout dir|sizeless]

DIR receives:
  cd/area01/files.lst ...  the listings (lower-case names, as a CD mounted on Linux shows them;
                           the CD-ROM configuration names them in upper case with backslashes)
  cdrom.cfg                one FILE=listing,DIR file line per listing (DIR files in BOARD\\)
  veldan.cfg               MAXIMUMFILESPERDAY=10 and an UPLOAD= line
  cd.info                  key=value figures the runner reads (see the end of this file)

An entry line is: name left-aligned in columns 1-13, size right-aligned in 14-21 (thousands
commas when they fit), date MM-DD-YY in 24-31, description from column 34. A continuation line
is 31 spaces, "| " and its text. Lines end in CR LF; some listings end with a Ctrl-Z.

The mix: about a third of the entries carry one to four continuation lines, some listings start
with a heading (a title line, sometimes a rule of hyphens that reaches column 26 and so counts
as an entry line, and an empty line), and empty lines appear here and there. Every listing line
is one description line of the database, whatever its kind, and the database takes at most
32,768 of them; when the mix would pass --max-lines, continuation lines are given to fewer
entries so that the total lands on --max-lines. The generator classifies every line it writes
with the program's own rule (a "-" in column 26 makes an entry line) and refuses to finish when
the total would reach the limit.

With --layout sizeless the listings give no size and no date: each entry line is the name in
columns 1-13 and the description after it (the name + description layout), no headings; every
listed file exists beside its listing, a sparse file of the size drawn (so that a reader takes
the sizes from the files), under the listed name in lower case.
"""

import argparse
import os
import random
import sys

DESCRIPTION_LIMIT = 32768  # lines one database holds (16-bit signed indices)
CONTINUATION_SHARE = 1 / 3
EMPTY_LINE_EVERY = 150  # on average one empty line per this many entries
CTRL_Z = b"\x1a"

SYLLABLES = ["AR", "BO", "CA", "DE", "EX", "FO", "GA", "HI", "JO", "KA", "LU", "MO", "NE", "PI",
             "QU", "RA", "SO", "TU", "VE", "WI", "ZO", "X", "Y", "Z", "3D", "96", "PRO", "NET"]
EXTENSIONS = ["ZIP"] * 8 + ["ARJ"] * 3 + ["LZH", "EXE", "TXT", "GIF", "ZOO", "PAK", "DOC"]
WORDS = ("a an and the of for with to in on by from new fast small full free simple classic "
         "game games utility editor viewer player board door ANSI VGA EGA modem terminal "
         "archive archiver menu shell disk tools text file files BBS sysop maze chess cards "
         "puzzle adventure shareware version update patch fonts screens music sound graphics "
         "players mouse printer database spreadsheet calculator calendar clock tutorial "
         "source code Pascal assembler library demo collection tested needs 386 DOS").split()
AREAS = ["Games", "Utilities", "Communications", "Graphics", "Sound and music", "Programming",
         "Text files", "Business", "Education", "Windows", "Disk tools", "BBS doors"]


def entry_line_rule(line):
    """The program's rule: a "-" in column 26 makes an entry line."""
    return len(line) >= 26 and line[25] == "-"


def file_name(rng):
    stem = ""
    while len(stem) < rng.randint(4, 8):
        stem += rng.choice(SYLLABLES)
    return stem[:8] + "." + rng.choice(EXTENSIONS)


def size_text(rng):
    size = int(10 ** rng.uniform(3, 7.3))  # 1 KB to about 20 MB
    with_commas = f"{size:,}"
    if len(with_commas) <= 8 and rng.random() < 0.7:
        return with_commas
    return str(size)


def date_text(rng):
    return f"{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}-{rng.randint(88, 96):02d}"


def words(rng, low, high):
    """A text of words, at most `high` characters long, usually at least `low`."""
    text = rng.choice(WORDS).capitalize()
    target = rng.randint(low, high)
    while True:
        word = rng.choice(WORDS)
        if len(text) + 1 + len(word) > target:
            return text
        text += " " + word


def entry_line(rng):
    line = f"{file_name(rng):<13}{size_text(rng):>8}  {date_text(rng)}  {words(rng, 20, 45)}"
    assert entry_line_rule(line), line
    return line


def sizeless_entry_line(rng, beside):
    """A name + description line; the file it names is recorded in `beside` with its size."""
    name = file_name(rng)
    beside[name.lower()] = int(size_text(rng).replace(",", ""))
    return f"{name:<13}{words(rng, 20, 45)}"


def continuation_line(rng):
    line = " " * 31 + "| " + words(rng, 15, 45)
    assert not entry_line_rule(line), line
    return line


def heading_lines(rng, number):
    title = f"{rng.choice(AREAS)}, area {number:02d}"  # too short to reach column 26
    lines = [title]
    if rng.random() < 0.5:
        lines.append("-" * 78)  # reaches column 26: the program takes it for an entry line
    else:
        lines.append("=" * 78)
    lines.append("")
    return lines


def split_entries(rng, entries, listings):
    """Entries per listing: uneven, every listing at least one."""
    weights = [rng.uniform(0.3, 1.7) for _ in range(listings)]
    total = sum(weights)
    counts = [max(1, int(entries * w / total)) for w in weights]
    while sum(counts) > entries:
        i = rng.randrange(listings)
        if counts[i] > 1:
            counts[i] -= 1
    while sum(counts) < entries:
        counts[rng.randrange(listings)] += 1
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--entries", type=int, required=True, help="listed files in all")
    parser.add_argument("--out", required=True, help="directory to write (created)")
    parser.add_argument("--seed", type=int, default=1994)
    parser.add_argument("--listings", type=int, default=40)
    parser.add_argument("--max-lines", type=int, default=32700,
                        help="description lines in all at most (below 32,768)")
    parser.add_argument("--layout", choices=("dir", "sizeless"), default="dir")
    args = parser.parse_args()
    sizeless = args.layout == "sizeless"
    if not 0 < args.max_lines < DESCRIPTION_LIMIT:
        sys.exit(f"generate_cd: --max-lines must be below {DESCRIPTION_LIMIT}")
    if args.entries < args.listings:
        sys.exit("generate_cd: at least one entry per listing")
    rng = random.Random(args.seed * 1000003 + args.entries)

    counts = split_entries(rng, args.entries, args.listings)
    headings = {i: heading_lines(rng, i + 1) for i in range(args.listings) if rng.random() < 0.3}
    if sizeless:
        headings = {}
    heading_total = sum(len(lines) for lines in headings.values())
    # Empty lines after entries (never before the first one of a listing).
    empties = set(rng.sample(range(args.entries), args.entries // EMPTY_LINE_EVERY))

    # Continuation lines: a third of the entries get one to four, unless the database limit
    # asks for fewer; the last entry served may get fewer than drawn so the total is exact.
    budget = args.max_lines - args.entries - heading_total - len(empties)
    if budget < 0:
        sys.exit(f"generate_cd: {args.entries} entries do not fit in {args.max_lines} lines")
    continuations = [0] * args.entries
    order = list(range(args.entries))
    rng.shuffle(order)
    for i in order[:round(args.entries * CONTINUATION_SHARE)]:
        if budget == 0:
            break
        continuations[i] = min(rng.randint(1, 4), budget)
        budget -= continuations[i]

    os.makedirs(args.out, exist_ok=True)
    config_lines = ["; FILE=listing on the CD,DIR file of the board"]
    records = lines_total = listing_bytes = with_continuations = 0
    entry = 0
    for number in range(args.listings):
        lines = list(headings.get(number, []))
        beside = {}
        for _ in range(counts[number]):
            lines.append(sizeless_entry_line(rng, beside) if sizeless else entry_line(rng))
            lines.extend(continuation_line(rng) for _ in range(continuations[entry]))
            if continuations[entry]:
                with_continuations += 1
            if entry in empties:
                lines.append("")
            entry += 1
        records += counts[number] if sizeless else sum(1 for line in lines
                                                       if entry_line_rule(line))
        lines_total += len(lines)
        data = "".join(line + "\r\n" for line in lines).encode("ascii")
        if number % 2 == 0:
            data += CTRL_Z
        area = f"area{number + 1:02d}"
        os.makedirs(os.path.join(args.out, "cd", area), exist_ok=True)
        with open(os.path.join(args.out, "cd", area, "files.lst"), "wb") as listing:
            listing.write(data)
        for name, size in beside.items():
            with open(os.path.join(args.out, "cd", area, name), "wb") as listed:
                listed.truncate(size)
        listing_bytes += len(data)
        config_lines.append(f"FILE=CD\\{area.upper()}\\FILES.LST,BOARD\\DIR{number + 1:02d}")

    if lines_total >= DESCRIPTION_LIMIT:
        sys.exit(f"generate_cd: {lines_total} description lines would stop the build "
                 f"(the database holds {DESCRIPTION_LIMIT})")
    with open(os.path.join(args.out, "cdrom.cfg"), "wb") as config:
        config.write("".join(line + "\r\n" for line in config_lines).encode("ascii"))
    with open(os.path.join(args.out, "veldan.cfg"), "wb") as config:
        config.write(b"RANDOM=TRUE\r\nMINIMUMFILESPERDAY=10\r\nMAXIMUMFILESPERDAY=10\r\n"
                     b"UPLOAD=Placed online from the benchmark CD\r\n")
    info = {
        "listings": args.listings,
        "entries": args.entries,
        "entries_with_continuations": with_continuations,
        "records": records,  # entry lines by the program's rule: entries plus hyphen rules
        "description_lines": lines_total,
        "listing_bytes": listing_bytes,
        "dat_bytes": records * 172,
        "msg_bytes": lines_total * 51,
    }
    with open(os.path.join(args.out, "cd.info"), "w", encoding="ascii") as out:
        out.writelines(f"{key}={value}\n" for key, value in info.items())
    print(f"generate_cd: {args.entries} entries ({with_continuations} with continuation lines) "
          f"in {args.listings} listings, {records} records, {lines_total} description lines "
          f"of {DESCRIPTION_LIMIT}, {listing_bytes} listing bytes")


if __name__ == "__main__":
    main()
