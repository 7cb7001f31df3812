#!/usr/bin/env bash
# Measures pixveil-batch's throughput on 4000 x 3000 JPEGs (a 3000 x 2000 rectangle, blocks of
# 16, written as JPEG): files per second on one core, and the README's recipe for many machines
# (GNU parallel over ssh, --pipe, one pixveil-batch per chunk) with one "host" against two.
# The hosts are ssh logins to an sshd of its own on 127.0.0.1, each pinned with taskset to a
# set of cores of its own, disjoint from the other's, so two hosts have twice the cores of one.
# Prints the medians and the ratio of two hosts to one, measured in the same run. Not a test:
# the machine's other load moves the figures, the ratio less so.
#
#   scripts/bench-many-machines.sh BUILD_DIR
#
#   PIXVEIL_BENCH_CORES  cores per host (default: 4, or fewer on a small machine)
#   PIXVEIL_BENCH_FILES  pictures per run (default 96), in 8 chunks
#   PIXVEIL_BENCH_REPS   repetitions of each measurement, the median reported (default 5)
#
# Needs root (to log in over ssh as itself), sshd, ssh, GNU parallel, taskset and ImageMagick
# (scripts/install-deps.sh installs them).
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
batch="$build/src/batch/pixveil-batch"
[ -x "$batch" ] || { echo "no $batch (build first)" >&2; exit 1; }
[ "${EUID:-$(id -u)}" -eq 0 ] || { echo "needs root, to log in over ssh" >&2; exit 1; }
for tool in /usr/sbin/sshd ssh parallel taskset convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

processors=$(nproc)
per_host=${PIXVEIL_BENCH_CORES:-$((processors / 2 < 4 ? processors / 2 : 4))}
[ "$per_host" -ge 1 ] || { echo "needs at least two cores" >&2; exit 1; }
files=${PIXVEIL_BENCH_FILES:-96}
chunk=$(((files + 7) / 8))
reps=${PIXVEIL_BENCH_REPS:-5}
# The last cores, which the other work on a shared machine tends to leave freer.
first_a=$((processors - 2 * per_host))
cores_a="$first_a-$((first_a + per_host - 1))"
cores_b="$((first_a + per_host))-$((processors - 1))"
single_core=$first_a

work=$(mktemp -d /tmp/pixveil-bench-machines.XXXXXX)
source "$(dirname "$0")/loopback-sshd.sh"
finish() {
  loopback_sshd_stop
  rm -rf "$work"
}
trap finish EXIT
loopback_sshd_start "$work" "host-a=$cores_a" "host-b=$cores_b"
export HOME="$work/home"  # parallel keeps its own files there
mkdir -p "$HOME"

# ---- The pictures: a photo-like 12 MP JPEG (a gradient with grain), under many names

mkdir -p "$work/photos"
convert -size 4000x3000 gradient:'#3a6b8c-#d9b38c' -attenuate 0.4 +noise Gaussian \
  -quality 85 "$work/photos/p000.jpg"
for i in $(seq 1 $((files - 1))); do
  cp "$work/photos/p000.jpg" "$work/photos/p$(printf %03d "$i").jpg"
done
find "$work/photos" -name '*.jpg' | sort >"$work/list.txt"
marks="--rect 500,500,3500,2500 --block 16"

# Seconds one run of the command takes, into an emptied output folder that must then hold
# $expected pictures.
seconds_of() {
  local start end
  rm -rf "$work/out"
  mkdir -p "$work/out"
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  [ "$(find "$work/out" -name 'p*.jpg' | wc -l)" -eq "$expected" ] ||
    { echo "$*: not every picture was written" >&2; return 1; }
  echo "$end - $start" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

one_core_files=$((files / 6 > 2 ? files / 6 : 2))
one_core() {
  head -n "$one_core_files" "$work/list.txt" |
    taskset -c "$single_core" "$batch" $marks -j 1 -o "$work/out" --files-from -
}
hosts() {  # SSHLOGINS: the recipe, one pixveil-batch per host at a time
  timeout 900 parallel --pipe -N "$chunk" -j1 --sshlogin "$1" --ssh "$LOOPBACK_SSH" \
    "taskset -c \$PIXVEIL_CORES $batch $marks -j $per_host -o $work/out --files-from -" \
    <"$work/list.txt"
}

echo "pixveil-batch on $files JPEGs of 4000 x 3000, $per_host cores per host ($cores_a, $cores_b), median of $reps"
# One host and two alternate, so that a change of the machine's other load meets both alike.
core_times=() one_times=() two_times=()
for rep in $(seq 1 "$reps"); do
  expected=$one_core_files
  core_times+=("$(seconds_of one_core)")
  expected=$files
  one_times+=("$(seconds_of hosts host-a)")
  two_times+=("$(seconds_of hosts host-a,host-b)")
done
t_core=$(median "${core_times[@]}")
t_one=$(median "${one_times[@]}")
t_two=$(median "${two_times[@]}")
bc -l <<EOF | sed 's/^\./0./'
scale=3
print "one core:   ", $one_core_files / $t_core, " files/s\n"
print "one host:   ", $files / $t_one, " files/s (", $files / $t_one / $per_host, " per core)\n"
print "two hosts:  ", $files / $t_two, " files/s (", $files / $t_two / (2 * $per_host), " per core)\n"
print "two hosts / one host: ", $t_one / $t_two, " x the files per second\n"
EOF
