# Sourced by demo.sh and run.sh: installs and builds, packs the sample content site from
# samples/content, samples/templates and samples/themes into $out/site (again only when its sources or
# the packer change), and serves it with the embedded content server on 127.0.0.1 until the
# sourcing script ends. Sets dir (the build tree), out (the demo folder) and url (the server).
# The site and the app's folders go to demo/ (override with GLIMMORA_DEMO_DIR).
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh
dir=$(bash scripts/build.sh release)
out=${GLIMMORA_DEMO_DIR:-$PWD/demo}
mkdir -p "$out"

site="$out/site"
# The packer itself skips templates whose sources, music and renderer are unchanged (their
# packages, thumbnails and previews stay), so a repack after a small change is quick.
if [ ! -f "$site/index.html" ] || [ samples/content/site.json -nt "$site/index.html" ] || [ samples/content/music.json -nt "$site/index.html" ] || [ "$dir/glimmora-content" -nt "$site/index.html" ] ||
  [ -n "$(find samples/templates samples/themes -newer "$site/index.html" -print -quit)" ]; then
  echo "building the sample content site in $site" >&2
  "$dir/glimmora-content" pack samples/content/site.json "$site" >&2
fi

server_log="$out/content-server.log"
rm -f "$out/content-server.url"
"$dir/glimmora-content" serve "$site" --port 0 >"$out/content-server.url" 2>"$server_log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$out/content-server.url" ] && break
  sleep 0.05
done
url=$(head -n 1 "$out/content-server.url")
[ -n "$url" ] || { echo "content server did not start:" >&2; cat "$server_log" >&2; exit 1; }
echo "content server: $url (site $site)" >&2
