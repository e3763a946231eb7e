#!/usr/bin/env bash
# Builds and runs every test: the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
# (window tests in a virtual X server), the threaded tests again under ThreadSanitizer, and each
# fuzz target for a short fixed time. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install_deps.sh test

jobs=$(nproc)
fuzz_seconds=${TALVOR_FUZZ_SECONDS:-20}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/talvor-ccache}
# Paths relative to the clone's root, so that a fresh clone in another folder still finds the
# objects an earlier build compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# A cold cache otherwise runs the preprocessor once more per file before compiling it (a tenth of a
# test file's time); the compiler's own list of included files serves as well.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The optimised sanitizer builds (threads, fuzzing): -O1 is what both sanitizers advise, and it
# compiles a quarter faster than -O2.
checked_flags="-O1 -g1 -DNDEBUG"
# Each layer library compiles a few sources to a compiler run (cmake/talvor.cmake), which reads
# the headers they share once: the core and engine libraries took 87 seconds of processor time
# so instead of 223 from a cold cache, and a change to one source recompiles its group in about
# the time that source alone took. The groups name their sources by absolute path, so a clone in
# another folder does not find the libraries' objects in the cache (the tests' objects it does).
# Each test binary's sources compile as one in the same way (tests/CMakeLists.txt), and lld links
# the ninety-odd test binaries in about a quarter of the default linker's time. The Release build
# takes neither (below).
unity=(-DTALVOR_UNITY_BUILD=ON -DTALVOR_LLD=ON)
# Most tests spend their time waiting (for a server, a child process, a frame, a time-out): the
# sanitizer tests that ctest runs one a process (scripts, the program's tests) run twice as many at
# a time as there are cores (test_jobs), which took the sanitizer stages on two cores from five and
# a half minutes to three and a half when ctest still ran every test so. The window tests and UI
# scripts draw in software, yet samples of them on two cores (taskset -c 2,3 and 4,5 beside other
# work) were not slower with four shares than with two: 30 window tests 7:03 against 9:04 (load 42
# falling to 31, against 42 to 44 on 8 cores), 6 UI scripts 0:27 against 0:34 (load 11). Two whole
# runs from clean clones side by side (taskset -c 0,1 and 4,5, other tests on two more cores, load 9
# to 17 on 8 cores) gave the window tests 9:54 with four shares against 10:13 with two, and the UI
# scripts 8:47 against 8:20: the same within a run's spread, so they keep the other stages' count
# (TALVOR_GUI_JOBS sets it apart). The whole test binaries spend their time in the leak checker's
# pass, bound by the processor: CI's two full runs on 2 quiet cores took 3:52 and 3:33 for that step
# with four at a time, against 3:23 with two, so it runs one a core (whole_jobs). Each build runs
# one job a core; the two begun beside the test stages (the test sources' check and the later
# builds, below) run at once, at the lowest priority.
test_jobs=${TALVOR_TEST_JOBS:-$((jobs * 2))}
gui_jobs=${TALVOR_GUI_JOBS:-$test_jobs}
whole_jobs=${TALVOR_WHOLE_JOBS:-$jobs}
summary=$(mktemp)
# Steps that run in the background beside the stages, each into a log of its own; the trap stops
# those still running, with every process they started (a build's compilers included).
declare -A beside_log=() beside_pid=()
# tree PID: PID and its descendants, listed before any is stopped (a stopped parent's children
# would pass to init, out of reach).
tree() {
  local child
  echo "$1"
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do tree "$child"; done
}
trap 'rm -f "$summary" "${beside_log[@]}"
  for p in "${beside_pid[@]}"; do kill $(tree "$p") 2>/dev/null || true; done' EXIT
# beside NAME COMMAND...: starts COMMAND in the background, its output into NAME's log.
beside() {
  local name=$1
  shift
  beside_log[$name]=$(mktemp)
  "$@" >"${beside_log[$name]}" 2>&1 &
  beside_pid[$name]=$!
}
# joined NAME [summary]: waits for NAME, prints its log (into the summary too if asked) and
# returns its status.
joined() {
  local status=0
  wait "${beside_pid[$1]}" || status=$?
  unset "beside_pid[$1]"
  if [ "${2:-}" = summary ]; then tee -a "$summary" <"${beside_log[$1]}"; else cat "${beside_log[$1]}"; fi
  return "$status"
}
export LIBGL_ALWAYS_SOFTWARE=1
# Window tests that ctest runs one by one (label "gui"; the arguments select them) in as many
# shares as gui_jobs (TALVOR_GUI_JOBS), side by side, each share on a virtual display of its own:
# windows of tests on one display take each other's pointer events, so within a share they run one
# after the other. ctest's -I START,,STRIDE deals the tests out. The shares' outputs follow one
# another; the step fails when any share does.
gui_ctest() {
  local outs=() pids=() k failed=0
  for ((k = 1; k <= gui_jobs; k++)); do
    outs+=("$(mktemp)")
    sh "$root/scripts/with_own_display.sh" ctest -L gui "$@" -I "$k,,$gui_jobs" --output-on-failure --no-tests=error \
      > "${outs[-1]}" 2>&1 &
    pids+=($!)
  done
  for k in "${!pids[@]}"; do
    wait "${pids[$k]}" || failed=1
    cat "${outs[$k]}"
    rm -f "${outs[$k]}"
  done
  return "$failed"
}
# Each step's heading says when it began, so a slow run shows where its time went, and the load
# average then (1, 5 and 15 minutes), so that a step slowed by other work on the machine is told
# from one that grew.
stage() {
  local load
  load=$(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null || echo unknown)
  echo "== $1 (at $((SECONDS / 60)) min $((SECONDS % 60)) s, load $load on $(nproc) cores)"
}
# A skipped test counts as passed in ctest's summary: here every test must run.
all_ran() {
  if grep -E '\((Skipped|Disabled)\)|\*\*\*Not Run' "$summary"; then
    echo "The tests above did not run; every test must run here." >&2
    exit 1
  fi
}

