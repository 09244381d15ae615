#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 root (debootstrap, minbase), starts
# Lumo there through its desktop entry under Xvfb, then removes the package and checks
# nothing of it stays. Slow (it downloads a base system and WebKitGTK), so it runs by
# hand, not in scripts/test. Needs root, debootstrap and network access to the mirror.
#
#   packaging/linux/check_clean_install.sh [path/to/lumo_<version>_amd64.deb]
set -euo pipefail
cd "$(dirname "$0")/../.."

deb=${1:-}
if [ -z "$deb" ]; then
  (cd build && cpack -G DEB >/dev/null)
  deb=$(ls -t build/lumo_*_amd64.deb | head -1)
fi
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$(mktemp -d /tmp/lumo-clean-root-XXXXXX)
cache=${LUMO_DEBOOTSTRAP_CACHE:-$PWD/build/debootstrap-cache}
mkdir -p "$cache"

cleanup() {
  for m in dev/pts dev proc sys; do umount -l "$root/$m" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT

echo "[clean-install] debootstrap bookworm into $root"
debootstrap --variant=minbase --cache-dir="$cache" bookworm "$root" "$mirror" >/dev/null
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
cp "$deb" "$root/tmp/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }

echo "[clean-install] apt install ./$(basename "$deb")"
in_root apt-get update -qq
in_root apt-get install -y -qq "/tmp/$(basename "$deb")" >/dev/null
# Only what this check needs to run a desktop program; not what Lumo needs.
in_root apt-get install -y -qq --no-install-recommends xvfb xdotool libglib2.0-bin dbus-x11 >/dev/null

echo "[clean-install] start Lumo from its desktop entry"
in_root sh -c '
  Xvfb :7 -screen 0 1280x800x24 >/tmp/xvfb.log 2>&1 & xvfb=$!
  sleep 2
  export DISPLAY=:7 HOME=/root
  dbus-launch --exit-with-session gio launch /usr/share/applications/app.lumo.Lumo.desktop >/tmp/lumo.log 2>&1 &
  for i in $(seq 1 60); do
    window=$(xdotool search --class Lumo 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 1
  done
  # The process list is the host'"'"'s: find ours through its window, never by name.
  pid=$( [ -n "$window" ] && xdotool getwindowpid "$window" || true)
  exe=$( [ -n "$pid" ] && readlink "/proc/$pid/exe" || true)
  [ -n "$pid" ] && kill "$pid"
  kill $xvfb
  if [ "$exe" != /usr/bin/lumo ]; then echo "no window of /usr/bin/lumo appeared ($exe)"; cat /tmp/lumo.log; exit 1; fi
  echo "[clean-install] a window of /usr/bin/lumo appeared (pid $pid)"
'

echo "[clean-install] apt remove lumo"
in_root apt-get remove -y -qq lumo >/dev/null
for f in /usr/bin/lumo /usr/share/applications/app.lumo.Lumo.desktop /usr/share/metainfo/app.lumo.Lumo.metainfo.xml \
         /usr/share/icons/hicolor/256x256/apps/app.lumo.Lumo.png; do
  if [ -e "$root$f" ]; then echo "left behind after removal: $f"; exit 1; fi
done
echo "[clean-install] installed, started and removed cleanly"
