#!/usr/bin/env python3
"""The benchmark runner behind bench/run.sh: times veldan against its floors and prints figures.

    bench/runner.py --veldan PATH [--cxx COMPILER] [--quick] [--runs 11] [--only TEXT]
                    [--keep] [--svg FILE]

It compiles the floors (bench/floor_build.cpp, floor_build_fair.cpp, floor_daily.cpp) with
COMPILER and -O2 into a scratch directory under /tmp. For each growth case (specs() below:
entries 1k/8k/32k; 1, 40, 100 and 1,000 areas at about 31,000 entries; 5,000 unrelated files
beside the DIR files or in the working directory; DIR files missing or in lower case, alone and
among 5,000 other files, also at 1,000 areas; size-less listings read with /A) it writes a synthetic CD (bench/generate_cd.py) and the board around it
there and measures, the program and its two floors taking turns --runs times:

  build      veldan /I /N=VELDAN.CFG /C=CDROM.CFG  against  floor_build_fair (the build's work:
             configurations, case-blind lookups with one read per directory, own-file
             identities, every byte read and linted, the records encoded, .new files synced and
             renamed, one directory sync; its files checked against the program's, byte for
             byte) and floor_build (listings read, filler of the program's sizes written)
  daily run  veldan /N=VELDAN.CFG (10 entries)  against  floor_daily --fair (the DIR files of
             the database looked up and checked, the pack written in block-aligned writes) and
             the plain floor_daily; a fresh copy of the built veldan.dat, synced, is put in place
             and the board reset before each run of any of them
  peak RSS   median of three builds and three daily runs (maximum resident set size from
             /usr/bin/time -v, else the kernel's own figure for the child from wait4)
  instructions of one build and one daily run under callgrind, and the build's per listing line

and, once, the time of veldan /V (process start and end alone, a part of every time of the
program). A case the program cannot run (the size-less listings before /A exists: exit status
212, or nothing stored) is skipped with a note. --quick divides the entries by eight and takes
three runs and one memory run: the whole runner in under two minutes here. Every time is a
median of wall-clock times on a monotonic clock, taken from outside, process start included, for
the program and its floors alike. Nothing here is a threshold: it prints one line per figure, a
chart and a summary table, and it never fails on a figure.
"""

import argparse
import filecmp
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FLOORS = ("floor_build", "floor_build_fair", "floor_daily")
MEMORY_RUNS = 3
TIME_V = "/usr/bin/time"


def say(text):
    print(text, flush=True)


def read_info(path):
    with open(path, encoding="ascii") as info:
        return {key: int(value) for key, value in (line.strip().split("=") for line in info)}


def synced_copy(source, target):
    shutil.copyfile(source, target)
    fd = os.open(target, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def timed(command, cwd):
    """Seconds the command took, and its exit status."""
    start = time.monotonic()
    status = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, check=False).returncode
    return time.monotonic() - start, status


def peak_rss_kb(command, cwd):
    """The maximum resident set size of one run of `command`, in kilobytes."""
    if os.access(TIME_V, os.X_OK):
        result = subprocess.run([TIME_V, "-v"] + command, cwd=cwd, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True, check=False)
        found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
        if found:
            return int(found.group(1))
    # The kernel's figure for the child. It includes the pages the child had before its exec,
    # copied from this interpreter, so it is an upper bound; bench/run.sh installs the time
    # package to avoid it.
    child = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    child.returncode = 0  # reaped above
    return usage.ru_maxrss


def rss_source():
    if os.access(TIME_V, os.X_OK):
        return "maximum resident set size from /usr/bin/time -v"
    return ("maximum resident set size from wait4, an upper bound that includes the "
            "interpreter the program was started from (install Debian's time package)")


def callgrind_instructions(command, cwd, out_file):
    if shutil.which("valgrind") is None:
        return None
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}"] + command,
                   cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    try:
        with open(out_file, encoding="utf-8", errors="replace") as profile:
            for line in profile:
                if line.startswith(("summary:", "totals:")):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def ms(seconds):
    return "n/a" if seconds is None else f"{seconds * 1000:.1f} ms"


def ratio(a, b):
    return "n/a" if a is None or b is None or b == 0 else f"{a / b:.2f}"


def number(value):
    return "n/a" if value is None else f"{value:,}"