stage "Layer check"
python3 scripts/check_layers.py
# Every C++ file of ours follows .clang-format (scripts/check_format.sh --fix applies it);
# TALVOR_CHECK_FORMAT=0 skips the check for a quick local run.
if [ "${TALVOR_CHECK_FORMAT:-1}" = 1 ]; then
  stage "Format check"
  bash scripts/check_format.sh
fi

stage "ASan+UBSan build"
# Line tables are all a sanitizer's report needs: full debug information made these builds a tenth
# slower and their links larger, and on two cores the builds are most of CI's time.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVOR_SANITIZE=address "${unity[@]}" \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 >/dev/null
cmake --build build/asan -j "$jobs"
# The sanitizer builds compile a test binary's sources as one file; each source that follows
# another there is compiled on its own too, as the README's build of one test compiles it, with the
# Release configuration's commands. From a cold cache that took 167 seconds of processor time in
# one measure (two jobs, the cache off, 8 cores at a load of 8) and 611 in a run on 2 loaded cores;
# it runs at the lowest priority beside the test stages below, whose processes take the cores
# first, and the Release stage waits for it. It compiles through ccache, which keeps each result
# with its warnings: a cache that holds the checks replays them in seconds.
cmake -S . -B build/release-tests -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
beside check nice -n 19 python3 scripts/check_sources_alone.py build/asan build/release-tests --jobs "$jobs"
# The builds that the stages after the sanitizer tests use (Release, ThreadSanitizer, fuzzing)
# follow one another at the lowest priority beside those tests, in the time they spend waiting
# (for a server, a child process, a frame): on two cores these builds were a third of CI's
# time, and the tests keep the cores whenever they want them. The Release stage waits for all
# three, so no test runs beside them after it.
mapfile -t shipped < <(ninja -C build/release-tests -t targets all |
  awk -F': ' '$1 !~ /^tests\// && $2 ~ /^C(XX)?_[A-Z_]*(COMPILER|LINKER)__/ {print $1}')
later_builds() {
  renice -n 19 -p "$BASHPID" >/dev/null
  echo "-- Release build"
  cmake --build build/release-tests -j "$jobs" --target "${shipped[@]}" checksum_large_file_test 2>&1 |
    tee build/release-tests/build.log || return 1
  echo "-- ThreadSanitizer build"
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVOR_SANITIZE=thread "${unity[@]}" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$checked_flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$checked_flags" >/dev/null &&
    cmake --build build/tsan -j "$jobs" --target threaded_tests || return 1
  echo "-- Fuzz build"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVOR_FUZZ=ON \
    "${unity[@]}" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$checked_flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$checked_flags" \
    >/dev/null && cmake --build build/fuzz -j "$jobs" --target fuzzers
}
beside later later_builds
# The test binaries other than window tests run once each, as whole processes with the leak
# checker: one process a binary, not one a test. Before, ctest ran each of their tests in a
# process of its own without the leak checker and the binaries then ran whole again with it, each
# test twice; the process starts (the loader, the sanitizers' set-up, the kernel's page faults)
# were most of that stage's time on two cores. A test that needs another's state to pass would
# still pass here, one that a suite before it spoils fails, as the program meets such state. A
# binary has the time its tests would have had one by one. Tests that are scripts (the program,
# the tools) are no test binary's, and a binary labelled "program" starts the program for each of
# its tests: ctest runs these one by one with the leak checker, beside the whole binaries. Both
# wait much of their time (the end-to-end binary for its servers, the programs' tests for a
# program): on two quiet cores the step took 2:28 side by side, the end-to-end binary in four
# shares (tests/installer/CMakeLists.txt), against 4:22 one after the other with that binary whole.
stage "ASan+UBSan tests"
scripted=$(python3 scripts/run_whole_binaries.py build/asan --not 'gui|large' --scripts --and-labelled program)
beside scripted ctest --test-dir build/asan -LE 'gui|large' -R "$scripted" -j "$test_jobs" --output-on-failure \
  --no-tests=error
