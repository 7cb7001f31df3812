#!/usr/bin/env bash
# Draws the end-to-end test's input picture, face.png: a cartoon face beside a name card, so a
# mosaic over it is easy to see in the screenshot. It carries gAMA, pHYs and tEXt chunks for the
# metadata carry-over check. The committed copy is what the test uses; run this to redraw it.
set -euo pipefail
out=${1:-"$(dirname "$0")/face.png"}
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
convert -size 640x400 xc:'#f3e6cf' \
  -fill '#9fc5e8' -stroke none -draw 'rectangle 0,300 639,399' \
  -fill '#e9b98f' -stroke '#6b3e26' -strokewidth 3 -draw 'circle 190,190 190,55' \
  -fill '#5a3a22' -stroke none -draw 'ellipse 190,95 120,55 180,360' \
  -fill white -stroke '#3a2a1a' -strokewidth 2 \
  -draw 'ellipse 140,175 24,16 0,360' -draw 'ellipse 240,175 24,16 0,360' \
  -fill '#2b4a6b' -stroke none -draw 'circle 142,177 142,167' -draw 'circle 242,177 242,167' \
  -fill '#d9826b' -draw 'ellipse 190,215 10,16 0,360' \
  -fill none -stroke '#8b2f2f' -strokewidth 5 -draw 'arc 140,225 240,285 20,160' \
  -fill white -stroke '#203050' -strokewidth 2 -draw 'roundrectangle 360,60 620,250 12,12' \
  -stroke none -fill '#203050' -font "$font" \
  -pointsize 30 -draw "text 380,105 '社員証'" \
  -pointsize 36 -draw "text 380,160 '山田 花子'" \
  -pointsize 22 -draw "text 380,200 'Hanako Yamada'" \
  -pointsize 22 -draw "text 380,235 'ID 0042-7731'" \
  -fill '#203050' -pointsize 26 -draw "text 30,360 'Pixveil sample photo'" \
  -density 96 -units PixelsPerInch -set comment 'Pixveil end-to-end fixture' \
  -define png:exclude-chunks=date,time,bKGD,cHRM -set gamma 0.45455 \
  png24:"$out"
