#!/usr/bin/env bash
# Builds the Debian package from a configured build tree and proves that it works on a clean
# Debian 12: installs it with apt into a fresh minimal root (debootstrap --variant=minbase, so
# nothing but what the package's dependencies bring is there), checks that every library of
# the installed programs resolves, finds the language data that text detection loads, masks a
# picture with the installed pixveil-batch, starts the installed program under Xvfb, checks
# the menu entry and the AppStream file as installed, and purges the package again, leaving
# none of its files behind.
#
#   scripts/test-package.sh BUILD_DIR
#
# Needs root (chroot, mounts): runs itself through sudo otherwise. The minimal root is made
# once and kept as BUILD_DIR/package-test/base (about 25 s with the mirror close by); every
# run installs into a fresh copy of it. Downloaded .deb files are kept in
# BUILD_DIR/package-test/apt-archives, so a later run resolves the dependencies on the clean
# root again but does not download them again.
set -euo pipefail

if [ "${1:-}" = "--inside-namespace" ]; then
    inside=1
    shift
else
    inside=0
fi
build=$(cd "${1:?usage: test-package.sh BUILD_DIR}" && pwd)
root_dir=$(cd "$(dirname "$0")/.." && pwd)
work="$build/package-test"
# The mirrors this machine's apt already uses (a local mirror or proxy where there is one), else
# Debian's own.
host_mirror() {  # $1: the archive's last path part, debian or debian-security
    { sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | tr ' ' '\n'
      sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p' \
          /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null
    } | grep -E "^https?://.*/$1/?\$" | head -n 1 | sed 's:/$::' || true
}
mirror=${PIXVEIL_DEBIAN_MIRROR:-$(host_mirror debian)}
mirror=${mirror:-http://deb.debian.org/debian}
security_mirror=${PIXVEIL_DEBIAN_SECURITY_MIRROR:-$(host_mirror debian-security)}
security_mirror=${security_mirror:-http://deb.debian.org/debian-security}

log() { echo "-- $*"; }
fail() {
    echo "package test failed: $*" >&2
    exit 1
}

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=PIXVEIL_DEBIAN_MIRROR,PIXVEIL_DEBIAN_SECURITY_MIRROR "$0" "$@"
fi

# ---- Outside: the package and the clean root --------------------------------------------
if [ "$inside" -eq 0 ]; then
    started=$SECONDS
    log "building the package"
    rm -f "$build"/pixveil_*.deb
    (cd "$build" && cpack -G DEB >/dev/null)
    deb=$(ls "$build"/pixveil_*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    grep -q libc6 <<<"$depends" || fail "the package lists no library dependencies"
    for data in tesseract-ocr-eng tesseract-ocr-jpn; do
        grep -qw "$data" <<<"$depends" || fail "the package does not depend on $data"
    done

    # Debian's own checks of the package. A maintainer without an address (none is set by
    # default, see data/CMakeLists.txt) cannot make a well-formed Maintainer field or changelog
    # trailer; every other error or warning fails the test.
    log "lintian"
    mkdir -p "$work"
    suppress=()
    if ! dpkg-deb -f "$deb" Maintainer | grep -q '<.*@.*>'; then
        suppress=(--suppress-tags malformed-contact,syntax-error-in-debian-changelog)
    fi
    lintian --fail-on error,warning "${suppress[@]}" "$deb" >"$work/lintian.log" 2>&1 ||
        fail "lintian finds faults in the package (see $work/lintian.log): $(head -c 600 "$work/lintian.log")"

    mkdir -p "$work/apt-archives/partial"
    if [ ! -f "$work/base/.complete" ]; then
        log "making a minimal Debian 12 root from $mirror"
        rm -rf "$work/base"
        debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
            fail "debootstrap did not finish (see $work/debootstrap.log)"
        cat >"$work/base/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security_mirror bookworm-security main
EOF
        touch "$work/base/.complete"
    fi
    log "fresh copy of the clean root"
    rm -rf "$work/root"
    cp -a "$work/base" "$work/root"
    cp "$deb" "$work/root/tmp/pixveil.deb"
    cp /etc/resolv.conf "$work/root/etc/resolv.conf"
    # A picture to open and one that is not there.
    cp "$root_dir/tests/e2e/face.png" "$work/root/tmp/face.png"

    # The rest runs in a mount namespace of its own: whatever is mounted there disappears
    # with it, however the test ends.
    status=0
    unshare --mount --propagation private "$0" --inside-namespace "$build" || status=$?
    rm -rf "$work/root"
    [ "$status" -eq 0 ] || exit "$status"
    log "package test passed in $((SECONDS - started)) s"
    exit 0
fi

# ---- Inside the mount namespace ---------------------------------------------------------
root="$work/root"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind "$work/apt-archives" "$root/var/cache/apt/archives"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

log "installing the package with apt (no recommended packages)"
t0=$SECONDS
in_root apt-get update -qq >"$work/apt.log" 2>&1 || fail "apt-get update (see $work/apt.log)"
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -qq --no-install-recommends \
    /tmp/pixveil.deb >>"$work/apt.log" 2>&1 || fail "apt-get install (see $work/apt.log)"
log "installed in $((SECONDS - t0)) s"

log "checking what was installed"
files=$(in_root dpkg-query -L pixveil)
for expected in /usr/bin/pixveil /usr/bin/pixveil-batch /usr/share/applications/org.pixveil.Pixveil.desktop \
    /usr/share/metainfo/org.pixveil.Pixveil.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/org.pixveil.Pixveil.svg \
    /usr/share/icons/hicolor/48x48/apps/org.pixveil.Pixveil.png; do
    grep -qx "$expected" <<<"$files" || fail "the package does not install $expected"
done
for program in $(grep '^/usr/bin/' <<<"$files"); do
    missing=$(in_root ldd "$program" | grep 'not found' || true)
    [ -z "$missing" ] || fail "$program lacks libraries on a clean system: $missing"
done
# Text detection loads Tesseract's language data at run time from the folder compiled into the
# library: the installed library must name a folder that holds English and Japanese.
tesseract_lib=$(in_root ldd /usr/bin/pixveil | awk '/libtesseract\.so/ { print $3 }')
[ -n "$tesseract_lib" ] || fail "the installed pixveil does not link libtesseract"
tessdata=$(strings "$root$(in_root readlink -f "$tesseract_lib")" |
    grep -m 1 -x '/usr/share/tesseract-ocr/[0-9]*/tessdata' || true)
[ -n "$tessdata" ] || fail "$tesseract_lib names no data folder under /usr/share/tesseract-ocr"
for language in eng jpn; do
    [ -s "$root$tessdata/$language.traineddata" ] ||
        fail "$tessdata/$language.traineddata is not installed: text detection would fail"
done
log "language data for text detection in $tessdata"
desktop-file-validate "$root/usr/share/applications/org.pixveil.Pixveil.desktop" ||
    fail "the installed menu entry does not validate"
appstreamcli validate-tree --no-net "$root" >"$work/appstream.log" 2>&1 ||
    fail "the installed AppStream data does not validate (see $work/appstream.log)"
version=$(in_root pixveil --version)
[ "$version" = "pixveil $(dpkg-deb -f "$root/tmp/pixveil.deb" Version)" ] ||
    fail "pixveil --version says '$version'"

# The batch tool needs no display, and writes what the build tree's writes.
log "masking a picture with the installed pixveil-batch"
# The plain mosaic, so that both programs write the same bytes (the protected one draws fresh
# randomness for every run).
in_root pixveil-batch --plain --rect 10,10,120,90 --block 12 -o /tmp/batch-out /tmp/face.png >/dev/null ||
    fail "the installed pixveil-batch failed"
rm -rf "$work/batch-reference"
"$build/src/batch/pixveil-batch" --plain --rect 10,10,120,90 --block 12 -o "$work/batch-reference" \
    "$root/tmp/face.png" >/dev/null || fail "the build tree's pixveil-batch failed"
cmp -s "$root/tmp/batch-out/face.png" "$work/batch-reference/face.png" ||
    fail "the installed pixveil-batch wrote other bytes than the build tree's"

# The installed program in a window: the X server runs outside, its socket is shown inside.
log "starting the installed program under Xvfb"
exec 3< <(Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x800x24 2>"$work/xvfb.log")
xvfb_pid=$!
read -r -t 30 display_number <&3 || fail "Xvfb did not start (see $work/xvfb.log)"
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
export DISPLAY=":$display_number"

# run_window [--wait-for TEXT] ARGS...: starts the installed program with ARGS, waits for its
# window (and, with --wait-for, for TEXT on its error stream, which goes to
# $work/program.err), closes the window as a window manager does and expects status 0.
run_window() {
    local wait_for=""
    if [ "$1" = "--wait-for" ]; then
        wait_for=$2
        shift 2
    fi
    in_root env DISPLAY="$DISPLAY" LIBGL_ALWAYS_SOFTWARE=1 pixveil "$@" >/dev/null \
        2>"$work/program.err" &
    local pid=$! window="" deadline=$((SECONDS + 60))
    while [ -z "$window" ] && [ "$SECONDS" -lt "$deadline" ]; do
        kill -0 "$pid" 2>/dev/null || fail "pixveil $* ended before showing a window: $(cat "$work/program.err")"
        window=$(xdotool search --name 'Pixveil$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] || sleep 0.2
    done
    [ -n "$window" ] || fail "no window titled Pixveil within 60 s"
    if [ -n "$wait_for" ]; then
        until grep -q "$wait_for" "$work/program.err" || [ "$SECONDS" -ge "$deadline" ]; do
            sleep 0.2
        done
        grep -q "$wait_for" "$work/program.err" || fail "pixveil $* did not report '$wait_for'"
    fi
    "$build/tests/e2e/pixveil_e2e_close_window" "$window" || fail "could not close the window"
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "pixveil $* ended with status $status: $(cat "$work/program.err")"
}
# A file named on the command line is opened as a drop is: a missing one is reported.
run_window --wait-for "Error loading image: " /tmp/missing.png
run_window /tmp/face.png
grep -q "Error loading image" "$work/program.err" && fail "the test picture did not open"
umount "$root/tmp/.X11-unix"

log "purging the package"
DEBIAN_FRONTEND=noninteractive in_root apt-get purge -y -qq pixveil >>"$work/apt.log" 2>&1 ||
    fail "apt-get purge (see $work/apt.log)"
in_root dpkg-query -W -f='${Status}' pixveil 2>/dev/null | grep -q 'install ok installed' &&
    fail "pixveil is still installed"
while read -r path; do
    [ -f "$root$path" ] && fail "$path is left behind"
done <<<"$files"
exit 0
