#!/usr/bin/env bash
# Runs the commands of the README's ```console blocks as a newcomer would:
# in order, in one shell, in a fresh folder that holds the source tree's
# sdk/, examples/, app/ and the OpenFX and After Effects-style headers (as a
# clone does), with "./run demo" standing for the example host already built
# (./run demo builds it, then runs it with the same arguments) and
# "build/release/tools/piplgen/piplgen" for the built piplgen.
#
# After each "$ COMMAND" line, the lines the README shows are what the
# command printed (standard output and error together), line for line: a
# line that is "..." alone stands for any number of printed lines left out
# (none too), and "..." inside a line for any text. A command shown without
# output must succeed and print nothing. Every command is checked; each
# mismatch is reported.
#
# A block opened with "```LANGUAGE file=PATH" ("```xml file=app/data/x.xml")
# shows a file of the tree whole: it must be the file PATH, line for line.
#
# "build/release" elsewhere in a command stands for BUILD_DIR, the build
# folder of HOST_BINARY (as `cmake --install build/release` installs it).
#   check-readme.sh README HOST_BINARY SOURCE_DIR [PIPLGEN_BINARY [BUILD_DIR]]
set -uo pipefail
readme=$(realpath "$1") host=$(realpath "$2") source=$(realpath "$3")
piplgen=${4:+$(realpath "$4")}
build=${5:+$(realpath "$5")}

