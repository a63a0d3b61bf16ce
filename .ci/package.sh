#!/usr/bin/env bash
# Checks the install tree and the Debian packages: builds kestrel, installs it
# into a scratch DESTDIR and checks the files, plays a short game with the
# installed program, renders the manual page, builds the amd64 and i386
# packages with CPack, runs lintian on them, installs the amd64 package with
# dpkg, starts xboard with the README's commands on a fresh account, lets
# xboard find the plugin file and play a game with it, and removes the
# package again. Runs as root on a Debian machine.
# Usage: .ci/package.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${1:-build/package}
mkdir -p "$build"
build=$(cd "$build" && pwd)

export DEBIAN_FRONTEND=noninteractive
tools/need.sh g++ g++-multilib cmake make dpkg-dev file gzip lintian man-db groff-base xboard xvfb xauth polyglot

scratch=$(mktemp -d)
pids=()
fresh_user=
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -z "$fresh_user" ] || userdel "$fresh_user" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
  fi
}
same() { [ "$1" = "$2" ] || { printf 'got:\n%s\nwanted:\n%s\n' "$1" "$2" >&2; false; }; }
matches() { grep -Eq -- "$2" <<<"$1" || { printf 'no line matching %s in:\n%s\n' "$2" "$1" >&2; false; }; }
lacks() { ! grep -Eq -- "$2" <<<"$1" || { printf 'a line matches %s in:\n%s\n' "$2" "$1" >&2; false; }; }

