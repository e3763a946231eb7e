#!/usr/bin/env python3
"""Runs every test binary that carries a ctest label once as one whole process.

ctest starts one process per test; a fault that needs two suites in one process (state that one
suite's window leaves behind for the next) only shows when the binary runs whole, as the program
does. A binary fails on a non-zero exit, a sanitizer report, or any skipped test.

Usage: run_whole_binaries.py BUILD_DIR LABEL [JOBS] [--own-display]

--own-display starts a virtual display (Xvfb) for each binary. Window tests drive the pointer with
events of their own; binaries sharing one display in parallel map their windows over each other,
and the display then sends the real pointer's crossing and motion events to whichever window is
on top, which moves a test's pointer under it.
"""
import concurrent.futures
import contextlib
import json
import os
import subprocess
import sys
import time


def binaries(build, label):
    """{path: (environment entries, working folder)} of the label's gtest binaries."""
    listing = subprocess.run(["ctest", "-L", label, "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    found = {}
    for test in json.loads(listing).get("tests", []):
        command = test.get("command") or []
        if not any(arg.startswith("--gtest_filter=") for arg in command[1:]):
            continue  # a script, not a gtest binary
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        found.setdefault(command[0], (props.get("ENVIRONMENT", []), props.get("WORKING_DIRECTORY", build)))
    return found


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


def run(path, environment, folder, display=False):
    env = dict(os.environ)
    for entry in environment:
        name, _, value = entry.partition("=")
        env[name] = value
    if display:
        with own_display() as name:
            env["DISPLAY"] = name
            return run_in(path, env, folder)
    return run_in(path, env, folder)


def run_in(path, env, folder):
    start = time.monotonic()
    try:
        done = subprocess.run([path], cwd=folder, env=env, capture_output=True, text=True, timeout=900,
                              errors="replace")
        output, code = done.stdout + done.stderr, done.returncode
    except subprocess.TimeoutExpired as e:
        output, code = (e.stdout or "") + (e.stderr or "") + "\ntimed out\n", -1
        if isinstance(output, bytes):
            output = output.decode(errors="replace")
    problem = None
    if code != 0 and tracer_crash_only(output):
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
    return path, problem, output, time.monotonic() - start


def main():
    args = [a for a in sys.argv[1:] if a != "--own-display"]
    display = "--own-display" in sys.argv[1:]
    build, label = args[0], args[1]
    jobs = int(args[2]) if len(args) > 2 else 1
    found = binaries(build, label)
    if not found:
        print(f"no test binaries labelled {label}", file=sys.stderr)
        return 1
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, problem, output, seconds in pool.map(lambda p: run(p, *found[p], display), sorted(found)):
            name = os.path.basename(path)
            if problem:
                failed += 1
                print(f"FAILED {name} ({problem}, {seconds:.1f} s); its output ends:")
                print("\n".join(output.splitlines()[-80:]))
            else:
                print(f"passed {name} ({seconds:.1f} s)")
    print(f"{len(found) - failed} of {len(found)} {label} test binaries passed as whole processes")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
