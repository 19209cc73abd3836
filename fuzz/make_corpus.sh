#!/usr/bin/env bash
# Writes the fuzz targets' seeds in fuzz/corpus/ again: a few small files per target, made from
# the sources (scenes of the app and the test templates), by python3's zipfile (a package), by
# ffmpeg (pictures) and by the content tool's cipher (catalogs).
# Usage: fuzz/make_corpus.sh [BUILD_DIR]   (the content tool is taken from BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
tool="${1:-build}/glimmora-content"
out=fuzz/corpus
rm -rf "$out"
mkdir -p "$out"/{SceneFileFuzzer,PackageFuzzer,CatalogFuzzer,ImageFuzzer}

cp resources/scenes/screens/Toast.prefab.json "$out/SceneFileFuzzer/toast.json"
cp tests/fixtures/templates/removing_groups.prefab.json "$out/SceneFileFuzzer/removing_groups.json"
cp tests/fixtures/templates/visualiser.prefab.json "$out/SceneFileFuzzer/visualiser.json"

ffmpeg -v error -f lavfi -i "testsrc=size=8x6" -frames:v 1 "$out/ImageFuzzer/small.png"
ffmpeg -v error -f lavfi -i "testsrc=size=16x8" -frames:v 1 -pix_fmt rgba "$out/ImageFuzzer/rgba.png"
ffmpeg -v error -f lavfi -i "testsrc=size=16x16" -frames:v 1 "$out/ImageFuzzer/small.jpg"

python3 - "$out/PackageFuzzer" "$out/ImageFuzzer/small.png" <<'PY'
import json, sys, zipfile
folder, png = sys.argv[1], open(sys.argv[2], "rb").read()
root = {"objects": [{"name": "Root", "components": [{"type": "RectTransform"}],
                     "children": [{"name": "Picture", "components": [{"type": "RectTransform"},
                                   {"type": "Image", "sprite": {"ref": "package:fuzz/dot"}}]}]}]}
manifest = {"format": 1, "name": "fuzz", "objects": {"Root": "objects/root.json"},
            "resources": {"textures": {"dot": {"file": "textures/dot.png", "border": [1, 1, 1, 1]}}}}
# The target's first byte: even for a zip, odd for the files split at NUL bytes.
loose = {"format": 1, "name": "fuzz", "objects": {"Root": "root.json"},
         "resources": {"textures": {"dot": "dot.png"}}}
with open(folder + "/files.bin", "wb") as f:
    f.write(b"\x01" + json.dumps(loose).encode() + b"\0" + json.dumps(root).encode() + b"\0" + png)
with zipfile.ZipFile(folder + "/package.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("manifest.json", json.dumps(manifest))
    z.writestr("objects/root.json", json.dumps(root))
    z.writestr("textures/dot.png", png)
with zipfile.ZipFile(folder + "/stored.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("manifest.json", json.dumps({"format": 1, "name": "plain", "objects": {"Root": "root.json"}}))
    z.writestr("root.json", json.dumps({"objects": [{"name": "Root"}]}))
for name in ("package.zip", "stored.zip"):
    with open(folder + "/" + name, "rb") as f:
        data = f.read()
    with open(folder + "/" + name, "wb") as f:
        f.write(b"\x00" + data)
PY

# The catalog target's first byte: odd for plain JSON it enciphers, even for the file as sent.
field() { printf '%s' "$1" | GLIMMORA_CONTENT_PASSWORD=fuzz-field "$tool" encrypt; }
record() {
  printf '{"category":"%s","image":"%s","name":"%s","audio":"%s","android_asset":"%s","android_crc":"%s"}' \
    "$(field "$1")" "$(field cake.png)" "$(field "$2")" "$(field cake.zip)" "$(field cake)" "$(field 1234)"
}
plain="{\"HOME_CONTENT\":[$(record Birthday Cake),$(record Love Rose)]}"
{ printf '\x01'; printf '%s' "$plain"; } > "$out/CatalogFuzzer/plain.json"
{ printf '\x00'; printf '%s' "$plain" | GLIMMORA_CONTENT_PASSWORD=fuzz-catalog "$tool" encrypt; } \
  > "$out/CatalogFuzzer/enciphered.txt"
{ printf '\x01'; printf '{"HOME_CONTENT":[]}'; } > "$out/CatalogFuzzer/empty.json"
ls -l "$out"/*
