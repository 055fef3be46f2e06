#!/bin/sh
# Draws the two splash images of the platform tests and letter-boxes each into the
# 320 x 240 window with ImageMagick, as the expected frames.
# Also the taller image as a JPEG and a GIF, for splashes of other kinds.
# Run from this folder: sh make_splash.sh
set -e
IM=/usr/bin/convert
# Wider than the window (160 x 60): full width, bars above and below.
$IM -size 60x160 gradient:yellow-navy -rotate 90 -fill lime -draw "rectangle 20,10 59,29" \
    -fill white -draw "circle 120,30 120,50" PNG24:wide.png
# Taller than the window (60 x 120): full height, bars left and right.
$IM -size 60x120 gradient:red-cyan -fill black -draw "rectangle 10,70 49,99" PNG24:tall.png
for name in wide tall; do
  $IM $name.png -filter Triangle -resize 320x240 -background black -gravity center -extent 320x240 \
      PNG24:${name}_320x240.png
done
$IM tall.png -quality 95 tall.jpg
$IM tall.png +dither -colors 256 tall.gif
