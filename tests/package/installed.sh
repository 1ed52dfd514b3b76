#!/usr/bin/env bash
# Installs the .deb with apt, plays the installed /usr/games/mole through the desktop
# end-to-end test, starts it once from its launcher with gtk-launch, purges the package and
# fails if any of its files or folders is left. Needs root (CI runs as root).
#   tests/package/installed.sh mole_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(realpath "$1")
export DEBIAN_FRONTEND=noninteractive
if dpkg-query -W -f='${Status}' mole 2>/dev/null | grep -q "installed"; then
  echo "mole is installed already; purge it first" >&2
  exit 1
fi
# What the package will own, and which of its folders exist before (those belong to others too).
mapfile -t owned < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$')
existing=()
for path in "${owned[@]}"; do
  [ -d "$path" ] && existing+=("$path")
done

apt-get install -y -qq "$deb" >/dev/null
# A failure on the way still takes the package away again.
trap 'dpkg-query -W mole >/dev/null 2>&1 && apt-get purge -y -qq mole >/dev/null' EXIT
test -x /usr/games/mole
app_id=$(basename "$(printf '%s\n' "${owned[@]}" | grep '^/usr/share/applications/.*\.desktop$')" .desktop)
echo "-- installed: $(dpkg-query -W -f='${Package} ${Version}' mole), launcher $app_id"

status=0
python3 tests/e2e/desktop_e2e.py /usr/games/mole || status=1
echo "-- started from its launcher"
python3 tests/e2e/desktop_e2e.py --command gtk-launch "$app_id" || status=1

apt-get purge -y -qq mole >/dev/null
left=()
for path in "${owned[@]}"; do
  [ -e "$path" ] || continue
  [ -d "$path" ] && printf '%s\n' "${existing[@]}" | grep -qxF "$path" && continue
  left+=("$path")
done
if [ ${#left[@]} -ne 0 ]; then
  printf 'left after purge: %s\n' "${left[@]}"
  status=1
else
  echo "-- purged: none of its ${#owned[@]} files and folders is left"
fi
exit "$status"
