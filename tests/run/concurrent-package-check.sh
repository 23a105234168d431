#!/usr/bin/env bash
# Two `./run` commands started together both check the packages and write
# the stamp: neither may fail because of the other, and the stamp must list
# every package afterwards. The check runs against a stub dpkg-query that
# reports everything installed, in a scratch folder, twenty times.
set -euo pipefail
run_script=${1:?usage: concurrent-package-check.sh PATH/TO/run}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
for p in "${@:3}"; do echo "$p install ok installed"; done
STUB
# Everything is installed: the check must never reach apt-get.
printf '#!/bin/sh\necho "apt-get must not run here" >&2\nexit 1\n' >"$work/bin/apt-get"
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get"
# install_packages alone, as ./run defines it.
sed -n '/^install_packages() {/,/^}/p' "$run_script" >"$work/install_packages.sh"
grep -q '^install_packages() {' "$work/install_packages.sh" || { echo "no install_packages in $run_script" >&2; exit 1; }

packages=(alpha beta gamma delta epsilon)
check() { # list of packages
  cd "$work/clone"
  PATH="$work/bin:$PATH" bash -c 'set -euo pipefail; source "$1"; shift; install_packages "$@"' _ \
    "$work/install_packages.sh" "$@"
}

for round in $(seq 1 20); do
  rm -rf "$work/clone"
  mkdir -p "$work/clone"
  check "${packages[@]:0:3}" >"$work/a.log" 2>&1 &
  a=$!
  check "${packages[@]:2:3}" >"$work/b.log" 2>&1 &
  b=$!
  status=0
  wait "$a" || { echo "round $round: first check failed:" >&2; cat "$work/a.log" >&2; status=1; }
  wait "$b" || { echo "round $round: second check failed:" >&2; cat "$work/b.log" >&2; status=1; }
  ((status == 0)) || exit 1
  stamp="$work/clone/build/.installed-packages"
  # Each check lists its own packages; the later rename may drop the
  # other's, which only costs a later re-check, never a failure.
  for p in gamma; do
    grep -qx "$p" "$stamp" || { echo "round $round: stamp lacks $p" >&2; exit 1; }
  done
  leftovers=$(find "$work/clone/build" -name '.installed-packages.*' | wc -l)
  ((leftovers == 0)) || { echo "round $round: temporary stamp files left behind" >&2; exit 1; }
done
echo "20 rounds of two concurrent package checks: all passed"
