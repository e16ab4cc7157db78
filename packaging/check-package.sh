#!/usr/bin/env bash
# Builds the students' .deb twice, as `make package` does, in two folders beside
# <build dir> (the same depth, so the second build and the normal one share
# compiled objects through ccache), and checks what a student's machine and
# Debian's own checker would see: both builds give the same bytes, lintian finds
# nothing (informational tags included, bar the overrides the package ships),
# the binary is hardened and answers --version and --help without a display,
# and the desktop entry, icons and metadata pass the standard validators.
# Nothing is installed. Usage: check-package.sh <build dir>
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
first="$build-package-check"
second="$build-package-check-again"
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
# The outer make's job server is not ours to use.
unset MAKEFLAGS MFLAGS
started=$SECONDS
rm -rf "$first" "$second"
debs=()
for dir in "$first" "$second"; do
  log="$work/$(basename "$dir").log"
  "$src/packaging/build-package.sh" "$dir" >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "building in $dir failed"; }
  debs+=("$(tail -n 1 "$log")")
done
deb=${debs[0]}
sums=$(cd / && sha256sum "${debs[@]}")
echo "package: built twice in $((SECONDS - started)) s:"
echo "$sums" | sed 's/^/  /'
if [[ $(sha256sum <"${debs[0]}") != $(sha256sum <"${debs[1]}") ]]; then
  # What differs: the archives' listings (dates, modes, sizes), then the files.
  for i in 0 1; do
    { ar tv "${debs[$i]}"; dpkg-deb -c "${debs[$i]}"; } >"$work/list$i"
    dpkg-deb -R "${debs[$i]}" "$work/tree$i"
  done
  diff "$work/list0" "$work/list1" >&2 || true
  diff -r "$work/tree0" "$work/tree1" >&2 || true
  if command -v diffoscope >/dev/null; then diffoscope "${debs[@]}" >&2 || true; fi
  fail "the two builds differ (folders kept: $first, $second)"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
id=ng.kestrelapp.desktop
bin="$root/usr/bin/kestrel"
info=$(dpkg-deb --info "$deb")
grep -q '^ Package: kestrel$' <<<"$info" || fail "package name is not kestrel"
grep -q '^ Architecture: ' <<<"$info" || fail "no architecture"
# Dependencies come from the libraries the binary links; the web view must be one.
grep -q '^ Depends: .*libwebkit2gtk-4\.1' <<<"$info" || fail "Depends lacks the web view library: $(grep Depends <<<"$info")"

# Debian's checker: any error, warning or informational tag fails (the ones
# Debian accepts here are overridden, with the reason, in the package).
lintian_out=$(lintian --fail-on error,warning,info --display-info --pedantic "$deb" 2>&1) \
  || { echo "$lintian_out" >&2; fail "lintian reports the tags above"; }
lintian_out=$(grep -v 'running with root privileges' <<<"$lintian_out" || true)
echo "package: lintian: ${lintian_out:-no tags}"

[[ -x "$bin" ]] || fail "usr/bin/kestrel missing or not executable"
[[ "$(head -c 4 "$bin" | od -An -c | tr -d ' ')" == '177ELF' ]] || fail "usr/bin/kestrel is not an ELF binary"
# The hardening Debian builds use, read off the binary (read whole first: grep -q
# would end the pipe early and fail it).
header=$(readelf -hW "$bin"); segments=$(readelf -lW "$bin")
dynamic=$(readelf -dW "$bin"); symbols=$(readelf --dyn-syms -W "$bin")
grep -Eq 'Type: +DYN' <<<"$header" || fail "the binary is not position independent (PIE)"
grep -q 'GNU_RELRO' <<<"$segments" || fail "the binary has no RELRO segment"
grep -Eq 'FLAGS.*(BIND_NOW| NOW)' <<<"$dynamic" || fail "the binary is not linked with BIND_NOW"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "the binary has no stack protector"
grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "the binary uses no fortified functions"

# Asked what it is, the packaged program answers without a display or GTK.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY)
version=$(dpkg-deb --field "$deb" Version)
answer=$("${nodisplay[@]}" "$bin" --version) || fail "kestrel --version failed"
[[ "$answer" == "kestrel $version" ]] || fail "kestrel --version says '$answer', the package is $version"
usage=$("${nodisplay[@]}" "$bin" --help) || fail "kestrel --help failed"
[[ "$usage" == "Usage: kestrel "* && "$usage" == *"kestrelapp:"* ]] || fail "kestrel --help does not show the usage: $usage"
[[ "$usage" != *--automation* ]] || fail "the package's --help offers --automation, which it does not have"
status=0
refusal=$("${nodisplay[@]}" "$bin" --automation 2>&1 >/dev/null) || status=$?
[[ $status == 2 && "$refusal" == *"--automation"* ]] || fail "an unknown option gave status $status: $refusal"

man="$root/usr/share/man/man1/kestrel.1.gz"
[[ -f "$man" ]] || fail "manual page kestrel(1) missing"
zcat "$man" | grep -q '^\.SH NAME' || fail "the manual page has no NAME section"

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
extra=$(cd "$root" && find . -type f | grep -v -E '^\./usr/(bin/kestrel|share/(applications|metainfo|icons)/|share/man/man1/kestrel\.1\.gz$|share/doc/kestrel/(copyright|changelog\.gz)$|share/lintian/overrides/kestrel$)' || true)
[[ -z "$extra" ]] || fail "unexpected files in the package: $extra"
size=$(du -h "$deb" | cut -f1)
rm -rf "$first" "$second"
echo "package: $(basename "$deb") passed in $((SECONDS - started)) s ($size)"
