#!/usr/bin/env python3
"""The benchmark runner behind bench/run.sh: times veldan against baselines and prints figures.

    bench/runner.py --veldan PATH [--runs 11] [--sizes 1000,10000,32000] [--keep]

For each size it writes a synthetic CD (bench/generate_cd.py) into a scratch directory under
/tmp and measures, alternating the program and its baseline --runs times:

  build      veldan /I /N=VELDAN.CFG /C=CDROM.CFG  against  cat of the listings to /dev/null
             and head -c of zero bytes into two files the sizes of veldan.dat and veldan.msg
  daily run  veldan /N=VELDAN.CFG (10 entries; a fresh copy of the built veldan.dat, synced,
             is put in place before each run)  against  bench/daily_baseline.py
  peak RSS   median of three builds and three daily runs (maximum resident set size from
             /usr/bin/time -v, else the kernel's own figure for the child from wait4)

and, at 1,000 and 32,000 entries, the instructions of one build under callgrind; once, the time
of veldan /V (process start and end alone, a part of every time of the program).
Times are medians of wall-clock time on a monotonic clock; the program's include its process
start, the daily baseline's do not include the interpreter's. Nothing here is a threshold: it
prints one line per figure and a summary table, and it never fails on a figure.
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
INSTRUCTION_SIZES = (1000, 32000)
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

    def __init__(self, entries, scratch, veldan):
        self.entries = entries
        self.veldan = veldan
        self.work = os.path.join(scratch, str(entries))
        self.figures = {}

    def prepare(self):
        subprocess.run([sys.executable, os.path.join(HERE, "generate_cd.py"),
                        "--entries", str(self.entries), "--out", self.work], check=True)
        self.info = read_info(os.path.join(self.work, "cd.info"))
        self.listings = sorted(glob.glob(os.path.join(self.work, "cd", "*", "files.lst")))
        for board in ("board", os.path.join("base", "board")):
            os.makedirs(os.path.join(self.work, board), exist_ok=True)
            for number_ in range(1, self.info["listings"] + 1):
                open(os.path.join(self.work, board, f"DIR{number_:02d}"), "ab").close()
        open(os.path.join(self.work, "base", "veldan.log"), "ab").close()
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

    def build_command(self):
        return [self.veldan, "/I", "/N=VELDAN.CFG", "/C=CDROM.CFG"]

    def build_baseline_command(self):
        listings = " ".join(os.path.relpath(path, self.work) for path in self.listings)
        return ["sh", "-c",
                f"cat {listings} >/dev/null && "
                f"head -c {self.info['dat_bytes']} /dev/zero >base/veldan.dat && "
                f"head -c {self.info['msg_bytes']} /dev/zero >base/veldan.msg"]

    def daily_command(self):
        return [self.veldan, "/N=VELDAN.CFG"]

    def fresh_database(self):
        synced_copy(os.path.join(self.work, "fresh.dat"), os.path.join(self.work, "veldan.dat"))

    def daily_baseline(self, run):
        dir_files = [os.path.join("base", "board", f"DIR{(run * 10 + i) % 40 + 1:02d}")
                     for i in range(10)]
        result = subprocess.run(
            [sys.executable, os.path.join(HERE, "daily_baseline.py"), "fresh.dat",
             os.path.join("base", "veldan.tmp"), os.path.join("base", "veldan.log")] + dir_files,
            cwd=self.work, capture_output=True, text=True, check=False)
        try:
            return float(result.stdout.strip())
        except ValueError:
            say(f"warning: the daily baseline failed: {result.stderr.strip()}")
            return None

    def measure_build(self, runs):
        program, baseline, statuses = [], [], set()
        for _ in range(runs):
            seconds, status = timed(self.build_command(), self.work)
            program.append(seconds)
            statuses.add(status)
            baseline.append(timed(self.build_baseline_command(), self.work)[0])
        if statuses != {0}:
            say(f"warning: build exit statuses {sorted(statuses)}")
        self.figures["build"] = statistics.median(program)
        self.figures["build_base"] = statistics.median(baseline)
        say(f"build {self.entries:>6} entries: veldan {ms(self.figures['build'])}, "
            f"baseline {ms(self.figures['build_base'])}, "
            f"ratio {ratio(self.figures['build'], self.figures['build_base'])}")

    def measure_daily(self, runs):
        program, baseline, statuses = [], [], set()
        for run in range(runs):
            self.fresh_database()
            seconds, status = timed(self.daily_command(), self.work)
            program.append(seconds)
            statuses.add(status)
            baseline.append(self.daily_baseline(run))
        if statuses != {0}:
            say(f"warning: daily run exit statuses {sorted(statuses)}")
        baseline = [b for b in baseline if b is not None]
        self.figures["daily"] = statistics.median(program)
        self.figures["daily_base"] = statistics.median(baseline) if baseline else None
        say(f"daily {self.entries:>6} entries: veldan {ms(self.figures['daily'])}, "
            f"baseline {ms(self.figures['daily_base'])}, "
            f"ratio {ratio(self.figures['daily'], self.figures['daily_base'])}")

    def measure_start(self, runs):
        """The program's process start and end alone: veldan /V, which touches no file."""
        self.figures["start"] = statistics.median(
            timed([self.veldan, "/V"], self.work)[0] for _ in range(runs))
        say(f"process start (veldan /V): {ms(self.figures['start'])}")

    def measure_memory(self, runs=MEMORY_RUNS):
        builds, dailies = [], []
        for _ in range(runs):
            builds.append(peak_rss_kb(self.build_command(), self.work))
            self.fresh_database()
            dailies.append(peak_rss_kb(self.daily_command(), self.work))
        self.figures["rss_build"] = int(statistics.median(builds))
        self.figures["rss_daily"] = int(statistics.median(dailies))
        say(f"peak RSS build {self.entries:>6} entries: {self.figures['rss_build']:,} KB")
        say(f"peak RSS daily {self.entries:>6} entries: {self.figures['rss_daily']:,} KB")

    def measure_instructions(self):
        self.figures["instructions"] = callgrind_instructions(
            self.build_command(), self.work, os.path.join(self.work, "callgrind.out"))
        say(f"build instructions {self.entries:>6} entries: "
            f"{number(self.figures['instructions'])}")


