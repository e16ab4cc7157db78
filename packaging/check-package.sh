#!/usr/bin/env bash
# Builds the .deb from a configured, built tree into a temporary folder and checks
# what a student's machine would receive: the binary, the desktop entry for
# kestrelapp: links, the icon in every theme size, and metadata the standard
# validators accept. Nothing is installed. Usage: check-package.sh <build dir>
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$work/out" -maxdepth 1 -name 'kestrel_*.deb' | head -n 1)
[[ -n "$deb" ]] || fail "no kestrel_*.deb was produced"

info=$(dpkg-deb --info "$deb")
grep -q '^ Package: kestrel$' <<<"$info" || fail "package name is not kestrel"
grep -q '^ Architecture: ' <<<"$info" || fail "no architecture"
# Dependencies come from the libraries the binary links; the web view must be one.
grep -q '^ Depends: .*libwebkit2gtk-4\.1' <<<"$info" || fail "Depends lacks the web view library: $(grep Depends <<<"$info")"

root="$work/root"
dpkg-deb -x "$deb" "$root"
id=ng.kestrelapp.desktop
bin="$root/usr/bin/kestrel"
[[ -x "$bin" ]] || fail "usr/bin/kestrel missing or not executable"
[[ "$(head -c 4 "$bin" | od -An -c | tr -d ' ')" == '177ELF' ]] || fail "usr/bin/kestrel is not an ELF binary"

entry="$root/usr/share/applications/$id.desktop"
[[ -f "$entry" ]] || fail "desktop entry missing"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qx 'Exec=kestrel %u' "$entry" || fail "Exec line does not start the installed binary with the link"
grep -q '^MimeType=.*x-scheme-handler/kestrelapp;' "$entry" || fail "entry does not handle kestrelapp: links"
grep -qx "Icon=$id" "$entry" || fail "entry's icon is not $id"

meta="$root/usr/share/metainfo/$id.metainfo.xml"
[[ -f "$meta" ]] || fail "metainfo missing"
appstreamcli validate --no-net "$meta" || fail "appstreamcli refused the metadata"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" || fail "metadata does not launch the entry"

# Each theme size holds a PNG whose header says that size.
for size in 16 24 32 48 64 128 256 512; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [[ -f "$icon" ]] || fail "icon ${size}x${size} missing"
  read -r w h < <(od -An -j16 -N8 -tu1 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ "$w" == "$size" && "$h" == "$size" ]] || fail "icon ${size}x${size} is ${w}x${h}"
done

# Only what the package means to ship: no test binaries, no headers, no build files.
extra=$(cd "$root" && find . -type f | grep -v -E '^\./usr/(bin/kestrel|share/(applications|metainfo|icons)/)' || true)
[[ -z "$extra" ]] || fail "unexpected files in the package: $extra"
echo "package: $(basename "$deb") passed ($(du -h "$deb" | cut -f1))"
