#!/usr/bin/env bash
# The main job: installs and builds, serves the sample site on 127.0.0.1 and makes one video
# with `glimmora make` from a sample template and the sample photos, then prints its path and
# what ffprobe says of it. Extra arguments go to `glimmora make` (e.g. --name, --log-level).
# The site, the app's folders and the video go to demo/ (override with GLIMMORA_DEMO_DIR).
set -euo pipefail
source "$(dirname "$0")/serve_site.sh"

template=${GLIMMORA_DEMO_TEMPLATE:-Golden Wishes}
start=$(date +%s%N)
video=$("$dir/glimmora" make --template "$template" \
  --photo samples/photos/sunset.png --photo samples/photos/garden.png --photo samples/photos/night_lake.png \
  --name "Anna" \
  --server "$url" --data-root "$out/data" --pictures-dir "$out/pictures" "$@" | tail -n 1)
end=$(date +%s%N)
echo "video: $video"
ms=$(((end - start) / 1000000))
printf 'made in %d.%01d s\n' $((ms / 1000)) $((ms % 1000 / 100))
ffprobe -v error -show_entries stream=index,codec_type,codec_name,profile,width,height,r_frame_rate,sample_rate,channels,duration:format=format_name,duration,size,bit_rate \
  -of default=noprint_wrappers=0 "$video"