class Spec:
    """One growth case: the CD, the board and the working directory around it."""

    def __init__(self, name, entries, listings=40, dir_files="upper", board_extra=0,
                 work_extra=0, layout="dir", series=False):
        self.name = name
        self.entries = entries
        self.listings = listings
        self.dir_files = dir_files  # "upper" (DIR01, as configured), "lower" (dir01), "missing"
        self.board_extra = board_extra  # unrelated files beside the DIR files
        self.work_extra = work_extra  # unrelated files in the working directory
        self.layout = layout  # "dir", or "sizeless" read with /A
        self.series = series  # a point of the time-against-entries plot


def specs(quick):
    """The cases; quick mode divides the entries by 8 (the directory sizes stay)."""
    scale = 8 if quick else 1
    around = 31000 // scale
    return [
        Spec(f"{1000 // scale:,} entries", 1000 // scale if quick else 1000, series=True),
        Spec(f"{8000 // scale:,} entries", 8000 // scale, series=True),
        Spec(f"{32000 // scale:,} entries", 32000 // scale, series=True),
        Spec("1 area", around, listings=1),
        Spec("40 areas", around, listings=40),
        Spec("100 areas", around, listings=100),
        Spec("1,000 areas", around, listings=1000),
        Spec("5,000 files beside the DIR files", around, board_extra=5000),
        Spec("5,000 files in the working directory", around, work_extra=5000),
        Spec("DIR files missing", around, dir_files="missing"),
        Spec("DIR files in lower case", around, dir_files="lower"),
        Spec("DIR files missing, 5,000 files beside", around, dir_files="missing",
             board_extra=5000),
        Spec("DIR files in lower case, 5,000 files beside", around, dir_files="lower",
             board_extra=5000),
        Spec("1,000 areas, lower case, 5,000 beside", around, listings=1000, dir_files="lower",
             board_extra=5000),
        Spec("size-less listings, /A", around, layout="sizeless"),
    ]


def unrelated_files(directory, count):
    for number_ in range(count):
        open(os.path.join(directory, f"other{number_:05d}.txt"), "wb").close()


class Case:
    """One growth case: its scratch directories, its CD and its figures."""

    def __init__(self, spec, index, scratch, veldan, floors):
        self.spec = spec
        self.entries = spec.entries
        self.veldan = veldan
        self.floors = floors
        self.work = os.path.join(scratch, f"case{index + 1:02d}")
        self.build_floor_dir = os.path.join(self.work, "floor-build")
        self.fair_build_dir = os.path.join(self.work, "floor-build-fair")
        self.daily_floor_dir = os.path.join(self.work, "floor-daily")
        self.fair_daily_dir = os.path.join(self.work, "floor-daily-fair")
        self.figures = {}
        self.skipped = None  # the reason, when the program cannot run this case

    def dir_file_names(self):
        names = [f"DIR{number_ + 1:02d}" for number_ in range(self.info["listings"])]
        if self.spec.dir_files == "lower":
            names = [name.lower() for name in names]
        return [] if self.spec.dir_files == "missing" else names

    def set_up_board(self, work):
        """The board's directory of `work` as the case has it before a run: its DIR files empty
        (or missing), so that every build queues the whole CD and leaves nothing out."""
        board = os.path.join(work, "board")
        os.makedirs(board, exist_ok=True)
        if self.spec.dir_files == "missing":
            for name in os.listdir(board):
                if name.upper().startswith("DIR"):
                    os.remove(os.path.join(board, name))
        for name in self.dir_file_names():
            open(os.path.join(board, name), "wb").close()

    def prepare(self):
        spec = self.spec
        subprocess.run([sys.executable, os.path.join(HERE, "generate_cd.py"),
                        "--entries", str(spec.entries), "--listings", str(spec.listings),
                        "--layout", spec.layout, "--out", self.work],
                       check=True, stdout=subprocess.DEVNULL)
        self.info = read_info(os.path.join(self.work, "cd.info"))
        self.listings = sorted(glob.glob(os.path.join(self.work, "cd", "*", "files.lst")))
        os.makedirs(self.build_floor_dir)
        for work in (self.work, self.fair_build_dir, self.daily_floor_dir, self.fair_daily_dir):
            os.makedirs(work, exist_ok=True)
            if work != self.work:
                for name in ("cdrom.cfg", "veldan.cfg"):
                    shutil.copyfile(os.path.join(self.work, name), os.path.join(work, name))
                os.symlink(os.path.join(self.work, "cd"), os.path.join(work, "cd"))
            self.set_up_board(work)
            unrelated_files(os.path.join(work, "board"), spec.board_extra)
            unrelated_files(work, spec.work_extra)
        # One build outside the timing: it checks the CD and gives the database the daily runs
        # start from.
        result = subprocess.run(self.build_command(), cwd=self.work, capture_output=True,
                                text=True, check=False)
        stored = re.search(r"-total files inserted into database (\d+)", result.stdout)
        if spec.layout != "dir" and (result.returncode == 212 or not stored
                                     or int(stored.group(1)) == 0):
            self.skipped = (f"skipped: the program does not read this case (/A: exit status "
                            f"{result.returncode}, {stored.group(1) if stored else 'no'} "
                            f"entries stored)")
            say(f"{spec.name}: {self.skipped}")
            return
        expected = f"-total files inserted into database {self.info['records']}"
        if result.returncode != 0 or expected not in result.stdout:
            say(f"warning: the build of {spec.name} ended with status "
                f"{result.returncode}, not with '{expected}'")
        if spec.layout == "dir":
            for name, key in (("veldan.dat", "dat_bytes"), ("veldan.msg", "msg_bytes")):
                size = os.path.getsize(os.path.join(self.work, name))
                if size != self.info[key]:
                    say(f"warning: {name} of {spec.name} has {size} bytes, "
                        f"the generator expected {self.info[key]}")
        self.check_fair_floor()
        synced_copy(os.path.join(self.work, "veldan.dat"), os.path.join(self.work, "fresh.dat"))
        for work in (self.daily_floor_dir, self.fair_daily_dir):
            synced_copy(os.path.join(self.work, "veldan.msg"), os.path.join(work, "veldan.msg"))
        # The directories made above go to disk now, not in the first timed sync of each.
        os.sync()

    def check_fair_floor(self):
        """The fair build floor's files against the program's, byte for byte (DIR layout)."""
        status = subprocess.run(self.fair_build_command(), cwd=self.fair_build_dir,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                check=False).returncode
        if status != 0:
            say(f"warning: the fair build floor of {self.spec.name} ended with status {status}")
        if self.spec.layout != "dir":
            return
        for name in ("veldan.dat", "veldan.msg"):
            if not filecmp.cmp(os.path.join(self.work, name),
                               os.path.join(self.fair_build_dir, name), shallow=False):
                say(f"warning: {name} of the fair build floor differs from the program's "
                    f"({self.spec.name})")
                return
        self.figures["identical"] = True

    def build_command(self):
        extra = ["/A"] if self.spec.layout != "dir" else []
        return [self.veldan, "/I"] + extra + ["/N=VELDAN.CFG", "/C=CDROM.CFG"]

    def build_floor_command(self):
        return ([self.floors["floor_build"], str(self.info["dat_bytes"]),
                 str(self.info["msg_bytes"])] + self.listings)

    def fair_build_command(self):
        extra = ["--any"] if self.spec.layout != "dir" else []
        return [self.floors["floor_build_fair"]] + extra + ["CDROM.CFG", "VELDAN.CFG"]

    def daily_command(self):
        return [self.veldan, "/N=VELDAN.CFG"]

    def fresh_database(self, directory):
        synced_copy(os.path.join(self.work, "fresh.dat"), os.path.join(directory, "veldan.dat"))
        self.set_up_board(directory)

    def daily_floor_command(self, run, fair=False):
        return ([self.floors["floor_daily"]] + (["--fair"] if fair else []) +
                ["board", str(run + 1)])

    def measure(self, job, sides, runs):
        """Times the sides (key, command, directory, before) in turn, `runs` times each."""
        times = {key: [] for key, _, _, _ in sides}
        failed = set()
        for run in range(runs):
            for key, command, cwd, before in sides:
                if before:
                    before()
                seconds, status = timed(command(run), cwd)
                times[key].append(seconds)
                if status != 0:
                    failed.add(f"{key} {status}")
        if failed:
            say(f"warning: {job} of {self.spec.name} ended with exit status "
                f"{', '.join(sorted(failed))}")
        for key, values in times.items():
            self.figures[key] = statistics.median(values)
        program, fair, plain = (self.figures[key] for key, _, _, _ in sides)
        say(f"{job} {self.spec.name}: veldan {ms(program)}, fair floor {ms(fair)} "
            f"(ratio {ratio(program, fair)}), plain floor {ms(plain)} "
            f"(ratio {ratio(program, plain)})")

    def measure_build(self, runs):
        self.measure("build", (
            ("build", lambda run: self.build_command(), self.work,
             lambda: self.set_up_board(self.work)),
            ("build_fair", lambda run: self.fair_build_command(), self.fair_build_dir,
             lambda: self.set_up_board(self.fair_build_dir)),
            ("build_floor", lambda run: self.build_floor_command(), self.build_floor_dir,
             lambda: self.set_up_board(self.build_floor_dir)),
        ), runs)

    def measure_daily(self, runs):
        self.measure("daily run", (
            ("daily", lambda run: self.daily_command(), self.work,
             lambda: self.fresh_database(self.work)),
            ("daily_fair", lambda run: self.daily_floor_command(run, fair=True),
             self.fair_daily_dir, lambda: self.fresh_database(self.fair_daily_dir)),
            ("daily_floor", lambda run: self.daily_floor_command(run), self.daily_floor_dir,
             lambda: self.fresh_database(self.daily_floor_dir)),
        ), runs)

    def measure_start(self, runs):
        """The program's process start and end alone: veldan /V, which touches no file."""
        self.figures["start"] = statistics.median(
            timed([self.veldan, "/V"], self.work)[0] for _ in range(runs))
        say(f"process start (veldan /V): {ms(self.figures['start'])}")

    def measure_memory(self, runs):
        builds, dailies = [], []
        for _ in range(runs):
            self.set_up_board(self.work)
            builds.append(peak_rss_kb(self.build_command(), self.work))
            self.fresh_database(self.work)
            dailies.append(peak_rss_kb(self.daily_command(), self.work))
        self.figures["rss_build"] = int(statistics.median(builds))
        self.figures["rss_daily"] = int(statistics.median(dailies))
        say(f"peak RSS {self.spec.name}: build {self.figures['rss_build']:,} KB, "
            f"daily run {self.figures['rss_daily']:,} KB")

    def measure_instructions(self):
        self.set_up_board(self.work)
        self.figures["build_instructions"] = callgrind_instructions(
            self.build_command(), self.work, os.path.join(self.work, "callgrind.build.out"))
        # The fair floor's too: how much a build's work per listing line grows by itself.
        self.set_up_board(self.fair_build_dir)
        self.figures["fair_build_instructions"] = callgrind_instructions(
            self.fair_build_command(), self.fair_build_dir,
            os.path.join(self.work, "callgrind.fair-build.out"))
        self.fresh_database(self.work)
        self.figures["daily_instructions"] = callgrind_instructions(
            self.daily_command(), self.work, os.path.join(self.work, "callgrind.daily.out"))
        say(f"instructions {self.spec.name}: "
            f"build {number(self.figures['build_instructions'])} "
            f"({per_line(self)} a listing line; fair floor "
            f"{number(self.figures['fair_build_instructions'])}), "
            f"daily run {number(self.figures['daily_instructions'])}")


def per_line(case):
    instructions = case.figures.get("build_instructions")
    if instructions is None:
        return "n/a"
    return f"{instructions / case.info['description_lines']:,.0f}"


def summary(cases, runs):
    lines = [
        "| Case | Entries | Listing lines | Build | Fair floor | Ratio | Plain floor | Ratio "
        "| Daily run (10) | Fair floor | Ratio | Plain floor | Ratio | Peak RSS build "
        "| Peak RSS daily | Build instructions | a listing line | Daily instructions |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
        "---:|",
    ]
    notes = []
    for case in cases:
        f = case.figures
        if case.skipped:
            notes.append(f"{case.spec.name}: {case.skipped}.")
            continue
        lines.append(
            f"| {case.spec.name} | {case.entries:,} | {case.info['description_lines']:,} "
            f"| {ms(f['build'])} | {ms(f['build_fair'])} | {ratio(f['build'], f['build_fair'])} "
            f"| {ms(f['build_floor'])} | {ratio(f['build'], f['build_floor'])} "
            f"| {ms(f['daily'])} | {ms(f['daily_fair'])} | {ratio(f['daily'], f['daily_fair'])} "
            f"| {ms(f['daily_floor'])} | {ratio(f['daily'], f['daily_floor'])} "
            f"| {f['rss_build']:,} KB | {f['rss_daily']:,} KB "
            f"| {number(f['build_instructions'])} | {per_line(case)} "
            f"| {number(f['daily_instructions'])} |")
    lines.append("")
    lines.append(f"Times: medians of {runs} runs, wall clock, process start included on all "
                 f"sides, the program and its two floors taking turns; peak RSS: "
                 f"{rss_source()}.")
    lines.append(f"Process start and end of veldan alone (veldan /V), in each of its times: "
                 f"{ms(cases[0].figures['start'])}.")
    identical = [c.spec.name for c in cases if not c.skipped and c.spec.layout == "dir"
                 and not c.figures.get("identical")]
    lines.append("The fair build floor's veldan.dat and veldan.msg are the program's byte for "
                 "byte in every DIR-layout case." if not identical else
                 f"The fair build floor's files differ from the program's in: "
                 f"{', '.join(identical)}.")
    measured = [c for c in cases if not c.skipped]
    by_name = {c.spec.name: c for c in measured}
    series = [c for c in measured if c.spec.series]
    if len(series) > 1:
        fs, fl = series[0].figures, series[-1].figures
        lines.append(f"Peak RSS {series[-1].entries:,} / {series[0].entries:,} entries: "
                     f"build {ratio(fl['rss_build'], fs['rss_build'])}, "
                     f"daily run {ratio(fl['rss_daily'], fs['rss_daily'])}")
    reference = by_name.get("40 areas")
    if reference:
        for case in measured:
            if case is reference or case.spec.series:
                continue
            a, b = case.figures, reference.figures

            def growth(key):
                line_a = (a.get(key) or 0) / case.info["description_lines"]
                line_b = (b.get(key) or 0) / reference.info["description_lines"]
                return ratio(line_a or None, line_b or None)

            lines.append(f"{case.spec.name} / 40 areas: instructions a listing line "
                         f"{growth('build_instructions')} (the fair floor's "
                         f"{growth('fair_build_instructions')}), peak RSS build "
                         f"{ratio(a['rss_build'], b['rss_build'])}, daily run "
                         f"{ratio(a['rss_daily'], b['rss_daily'])}")
    lines.extend(notes)
    return "\n".join(lines)


SERIES = (("build", "build_fair", "build_floor", "build"),
          ("daily", "daily_fair", "daily_floor", "daily run"))


def chart(cases, width=50):
    """Bars of the program's time (#), its fair floor's (=) and its plain floor's (-), on one
    scale: four times the longest floor time, or the longest time when that is shorter; a bar
    past the scale is cut and ends in ">"."""
    cases = [case for case in cases if not case.skipped]
    longest = max(case.figures[key] for case in cases for row in SERIES for key in row[:3])
    floors = max(case.figures[key] for case in cases for row in SERIES for key in row[1:3])
    scale = min(longest, 4 * floors)
    lines = [f"time, one scale ({ms(scale)} = {width} characters; a longer bar ends in >): "
             f"# veldan, = fair floor, - plain floor"]
    for program, fair, plain, job in SERIES:
        for case in cases:
            for key, mark in ((program, "#"), (fair, "="), (plain, "-")):
                seconds = case.figures[key]
                length = max(1, round(width * seconds / scale))
                bar = mark * length if length <= width else mark * (width - 1) + ">"
                label = f"{job}, {case.spec.name}"[:38] if mark == "#" else ""
                lines.append(f"{label:<39}{bar:<{width}} {ms(seconds)}")
    return "\n".join(lines)


def svg(cases):
    """Time against entries (the cases of the entries series), one panel per job, the program
    and its fair floor as two lines each."""
    cases = [case for case in cases if case.spec.series and not case.skipped]
    panel_w, panel_h, left, top, gap = 360, 240, 60, 40, 40
    width = left + 2 * panel_w + gap + 40
    height = top + panel_h + 60
    max_entries = max(case.entries for case in cases)
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
             f'font-family="sans-serif" font-size="12">',
             f'<rect width="{width}" height="{height}" fill="white"/>']
    for index, (program, floor, _, job) in enumerate(SERIES):
        x0 = left + index * (panel_w + gap)
        longest = max(case.figures[key] for case in cases for key in (program, floor)) * 1.1
        def point(case, key):
            return (x0 + panel_w * case.entries / max_entries,
                    top + panel_h * (1 - case.figures[key] / longest))
        parts.append(f'<text x="{x0 + panel_w / 2}" y="{top - 15}" text-anchor="middle" '
                     f'font-size="14">{job}: time (ms) against entries</text>')
        parts.append(f'<rect x="{x0}" y="{top}" width="{panel_w}" height="{panel_h}" '
                     f'fill="none" stroke="#999"/>')
        for tick in range(5):
            value = longest * tick / 4
            y = top + panel_h * (1 - tick / 4)
            parts.append(f'<text x="{x0 - 5}" y="{y + 4}" text-anchor="end">'
                         f'{value * 1000:.0f}</text>')
        for case in cases:
            x = x0 + panel_w * case.entries / max_entries
            parts.append(f'<text x="{x}" y="{top + panel_h + 16}" text-anchor="middle">'
                         f'{case.entries:,}</text>')
        for key, colour, name in ((program, "#c03030", "veldan"),
                                  (floor, "#3060c0", "fair floor")):
            points = " ".join(f"{x:.1f},{y:.1f}" for x, y in (point(c, key) for c in cases))
            parts.append(f'<polyline points="{points}" fill="none" stroke="{colour}" '
                         f'stroke-width="2"/>')
            for case in cases:
                x, y = point(case, key)
                parts.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="3" fill="{colour}"/>')
            x, y = point(cases[-1], key)
            parts.append(f'<text x="{x - 5:.1f}" y="{y - 8:.1f}" text-anchor="end" '
                         f'fill="{colour}">{name}</text>')
    parts.append(f'<text x="{width / 2}" y="{height - 12}" text-anchor="middle">medians of '
                 f'wall-clock times, process start included; the fair floors do the work any '
                 f'correct program must do</text>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def compile_floors(cxx, directory):
    """Builds the floors with `cxx` and -O2; returns their paths by name."""
    os.makedirs(directory)
    floors = {}
    for name in FLOORS:
        floors[name] = os.path.join(directory, name)
        command = [cxx, "-std=c++17", "-O2", "-Wall", "-Wextra", "-Wpedantic",
                   "-o", floors[name], os.path.join(HERE, f"{name}.cpp")]
        say(f"floor: {' '.join(command)}")
        subprocess.run(command, check=True)
    return floors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veldan", required=True, help="the program to measure")
    parser.add_argument("--cxx", default=os.environ.get("CXX", "c++"),
                        help="the C++ compiler for the floors (that of the program)")
    parser.add_argument("--runs", type=int, help="runs of each side per figure (11; quick: 3)")
    parser.add_argument("--quick", action="store_true",
                        help="an eighth of the entries, 3 runs, one memory run: a few minutes")
    parser.add_argument("--only", help="only the cases whose names contain this text (or one of "
                        "several, separated by |)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    parser.add_argument("--svg", help="write the plot of time against entries to this file "
                        "(with --keep and without --svg: bench.svg in the scratch directory)")
    args = parser.parse_args()
    runs = args.runs or (3 if args.quick else 11)
    memory_runs = 1 if args.quick else MEMORY_RUNS
    veldan = os.path.realpath(args.veldan)
    if not os.access(veldan, os.X_OK):
        sys.exit(f"runner: {veldan} is not an executable program")
    wanted = args.only.split("|") if args.only else []
    chosen = [spec for spec in specs(args.quick)
              if not wanted or any(text in spec.name for text in wanted)]
    if not chosen:
        sys.exit(f"runner: no case matches {args.only!r}")
    scratch = tempfile.mkdtemp(prefix="veldan-bench.", dir="/tmp")
    if os.path.commonpath([scratch, ROOT]) == ROOT:
        sys.exit("runner: the scratch directory must not be inside the checkout")
    say(f"veldan: {veldan}")
    say(f"scratch: {scratch}, {runs} runs of each side per figure, medians"
        + (" (quick mode)" if args.quick else ""))
    cases = []
    try:
        floors = compile_floors(args.cxx, os.path.join(scratch, "floors"))
        for index, spec in enumerate(chosen):
            case = Case(spec, index, scratch, veldan, floors)
            case.prepare()
            cases.append(case)
            if case.skipped:
                continue
            if "start" not in cases[0].figures:
                case.measure_start(runs)
                cases[0].figures["start"] = case.figures["start"]
            case.measure_build(runs)
            case.measure_daily(runs)
            case.measure_memory(memory_runs)
            case.measure_instructions()
        svg_path = args.svg or (os.path.join(scratch, "bench.svg") if args.keep else None)
        if svg_path and sum(1 for c in cases if c.spec.series and not c.skipped) > 1:
            with open(svg_path, "w", encoding="utf-8") as out:
                out.write(svg(cases))
            say(f"plot: {svg_path}")
    finally:
        if args.keep:
            say(f"kept {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    if not any(not case.skipped for case in cases):
        say("")
        say("\n".join(case.skipped for case in cases))
        return
    say("")
    say(chart(cases))
    say("")
    say(summary(cases, runs))


if __name__ == "__main__":
    main()
