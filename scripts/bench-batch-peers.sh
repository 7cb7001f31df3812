#!/usr/bin/env bash
# Measures pixveil-batch on 48 JPEGs of 4000 x 3000 (quality 92, 4:2:0, made from the photo-like
# picture of bench/open_save_timer), one 3000 x 2000 rectangle each with blocks of 24 pixels,
# written as JPEG, against a Pillow pool doing the same to the same files, and against the
# codec floor (libvips decoding and encoding the same files at quality 75, one process per file,
# as many at once as there are cores), pinned with taskset to 7 cores and to 2. Prints the
# medians and their ratios. Not part of the tests.
#
#   Pixveil  pixveil-batch -j N --rect 500,500,3500,2500 --block 24 -o OUT FILES (the JPEGs are
#            written from each input's own coefficients outside the rectangle)
#   Pillow   a multiprocessing pool of N processes: open, the rectangle reduced with Lanczos to
#            one pixel per block and enlarged back with nearest neighbours, save(quality=75)
#   floor    `vips copy IN OUT[Q=75]`, N processes at a time through xargs
#
# Installs libvips-tools and python3-pil through apt-get when missing (sudo when not root) and
# builds pixveil-batch and open_save_timer in the release tree.
#
#   PIXVEIL_BENCH_BUILD_DIR  build directory (default build/)
#   PIXVEIL_BENCH_JOBS       build jobs (default 6)
#   PIXVEIL_PEER_REPS        repetitions of each measurement, the median reported (default 3)
#   PIXVEIL_PEER_CORES       the core lists to pin to (default: "8-14 8,9" on 15 or more cores)
#   PIXVEIL_PEER_DIR         scratch directory (default /tmp/pixveil-batch-peers)
set -euo pipefail
# It takes no arguments: any (--help, say) shows the header above instead of running.
if [ $# -gt 0 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
  exit 0
fi
cd "$(dirname "$0")/.."
source scripts/peer-bench-setup.sh
build=${PIXVEIL_BENCH_BUILD_DIR:-build}
jobs=${PIXVEIL_BENCH_JOBS:-6}
reps=${PIXVEIL_PEER_REPS:-3}
scratch=${PIXVEIL_PEER_DIR:-/tmp/pixveil-batch-peers}
python=/usr/bin/python3  # the one python3-pil installs into, whatever else is on PATH

peer_bench_install libvips-tools python3-pil

echo "== release build of pixveil-batch and open_save_timer ($build)" >&2
peer_bench_build "$build" "$jobs" pixveil-batch open_save_timer
batch=$(realpath "$build/src/batch/pixveil-batch")
timer=$(realpath "$build/bench/open_save_timer")

read -r -a core_sets <<<"$(peer_bench_core_sets)"

# ---- The files, made once
mkdir -p "$scratch/in"
if [ ! -f "$scratch/in/photo-47.jpg" ]; then
  echo "== making the pictures" >&2
  "$timer" make 4000 3000 "$scratch/photo"
  vips jpegsave "$scratch/photo.png" "$scratch/photo-q92.jpg" --Q 92 --subsample-mode on
  for i in $(seq 0 47); do cp "$scratch/photo-q92.jpg" "$scratch/in/photo-$i.jpg"; done
fi
files=("$scratch"/in/photo-*.jpg)

median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Median wall time in seconds of running "$@" $reps times, the output folder emptied first.
time_run() {
  local i start end
  for ((i = 0; i < reps; i++)); do
    rm -rf "$scratch/out" && mkdir -p "$scratch/out"
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 ))"
  done | median | awk '{printf "%.3f", $1 / 1000}'
}

pillow_pool() {
  "$python" - "$1" "$scratch/out" "${files[@]}" <<'EOF'
import os, sys
from multiprocessing import Pool
from PIL import Image
def mask(job):
    source, target = job
    image = Image.open(source)
    image.load()
    box = (500, 500, 3500, 2500)
    small = image.crop(box).resize((3000 // 24, 2000 // 24), Image.LANCZOS)
    image.paste(small.resize((3000, 2000), Image.NEAREST), box)
    image.save(target, quality=75)
if __name__ == "__main__":
    workers, out, files = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    with Pool(workers) as pool:
        pool.map(mask, [(f, os.path.join(out, os.path.basename(f))) for f in files], chunksize=1)
EOF
}

codec_floor() {
  printf '%s\n' "${files[@]}" |
    xargs -P "$1" -I{} sh -c 'vips copy "$1" "$2/$(basename "$1")[Q=75]"' _ {} "$scratch/out"
}

printf '%-10s %10s %10s %10s %16s %16s\n' cores pixveil pillow floor "pixveil/pillow" "pixveil/floor"
for cores in "${core_sets[@]}"; do
  n=$(taskset -c "$cores" nproc)
  px=$(time_run taskset -c "$cores" "$batch" -j "$n" --rect 500,500,3500,2500 --block 24 \
       -o "$scratch/out" "${files[@]}")
  pl=$(time_run taskset -c "$cores" bash -c "$(declare -f pillow_pool); python=$python; \
       scratch=$scratch; files=(${files[*]}); pillow_pool $n")
  fl=$(time_run taskset -c "$cores" bash -c "$(declare -f codec_floor); scratch=$scratch; \
       files=(${files[*]}); codec_floor $n")
  printf '%-10s %9ss %9ss %9ss %16.2f %16.2f\n' "$n cores" "$px" "$pl" "$fl" \
    "$(awk -v a="$px" -v b="$pl" 'BEGIN {print a / b}')" \
    "$(awk -v a="$px" -v b="$fl" 'BEGIN {print a / b}')"
done