def summary(cases, runs):
    lines = [
        "| Entries | Description lines | Build | Build baseline | Ratio | Daily run (10) "
        "| Daily baseline | Ratio | Peak RSS build | Peak RSS daily | Build instructions |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for case in cases:
        f = case.figures
        lines.append(
            f"| {case.entries:,} | {case.info['description_lines']:,} | {ms(f['build'])} "
            f"| {ms(f['build_base'])} | {ratio(f['build'], f['build_base'])} "
            f"| {ms(f['daily'])} | {ms(f['daily_base'])} | {ratio(f['daily'], f['daily_base'])} "
            f"| {f['rss_build']:,} KB | {f['rss_daily']:,} KB "
            f"| {number(f.get('instructions')) if 'instructions' in f else '–'} |")
    lines.append("")
    lines.append(f"Times: medians of {runs} runs, wall clock; peak RSS: {rss_source()}.")
    lines.append(f"Process start and end of veldan alone (veldan /V), in each of its times: "
                 f"{ms(cases[0].figures['start'])}.")
    small, large = cases[0], cases[-1]
    if large is not small:
        fs, fl = small.figures, large.figures
        lines.append(f"Peak RSS {large.entries:,} / {small.entries:,} entries: "
                     f"build {ratio(fl['rss_build'], fs['rss_build'])}, "
                     f"daily run {ratio(fl['rss_daily'], fs['rss_daily'])}")
        if "instructions" in fs and "instructions" in fl:
            lines.append(f"Build instructions {large.entries:,} / {small.entries:,} entries: "
                         f"{ratio(fl['instructions'], fs['instructions'])}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veldan", required=True, help="the program to measure")
    parser.add_argument("--runs", type=int, default=11, help="runs of each side per figure")
    parser.add_argument("--sizes", default="1000,10000,32000", help="entries, comma-separated")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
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
        for entries in sizes:
            case = Case(entries, scratch, veldan)
            case.prepare()
            if not cases:
                case.measure_start(args.runs)
            case.measure_build(args.runs)
            case.measure_daily(args.runs)
            case.measure_memory()
            if entries in INSTRUCTION_SIZES:
                case.measure_instructions()
            cases.append(case)
    finally:
        if args.keep:
            say(f"kept {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    say("")
    say(summary(cases, args.runs))


if __name__ == "__main__":
    main()
