#!/usr/bin/env bash
# Makes sure the Debian packages named on the command line are installed:
# installs the missing ones with apt-get (as root, or through sudo when it
# asks for no password), saying what it installs and how far it has got, or,
# where it cannot, stops with the exact command to run as root.
# Usage: tools/need.sh PACKAGE...
set -euo pipefail
missing=()
for package in "$@"; do
  dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
install="apt-get install -y --no-install-recommends ${missing[*]}"
if ! command -v apt-get >/dev/null; then
  echo "Missing packages: ${missing[*]} (Debian names); install them with your system's package manager." >&2
  exit 1
fi
if [ "$(id -u)" = 0 ]; then
  as_root=(env)
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n env)
else
  {
    echo "Missing Debian packages: ${missing[*]}"
    echo "Install them as root, then run this again. As root:"
    echo "  apt-get update && $install"
    echo "or from this account, with the root password:"
    echo "  su -c 'apt-get update && $install'"
    if command -v sudo >/dev/null; then
      echo "or, if your account may use sudo:"
      echo "  sudo apt-get update && sudo $install"
    fi
  } >&2
  exit 1
fi

as_root+=(DEBIAN_FRONTEND=noninteractive)
log=$(mktemp)
trap 'rm -f "$log" "$log.status"' EXIT
start=$SECONDS
echo "need: apt-get update" >&2
"${as_root[@]}" apt-get update -qq >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
count=$(apt-get install -s --no-install-recommends "${missing[@]}" 2>/dev/null | grep -c '^Inst ' || true)
echo "need: installing ${missing[*]}: $count packages with what they need" >&2

# apt's status lines (APT::Status-Fd, on its standard error, as sudo passes
# no other descriptor) tell how far the download and the installation have
# got: a line at each further tenth of either, at most one every 3 s.
# Everything else apt writes (debconf's notes, dpkg's lines, errors) goes to
# the log, shown only when the install fails.
progress() {
  local line kind package percent step shown_dl=0 shown_pm=0 last=$SECONDS
  while IFS= read -r line; do
    IFS=: read -r kind package percent _ <<<"$line"
    [[ $percent =~ ^[0-9] ]] || kind=other
    case $kind in
    dlstatus | pmstatus) step=$((${percent%%.*} / 10 * 10)) ;;
    *) echo "$line" >>"$log.status" && continue ;;
    esac
    [ $((SECONDS - last)) -ge 3 ] || continue
    if [ "$kind" = dlstatus ] && [ "$step" -gt "$shown_dl" ]; then
      shown_dl=$step last=$SECONDS
      echo "need: downloaded $step %, $((SECONDS - start)) s" >&2
    elif [ "$kind" = pmstatus ] && [ "$step" -gt "$shown_pm" ]; then
      shown_pm=$step last=$SECONDS
      echo "need: installed $step % ($package), $((SECONDS - start)) s" >&2
    fi
  done
}
if ! "${as_root[@]}" apt-get install -y -q --no-install-recommends -o APT::Status-Fd=2 "${missing[@]}" \
  2>&1 >"$log" | progress; then
  cat "$log" "$log.status" 2>/dev/null >&2
  echo "need: apt-get install ${missing[*]} failed" >&2
  exit 1
fi
echo "need: installed ${missing[*]} in $((SECONDS - start)) s" >&2
