#!/usr/bin/env bash
# The OpenFX and After Effects hosts see the plug-in manager only through
# their services: no file below ofx/ or ae/ includes a header of engine/.
# Prints each such include and fails when there is one.
#   check-includes.sh SOURCE_DIR
set -uo pipefail
root=$1
found=0
for area in ofx ae; do
  [ -d "$root/$area" ] || continue
  while IFS= read -r hit; do
    echo "${hit#"$root"/}: includes engine/ (use the host's services or foundation/)"
    found=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](\.\./)*engine/' "$root/$area" \
             --include='*.h' --include='*.hpp' --include='*.c' --include='*.cc' --include='*.cpp' --include='*.inc')
done
exit $found
