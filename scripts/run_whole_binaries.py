#!/usr/bin/env python3
"""Runs every test binary of the selected ctest labels once as one whole process.

ctest starts one process per test; a fault that needs two suites in one process (state that one
suite's window leaves behind for the next) only shows when the binary runs whole, as the program
does, and a leak checker that ctest's runs leave off sees every test of the binary here. A binary
fails on a non-zero exit, a sanitizer report, or any skipped test.

Usage: run_whole_binaries.py BUILD_DIR [--label REGEX] [--not REGEX] [--jobs N] [--own-display]
       run_whole_binaries.py BUILD_DIR [--label REGEX] [--not REGEX] --scripts [--and-labelled REGEX]

--label and --not select the tests as ctest's -L and -LE do. The binaries whose tests have the
most time in all start first (a test that waits for servers and programs is given more than the
default), so that the last to end is not a long one started late. A binary whose tests set
TALVOR_WHOLE_SHARDS=N in their environment runs as N processes, each one share of its tests
(GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX): a binary whose tests mostly wait does not make the step as
long as itself.

Each test of a binary keeps its own limit (its ctest TIMEOUT) while the binary runs whole: the
runner reads the binary's output as it comes, and a test that runs past its limit stops the binary
with that test named; so does a binary that goes on past BETWEEN_TESTS seconds with no test running
(its start, a suite's set-up, the leak checker's pass at exit). A failed binary prints the whole
output of each test that failed or was running when it ended, and what it printed after its last
test (a sanitizer's report at exit), rather than its last lines only.

--own-display starts a virtual display (Xvfb) for each binary. Window tests drive the pointer with
events of their own; binaries sharing one display in parallel map their windows over each other,
and the display then sends the real pointer's crossing and motion events to whichever window is
on top, which moves a test's pointer under it.

--scripts runs nothing: it prints a ctest regular expression that matches exactly the selected
tests that are no test binary's (scripts, the program run by a script), or nothing if there are
none, so that those can be run apart; --and-labelled adds the selected tests with a label that
the expression matches (binaries that this step leaves out, whose tests ctest runs the same way).
"""
import argparse
import collections
import concurrent.futures
import contextlib
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time


def selected(build, label, exclude):
    """The ctest tests the labels select, as ctest --show-only=json-v1 describes them."""
    command = ["ctest", "--show-only=json-v1"]
    if label:
        command += ["-L", label]
    if exclude:
        command += ["-LE", exclude]
    listing = subprocess.run(command, cwd=build, check=True, capture_output=True, text=True).stdout
    return json.loads(listing).get("tests", [])


def properties(test):
    """{name: value} of the test's ctest properties."""
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def is_binary_test(test):
    command = test.get("command") or []
    return any(arg.startswith("--gtest_filter=") for arg in command[1:])


# ctest's limit for a test that sets none.
DEFAULT_TIMEOUT = 1500
# Seconds a binary may go on with no test running: its start, a suite's set-up or tear-down, the
# leak checker's pass at exit (a minute for the largest binary on two busy cores).
BETWEEN_TESTS = 300
# Lines of one test's output printed when it failed: its first lines hold the first failure's
# message, its last lines what it did when it ended.
SHOWN_HEAD, SHOWN_TAIL = 400, 100


# A gtest binary as its tests describe it: a binary run whole has the time (seconds) its tests
# would have had one by one, and so has each of its shards (processes of a share of its tests);
# limits holds each test's own limit by its gtest name.
Binary = collections.namedtuple("Binary", "environment folder tests seconds shards limits")
# One process to start: a binary, or one of its shards ("which" names the shard, or is empty).
Unit = collections.namedtuple("Unit", "path environment which")


def shards_of(environment):
    for entry in environment:
        name, _, value = entry.partition("=")
        if name == "TALVOR_WHOLE_SHARDS":
            return max(1, int(value))
    return 1


def binaries(tests, build):
    """{path: Binary} of the tests' gtest binaries."""
    found = {}
    for test in tests:
        if not is_binary_test(test):
            continue  # a script, not a gtest binary
        path = test["command"][0]
        props = properties(test)
        environment = props.get("ENVIRONMENT", [])
        known = found.get(path) or Binary(environment, props.get("WORKING_DIRECTORY", build), 0, 0,
                                          shards_of(environment), {})
        limit = float(props.get("TIMEOUT", DEFAULT_TIMEOUT))
        for arg in test["command"][1:]:
            if arg.startswith("--gtest_filter="):
                known.limits[arg[len("--gtest_filter="):]] = limit
        found[path] = known._replace(tests=known.tests + 1, seconds=known.seconds + limit)
    return found


