#!/usr/bin/env python3
"""scripts/run_whole_binaries.py on a stand-in ctest and stand-in test binaries: which tests it
takes as binaries and which as scripts, that each binary runs once whole with its test's
environment and folder, the longest first, and which outputs fail a binary.

    run_whole_binaries_test.py SCRIPT

ctest is a stand-in first on PATH that answers --show-only=json-v1 with the listing the test
writes and notes the labels it was asked for; the binaries are shell scripts that note their run.
"""
import json
import os
import re
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

SCRIPT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts", "run_whole_binaries.py")

FAKE_CTEST = """#!/bin/sh
echo "ctest $*" >> "$LOG"
cat "$LISTING"
"""

# What a leak-checked gtest binary prints when every test passed and nothing leaked.
PASSED = "[==========] 2 tests ran.\n[  PASSED  ] 2 tests.\n"


class run_whole_binaries(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.bin = os.path.join(self.root, "bin")
        os.mkdir(self.bin)
        self.write_program(os.path.join(self.bin, "ctest"), FAKE_CTEST)
        self.log = os.path.join(self.root, "log")
        self.listing = os.path.join(self.root, "listing.json")
        self.tests = []

    def tearDown(self):
        self.dir.cleanup()

    @staticmethod
    def write_program(path, text):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def binary(self, name, output="", status=0, tests=1, environment=(), labels=(), timeout=None, sleep=0):
        """A stand-in test binary of `tests` ctest tests that notes its run, its variable TAG and
        its folder, prints `output` and ends with `status`."""
        path = os.path.join(self.root, name)
        self.write_program(path, f'#!/bin/sh\necho "run {name} $# TAG=$TAG in $(pwd)'
                           '${GTEST_SHARD_INDEX:+ shard $GTEST_SHARD_INDEX of $GTEST_TOTAL_SHARDS}" >> "$LOG"\n'
                           f"sleep {sleep}\nprintf '%s' '{output}'\nexit {status}\n")
        folder = os.path.join(self.root, name + "_folder")
        os.makedirs(folder, exist_ok=True)
        for k in range(tests):
            self.tests.append({"name": f"{name}.case{k}", "command": [path, f"--gtest_filter={name}.case{k}",
                                                                      "--gtest_also_run_disabled_tests"],
                               "properties": [{"name": "ENVIRONMENT", "value": list(environment)},
                                              {"name": "WORKING_DIRECTORY", "value": folder},
                                              {"name": "LABELS", "value": list(labels)}]
                               + ([{"name": "TIMEOUT", "value": timeout}] if timeout else [])})
        return path

    def script_test(self, name):
        self.tests.append({"name": name, "command": ["/bin/sh", "run.sh", name], "properties": []})

    def run_script(self, *args):
        with open(self.listing, "w") as f:
            json.dump({"kind": "ctestInfo", "tests": self.tests}, f)
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], LOG=self.log, LISTING=self.listing)
        done = subprocess.run([sys.executable, SCRIPT, self.root, *args], env=env, capture_output=True, text=True,
                              timeout=60)
        with open(self.log) as f:
            log = f.read().splitlines()
        return done, log

    def test_scripts_are_named_apart_by_an_exact_expression(self):
        self.binary("ui_scriptXa", PASSED)
        self.script_test("ui_script.a")
        self.script_test("docs(check)+1")
        done, log = self.run_script("--not", "gui|large", "--scripts")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(log, ["ctest --show-only=json-v1 -LE gui|large"])
        expression = done.stdout.strip()
        for name, matched in [("ui_script.a", True), ("docs(check)+1", True), ("ui_scriptXa", False),
                              ("ui_scriptXa.case0", False), ("ui_script.ab", False), ("xui_script.a", False)]:
            with self.subTest(name=name):
                self.assertEqual(bool(re.search(expression, name)), matched, expression)

    def test_binaries_with_a_label_asked_for_are_named_with_the_scripts(self):
        self.binary("plain", PASSED)
        self.binary("starts", PASSED, tests=2, labels=["threads", "program"])
        self.script_test("a_script")
        done, _ = self.run_script("--not", "gui|large", "--scripts", "--and-labelled", "^program$")
        self.assertEqual(done.returncode, 0, done.stderr)
        expression = done.stdout.strip()
        for name, matched in [("a_script", True), ("starts.case0", True), ("starts.case1", True),
                              ("plain.case0", False)]:
            with self.subTest(name=name):
                self.assertEqual(bool(re.search(expression, name)), matched, expression)

    def test_no_scripts_is_an_empty_expression(self):
        self.binary("only", PASSED)
        done, _ = self.run_script("--label", "threads", "--scripts")
        self.assertEqual((done.returncode, done.stdout.strip()), (0, ""))

    def test_each_binary_runs_once_whole_longest_first(self):
        self.binary("short", PASSED, tests=1, environment=["TAG=short tag"], timeout=300)
        self.binary("long", PASSED, tests=3, environment=["TAG=long"], timeout=300)
        # Fewer tests than "long", each given longer (a test that waits for servers): more time in all.
        self.binary("waits", PASSED, tests=2, timeout=900)
        self.script_test("a_script")
        done, log = self.run_script("--not", "gui", "--jobs", "1")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # Whole: no filter, no argument at all.
        self.assertEqual(log, ["ctest --show-only=json-v1 -LE gui",
                               f"run waits 0 TAG= in {self.root}/waits_folder",
                               f"run long 0 TAG=long in {self.root}/long_folder",
                               f"run short 0 TAG=short tag in {self.root}/short_folder"])
        self.assertIn("3 of 3 test binaries not gui passed", done.stdout)

    def test_what_fails_a_binary(self):
        leak = "[  PASSED  ] 2 tests.\n==1==ERROR: LeakSanitizer: detected memory leaks\n"
        tracer = ("[  PASSED  ] 2 tests.\nTracer caught signal 11\n"
                  "==1==LeakSanitizer has encountered a fatal error.\n")
        # (output, exit status, failed, what the run says)
        cases = [
            (PASSED, 0, False, "passed one"),
            (leak, 1, True, "exit status 1"),
            ("[  SKIPPED ] 1 test.\n" + PASSED, 0, True, "tests were skipped"),
            ("[==========] 0 tests ran.\n", 0, True, "no test passed"),
            # The one crash of the leak checker's own that is named and let pass.
            (tracer, 1, False, "was not leak-checked"),
            (tracer.replace("[  PASSED  ]", "[  FAILED  ]"), 1, True, "exit status 1"),
        ]
        for output, status, failed, says in cases:
            with self.subTest(says=says, output=output):
                self.tests = []
                self.binary("one", output, status)
                done, _ = self.run_script("--label", "gui")
                self.assertEqual(done.returncode, 1 if failed else 0, done.stdout)
                self.assertIn(says, done.stdout)

    def test_a_binary_in_shards_runs_each_share_once_and_fails_with_any(self):
        # (the shard that fails, the run's status)
        for failing, status in [(None, 0), (1, 1)]:
            with self.subTest(failing=failing):
                self.tests = []
                if os.path.exists(self.log):
                    os.remove(self.log)
                exit_status = f'$([ "$GTEST_SHARD_INDEX" = {failing} ] && echo 1 || echo 0)' if failing else 0
                self.binary("waits", PASSED, tests=3, environment=["TALVOR_WHOLE_SHARDS=2"], status=exit_status)
                self.binary("plain", PASSED, tests=1)
                done, log = self.run_script("--label", "threads", "--jobs", "1")
                self.assertEqual(done.returncode, status, done.stdout)
                self.assertEqual(log[1:], [f"run waits 0 TAG= in {self.root}/waits_folder shard 0 of 2",
                                           f"run waits 0 TAG= in {self.root}/waits_folder shard 1 of 2",
                                           f"run plain 0 TAG= in {self.root}/plain_folder"])
                self.assertIn(f"{2 - status} of 2 test binaries labelled threads passed as whole processes "
                              f"({4 - 3 * status} tests)", done.stdout)
                if failing:
                    self.assertIn("FAILED waits (shard 2 of 2, exit status 1", done.stdout)

    def test_a_binary_has_the_time_of_its_tests(self):
        # Two tests of a second each: a binary still running after two is stopped and fails.
        self.binary("slow", PASSED, tests=2, timeout=1.0, sleep=4)
        done, _ = self.run_script("--label", "gui")
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn("timed out", done.stdout)

    def test_a_test_past_its_own_limit_stops_the_binary_with_its_name(self):
        # Twelve tests of a second each; the first never ends: stopped at its own limit, long
        # before the twelve together, with what it printed. (With three, a binary that took two
        # seconds to print its first line on a loaded machine met the three together first.)
        path = self.binary("hangs", tests=12, timeout=1.0)
        self.write_program(path, "#!/bin/sh\necho '[ RUN      ] hangs.case0'\necho 'waiting for a server'\n"
                           "sleep 30 &\nwait\n")
        started = time.monotonic()
        done, _ = self.run_script("--label", "threads")
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertLess(time.monotonic() - started, 20)
        self.assertIn("test hangs.case0 did not end within its limit of 1 s", done.stdout)
        self.assertIn("--- hangs.case0 (did not end)\n[ RUN      ] hangs.case0\nwaiting for a server", done.stdout)

    def test_a_failed_binary_shows_its_failed_tests_whole_and_what_followed_them(self):
        passing = "".join(f"passing line {k}\n" for k in range(300))
        failing = "first failure message\n" + "".join(f"failing line {k}\n" for k in range(200))
        output = ("[ RUN      ] two.case0\n" + passing + "[       OK ] two.case0 (5 ms)\n"
                  "[ RUN      ] two.case1\n" + failing + "[  FAILED  ] two.case1 (7 ms)\n"
                  "[  FAILED  ] 1 test.\n==1==ERROR: LeakSanitizer: detected memory leaks\n")
        self.binary("two", output, status=1, tests=2)
        done, _ = self.run_script("--label", "threads")
        self.assertEqual(done.returncode, 1, done.stdout)
        for shown in ["--- two.case1\n[ RUN      ] two.case1\nfirst failure message", "failing line 199",
                      "--- after the tests", "detected memory leaks"]:
            self.assertIn(shown, done.stdout)
        self.assertNotIn("passing line", done.stdout)

    def test_a_stop_while_a_binary_starts_stops_that_binary(self):
        # The runner runs with its binaries' start slowed: each binary is running for a while
        # before the start returns to the runner. Stopped in that while, the runner stops the
        # binary too, which would otherwise run on alone in a session of its own.
        pid_file, started = os.path.join(self.root, "pid"), os.path.join(self.root, "started")
        path = self.binary("starting", tests=1)
        self.write_program(path, f"#!/bin/sh\necho $$ > {pid_file}\nexec sleep 60\n")
        slowed = os.path.join(self.root, "slowed.py")
        with open(slowed, "w") as f:
            f.write("import os, runpy, subprocess, sys, time\n"
                    "class Slow(subprocess.Popen):\n"
                    "    def __init__(self, *args, **kwargs):\n"
                    "        super().__init__(*args, **kwargs)\n"
                    "        if kwargs.get('start_new_session'):\n"
                    f"            open({started!r}, 'w').close()\n"
                    "            time.sleep(3)\n"
                    "subprocess.Popen = Slow\n"
                    "sys.argv = sys.argv[1:]\n"
                    "runpy.run_path(sys.argv[0], run_name='__main__')\n")
        with open(self.listing, "w") as f:
            json.dump({"kind": "ctestInfo", "tests": self.tests}, f)
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], LOG=self.log, LISTING=self.listing)
        runner = subprocess.Popen([sys.executable, slowed, SCRIPT, self.root, "--label", "threads"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pid = None
        try:
            limit = time.monotonic() + 30
            while not (os.path.exists(started) and os.path.exists(pid_file) and os.path.getsize(pid_file)):
                self.assertLess(time.monotonic(), limit, "the binary did not start")
                time.sleep(0.05)
            with open(pid_file) as f:
                pid = int(f.read())
            runner.send_signal(signal.SIGTERM)
            self.assertEqual(runner.wait(timeout=30), 128 + signal.SIGTERM)
            limit = time.monotonic() + 10
            while running(pid) and time.monotonic() < limit:
                time.sleep(0.05)
            self.assertFalse(running(pid), "the binary runs on after its runner was stopped")
        finally:
            if runner.poll() is None:
                runner.kill()
                runner.wait()
            if pid is not None and running(pid):
                os.kill(pid, signal.SIGKILL)


def running(pid):
    """Whether the process runs (a zombie that nobody has reaped yet does not)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


if __name__ == "__main__":
    unittest.main()
