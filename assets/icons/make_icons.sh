#!/usr/bin/env bash
# Renders the program's icon (vormilex.svg) to the PNG sizes the desktop
# uses: window icons, the tray (22 and 24 for panels, larger for HiDPI) and
# the application menu. Needs rsvg-convert (Debian: librsvg2-bin). The PNGs
# are committed; run this again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
    --output "vormilex-${size}.png" vormilex.svg
done
