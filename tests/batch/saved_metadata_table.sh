#!/usr/bin/env bash
# What a saved file keeps of a photo's metadata, read back by ExifTool rather than by the
# program's own readers: one table over input formats x output formats x kinds of metadata,
# written by pixveil-batch, which saves through the same function as the window.
#
# Each input photo carries a GPS position, an artist, an owner, a serial number, a device, a
# comment, XMP with a creator and a city, IPTC where the format has it, a colour profile of more
# than 64 KiB (so a JPEG holds it in several segments) and 300 dpi. Every output must hold none
# of the personal data (in its bytes or in any tag ExifTool finds, compressed chunks included),
# no tag outside the format's keep-list, the very same profile where the format has a place for
# one, and the same resolution.
#
# Arguments: pixveil-batch, the fixtures folder, a scratch folder. Exit 77: ExifTool is missing.
set -euo pipefail
batch=$1
fixtures=$2
work=$3
command -v exiftool >/dev/null || {
    echo "exiftool is not installed (Debian: libimage-exiftool-perl)"
    exit 77
}
rm -rf "$work"
mkdir -p "$work"
cd "$work"
profile=$fixtures/metadata/wide_rgb.icc
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The personal data written into every photo, as it would show in a file's bytes.
personal=("Taro Artist" "Hanako Owner" "SN-4242-XYZ" "PhoneMaker" "PhoneModel" "Creator Yamada"
    "Shibuya" "Iptc Byline")
personal_tags=(-GPSLatitude=35.658 -GPSLatitudeRef=N -GPSLongitude=139.7016 -GPSLongitudeRef=E
    -GPSAltitude=40 "-Artist=Taro Artist" "-OwnerName=Hanako Owner" "-SerialNumber=SN-4242-XYZ"
    -Make=PhoneMaker -Model=PhoneModel "-XMP-dc:Creator=Creator Yamada"
    "-XMP-photoshop:City=Shibuya City" "-ImageDescription=home: 1-2-3 Shibuya")

masked() { "$batch" --rect 0,0,4,4 "$@" >/dev/null; }

# The photos, from the same pixels in each input format.
cp "$fixtures/pngsuite/basn2c08.png" base.png
for format in jpg webp tif; do masked --format "$format" -o . base.png; done
for format in png jpg webp tif; do
    cp "base.$format" "photo.$format"
    exiftool -q -overwrite_original "-ICC_Profile<=$profile" "${personal_tags[@]}" \
        -XResolution=300 -YResolution=300 -ResolutionUnit=inches "photo.$format"
done
exiftool -q -overwrite_original "-PNG:Comment=home: 1-2-3 Shibuya" -PNG:PixelsPerUnitX=11811 \
    -PNG:PixelsPerUnitY=11811 -PNG:PixelUnits=meters photo.png
exiftool -q -overwrite_original "-IPTC:By-line=Iptc Byline" "-Comment=home: 1-2-3 Shibuya" \
    -JFIF:XResolution=300 -JFIF:YResolution=300 -JFIF:ResolutionUnit=inches photo.jpg
exiftool -q -overwrite_original "-IPTC:By-line=Iptc Byline" photo.tif
for format in png jpg webp tif; do
    exiftool -b -ICC_Profile "photo.$format" | cmp -s - "$profile" ||
        fail "the input photo.$format does not hold the profile (the test itself is broken)"
    [ -n "$(exiftool -GPSLatitude "photo.$format")" ] ||
        fail "the input photo.$format has no position (the test itself is broken)"
done

# The tags that each output format may hold (ExifTool's group and name; the system, file and
# ICC profile groups aside): the picture's own structure, its colour and its resolution.
allowed_tags() {
    case $1 in
    png) echo "PNG:ImageWidth PNG:ImageHeight PNG:BitDepth PNG:ColorType PNG:Compression
          PNG:Filter PNG:Interlace PNG:Gamma PNG:ProfileName PNG:SRGBRendering
          PNG-pHYs:PixelsPerUnitX PNG-pHYs:PixelsPerUnitY PNG-pHYs:PixelUnits" ;;
    jpg) echo "JFIF:JFIFVersion JFIF:ResolutionUnit JFIF:XResolution JFIF:YResolution" ;;
    webp) echo "RIFF:ImageWidth RIFF:ImageHeight RIFF:WebP_Flags IFD0:XResolution
          IFD0:YResolution IFD0:ResolutionUnit" ;;
    tif) echo "IFD0:ImageWidth IFD0:ImageHeight IFD0:BitsPerSample IFD0:Compression
          IFD0:PhotometricInterpretation IFD0:StripOffsets IFD0:Orientation
          IFD0:SamplesPerPixel IFD0:RowsPerStrip IFD0:StripByteCounts IFD0:XResolution
          IFD0:YResolution IFD0:PlanarConfiguration IFD0:ResolutionUnit IFD0:Predictor
          IFD0:ExtraSamples" ;;
    avif) echo "Meta:PrimaryItemReference QuickTime:AV1ConfigurationVersion
          QuickTime:ChromaFormat QuickTime:ChromaSamplePosition QuickTime:CompatibleBrands
          QuickTime:HandlerType QuickTime:ImagePixelDepth QuickTime:ImageSpatialExtent
          QuickTime:MajorBrand QuickTime:MediaDataOffset QuickTime:MediaDataSize
          QuickTime:MinorVersion QuickTime:ColorProfiles QuickTime:ColorPrimaries
          QuickTime:TransferCharacteristics QuickTime:MatrixCoefficients
          QuickTime:VideoFullRangeFlag" ;;
    bmp) echo "" ;;
    esac
}

