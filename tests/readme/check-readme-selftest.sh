#!/usr/bin/env bash
# The README checker against small READMEs and a stand-in host: a block must
# show what was printed whole, "..." alone standing for lines left out, and
# a file shown whole must be the tree's.
#   check-readme-selftest.sh CHECKER
set -uo pipefail
checker=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
host=$here/selftest/fake-host.sh
tree=$(mktemp -d "${TMPDIR:-/tmp}/pendrel-readme-selftest.XXXXXX")
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/sdk" "$tree/examples" "$tree/app/data" "$tree/ofx/include" "$tree/ae/include"
printf '<a>\n <b/>\n</a>\n' >"$tree/app/data/shown.xml"

failures=0
# expect pass|fail NAME README-TEXT
expect() {
  local want=$1 name=$2 text=$3
  printf '%s' "$text" >"$tree/README.md"
  local output status
  output=$(bash "$checker" "$tree/README.md" "$host" "$tree" 2>&1)
  status=$?
  if [[ $want == pass && $status != 0 ]] || [[ $want == fail && $status == 0 ]]; then
    echo "FAILED: $name: expected the checker to $want, it said (status $status):"
    printf '  %s\n' "$output"
    failures=$((failures + 1))
  fi
}

B='```'
expect pass "a whole block" "$B"console$'\n''$ ./run demo one two three'$'\n'one$'\n'two$'\n'three$'\n'"$B"$'\n'
expect fail "a line left out" "$B"console$'\n''$ ./run demo one two three'$'\n'one$'\n'three$'\n'"$B"$'\n'
expect fail "the last line left out" "$B"console$'\n''$ ./run demo one two three'$'\n'one$'\n'two$'\n'"$B"$'\n'
expect fail "a line shown that was not printed" "$B"console$'\n''$ ./run demo one'$'\n'one$'\n'two$'\n'"$B"$'\n'
expect fail "lines in another order" "$B"console$'\n''$ ./run demo one two'$'\n'two$'\n'one$'\n'"$B"$'\n'
expect pass "a gap of lines" "$B"console$'\n''$ ./run demo one two three four'$'\n'one$'\n'...$'\n'four$'\n'"$B"$'\n'
expect pass "an empty gap" "$B"console$'\n''$ ./run demo one two'$'\n'one$'\n'...$'\n'two$'\n'"$B"$'\n'
expect pass "a gap at the end" "$B"console$'\n''$ ./run demo one two three'$'\n'one$'\n'...$'\n'"$B"$'\n'
expect pass "a gap that must take the later of two alike lines" \
  "$B"console$'\n''$ ./run demo a x a y'$'\n'...$'\n'a$'\n'y$'\n'"$B"$'\n'
expect pass "text left out within a line" "$B"console$'\n''$ ./run demo one-two-three'$'\n'one...three$'\n'"$B"$'\n'
expect fail "text left out within a line is not a line" \
  "$B"console$'\n''$ ./run demo one two three'$'\n'one...three$'\n'"$B"$'\n'
expect fail "an empty line the command did not print" \
  "$B"console$'\n''$ ./run demo one two'$'\n'one$'\n'$'\n'two$'\n'"$B"$'\n'
expect pass "a command shown without output that prints nothing" "$B"console$'\n''$ true'$'\n'"$B"$'\n'
expect fail "a command shown without output that prints" "$B"console$'\n''$ echo hello'$'\n'"$B"$'\n'
expect fail "a command shown without output that fails" "$B"console$'\n''$ ./run demo fail'$'\n'"$B"$'\n'
expect pass "a failure shown with its status" \
  "$B"console$'\n''$ ./run demo fail; echo "exit status $?"'$'\n'fail$'\n''exit status 3'$'\n'"$B"$'\n'
expect fail "a second command's missing line" \
  "$B"console$'\n''$ ./run demo one'$'\n'one$'\n''$ ./run demo two three'$'\n'two$'\n'"$B"$'\n'
expect pass "a file shown whole" "$B"'xml file=app/data/shown.xml'$'\n''<a>'$'\n'' <b/>'$'\n''</a>'$'\n'"$B"$'\n'"$B"console$'\n''$ true'$'\n'"$B"$'\n'
expect fail "a file shown with a line changed" "$B"'xml file=app/data/shown.xml'$'\n''<a>'$'\n'' <c/>'$'\n''</a>'$'\n'"$B"$'\n'"$B"console$'\n''$ true'$'\n'"$B"$'\n'
expect fail "a file shown in another language, with a line changed" "$B"'cpp file=app/data/shown.xml'$'\n''<a>'$'\n'' <c/>'$'\n''</a>'$'\n'"$B"$'\n'"$B"console$'\n''$ true'$'\n'"$B"$'\n'
expect pass "a file shown in another language" "$B"'cpp file=app/data/shown.xml'$'\n''<a>'$'\n'' <b/>'$'\n''</a>'$'\n'"$B"$'\n'"$B"console$'\n''$ true'$'\n'"$B"$'\n'
expect fail "a file shown that the tree lacks" "$B"'xml file=app/data/missing.xml'$'\n''<a/>'$'\n'"$B"$'\n'"$B"console$'\n''$ true'$'\n'"$B"$'\n'

if ((failures)); then exit 1; fi
echo "README checker: every case as expected"
