#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks what it holds:
#   check-deb.sh BUILD_DIR            makes the .deb and inspects its contents
#   check-deb.sh BUILD_DIR --install  also installs it (root), runs `varnix22 devices`
#                                     from the installed path and removes it again
set -euo pipefail
build=$(cd "$1" && pwd)
install=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null) ||
  fail "cpack could not build the package"
deb=$(ls "$work"/*.deb)
[ -n "$deb" ] || fail "no .deb was made"
contents=$(dpkg-deb -c "$deb")
# A build without the window (VARNIX_GUI=OFF, as the sanitizer runs use) has no module.
gui=""
grep -q "^VARNIX_GUI:BOOL=ON" "$build/CMakeCache.txt" && gui=./usr/lib/varnix22/libvarnix22-gui.so
for path in ./usr/lib/varnix22/varnix22 ./usr/lib/varnix22/varnixio.sys \
            $gui ./usr/bin/varnix22 \
            ./usr/lib/varnix22/docs/user_guide.md ./usr/share/doc/varnix22/user_guide.md \
            ./usr/share/applications/varnix22.desktop \
            ./usr/share/icons/hicolor/scalable/apps/varnix22.svg \
            ./usr/share/man/man1/varnix22.1.gz; do
  grep -q " $path\( \|$\)" <<<"$contents" || fail "$path is not in the package"
done
grep -q "./usr/bin/varnix22 -> ../lib/varnix22/varnix22" <<<"$contents" ||
  fail "/usr/bin/varnix22 does not lead to the program"
info=$(dpkg-deb -I "$deb")
grep -q "^ Package: varnix22" <<<"$info" || fail "the package is not named varnix22"
[ -z "$gui" ] || grep -q "^ Depends: .*libqt6widgets6" <<<"$info" ||
  fail "the package does not depend on Qt 6"
# The manual page is the program's help.
dpkg-deb -x "$deb" "$work/root"
zcat "$work/root/usr/share/man/man1/varnix22.1.gz" | grep -q "^\.SS program" ||
  fail "the manual page has no section for the program command"
grep -q "^Exec=varnix22 gui" "$work/root/usr/share/applications/varnix22.desktop" ||
  fail "the desktop entry does not start the window"

if [ "$install" = "--install" ]; then
  [ "$(id -u)" -eq 0 ] || fail "--install needs root"
  if dpkg-query -W -f='${Status}' varnix22 2>/dev/null | grep -q "ok installed"; then
    fail "varnix22 is installed already"
  fi
  trap 'dpkg -P varnix22 >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
  home=$(mktemp -d "$work/home.XXXX")
  # One row per catalogue entry under the heading line.
  rows=$(HOME="$home" XDG_CONFIG_HOME="$home" XDG_STATE_HOME="$home" /usr/bin/varnix22 devices |
         grep -c '^[0-9]')
  [ "$rows" -eq 70 ] || fail "the installed varnix22 devices printed $rows rows, not 70"
  HOME="$home" XDG_CONFIG_HOME="$home" XDG_STATE_HOME="$home" /usr/bin/varnix22 calibrate >/dev/null ||
    fail "the installed program cannot load varnixio.sys beside it"
  if [ -n "$gui" ]; then
    HOME="$home" XDG_CONFIG_HOME="$home" XDG_STATE_HOME="$home" /usr/bin/varnix22 gui --help |
      grep -q "gui" || fail "the installed program cannot load its window module"
  fi
  man -l "$work/root/usr/share/man/man1/varnix22.1.gz" >/dev/null 2>&1 || true
  dpkg -P varnix22 >/dev/null || fail "dpkg -P failed"
  echo "check-deb: installed, ran varnix22 devices (70 rows) and removed $(basename "$deb")"
else
  echo "check-deb: $(basename "$deb") holds the program, its driver, the guide, the desktop entry and the manual page"
fi