whole_status=0
python3 scripts/run_whole_binaries.py build/asan --not 'gui|large|program' --jobs "$whole_jobs" |
  tee -a "$summary" || whole_status=$?
scripted_status=0
joined scripted summary || scripted_status=$?
if [ "$whole_status" != 0 ] || [ "$scripted_status" != 0 ]; then
  echo "The tests above failed (whole binaries: status $whole_status; scripts and programs: $scripted_status)." |
    tee -a "$summary"
  exit 1
fi
# Every test runs once: a test that fails once fails the run. Each window test binary runs once
# as a whole process with the leak checker, on a display of its own (parallel windows on one
# display trade the real pointer's events), one binary a core (above). State that one suite leaves
# for the next (a destroyed window's context still referenced) shows when a binary runs whole, as
# the program does. The leak checker's tracer crashes now and then at process exit while the
# software GL driver's threads wind down ("Tracer caught signal 11", after every test passed): the
# runner names that crash and lets it pass. Before, ctest also ran each window test in a process of
# its own first, and the whole binaries ran them again: on two quiet cores those 217 process
# starts, each under the sanitizers with a GL driver, took 4:35 of that step's 5:13, against 0:56
# for the whole binaries. A binary labelled "gui_program" starts the program for each test, which
# runs without the leak checker (its GL driver keeps allocations): ctest runs its tests one by one,
# so a whole run does not start every program again to check only the harness around them. UI
# scripts run their program without the leak checker.
stage "ASan+UBSan window tests, each binary once as a whole process with the leak checker"
python3 scripts/run_whole_binaries.py build/asan --label gui --not program --jobs "$whole_jobs" --own-display |
  tee -a "$summary"
stage "ASan+UBSan program tests in a window"
(cd build/asan && ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" gui_ctest -L gui_program) | tee -a "$summary"
stage "ASan+UBSan UI scripts"
(cd build/asan && gui_ctest -R '^ui_script[.]') | tee -a "$summary"
all_ran

stage "Builds begun beside the tests (Release without a warning, ThreadSanitizer, fuzzing), and the large-file test"
# The README's configuration, as a user builds the program and its tools: each source compiles on
# its own and the system's linker links, so a source that compiles only beside its neighbours (an
# include or a name it takes from them) fails here. The optimiser also finds what the debug build
# cannot (a value that a branch may leave unset, copies that may overlap): every target but the
# tests must build without a warning (ccache repeats a cached object's warnings). Every byte of a
# 2.5 GiB file takes seconds without the sanitizers and about a minute under them: the test
# labelled "large" is the one test built and run here. The other tests were built above; on two
# cores their optimised build took six of this step's thirteen minutes.
later_status=0
joined later || later_status=$?
if [ "$later_status" != 0 ]; then
  echo "The builds above ended with status $later_status." | tee -a "$summary"
  exit 1
fi
if grep -q "warning:" build/release-tests/build.log; then
  echo "The Release build printed $(grep -c "warning:" build/release-tests/build.log) warnings (above)." |
    tee -a "$summary"
  exit 1
fi
# The test sources compiled on their own (begun after the sanitizer build, above).
check_status=0
joined check || check_status=$?
if [ "$check_status" != 0 ]; then
  echo "The test sources' check ended with status $check_status (above)." | tee -a "$summary"
  exit 1
fi
(cd build/release-tests && ctest -L large --output-on-failure --no-tests=error) | tee -a "$summary"
all_ran

stage "ThreadSanitizer tests"
(cd build/tsan && ctest -L threads -j "$jobs" --output-on-failure --no-tests=error) | tee -a "$summary"
all_ran

stage "Fuzz targets (${fuzz_seconds}s each)"
# The targets run side by side, as many at a time as there are jobs: each is one process on one
# core. A crash fails the step with the end of that target's log.
fuzz_one() {
  local f=$1 name work corpus
  name=$(basename "$f")
  work=$(mktemp -d)
  for corpus in "$root/fuzz/corpus/${name%_fuzz}" "$root/fuzz/corpus/$name"; do
    if [ -d "$corpus" ]; then cp -r "$corpus"/. "$work"/; fi
  done
  if "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 -close_fd_mask=1 "$work" \
    2>"$work.log"; then
    echo "-- $name"
    rm -rf "$work" "$work.log"
  else
    echo "-- $name FAILED"
    tail -n 60 "$work.log"
    rm -rf "$work" "$work.log"
    return 1
  fi
}
export -f fuzz_one
export root fuzz_seconds
targets=()
for f in build/fuzz/fuzz/*_fuzz; do
  [ -x "$f" ] && targets+=("$f")
done
printf '%s\0' "${targets[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'fuzz_one "$1"' _
fuzzed=${#targets[@]}
ran=$(awk '/tests passed, 0 tests failed out of/ {n += $NF}
  /passed as whole processes [(][0-9]+ tests[)]$/ {n += substr($(NF - 1), 2)} END {print n + 0}' "$summary")
echo "All tests passed: $ran test runs and $fuzzed fuzz targets."
echo "tests: $((ran + fuzzed)) passed, 0 failed"
