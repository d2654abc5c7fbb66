#!/usr/bin/env python3
"""The benchmark runner behind bench/run.sh: times veldan against its floors and prints figures.

    bench/runner.py --veldan PATH [--cxx COMPILER] [--runs 11] [--sizes 1000,10000,32000]
                    [--keep] [--svg FILE]

It compiles the two floors (bench/floor_build.cpp, bench/floor_daily.cpp) with COMPILER and -O2
into a scratch directory under /tmp. For each size it writes a synthetic CD
(bench/generate_cd.py) there and measures, alternating the program and its floor --runs times:

  build      veldan /I /N=VELDAN.CFG /C=CDROM.CFG  against  floor_build: the listings read once,
             veldan.msg and veldan.dat of the program's sizes written as .new files, synced, put
             in place by renames and a directory sync, the log lines synced
  daily run  veldan /N=VELDAN.CFG (10 entries)  against  floor_daily: both record files read,
             10 entries, log lines and marks each appended or written and synced, one
             directory sync per directory, the atomic pack; a fresh copy of the built veldan.dat,
             synced, is put in place before each run of either
  peak RSS   median of three builds and three daily runs (maximum resident set size from
             /usr/bin/time -v, else the kernel's own figure for the child from wait4)
  instructions of one build and one daily run under callgrind

and, once, the time of veldan /V (process start and end alone, a part of every time of the
program). Every time is a median of wall-clock times on a monotonic clock, taken from outside,
process start included, for the program and its floor alike. Nothing here is a threshold: it
prints one line per figure, a chart and a summary table, and it never fails on a figure.
"""

import argparse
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
FLOORS = ("floor_build", "floor_daily")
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


