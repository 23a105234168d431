#!/usr/bin/env bash
# Runs the commands of the README's ```console blocks as a newcomer would:
# in order, in one shell, in a fresh folder that holds the source tree's
# sdk/, examples/ and app/ (as a clone does), with "./run demo" standing for
# the example host already built (./run demo builds it, then runs it with
# the same arguments). After each "$ COMMAND" line, the lines the README
# shows must appear in what the command printed (standard output and error
# together), in that order; "..." in a shown line stands for any text. A
# command shown without output must succeed.
#   check-readme.sh README HOST_BINARY SOURCE_DIR
set -uo pipefail
readme=$(realpath "$1") host=$(realpath "$2") source=$(realpath "$3")

work=$(mktemp -d "${TMPDIR:-/tmp}/pendrel-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
for d in sdk examples app; do ln -s "$source/$d" "$work/$d"; done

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
    printf '{ %s\n} </dev/null 2>&1\n__status=$?\nprintf "\\n@@readme-command %d %%d@@\\n" $__status\n(exit $__status)\n' "$command" "$i"
  done
} >"$script" || exit 1

bash "$script" "$work" "$host" >"$work/.output" 2>&1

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

failed=0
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
  mapfile -t lines <<<"$actual"
  if [[ -z ${expected[$i]//$'\n'/} && $status != 0 ]]; then
    echo "README: \$ ${commands[$i]}" >&2
    echo "  failed with status $status:" >&2
    printf '    %s\n' "${lines[@]}" >&2
    failed=1
    break
  fi
  next=0
  while IFS= read -r shown; do
    [[ -z $shown ]] && continue
    p=$(pattern "$shown")
    found=0
    while ((next < ${#lines[@]})); do
      candidate=${lines[$next]}
      next=$((next + 1))
      if [[ $candidate == "$shown" || $candidate == $p ]]; then
        found=1
        break
      fi
    done
    if ((!found)); then
      echo "README: \$ ${commands[$i]}" >&2
      echo "  shows:   $shown" >&2
      echo "  printed:" >&2
      printf '    %s\n' "${lines[@]}" >&2
      failed=1
      break
    fi
  done <<<"${expected[$i]}"
done
if ((failed)); then exit 1; fi
echo "README: ${#commands[@]} commands ran as shown"