work=$(mktemp -d "${TMPDIR:-/tmp}/pendrel-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
for d in sdk examples app; do ln -s "$source/$d" "$work/$d"; done
mkdir -p "$work/ofx" "$work/ae"
ln -s "$source/ofx/include" "$work/ofx/include"
ln -s "$source/ae/include" "$work/ae/include"

failed=0

# Files shown whole.
awk '
  /^```[A-Za-z0-9+]* file=/ { path = substr($0, index($0, "file=") + 5); sub(/[[:space:]]+$/, "", path); n++;
                    out = sprintf("%s/.file%d", dir, n);
                    print path > (dir "/.files"); printf "" > out; inside = 1; next }
  /^```/ { inside = 0; next }
  inside { print > out }
' dir="$work" "$readme"
if [[ -f $work/.files ]]; then
  n=0
  while IFS= read -r path; do
    n=$((n + 1))
    if [[ ! -f $source/$path ]]; then
      echo "README: the file shown as $path is not in the tree" >&2
      failed=1
    elif ! difference=$(diff -u --label "$path (in the tree)" --label "$path (as the README shows it)" \
                          "$source/$path" "$work/.file$n"); then
      echo "README: the file $path differs from the README's copy of it:" >&2
      printf '%s\n' "$difference" >&2
      failed=1
    fi
  done <"$work/.files"
fi

# The blocks as lines "C<command>" and "E<shown output line>".
awk '
  /^```console[[:space:]]*$/ { inside = 1; next }
  /^```/ { inside = 0; next }
  !inside { next }
  /^\$ / { print "C" substr($0, 3); next }
  { print "E" $0 }
' "$readme" >"$work/.records"

commands=()
expected=()
while IFS= read -r record; do
  case $record in
    C*) commands+=("${record#C}"); expected+=("") ;;
    E*)
      ((${#commands[@]})) || { echo "README: output shown before any command: ${record#E}" >&2; exit 1; }
      expected[-1]+="${record#E}"$'\n'
      ;;
  esac
done <"$work/.records"
((${#commands[@]})) || { echo "README: no console block found" >&2; exit 1; }

# One script: each command's output, then a marker line with its number;
# the command's status is restored for the next one ("echo $?").
script=$work/.session.sh
{
  echo 'cd "$1" || exit 99'
  for i in "${!commands[@]}"; do
    command=${commands[$i]}
    case $command in
      *./run\ demo*) command=${command//.\/run demo/\"\$2\"} ;;
      *./run*) echo "README: only ./run demo can be checked here: ${commands[$i]}" >&2; exit 1 ;;
    esac
    if [[ $command == *build/release/tools/piplgen/piplgen* ]]; then
      [[ -n $piplgen ]] || { echo "README: no piplgen given to check: ${commands[$i]}" >&2; exit 1; }
      command=${command//build\/release\/tools\/piplgen\/piplgen/\"\$3\"}
    fi
    if [[ $command == *build/release* ]]; then
      [[ -n $build ]] || { echo "README: no build folder given to check: ${commands[$i]}" >&2; exit 1; }
      command=${command//build\/release/\"\$4\"}
    fi
    # The marker starts a line of its own even after output without a line end.
    printf '{ %s\n} </dev/null 2>&1\n__status=$?\nprintf "\\n@@readme-command %d %%d@@\\n" $__status\n(exit $__status)\n' "$command" "$i"
  done
} >"$script" || exit 1

bash "$script" "$work" "$host" "$piplgen" "$build" >"$work/.output" 2>&1

# A shown line as a pattern: its text literal (every sign escaped), "..."
# for any text.
pattern() {
  local line=$1 out="" part
  while [[ $line == *...* ]]; do
    part=${line%%...*}
    out+=$(sed 's/[^A-Za-z0-9 ]/\\&/g' <<<"$part")'*'
    line=${line#*...}
  done
  printf '%s' "$out$(sed 's/[^A-Za-z0-9 ]/\\&/g' <<<"$line")"
}

# Whether printed line $2 is what shown line $1 says.
line_matches() {
  [[ $2 == "$1" ]] && return 0
  [[ $1 == *...* ]] || return 1
  local p
  p=$(pattern "$1")
  [[ $2 == $p ]]
}

# Drops the empty lines at the end of the array named $1.
trim_end() {
  local -n lines_=$1
  while ((${#lines_[@]})) && [[ -z ${lines_[-1]} ]]; do unset 'lines_[-1]'; done
}

# Matches the shown lines against the printed ones, a "..." line taking as
# many printed lines as it must (the usual wildcard walk, lines for
# characters). Sets `furthest`: the shown line the walk got furthest to
# without a match, and `furthest_at`: the printed line it met there.
blocks_match() {
  local s=0 p=0 star=-1 star_p=0
  furthest=0 furthest_at=0
  while ((p < ${#printed[@]})); do
    if ((s < ${#shown[@]})) && [[ ${shown[$s]} == "..." ]]; then
      star=$s star_p=$p s=$((s + 1))
    elif ((s < ${#shown[@]})) && line_matches "${shown[$s]}" "${printed[$p]}"; then
      s=$((s + 1)) p=$((p + 1))
    else
      if ((s > furthest || (s == furthest && p > furthest_at))); then furthest=$s furthest_at=$p; fi
      ((star >= 0)) || return 1
      star_p=$((star_p + 1)) p=$star_p s=$((star + 1))
    fi
  done
  while ((s < ${#shown[@]})) && [[ ${shown[$s]} == "..." ]]; do s=$((s + 1)); done
  if ((s < ${#shown[@]})); then
    if ((s > furthest || (s == furthest && p > furthest_at))); then furthest=$s furthest_at=$p; fi
    return 1
  fi
  return 0
}

for i in "${!commands[@]}"; do
  # The output of command i: between marker i-1 (or the start) and marker i.
  actual=$(awk -v n="$i" '
    /^@@readme-command [0-9]+ [0-9]+@@$/ { if ($2 == n) { found = 1; status = $3; exit } buf = ""; next }
    { buf = buf $0 "\n" }
    END { if (!found) print "@@missing@@"; else printf "%s@@status %s", buf, status }
  ' "$work/.output")
  if [[ $actual == "@@missing@@" ]]; then
    echo "README: the session stopped before: \$ ${commands[$i]}" >&2
    failed=1
    break
  fi
  status=${actual##*@@status }
  status=${status%@@}
  actual=${actual%@@status *}
  mapfile -t printed <<<"$actual"
  trim_end printed
  mapfile -t shown <<<"${expected[$i]}"
  trim_end shown
  if ((${#shown[@]} == 0)) && [[ $status != 0 ]]; then
    echo "README: \$ ${commands[$i]}" >&2
    echo "  failed with status $status:" >&2
    printf '    %s\n' "${printed[@]}" >&2
    failed=1
    continue
  fi
  if ! blocks_match; then
    echo "README: \$ ${commands[$i]}" >&2
    if ((furthest < ${#shown[@]})); then
      echo "  shown line $((furthest + 1)): ${shown[$furthest]}" >&2
    else
      echo "  shown: nothing more" >&2
    fi
    if ((furthest_at < ${#printed[@]})); then
      echo "  printed line $((furthest_at + 1)): ${printed[$furthest_at]}" >&2
    else
      echo "  printed: nothing more" >&2
    fi
    echo "  the README shows:" >&2
    ((${#shown[@]})) && printf '    %s\n' "${shown[@]}" >&2
    echo "  the command printed (status $status):" >&2
    ((${#printed[@]})) && printf '    %s\n' "${printed[@]}" >&2
    failed=1
  fi
done
if ((failed)); then exit 1; fi
echo "README: ${#commands[@]} commands ran as shown"