class Case:
    """One size: its scratch directory, its CD and its figures."""

    def __init__(self, entries, scratch, veldan, floors):
        self.entries = entries
        self.veldan = veldan
        self.floors = floors
        self.work = os.path.join(scratch, str(entries))
        self.build_floor_dir = os.path.join(self.work, "floor-build")
        self.daily_floor_dir = os.path.join(self.work, "floor-daily")
        self.figures = {}

    def prepare(self):
        subprocess.run([sys.executable, os.path.join(HERE, "generate_cd.py"),
                        "--entries", str(self.entries), "--out", self.work], check=True)
        self.info = read_info(os.path.join(self.work, "cd.info"))
        self.listings = sorted(glob.glob(os.path.join(self.work, "cd", "*", "files.lst")))
        os.makedirs(self.build_floor_dir)
        for board in (os.path.join(self.work, "board"), os.path.join(self.daily_floor_dir, "board")):
            os.makedirs(board, exist_ok=True)
            for number_ in range(1, self.info["listings"] + 1):
                open(os.path.join(board, f"DIR{number_:02d}"), "ab").close()
        # One build outside the timing: it checks the CD and gives the database the daily runs
        # start from.
        result = subprocess.run(self.build_command(), cwd=self.work, capture_output=True,
                                text=True, check=False)
        expected = f"-total files inserted into database {self.info['records']}"
        if result.returncode != 0 or expected not in result.stdout:
            say(f"warning: the build of {self.entries} entries ended with status "
                f"{result.returncode}, not with '{expected}'")
        for name, key in (("veldan.dat", "dat_bytes"), ("veldan.msg", "msg_bytes")):
            size = os.path.getsize(os.path.join(self.work, name))
            if size != self.info[key]:
                say(f"warning: {name} of {self.entries} entries has {size} bytes, "
                    f"the generator expected {self.info[key]}")
        synced_copy(os.path.join(self.work, "veldan.dat"), os.path.join(self.work, "fresh.dat"))
        synced_copy(os.path.join(self.work, "veldan.msg"),
                    os.path.join(self.daily_floor_dir, "veldan.msg"))

    def build_command(self):
        return [self.veldan, "/I", "/N=VELDAN.CFG", "/C=CDROM.CFG"]

    def build_floor_command(self):
        return ([self.floors["floor_build"], str(self.info["dat_bytes"]),
                 str(self.info["msg_bytes"])] + self.listings)

    def daily_command(self):
        return [self.veldan, "/N=VELDAN.CFG"]

    def fresh_database(self, directory):
        synced_copy(os.path.join(self.work, "fresh.dat"), os.path.join(directory, "veldan.dat"))

    def daily_floor_command(self, run):
        return [self.floors["floor_daily"], "board", str(run + 1)]

    def measure_build(self, runs):
        program, floor, statuses = [], [], set()
        for _ in range(runs):
            seconds, status = timed(self.build_command(), self.work)
            program.append(seconds)
            statuses.add(("veldan", status))
            seconds, status = timed(self.build_floor_command(), self.build_floor_dir)
            floor.append(seconds)
            statuses.add(("floor", status))
        self.report_statuses("build", statuses)
        self.figures["build"] = statistics.median(program)
        self.figures["build_floor"] = statistics.median(floor)
        say(f"build {self.entries:>6} entries: veldan {ms(self.figures['build'])}, "
            f"floor {ms(self.figures['build_floor'])}, "
            f"ratio {ratio(self.figures['build'], self.figures['build_floor'])}")

    def measure_daily(self, runs):
        program, floor, statuses = [], [], set()
        for run in range(runs):
            self.fresh_database(self.work)
            seconds, status = timed(self.daily_command(), self.work)
            program.append(seconds)
            statuses.add(("veldan", status))
            self.fresh_database(self.daily_floor_dir)
            seconds, status = timed(self.daily_floor_command(run), self.daily_floor_dir)
            floor.append(seconds)
            statuses.add(("floor", status))
        self.report_statuses("daily run", statuses)
        self.figures["daily"] = statistics.median(program)
        self.figures["daily_floor"] = statistics.median(floor)
        say(f"daily {self.entries:>6} entries: veldan {ms(self.figures['daily'])}, "
            f"floor {ms(self.figures['daily_floor'])}, "
            f"ratio {ratio(self.figures['daily'], self.figures['daily_floor'])}")

    def report_statuses(self, job, statuses):
        failed = sorted(f"{who} {status}" for who, status in statuses if status != 0)
        if failed:
            say(f"warning: {job} of {self.entries} entries ended with exit status "
                f"{', '.join(failed)}")

    def measure_start(self, runs):
        """The program's process start and end alone: veldan /V, which touches no file."""
        self.figures["start"] = statistics.median(
            timed([self.veldan, "/V"], self.work)[0] for _ in range(runs))
        say(f"process start (veldan /V): {ms(self.figures['start'])}")

    def measure_memory(self, runs=MEMORY_RUNS):
        builds, dailies = [], []
        for _ in range(runs):
            builds.append(peak_rss_kb(self.build_command(), self.work))
            self.fresh_database(self.work)
            dailies.append(peak_rss_kb(self.daily_command(), self.work))
        self.figures["rss_build"] = int(statistics.median(builds))
        self.figures["rss_daily"] = int(statistics.median(dailies))
        say(f"peak RSS build {self.entries:>6} entries: {self.figures['rss_build']:,} KB")
        say(f"peak RSS daily {self.entries:>6} entries: {self.figures['rss_daily']:,} KB")

    def measure_instructions(self):
        self.figures["build_instructions"] = callgrind_instructions(
            self.build_command(), self.work, os.path.join(self.work, "callgrind.build.out"))
        self.fresh_database(self.work)
        self.figures["daily_instructions"] = callgrind_instructions(
            self.daily_command(), self.work, os.path.join(self.work, "callgrind.daily.out"))
        say(f"instructions {self.entries:>6} entries: "
            f"build {number(self.figures['build_instructions'])}, "
            f"daily run {number(self.figures['daily_instructions'])}")


