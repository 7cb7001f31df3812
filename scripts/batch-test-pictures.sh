# shellcheck shell=bash
# Sourced by the scripts that check pixveil-batch spread over many machines against one run on
# one machine: the small pictures they all work on.
#
#   batch_test_pictures FOLDER COUNT
#       writes COUNT small PNG pictures, all different (random RGB of 48 to 64 by 40 to 50
#       pixels, the same ones on every run), as FOLDER/photos/pNNNN.png, and their sorted list
#       as FOLDER/list.txt.

batch_test_pictures() {
  local folder=$1 count=$2
  mkdir -p "$folder/photos"
  python3 - "$folder/photos" "$count" <<'EOF'
import random, struct, sys, zlib
folder, count = sys.argv[1], int(sys.argv[2])
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
for i in range(count):
    rng = random.Random(i)
    width, height = 48 + i % 17, 40 + i % 11
    rows = b''.join(b'\0' + rng.randbytes(width * 3) for _ in range(height))
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
           + chunk(b'IDAT', zlib.compress(rows, 1)) + chunk(b'IEND', b''))
    with open(f'{folder}/p{i:04d}.png', 'wb') as out:
        out.write(png)
EOF
  find "$folder/photos" -name '*.png' | sort >"$folder/list.txt"
}
