#!/bin/sh
# Builds the Debian package in a configured build dir and checks it as Debian would (lintian, desktop-file-validate,
# appstreamcli) and as the program needs (its control fields and files):
#
#   check_package.sh BUILD_DIR VERSION NAME TOOLKIT
#                     (the package's version and name, the build's toolkit: 0.1.4+deb12 orvanto-studio gtk3)
#
# Installing it is left to a person: it changes the machine (apt-get install ./orvanto-studio_*.deb).
set -eu

build_dir=$1
version=$2
name=$3
toolkit=$4
arch=$(dpkg --print-architecture)
deb="$build_dir/${name}_${version}_${arch}.deb"
case "$toolkit" in
  gtk3) toolkit_libraries='libgtk-3-0(t64)? libwebkit2gtk-4\.1-0(t64)?' other=orvanto-studio-gtk4 ;;
  gtk4) toolkit_libraries='libgtk-4-1 libwebkitgtk-6\.0-4' other=orvanto-studio ;;
  *) echo "check_package.sh: unknown toolkit $toolkit" >&2; exit 2 ;;
esac
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

(cd "$build_dir" && cpack -G DEB >"$stage/cpack.log" 2>&1) || { cat "$stage/cpack.log"; exit 1; }
[ -f "$deb" ] || { echo "FAIL: cpack wrote no $deb"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$name" ] || fail "Package is '$(field Package)'"
# The other toolkit's package installs the same files.
[ "$(field Conflicts)" = "$other" ] || fail "Conflicts is '$(field Conflicts)', not $other"
[ "$(field Replaces)" = "$other" ] || fail "Replaces is '$(field Replaces)', not $other"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# On a numbered Debian release the version names it, so that a user can tell which package is theirs.
release=$(. /etc/os-release && [ "${ID:-}" = debian ] && [ -n "${VERSION_ID:-}" ] && echo "deb$VERSION_ID" || true)
if [ -n "$release" ] && [ "${version%+"$release"}" = "$version" ]; then
  fail "Version $version does not name the release $release"
fi

# Every library the program links (GLib with GIO, which opens links and folders) must be a dependency, by its
# Debian name on the release the package is built on: ICU and simdjson carry their library version in the name,
# and since Debian 13 the libraries that moved to a 64-bit time_t carry the suffix t64.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
set -f # the names are patterns, not file names
for package in $toolkit_libraries 'libenchant-2-2' 'libsimdjson[0-9]+' 'libbrotli1' \
  'libicu[0-9]+' 'libglib2\.0-0(t64)?' 'bubblewrap' 'xdg-dbus-proxy' 'ca-certificates'; do
  echo "$depends" | grep -Eqx "$package" || fail "Depends lacks $package: $(field Depends)"
done
set +f
# Spell checking finds nothing to check with unless a dictionary is installed.
recommends=$(field Recommends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for package in hunspell-ru hunspell-en-us; do
  echo "$recommends" | grep -qx "$package" || fail "Recommends lacks $package: $(field Recommends)"
done

dpkg-deb -x "$deb" "$stage/root"
root="$stage/root/usr"
[ -x "$root/bin/orvanto-studio" ] || fail "no /usr/bin/orvanto-studio"
for size in 32 128 256; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/orvanto-studio.png"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "icon $icon is not a ${size}x${size} PNG"
done

desktop="$root/share/applications/orvanto-studio.desktop"
grep -qx "StartupWMClass=orvanto-studio" "$desktop" || fail "the desktop entry does not name the window class"
grep -qx "Icon=orvanto-studio" "$desktop" || fail "the desktop entry does not name the icon"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$root/share/metainfo/com.orvanto.studio.metainfo.xml" >"$stage/as.log" 2>&1 \
  || { cat "$stage/as.log"; fail "appstreamcli validate"; }

# Debian's own check of a package, at its pedantic level: any error, warning or pedantic tag fails.
lintian --pedantic --fail-on error,warning,pedantic "$deb" >"$stage/lintian.log" 2>&1 \
  || { grep -v '^running with root privileges' "$stage/lintian.log"; fail "lintian"; }

echo "$(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $(field Depends)"
[ "$failures" -eq 0 ]
