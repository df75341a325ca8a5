#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's commands, run by CTest (label install): every command in the README's code blocks (those not
# marked `text`) must be in the list below, which says what runs it, and every entry of the list must still be
# in the README. The ones marked `here` are run by this script, as a reader who has just cloned the checkout
# would, in a fresh build tree (`scripts/run` first, so that what it leaves unbuilt fails what follows);
# `ctest REGEX` ones by tests of this tree that run the same program command against servers of their own
# (they must exist); `ci` by .ci/run. Usage: ReadmeCommandsTest.sh
# SOURCE BUILD FRESH (FRESH: a folder for the fresh tree, removed at the end).
set -euo pipefail
source=$(cd "$1" && pwd -P)
build=$(cd "$2" && pwd -P)
fresh=$3
case $fresh in /*/readme-fresh) rm -rf "$fresh" ;; *) echo "FAIL: FRESH must be an absolute .../readme-fresh" >&2 && exit 1 ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work" "$fresh"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# README command, TAB, what runs it. In the `here` runs below, build/ is the fresh tree, sudo is left out,
# apt only simulates and `cmake --install` goes to a temporary prefix.
known=$(
    cat <<'EOF'
scripts/package	here
sudo apt install ./build/quillane_*.deb	here
scripts/run info	here
sudo cmake --install build	here
sudo apt remove quillane	here
sudo xargs -d '\n' rm -f < build/install_manifest.txt	here
scripts/run listen --gui	ctest ^StageListenTest\.
scripts/run	here
scripts/test	ci
quillane report take.wav	here
quillane report scale.wav -o scale.html	here
quillane report strings/*.wav -j 8 -o all.json	here
quillane report take.wav --scala werckmeister3.scl -o take.png	here
LV2_PATH=$PWD/build/lv2 lv2ls	here
LV2_PATH=$PWD/build/lv2 jalv -p https://quillane.org/lv2/tuner-mono	ctest ^Lv2Jalv\.
EOF
)

# The commands of the README's code blocks: a line each, a trailing "# comment" dropped.
readme=$(awk '
    /^```/ { open = !open; inside = open && ($0 == "```" || $0 == "```sh"); next }
    inside { sub(/[ ]+# .*$/, ""); if ($0 != "") print }
' "$source/README.md")

declare -A how ran
while IFS=$'\t' read -r command runner; do how[$command]=$runner; done <<<"$known"
while IFS= read -r command; do
    [ -n "${how[$command]+set}" ] || fail "README command not run by any test (add it to $0): $command"
done <<<"$readme"
for command in "${!how[@]}"; do
    grep -qxF -- "$command" <<<"$readme" || fail "no longer in the README, take it out of $0: $command"
    case ${how[$command]} in
    "ctest "*)
        regex=${how[$command]#ctest }
        ctest --test-dir "$build" -N -R "$regex" | grep -q "^Total Tests: [1-9]" ||
            fail "no test matches $regex, which should run: $command"
        ;;
    ci) grep -qx "exec $command" "$source/.ci/run" || fail ".ci/run does not run: $command" ;;
    esac
done

# Runs the equivalent of one README command (the first argument) and marks it as run.
here() {
    local command=$1
    shift
    [ "${how[$command]-}" = here ] || fail "not a here command of the list: $command"
    echo "== $command"
    "$@" || fail "$command: exit status $?"
    ran[$command]=1
}
cd "$source"
export QUILLANE_BUILD=$fresh
# The demo keeps its settings, as a musician's run does: in a folder of this run's own, never the user's.
mkdir -p "$work/config"
export XDG_CONFIG_HOME=$work/config

# Run: the first command builds the tree (at a low priority: the tests beside it that play or record in real
# time keep the processor they need); each later one uses what it left.
here "scripts/run info" sh -c 'nice -n 10 scripts/run info >"$0" && grep -q "^Delivered blocks: [1-9]" "$0"' \
    "$work/info"
here "scripts/run" sh -c 'scripts/run >"$0" && grep -q " E4 " "$0" && grep -q " E2 " "$0"' "$work/demo"
here 'LV2_PATH=$PWD/build/lv2 lv2ls' sh -c \
    'LV2_PATH=$0/lv2 lv2ls | grep -qx "https://quillane.org/lv2/tuner-stereo"' "$fresh"

# Install and remove.
here "scripts/package" sh -c 'scripts/package >"$0"' "$work/package"
deb=$(cat "$work/package")
[[ $deb == "$fresh"/quillane_*.deb && -f $deb ]] || fail "scripts/package printed $deb, not a package in $fresh"
here "sudo apt install ./build/quillane_*.deb" apt-get install --simulate -qq "$deb"
here "sudo apt remove quillane" test "$(dpkg-deb --field "$deb" Package)" = quillane
here "sudo cmake --install build" sh -c \
    'cmake --install "$0" --prefix "$1" >/dev/null && "$1/bin/quillane" info >/dev/null' "$fresh" "$work/prefix"
here "sudo xargs -d '\n' rm -f < build/install_manifest.txt" sh -c \
    'xargs -d "\n" rm -f <"$0/install_manifest.txt" && test -z "$(find "$1" ! -type d)"' "$fresh" "$work/prefix"

# The report's examples, as written, with the fresh tree's program first on the path.
mkdir -p "$work/report/strings"
python3 - "$work/report" <<'EOF'
import math, struct, sys, wave
def tone(path, hz):
    with wave.open(path, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * hz * i / 44100)))
                               for i in range(44100)))
d = sys.argv[1]
for name, hz in (("take", 110.0), ("scale", 220.0), ("strings/A2", 110.0), ("strings/E2", 82.41)):
    tone(f"{d}/{name}.wav", hz)
with open(f"{d}/werckmeister3.scl", "w") as f:
    f.write("! werckmeister3.scl\nWerckmeister III\n 12\n")
    f.write("".join(f" {c}\n" for c in ("90.225", "192.180", "294.135", "390.225", "498.045", "588.270",
                                         "696.090", "792.180", "888.270", "996.090", "1092.180")))
    f.write(" 2/1\n")
EOF
cd "$work/report"
while IFS= read -r command; do
    case $command in
    "quillane report "*) here "$command" env PATH="$fresh/bin:$PATH" bash -c "$command >>report.out" ;;
    esac
done <<<"$readme"
grep -q "A2" report.out || fail "quillane report take.wav named no A2"
for f in scale.html all.json take.png; do [ -s "$f" ] || fail "no $f written"; done

for command in "${!how[@]}"; do
    [ "${how[$command]}" != here ] || [ -n "${ran[$command]+set}" ] || fail "listed as run here, not run: $command"
done
echo "PASS: every README command is run"
