#!/bin/sh
# Draws the fingerprint key's demonstration video (demoVideo.webm, VP9) with
# Debian's ffmpeg: a key outline, a finger mark that lights up touch by touch,
# and a caption. The build uses the committed file; run this only to change it.
#   sh make_demo_video.sh [output.webm]
set -eu
out=${1:-$(dirname "$0")/demoVideo.webm}
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
caption="Touch the sensor, lift, and repeat until the ring is full"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "color=c=0x14142b:s=640x360:r=15:d=6" \
  -f lavfi -i "color=c=0xeeeeee:s=160x220:r=15:d=6" \
  -f lavfi -i "color=c=0x1f62ff:s=80x80:r=15:d=6" \
  -filter_complex "\
[0][1]overlay=x=240:y=50[key];\
[key]drawbox=x=270:y=80:w=100:h=100:color=0x14142b:t=fill[slot];\
[slot][2]overlay=x=280:y=90:enable='lt(mod(t\,1)\,0.5)'[touch];\
[touch]drawtext=fontfile=${font}:text='${caption}':fontcolor=white:fontsize=18:x=(w-text_w)/2:y=320[v]" \
  -map "[v]" -c:v libvpx-vp9 -b:v 0 -crf 45 -deadline good -row-mt 1 -an "$out"
