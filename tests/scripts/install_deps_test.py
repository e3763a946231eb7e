#!/usr/bin/env python3
"""scripts/install_deps.sh run on fake programs: what it asks apt for in each kind, that a
package's service can neither start during the install nor stay enabled after it, what it does
without root, and that apt's own output reaches the user.

    install_deps_test.py SCRIPT

Every program the script calls is a stand-in in a folder of its own that is the whole PATH; each
notes its arguments in a shared log. Nothing is installed and nothing outside a temporary folder
is touched.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

# Packages only the tests need, and packages the demo's build cannot do without (the program
# embeds the CJK face, cut down at build time), and xprop, by which the demo tells a display
# without a window manager (without it the demo would wait there for a window's close forever).
TEST_ONLY = ["clang", "libgtest-dev", "libgmock-dev", "libbenchmark-dev", "nginx-light", "xvfb", "xdotool"]
DEMO_NEEDS = ["build-essential", "cmake", "libsdl2-dev", "fonts-noto-cjk", "fonts-dejavu-core", "x11-utils"]

# The stand-ins. LOG, POLICY and INSTALLED come from the environment the test gives them.
FAKES = {
    # Nothing is installed, unless INSTALLED says "all".
    "dpkg-query": '[ "$INSTALLED" = all ] && echo "install ok installed"; exit 0',
    "id": '[ "$1" = -u ] && echo "$FAKE_UID"',
    "sudo": 'echo "sudo $*" >> "$LOG"; exec "$@"',
    # An install notes whether the policy was there and refused every service start; apt writes
    # its progress to both streams.
    "apt-get": 'echo "apt-get $*" >> "$LOG"\n'
    'if [ "$1" = install ] || [ "$2" = install ] || [ "$3" = install ]; then\n'
    '  if [ -x "$POLICY" ]; then "$POLICY" nginx start; echo "policy answered $?" >> "$LOG";\n'
    '  else echo "policy missing" >> "$LOG"; fi\n'
    "fi\n"
    'echo "Reading package lists... Done"; echo "W: apt warns here" >&2',
    "systemctl": 'echo "systemctl $*" >> "$LOG"',
    "deb-systemd-helper": 'echo "deb-systemd-helper $*" >> "$LOG"',
}
# Real programs the script uses besides its shell's builtins.
REAL = ["tee", "chmod", "rm", "env", "grep", "cat"]


class install_deps(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="install-deps-test.")
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        self.log = os.path.join(self.dir, "log")
        self.policy = os.path.join(self.dir, "policy-rc.d")

    def tearDown(self):
        shutil.rmtree(self.dir)

    # An empty folder again, for a second run in the same test.
    def fresh(self):
        self.tearDown()
        self.setUp()

    def fakes(self, without=()):
        for name, body in FAKES.items():
            if name in without:
                continue
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body + "\n")
            os.chmod(path, 0o755)
        for name in REAL:
            os.symlink(shutil.which(name), os.path.join(self.bin, name))

    def run_script(self, kind, uid=0, installed=""):
        env = {
            "PATH": self.bin,
            "LOG": self.log,
            "POLICY": self.policy,
            "TALVOR_POLICY_RC_D": self.policy,
            "FAKE_UID": str(uid),
            "INSTALLED": installed,
        }
        return subprocess.run(["/bin/bash", SCRIPT, kind], env=env, capture_output=True, text=True, timeout=60)

    def logged(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()

    def install_line(self):
        lines = [l for l in self.logged() if l.startswith("apt-get") and " install " in l]
        self.assertEqual(len(lines), 1, self.logged())
        return lines[0].split()

    def test_each_kind_asks_for_what_it_needs_and_no_more(self):
        for kind, wanted, unwanted in (("demo", DEMO_NEEDS, TEST_ONLY), ("test", DEMO_NEEDS + TEST_ONLY, [])):
            with self.subTest(kind=kind):
                self.fresh()
                self.fakes()
                r = self.run_script(kind)
                self.assertEqual(r.returncode, 0, r.stderr)
                asked = self.install_line()
                for p in wanted:
                    self.assertIn(p, asked)
                for p in unwanted:
                    self.assertNotIn(p, asked)

    def test_no_service_starts_during_the_install_nor_stays_enabled(self):
        self.fakes()
        r = self.run_script("test")
        self.assertEqual(r.returncode, 0, r.stderr)
        log = self.logged()
        # apt's maintainer scripts ask the policy, which refuses (101) every start.
        self.assertIn("policy answered 101", log)
        self.assertNotIn("policy missing", log)
        self.assertIn("systemctl disable nginx.service", log)
        self.assertLess(log.index("policy answered 101"), log.index("systemctl disable nginx.service"))
        # The policy the script put there is gone again; a policy of the machine's own stays.
        self.assertFalse(os.path.exists(self.policy))
        with open(self.policy, "w") as f:
            f.write("#!/bin/sh\nexit 101\n")
        os.chmod(self.policy, 0o755)
        self.assertEqual(self.run_script("test").returncode, 0)
        self.assertTrue(os.path.exists(self.policy))

    def test_without_systemctl_the_service_is_still_disabled_by_the_helper(self):
        self.fakes(without=("systemctl",))
        self.assertEqual(self.run_script("test").returncode, 0)
        self.assertIn("deb-systemd-helper disable nginx.service", self.logged())

    def test_without_root_it_runs_apt_through_sudo_or_prints_the_command_and_fails(self):
        self.fakes()
        r = self.run_script("demo", uid=1000)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(any(l.startswith("sudo ") and "apt-get install" in l for l in self.logged()), self.logged())

        self.fresh()
        self.fakes(without=("sudo",))
        r = self.run_script("demo", uid=1000)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("apt-get install --no-install-recommends", r.stderr)
        self.assertIn("fonts-noto-cjk", r.stderr)
        self.assertEqual(self.logged(), [])
        self.assertFalse(os.path.exists(self.policy))

    def test_apts_own_output_reaches_the_user(self):
        self.fakes()
        r = self.run_script("demo")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Reading package lists... Done", r.stdout)
        self.assertIn("W: apt warns here", r.stderr)

    def test_nothing_missing_asks_apt_for_nothing(self):
        self.fakes()
        r = self.run_script("test", installed="all")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.logged(), [])

    def test_an_unknown_kind_is_refused(self):
        self.fakes()
        r = self.run_script("everything")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("usage", r.stderr)
        self.assertEqual(self.logged(), [])


if __name__ == "__main__":
    if not SCRIPT:
        sys.exit("usage: install_deps_test.py SCRIPT")
    unittest.main(verbosity=2)