# Whether the output format has a place for a colour profile, and the resolution it must show
# (ExifTool's numbers: XResolution YResolution ResolutionUnit, or pHYs and BMP in pixels per
# metre).
holds_profile() { [ "$1" != bmp ]; }
expected_resolution() {
    case $1 in
    png) echo "11811 11811 1" ;;
    bmp) echo "11811 11811" ;;
    jpg) echo "300 300 1" ;; # JFIF counts inches as 1
    webp | tif) echo "300 300 2" ;;
    *) echo "" ;;
    esac
}
resolution_of() {
    case $2 in
    png) exiftool -s3 -n -PNG-pHYs:PixelsPerUnitX -PNG-pHYs:PixelsPerUnitY -PNG-pHYs:PixelUnits "$1" ;;
    jpg) exiftool -s3 -n -JFIF:XResolution -JFIF:YResolution -JFIF:ResolutionUnit "$1" ;;
    webp | tif) exiftool -s3 -n -IFD0:XResolution -IFD0:YResolution -IFD0:ResolutionUnit "$1" ;;
    bmp) exiftool -s3 -n -PixelsPerMeterX -PixelsPerMeterY "$1" ;;
    *) exiftool -s3 -n -XResolution -YResolution -ResolutionUnit "$1" ;;
    esac | tr '\n' ' ' | sed 's/ $//'
}

outputs=(png jpg webp tif bmp)
# AVIF only where libheif has an AV1 encoder.
if "$batch" --rect 0,0,4,4 --format avif -o . base.png >/dev/null 2>&1; then outputs+=(avif); fi

check_output() { # file, output format, what it came from
    local file=$1 out=$2 from=$3 word dump tags allowed tag
    for word in "${personal[@]}"; do
        if grep -a -q -F "$word" "$file"; then fail "$from: the bytes of $file hold \"$word\""; fi
    done
    # -a every tag, -G1 its group, -e no composite tags, -ee embedded data too; text chunks and
    # compressed XMP are inflated by ExifTool.
    dump=$(exiftool -a -G1 -s -e -ee "$file")
    for word in "${personal[@]}"; do
        if grep -q -F "$word" <<<"$dump"; then fail "$from: ExifTool finds \"$word\" in $file"; fi
    done
    tags=$(grep -v -E '^\[(System|File|ExifTool|ICC[^]]*)\]' <<<"$dump" |
        sed -E 's/^\[([^]]*)\] *([^ ]+).*/\1:\2/' || true)
    allowed=" $(allowed_tags "$out" | tr -s ' \n' '  ') "
    for tag in $tags; do
        [[ $allowed == *" $tag "* ]] || fail "$from: $file holds $tag"
    done
    if holds_profile "$out"; then
        exiftool -b -ICC_Profile "$file" | cmp -s - "$profile" ||
            fail "$from: $file does not hold the photo's colour profile"
    fi
    local want got
    want=$(expected_resolution "$out")
    got=$(resolution_of "$file" "$out")
    [ "$got" = "$want" ] || fail "$from: $file states the resolution [$got], expected [$want]"
    if grep -q -E '^\[[^]]*\] +Orientation +: ' <<<"$dump"; then
        got=$(exiftool -s3 -n -Orientation "$file")
        [ "$got" = 1 ] || fail "$from: $file states orientation $got"
    fi
}

for in in png jpg webp tif; do
    for out in "${outputs[@]}"; do
        mkdir -p "from_$in"
        masked --format "$out" -o "from_$in" "photo.$in"
        check_output "from_$in/photo.$out" "$out" "photo.$in as $out"
    done
done

# A quarter turn exchanges the resolutions: a photo of 300 x 150 dpi to be turned by 90
# degrees is saved upright at 150 x 300 dpi.
cp photo.jpg turned.jpg
exiftool -q -overwrite_original -Orientation#=6 -JFIF:XResolution=300 -JFIF:YResolution=150 \
    turned.jpg
mkdir -p turned
masked --format png -o turned turned.jpg
got=$(resolution_of turned/turned.png png)
[ "$got" = "5906 11811 1" ] || fail "the turned photo's PNG states [$got], expected [5906 11811 1]"
# The same for a HEIF file turned by its container, whose density stands in its Exif item.
cp "$fixtures/../fileio/fixtures/formats/gradient_irot1.avif" turned.avif
exiftool -q -overwrite_original -XResolution=300 -YResolution=150 -ResolutionUnit=inches \
    "-Artist=Taro Artist" turned.avif
masked --format png -o turned turned.avif
got=$(resolution_of turned/turned.png png)
[ "$got" = "5906 11811 1" ] || fail "the turned AVIF's PNG states [$got], expected [5906 11811 1]"
if grep -a -q -F "Taro Artist" turned/turned.png; then fail "the turned AVIF's artist stayed"; fi

# Kept on purpose, a PNG saved from a PNG keeps the carried chunks (the position and the names
# with them) and says so to ExifTool; other formats keep only what they keep anyway.
mkdir -p kept
"$batch" --rect 0,0,4,4 --keep-metadata -o kept photo.png >/dev/null
"$batch" --rect 0,0,4,4 --keep-metadata --format jpg -o kept photo.png >/dev/null
[ -n "$(exiftool -GPSLatitude kept/photo.png)" ] || fail "--keep-metadata lost the position"
[ "$(exiftool -s3 -PNG:Artist kept/photo.png)" = "Taro Artist" ] ||
    fail "--keep-metadata lost the artist's text chunk"
check_output kept/photo.jpg jpg "photo.png kept, as jpg"

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "every saved file keeps only its colour profile and resolution"