version=$(sed -nE 's/^project\(kestrel VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }

# A short game: the engine answers two moves as Black, gives a hint, then in a
# new game mates with d8h4 after 1. f3 e5 2. g4, printing its thinking.
game_input='xboard
new
sd 3
e2e4
d2d4
hint
new
force
f2f3
e7e5
g2g4
post
go
quit'
play() { "$@" <<<"$game_input"; }
# The time column of thinking lines is the only part that may differ.
mask_times() { sed -E 's/^([ 0-9]{2} +-?[0-9]+ +)-?[0-9]+/\1*/'; }
check_game() {  # check_game WHAT OUTPUT
  local out=$2
  check "$1: first line empty" same "$(head -n1 <<<"$out")" ""
  check "$1: answers e2e4 and d2d4" same "$(grep -cE '^move [a-h][1-8][a-h][1-8]$' <<<"$out")" 3
  check "$1: hint" matches "$out" '^Hint: [a-h][1-8][a-h][1-8]$'
  check "$1: thinking lines" matches "$out" '^ ?[0-9]+ +100001 +[0-9]+ +[0-9]+ d8h4$'
  check "$1: mates" same "$(tail -n2 <<<"$out")" $'move d8h4\n0-1 {Black mates}'
  check "$1: never prints its version" lacks "$out" "${version//./\\.}"
}

man_check() {  # man_check WHAT PAGE PROGRAM LISTED: LISTED is yes where xboard reads the plugin file
  local err out
  err=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$2" 2>&1 >"$scratch/man.txt") || true
  out=$(cat "$scratch/man.txt")
  check "$1: man -l renders without warnings" same "$err" ""
  check "$1: groff -ww renders without warnings" same "$(zcat -f "$2" | groff -ww -man -Tutf8 2>&1 >/dev/null)" ""
  check "$1: man page names the version" matches "$out" "^kestrel $version +[0-9]{4}-[0-9]{2}-[0-9]{2} +KESTREL\(6\)$"
  for section in NAME SYNOPSIS OPTIONS "PROTOCOL COMMANDS" OUTPUT "DIFFERENCES FROM STANDARD CHESS" FILES EXAMPLES; do
    check "$1: man page section $section" matches "$out" "^$section$"
  done
  check "$1: man page gives the first-start command" matches "$out" "^ +xboard -fcp $3$"
  local text
  text=$(tr -s ' \n' '  ' <<<"$out")
  if [ "$4" = yes ]; then
    check "$1: man page gives xboard -fe" matches "$out" '^ +xboard -fe kestrel$'
    check "$1: man page says what xboard's first start does" matches "$text" 'first start for an account'
    check "$1: man page says xboard reads the plugin" lacks "$text" 'does not read this one'
  else
    check "$1: man page says xboard does not read the plugin" matches "$text" 'so it does not read this one'
    check "$1: man page gives no xboard -fe" lacks "$out" 'xboard -fe'
  fi
}
# Every link of the README and of the documents beside it leads to a file of
# the documentation folder.
links_check() {  # links_check WHAT DOCDIR
  local page link
  for page in README.md $(grep '\.md$' <<<"$docs"); do
    for link in $(grep -oE '\]\([^)#: ]+[)#]' "$2/$page" | cut -c3- | sed 's/.$//'); do
      check "$1: $page links to $link" test -f "$(dirname "$2/$page")/$link"
    done
  done
}
# The hardening that lintian looks for; it reports these tags only with -I.
hardening_check() {  # hardening_check WHAT PACKAGE
  check "$1 passes lintian" lintian --allow-root --fail-on error --info "$2"
  check "$1 has Debian's hardening" lacks "$(lintian --allow-root -I "$2" 2>&1)" 'hardening-'
}

echo "== build (64-bit, installed under /opt/kestrel-check)"
# As the README builds it for installing: with Debian's hardening in full.
cmake -S "$src" -B "$build/x64" -DKESTREL_TESTS=OFF -DKESTREL_STACK_PROTECTOR=ON \
  -DCMAKE_INSTALL_PREFIX=/opt/kestrel-check >/dev/null
cmake --build "$build/x64" -j"$(nproc)" >/dev/null
reference=$(play "$build/x64/kestrel" | mask_times)
check "--version" same "$("$build/x64/kestrel" --version </dev/null)" "kestrel $version"
# Configuring writes the page for the build's own prefix.
man_check "configured" "$build/x64/kestrel.6" /opt/kestrel-check/games/kestrel no

echo "== install tree"
root=$scratch/root
DESTDIR=$root cmake --install "$build/x64" >/dev/null
prefix=$root/opt/kestrel-check
# The README links to the documents in doc/, which are installed beside it.
docs=$(cd "$src" && ls doc/*.md doc/*.png)
check "install: exactly these files" same "$(cd "$root" && find . -type f | sort)" "$( (
  printf '%s\n' ./opt/kestrel-check/games/kestrel ./opt/kestrel-check/share/doc/kestrel/LICENSE \
    ./opt/kestrel-check/share/doc/kestrel/README.md ./opt/kestrel-check/share/games/plugins/xboard/kestrel.eng \
    ./opt/kestrel-check/share/man/man6/kestrel.6
  sed 's|^|./opt/kestrel-check/share/doc/kestrel/|' <<<"$docs"
) | sort)"
check "install: program is executable" test -x "$prefix/games/kestrel"
# xboard's plugin format: its header line, the engine command, the variant.
check "install: plugin file" same "$(cat "$prefix/share/games/plugins/xboard/kestrel.eng")" "$(head -n1 "$src/data/kestrel.eng.in")
/opt/kestrel-check/games/kestrel
chess"
check "install: README" cmp -s "$src/README.md" "$prefix/share/doc/kestrel/README.md"
check "install: licence" cmp -s "$src/LICENSE" "$prefix/share/doc/kestrel/LICENSE"
for doc in $docs; do
  check "install: $doc" cmp -s "$src/$doc" "$prefix/share/doc/kestrel/$doc"
done
links_check "install" "$prefix/share/doc/kestrel"
check "install: man page names the installed program" grep -qF /opt/kestrel-check/games/kestrel "$prefix/share/man/man6/kestrel.6"
check "README names the version" grep -qF "kestrel_${version}_amd64.deb" "$src/README.md"
installed=$(play "$prefix/games/kestrel")
check_game "installed program" "$installed"
check "installed program plays as the build does" same "$(mask_times <<<"$installed")" "$reference"
man_check "installed" "$prefix/share/man/man6/kestrel.6" /opt/kestrel-check/games/kestrel no

echo "== packages"
(cd "$build/x64" && cpack >/dev/null)
deb=$build/x64/kestrel_${version}_amd64.deb
check "amd64 package built" test -f "$deb"
check "amd64 package version" same "$(dpkg-deb -f "$deb" Package Version Architecture Section)" "Package: kestrel
Version: $version
Architecture: amd64
Section: games"
check "amd64 package depends on the C and C++ libraries" matches "$(dpkg-deb -f "$deb" Depends)" '^libc6 \(>= [0-9.]+\), libgcc-s1 .*libstdc\+\+6'
check "amd64 package files" same "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)" "$( (
  printf '%s\n' ./usr/games/kestrel ./usr/share/doc/kestrel/README.md ./usr/share/doc/kestrel/changelog.gz \
    ./usr/share/doc/kestrel/copyright ./usr/share/games/plugins/xboard/kestrel.eng ./usr/share/man/man6/kestrel.6.gz
  sed 's|^|./usr/share/doc/kestrel/|' <<<"$docs"
) | sort)"
hardening_check "amd64 package" "$deb"
dpkg-deb -x "$deb" "$scratch/amd64"
check "amd64 program has the stack protector" grep -q __stack_chk_fail <<<"$(objdump -T "$scratch/amd64/usr/games/kestrel")"
links_check "amd64 package" "$scratch/amd64/usr/share/doc/kestrel"
# A plain build leaves the stack protector out, and cpack then refuses to
# build a package from it.
cmake -S "$src" -B "$build/plain" -DKESTREL_TESTS=OFF >/dev/null
status=0
plain=$(cd "$build/plain" && cpack 2>&1) || status=$?
check "cpack refuses a build without the stack protector" test "$status" != 0
check "cpack says how to configure" matches "$(tr -s ' \n' '  ' <<<"$plain")" 'Configure it with -DKESTREL_STACK_PROTECTOR=ON'

cmake -S "$src" -B "$build/x86" -DKESTREL_TESTS=OFF -DKESTREL_M32=ON -DKESTREL_STACK_PROTECTOR=ON >/dev/null
cmake --build "$build/x86" -j"$(nproc)" >/dev/null
(cd "$build/x86" && cpack >/dev/null)
deb32=$build/x86/kestrel_${version}_i386.deb
check "i386 package built" test -f "$deb32"
check "i386 package architecture" same "$(dpkg-deb -f "$deb32" Architecture)" i386
check "i386 package depends on native i386 libraries" matches "$(dpkg-deb -f "$deb32" Depends)" '^libc6 \(>= [0-9.]+\), libgcc-s1 .*libstdc\+\+6 [^,]*$'
check "i386 package names no multilib library" lacks "$(dpkg-deb -f "$deb32" Depends)" 'lib32|-i386'
hardening_check "i386 package" "$deb32"
dpkg-deb -x "$deb32" "$scratch/i386"
check "i386 program is 32-bit" matches "$(file -b "$scratch/i386/usr/games/kestrel")" 'ELF 32-bit .*Intel 80386'
out32=$(play "$scratch/i386/usr/games/kestrel")
check_game "i386 program" "$out32"
check "i386 program plays as the 64-bit one" same "$(mask_times <<<"$out32")" "$reference"

echo "== dpkg -i"
# xboard adds to its engine list only the plugin files newer than its last
# saved settings; settings saved after the package was built must not hide
# kestrel.
settings=$scratch/xboardrc
echo "-saveDate $(date +%s)" >"$settings"
sleep 1
dpkg -i "$deb" >/dev/null
check "package installed" same "$(dpkg-query -W -f '${Status} ${Version}' kestrel)" "install ok installed $version"
check_game "packaged program" "$(play /usr/games/kestrel)"
man_check "packaged" /usr/share/man/man6/kestrel.6.gz /usr/games/kestrel yes
check "packaged --version" same "$(/usr/games/kestrel --version </dev/null)" "kestrel $version"
check "man finds the page" same "$(man -w 6 kestrel)" /usr/share/man/man6/kestrel.6.gz
check "packaged plugin file" same "$(sed -n 2p /usr/share/games/plugins/xboard/kestrel.eng)" /usr/games/kestrel

echo "== xboard"
# xboard reads the plugin folders at start, adds the new engines to its
# engine list and saves the list on exit.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$scratch/display")

# The README's commands as a new user types them: on an account of its own,
# whose home is a new empty folder, with the PATH a login gives. A home in
# HOME alone is not enough: xboard finds ~/.xboardrc through the account.
# xboard_fresh SECONDS COMMAND: runs COMMAND (a shell line) on that account
# under timeout, and prints the account's processes named kestrel and
# polyglot seen while it ran.
fresh_user=kestrel-ci-$$
fresh_home=$scratch/fresh-home
useradd --no-create-home --home-dir "$fresh_home" --shell /bin/sh "$fresh_user"
chmod 711 "$scratch"
mkdir "$fresh_home"
chown "$fresh_user:" "$fresh_home"
xboard_fresh() {
  local seconds=$1 command=$2 pid seen=
  runuser -l "$fresh_user" -c "DISPLAY=$DISPLAY timeout -k 10 $seconds $command" \
    >"$scratch/fresh.txt" 2>&1 &
  pid=$!
  pids+=("$pid")
  while kill -0 "$pid" 2>/dev/null; do
    seen+=$(ps -u "$fresh_user" -o comm= | grep -xE 'kestrel|polyglot')$'\n'
    sleep 0.5
  done
  wait "$pid" || true
  sort -u <<<"$seen" | sed '/^$/d'
}
in_readme() {  # in_readme COMMAND: the README shows COMMAND on a line of its own, maybe with a comment
  grep -qxE "    ${1//./\\.}( +#.*)?" "$src/README.md"
}
first="xboard -fcp kestrel"
check "README gives $first" in_readme "$first"
check "xboard's first start: the README's command starts kestrel" same "$(xboard_fresh 8 "$first")" kestrel
check "xboard's first start: no engine failed" lacks "$(cat "$scratch/fresh.txt")" 'Failed to start'
check "xboard's first start adds kestrel to the engine list" grep -qxF /usr/games/kestrel "$fresh_home/.xboardrc"
check "xboard's second start: -fe kestrel starts kestrel" same "$(xboard_fresh 8 "xboard -fe kestrel")" kestrel
uci="xboard -fcp kestrel -fUCI"
check "README gives $uci" in_readme "$uci"
check "the README's UCI command starts kestrel through polyglot" same "$(xboard_fresh 8 "$uci")" "kestrel
polyglot"
check "the README's UCI command: no engine failed" lacks "$(cat "$scratch/fresh.txt")" 'Failed to start|No such file'
xboard=(/usr/games/xboard -settingsFile "$settings" -saveSettingsFile "$settings" -soundProgram "")
# xboard saves its settings from its handler of SIGTERM, which can hang when
# the signal comes at a bad moment: every xboard here runs under timeout,
# which kills it for good 10 s after asking it to close. A slow machine gets
# a longer first start before the engine list is looked for again.
for seconds in 3 6 12; do
  timeout -k 10 "$seconds" "${xboard[@]}" >/dev/null 2>&1 || true
  grep -qxF /usr/games/kestrel "$settings" && break
done
check "xboard lists the plugin's engine" grep -qxF /usr/games/kestrel "$settings"
# Then it starts the engine by its name in that list and plays it against
# itself; it adjudicates a long game as a draw after 20 moves.
timeout -k 10 120 "${xboard[@]}" -fe kestrel -se kestrel -mm -mg 1 -depth 1 -tc 5 -noGUI \
  -adjudicateDrawMoves 20 -sgf "$scratch/game.pgn" >"$scratch/xboard.txt" 2>&1 &
pid=$!
pids+=("$pid")
for _ in $(seq 120); do grep -q '^\[Result ' "$scratch/game.pgn" 2>/dev/null && break; sleep 0.5; done
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
pgn=$(cat "$scratch/game.pgn" 2>/dev/null || true)
check "xboard plays kestrel as White" matches "$pgn" '^\[White "kestrel"\]$'
check "xboard plays kestrel as Black" matches "$pgn" '^\[Black "kestrel"\]$'
check "xboard finishes the game" matches "$pgn" '^\[Result "(1-0|0-1|1/2-1/2)"\]$'
check "xboard records moves" matches "$pgn" '^1\. [a-hNBRQKO]'

echo "== dpkg -r, dpkg --purge"
dpkg -r kestrel >/dev/null
check "removed program is gone" test ! -e /usr/games/kestrel
check "removed plugin file is gone" test ! -e /usr/share/games/plugins/xboard/kestrel.eng
check "removed man page is gone" test ! -e /usr/share/man/man6/kestrel.6.gz
if dpkg-query -W kestrel >/dev/null 2>&1; then dpkg --purge kestrel >/dev/null; fi
check "purged package is unknown to dpkg" lacks "$(dpkg-query -W kestrel 2>/dev/null)" kestrel
check "purged documentation is gone" test ! -e /usr/share/doc/kestrel

echo "package: $passed passed, $failed failed"
[ "$failed" = 0 ]
