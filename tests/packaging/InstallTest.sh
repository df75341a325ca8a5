#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed program, run by CTest (label install): `stage` installs the build tree with DESTDIR, checks
# what went where, the desktop and AppStream files and that nothing points into the build, then runs the
# program and the LV2 bundle moved elsewhere with the source and build trees out of reach; `lv2` installs the
# LV2 component alone and runs it; `package` makes the Debian package with CPack, checks it with lintian
# (errors fail) and runs the program unpacked from it. Usage: InstallTest.sh stage|lv2|package SOURCE BUILD
set -euo pipefail
mode=$1
source=$(cd "$2" && pwd -P)
build=$(cd "$3" && pwd -P)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
case $work/ in "$source"/* | "$build"/*) fail "the temporary folder $work must lie outside the trees it hides" ;; esac

# Runs a command in a mount namespace where the build and source trees are empty folders, so that any path
# into them (a RUNPATH, a bundle path compiled in) finds nothing. Root has one; others ask for a user
# namespace; without either the test cannot hide the trees and says so (CTest counts it skipped).
hide=()
if unshare --mount true 2>/dev/null; then
    hide=(unshare --mount)
elif unshare --map-root-user --mount true 2>/dev/null; then
    hide=(unshare --map-root-user --mount)
else
    echo "SKIP: no mount namespace to hide the build tree in (unshare --mount failed)" >&2
    exit 77
fi
hidden() {
    "${hide[@]}" sh -c 'mount -t tmpfs none "$1" && mount -t tmpfs none "$2" && shift 2 && exec "$@"' \
        sh "$build" "$source" "$@"
}

# A second of A4 twenty cents flat, 16-bit mono WAV at 44100 Hz.
tone=$work/A4-flat20c-44100.wav
python3 - "$tone" <<'EOF'
import math, struct, sys, wave
f = 440 * 2 ** (-20 / 1200)
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * f * i / 44100)))
                           for i in range(44100)))
EOF

# The installed program (PREFIX/bin/quillane) as a musician runs it: info opens the unit and renders, the
# temperaments come from the view bundle's resources, analyze names the tone's note and its deviation.
check_program() {
    local prefix=$1 out
    out=$(hidden "$prefix/bin/quillane" info) || fail "$prefix/bin/quillane info failed: $out"
    grep -q "^Delivered blocks: [1-9]" <<<"$out" || fail "quillane info delivered no analysis blocks: $out"
    out=$(hidden "$prefix/bin/quillane" temperaments) || fail "quillane temperaments failed: $out"
    grep -q "Werckmeister III" <<<"$out" || fail "quillane temperaments lists no Werckmeister III: $out"
    out=$(hidden "$prefix/bin/quillane" analyze "$tone") || fail "quillane analyze failed: $out"
    python3 - "$out" <<'EOF' || fail "quillane analyze did not find A4 twenty cents flat"
import json, sys
records = [json.loads(line) for line in sys.argv[1].splitlines()]
locked = [r for r in records if r["locked"] and r["midi"] == 69 and abs(r["deviation"] + 20) < 1]
sys.exit(0 if len(locked) >= len(records) // 2 else 1)
EOF
}

# The LV2 bundle under PREFIX/lib/lv2 as a host loads it: listed, and passing the tone through bit for bit.
check_lv2() {
    local prefix=$1 out
    out=$(LV2_PATH=$prefix/lib/lv2 hidden lv2ls) || fail "lv2ls failed"
    grep -qx "https://quillane.org/lv2/tuner-mono" <<<"$out" || fail "lv2ls does not list the mono tuner: $out"
    LV2_PATH=$prefix/lib/lv2 hidden lv2apply -i "$tone" -o "$work/through.wav" https://quillane.org/lv2/tuner-mono ||
        fail "lv2apply through the installed tuner failed"
    cmp -s "$tone" "$work/through.wav" || fail "the installed LV2 tuner changed the audio"
}

# Nothing installed names the build or source tree: no RUNPATH but $ORIGIN-relative ones, and no path of
# either tree in any file (in a library or program, outside its debugging sections, which name the folder
# the compiler ran in and point nowhere at run time).
check_no_tree_paths() {
    local root=$1 f runpath
    while IFS= read -r -d '' f; do
        if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then
            runpath=$(readelf -d "$f" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
            for entry in ${runpath//:/ }; do
                case $entry in '$ORIGIN' | '$ORIGIN/'*) ;; *) fail "${f#"$root"}: RUNPATH $runpath" ;; esac
            done
            objcopy --strip-debug "$f" "$work/content"
        else
            cp "$f" "$work/content"
        fi
        if grep -qaF -e "$build" -e "$source" "$work/content"; then
            fail "${f#"$root"} names $(grep -aoF -e "$build" -e "$source" "$work/content" | head -1)"
        fi
    done < <(find "$root" -type f -print0)
}

# The files every install holds, as patterns under the prefix.
expect_files() {
    local prefix=$1 f
    shift
    for f in "${installed[@]}"; do
        compgen -G "$prefix/$f" >/dev/null || fail "not installed: $f"
    done
}

installed=(
    bin/quillane
    lib/quillane/libQuillaneHostCommands.so
    lib/quillane/libQuillaneReportPictures.so
    lib/quillane/libQuillaneCoreFoundation.so
    lib/quillane/QuillaneAU.component/Contents/x86_64-linux/QuillaneAU.so
    lib/quillane/QuillaneAU.component/Contents/Resources/QuillaneCocoaUI.bundle/Contents/x86_64-linux/QuillaneCocoaUI.so
    lib/quillane/QuillaneAU.component/Contents/Resources/QuillaneCocoaUI.bundle/Contents/Resources/Temperaments.txt
    lib/lv2/quillane.lv2/manifest.ttl
    lib/lv2/quillane.lv2/quillane.so
    lib/lv2/quillane.lv2/quillane-lv2-editor
    lib/lv2/quillane.lv2/QuillaneAU.component/Contents/x86_64-linux/QuillaneAU.so
    share/applications/org.quillane.Quillane.desktop
    share/icons/hicolor/128x128/apps/org.quillane.Quillane.png
    share/metainfo/org.quillane.Quillane.metainfo.xml
    share/doc/quillane/copyright
    share/man/man1/quillane.1.gz
    share/man/man1/quillane-listen.1.gz
    share/bash-completion/completions/quillane
    share/zsh/site-functions/_quillane
    share/fish/vendor_completions.d/quillane.fish
)

case $mode in
stage)
    DESTDIR=$work/stage cmake --install "$build" --prefix /usr >/dev/null
    stage=$work/stage/usr
    expect_files "$stage"
    desktop-file-validate "$stage/share/applications/org.quillane.Quillane.desktop" ||
        fail "desktop-file-validate found errors"
    grep -qx "Exec=quillane listen --gui" "$stage/share/applications/org.quillane.Quillane.desktop" ||
        fail "the desktop entry does not start quillane listen --gui"
    appstreamcli validate --no-net "$stage/share/metainfo/org.quillane.Quillane.metainfo.xml" ||
        fail "appstreamcli found errors"
    check_no_tree_paths "$work/stage"
    # Wherever the tree is put, it works: moved to another folder, with the build out of reach.
    mv "$stage" "$work/moved"
    check_program "$work/moved"
    check_lv2 "$work/moved"
    ;;
lv2)
    # LV2 hosts look in lib/lv2 alone: the bundle's component holds everything it needs, and nothing else.
    DESTDIR=$work/lv2 cmake --install "$build" --prefix /usr --component lv2 >/dev/null
    outside=$(cd "$work/lv2/usr" && find . -type f ! -path "./lib/lv2/quillane.lv2/*")
    [ -z "$outside" ] || fail "the lv2 component installs files outside its bundle: $outside"
    check_no_tree_paths "$work/lv2"
    check_lv2 "$work/lv2/usr"
    ;;
package)
    cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    deb=$(ls "$work"/package/quillane_*.deb)
    depends=$(dpkg-deb --field "$deb" Depends)
    # From dpkg-shlibdeps: the libraries the program links; and the plug-in that reads the LED images.
    for d in libqt6core6 libsndfile1 libjack libpulse0 qt6-image-formats-plugins; do
        grep -q "$d" <<<"$depends" || fail "the package does not depend on $d: $depends"
    done
    lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors (above)"
    dpkg -x "$deb" "$work/unpacked"
    expect_files "$work/unpacked/usr"
    check_no_tree_paths "$work/unpacked"
    check_program "$work/unpacked/usr"
    check_lv2 "$work/unpacked/usr"
    ;;
*)
    fail "usage: InstallTest.sh stage|lv2|package SOURCE BUILD"
    ;;
esac
echo "PASS: $mode"