def summary(cases, runs):
    lines = [
        "| Entries | Description lines | Build | Build floor | Ratio | Daily run (10) "
        "| Daily floor | Ratio | Peak RSS build | Peak RSS daily | Build instructions "
        "| Daily instructions |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for case in cases:
        f = case.figures
        lines.append(
            f"| {case.entries:,} | {case.info['description_lines']:,} | {ms(f['build'])} "
            f"| {ms(f['build_floor'])} | {ratio(f['build'], f['build_floor'])} "
            f"| {ms(f['daily'])} | {ms(f['daily_floor'])} "
            f"| {ratio(f['daily'], f['daily_floor'])} "
            f"| {f['rss_build']:,} KB | {f['rss_daily']:,} KB "
            f"| {number(f['build_instructions'])} | {number(f['daily_instructions'])} |")
    lines.append("")
    lines.append(f"Times: medians of {runs} runs, wall clock, process start included on both "
                 f"sides; peak RSS: {rss_source()}.")
    lines.append(f"Process start and end of veldan alone (veldan /V), in each of its times: "
                 f"{ms(cases[0].figures['start'])}.")
    small, large = cases[0], cases[-1]
    if large is not small:
        fs, fl = small.figures, large.figures
        lines.append(f"Peak RSS {large.entries:,} / {small.entries:,} entries: "
                     f"build {ratio(fl['rss_build'], fs['rss_build'])}, "
                     f"daily run {ratio(fl['rss_daily'], fs['rss_daily'])}")
        lines.append(f"Instructions {large.entries:,} / {small.entries:,} entries: "
                     f"build {ratio(fl['build_instructions'], fs['build_instructions'])}, "
                     f"daily run {ratio(fl['daily_instructions'], fs['daily_instructions'])}")
    return "\n".join(lines)


SERIES = (("build", "build_floor", "build"), ("daily", "daily_floor", "daily run"))


def chart(cases, width=50):
    """Bars of the program's time (#) and its floor's (=) per job and size, on one scale."""
    longest = max(case.figures[key] for case in cases for pair in SERIES for key in pair[:2])
    lines = [f"time, one scale ({ms(longest)} = {width} characters): # veldan, = floor"]
    for program, floor, job in SERIES:
        for case in cases:
            for key, mark in ((program, "#"), (floor, "=")):
                seconds = case.figures[key]
                bar = mark * max(1, round(width * seconds / longest))
                label = f"{job} {case.entries:,}" if mark == "#" else ""
                lines.append(f"{label:<17}{bar:<{width}} {ms(seconds)}")
    return "\n".join(lines)


def svg(cases):
    """Time against entries, one panel per job, the program and its floor as two lines each."""
    panel_w, panel_h, left, top, gap = 360, 240, 60, 40, 40
    width = left + 2 * panel_w + gap + 40
    height = top + panel_h + 60
    max_entries = max(case.entries for case in cases)
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
             f'font-family="sans-serif" font-size="12">',
             f'<rect width="{width}" height="{height}" fill="white"/>']
    for index, (program, floor, job) in enumerate(SERIES):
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
        for key, colour, name in ((program, "#c03030", "veldan"), (floor, "#3060c0", "floor")):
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
                 f'wall-clock times, process start included; the floors do only the work the '
                 f'program\'s rules require</text>')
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
    parser.add_argument("--runs", type=int, default=11, help="runs of each side per figure")
    parser.add_argument("--sizes", default="1000,10000,32000", help="entries, comma-separated")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    parser.add_argument("--svg", help="write the plot of time against size to this file "
                        "(with --keep and without --svg: bench.svg in the scratch directory)")
    args = parser.parse_args()
    veldan = os.path.realpath(args.veldan)
    if not os.access(veldan, os.X_OK):
        sys.exit(f"runner: {veldan} is not an executable program")
    sizes = sorted(int(size) for size in args.sizes.split(","))
    scratch = tempfile.mkdtemp(prefix="veldan-bench.", dir="/tmp")
    if os.path.commonpath([scratch, ROOT]) == ROOT:
        sys.exit("runner: the scratch directory must not be inside the checkout")
    say(f"veldan: {veldan}")
    say(f"scratch: {scratch}, {args.runs} runs of each side per figure, medians")
    cases = []
    try:
        floors = compile_floors(args.cxx, os.path.join(scratch, "floors"))
        for entries in sizes:
            case = Case(entries, scratch, veldan, floors)
            case.prepare()
            if not cases:
                case.measure_start(args.runs)
            case.measure_build(args.runs)
            case.measure_daily(args.runs)
            case.measure_memory()
            case.measure_instructions()
            cases.append(case)
        svg_path = args.svg or (os.path.join(scratch, "bench.svg") if args.keep else None)
        if svg_path:
            with open(svg_path, "w", encoding="utf-8") as out:
                out.write(svg(cases))
            say(f"plot: {svg_path}")
    finally:
        if args.keep:
            say(f"kept {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    say("")
    say(chart(cases))
    say("")
    say(summary(cases, args.runs))


if __name__ == "__main__":
    main()
