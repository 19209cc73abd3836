#!/usr/bin/env bash
# The app headless on the served sample site: start-up, the catalog chain and whatever the
# arguments script (--tap, --screenshot-at, --wait-for, ...), then the run's summary.
# GLIMMORA_DEMO_FRAMES sets the number of frames (90 unless told).
set -euo pipefail
source "$(dirname "$0")/serve_site.sh"

"$dir/glimmora" --headless \
  --data-root "$out/data" --pictures-dir "$out/pictures" \
  --server "$url" --font-server "$url" --probe "$url" \
  --frames "${GLIMMORA_DEMO_FRAMES:-90}" "$@"