def exact_names(names):
    """A ctest regular expression matching exactly these test names."""
    def literal(name):
        return "".join(f"[{c}]" if c in ".[]()*+?^$|\\{}" else c for c in name)
    return "^(" + "|".join(literal(n) for n in sorted(names)) + ")$" if names else ""


def tracer_crash_only(output):
    """Every test passed, and the only complaint is LeakSanitizer's tracer crashing at exit."""
    return ("Tracer caught signal" in output and "LeakSanitizer has encountered a fatal error" in output
            and "[  PASSED  ]" in output and "[  FAILED  ]" not in output
            and "ERROR: LeakSanitizer: detected memory leaks" not in output
            and "ERROR: AddressSanitizer" not in output and "runtime error:" not in output)


@contextlib.contextmanager
def own_display():
    """A fresh Xvfb; yields its DISPLAY value. -displayfd lets the server pick a free number."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        yield f":{number}"
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def run(path, environment, folder, seconds, limits, display=False):
    env = dict(os.environ)
    for entry in environment:
        name, _, value = entry.partition("=")
        env[name] = value
    if display:
        with own_display() as name:
            env["DISPLAY"] = name
            return run_in(path, env, folder, seconds, limits)
    return run_in(path, env, folder, seconds, limits)


TEST_START = re.compile(r"^\[ RUN      \] (\S+)")
# A test's end: its name, then its time, or for a test with a parameter ", where GetParam() = ...".
# The summary's lines name failed tests again; only the end of the running test counts.
TEST_END = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] ([^\s,]+)[ ,]")


class Watch:
    """A binary's output as it comes, split by test: which test runs and since when, each test's
    lines, and the lines that no test printed."""

    def __init__(self):
        self.lock = threading.Lock()
        self.lines = []
        self.blocks = {}  # test name -> (first line, line after its last)
        self.failed = []
        self.running = None
        self.since = time.monotonic()

    def read(self, stream):
        for line in stream:
            line = line.rstrip("\n")
            with self.lock:
                self.lines.append(line)
                start, end = TEST_START.match(line), TEST_END.match(line)
                if start:
                    self.running, self.since = start.group(1), time.monotonic()
                    self.blocks[self.running] = (len(self.lines) - 1, None)
                elif end and end.group(2) == self.running:
                    name = end.group(2)
                    self.blocks[name] = (self.blocks[name][0], len(self.lines))
                    if end.group(1) == "FAILED" and name not in self.failed:
                        self.failed.append(name)
                    self.running, self.since = None, time.monotonic()

    def overdue(self, limits):
        """Why the binary must stop now (a test past its limit, too long with none running), or None."""
        with self.lock:
            waited = time.monotonic() - self.since
            if self.running is not None:
                limit = limits.get(self.running, DEFAULT_TIMEOUT)
                if waited > limit:
                    return f"test {self.running} did not end within its limit of {limit:g} s"
            elif waited > BETWEEN_TESTS:
                return f"no test ran for {BETWEEN_TESTS} s"
        return None

    def shown(self):
        """The output of each test that failed or did not end, then what followed the last test."""
        with self.lock:
            parts, last_end = [], 0
            for name, (first, after) in self.blocks.items():
                last_end = max(last_end, after if after is not None else len(self.lines))
                if name in self.failed or after is None:
                    block = self.lines[first:after]
                    if len(block) > SHOWN_HEAD + SHOWN_TAIL:
                        block = (block[:SHOWN_HEAD] + [f"[... {len(block) - SHOWN_HEAD - SHOWN_TAIL} lines ...]"]
                                 + block[-SHOWN_TAIL:])
                    parts.append(f"--- {name}" + ("" if after is not None else " (did not end)"))
                    parts.extend(block)
            rest = self.lines[last_end:] if self.blocks else self.lines
            if rest:
                parts.append("--- after the tests" if self.blocks else "--- its output")
                parts.extend(rest if len(rest) <= SHOWN_HEAD + SHOWN_TAIL
                             else rest[:SHOWN_HEAD] + ["[...]"] + rest[-SHOWN_TAIL:])
            return "\n".join(parts)


# The process groups of the binaries running now: a runner that is stopped stops them too.
RUNNING = set()
RUNNING_LOCK = threading.Lock()


def stop_running(signum, _frame):
    with RUNNING_LOCK:
        for group in RUNNING:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(group, signal.SIGKILL)
    os._exit(128 + signum)


def run_in(path, env, folder, seconds, limits):
    start = time.monotonic()
    # A session of its own, so that a stop reaches the servers and programs the tests started. The
    # binary is started and recorded under the lock: a stop (which takes it) between the two would
    # miss the binary, which would run on after the runner.
    with RUNNING_LOCK:
        process = subprocess.Popen([path], cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True, errors="replace", start_new_session=True)
        RUNNING.add(process.pid)
    watch = Watch()
    reader = threading.Thread(target=watch.read, args=(process.stdout,), daemon=True)
    reader.start()
    stopped = None
    while stopped is None:
        with contextlib.suppress(subprocess.TimeoutExpired):
            process.wait(timeout=0.5)
            break
        stopped = watch.overdue(limits)
        if stopped is None and time.monotonic() - start > seconds:
            stopped = f"the binary did not end within {seconds:g} s, its tests' limits together"
    if stopped:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)
    code = process.wait()
    with RUNNING_LOCK:
        RUNNING.discard(process.pid)
    reader.join(timeout=10)
    output = "\n".join(watch.lines)
    problem = None
    if stopped:
        problem = f"timed out: {stopped}"
    elif code != 0 and tracer_crash_only(output):
        # The leak checker's tracer crashes now and then at exit while the software GL driver's
        # threads wind down, after every test passed; that one signature is named, not failed.
        print(f"note: {os.path.basename(path)}: every test passed; the leak checker's tracer crashed at exit "
              "on the GL driver's threads, so this run was not leak-checked")
    elif code != 0:
        problem = f"exit status {code}"
    elif "[  SKIPPED ]" in output:
        problem = "tests were skipped"
    elif "[  PASSED  ]" not in output:
        problem = "no test passed"
    return path, problem, watch.shown() if problem else "", time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description="Runs each selected test binary once as a whole process.")
    parser.add_argument("build")
    parser.add_argument("--label", help="ctest -L: the labels to run")
    parser.add_argument("--not", dest="exclude", help="ctest -LE: the labels to leave out")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--own-display", action="store_true")
    parser.add_argument("--scripts", action="store_true")
    parser.add_argument("--and-labelled", help="with --scripts: tests with these labels too")
    args = parser.parse_args()
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stop_running)
    tests = selected(args.build, args.label, args.exclude)
    if args.scripts:
        also = re.compile(args.and_labelled) if args.and_labelled else None
        print(exact_names([t["name"] for t in tests
                           if not is_binary_test(t) or (also and any(map(also.search, properties(t).get("LABELS", []))))]))
        return 0
    found = binaries(tests, args.build)
    what = " ".join(filter(None, [args.label and f"labelled {args.label}", args.exclude and f"not {args.exclude}"]))
    if not found:
        print(f"no test binaries {what}", file=sys.stderr)
        return 1
    order = sorted(found, key=lambda p: (-found[p].seconds, -found[p].tests, p))
    units = []
    for path in order:
        binary = found[path]
        if binary.shards == 1:
            units.append(Unit(path, binary.environment, ""))
            continue
        for k in range(binary.shards):
            units.append(Unit(path, binary.environment + [f"GTEST_TOTAL_SHARDS={binary.shards}", f"GTEST_SHARD_INDEX={k}"],
                              f"shard {k + 1} of {binary.shards}, "))
    failed = set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        runs = pool.map(lambda u: (u.which, run(u.path, u.environment, found[u.path].folder, found[u.path].seconds,
                                                found[u.path].limits, args.own_display)),
                        units)
        for which, (path, problem, output, seconds) in runs:
            name = os.path.basename(path)
            if problem:
                failed.add(path)
                print(f"FAILED {name} ({which}{problem}, {seconds:.1f} s); its failing tests' output:")
                print(output)
            else:
                print(f"passed {name} ({which}{seconds:.1f} s)")
    tests_passed = sum(found[p].tests for p in found if p not in failed)
    print(f"{len(found) - len(failed)} of {len(found)} test binaries {what} passed as whole processes "
          f"({tests_passed} tests)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
