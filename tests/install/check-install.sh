#!/usr/bin/env bash
# The engine as an application meets it: installed into a prefix of its own,
# the embedding example configured and built against that prefix alone
# (CMAKE_PREFIX_PATH), its frame compared with the example host's compose of
# the same project; and pkg-config's flags building a small program.
#   check-install.sh BUILD_DIR SOURCE_DIR HOST_BINARY [--edit]
# With --edit, the frame drawn after the example's edit is compared with a
# compose of the project holding the edited value.
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2") host=$(realpath "$3") edit=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/pendrel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
for f in lib/libpendrel.so.0 lib/libkavoproject.so lib/libtesmer.so lib/liblumofactory.so \
         lib/cmake/Pendrel/PendrelConfig.cmake lib/pkgconfig/pendrel.pc \
         include/pendrel/engine/manager/PluginManager.h include/pendrel/sdk/kavo/KavoPlugin.h \
         lib/pendrel/plugins/invert.kvpl lib/pendrel/plugins/tint.ofx.bundle/Contents/Linux-x86-64/tint.ofx; do
  [[ -e $prefix/$f ]] || { echo "not installed: $f" >&2; exit 1; }
done
soname=$(objdump -p "$prefix/lib/libpendrel.so" | awk '$1 == "SONAME" {print $2}')
[[ $soname == libpendrel.so.0 ]] || { echo "libpendrel.so's soname: $soname" >&2; exit 1; }

# Only what the prefix holds: no path of the build or the source tree.
cmake -S "$source/examples/embedding" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j 2 >"$work/build.log" || { cat "$work/build.log"; exit 1; }
# Nothing of the engine's build, and of its source only the example itself.
if grep -n -e "$build" -e "$source/[^e]" -e "$source/e[^x]" "$work/build/build.ninja" >"$work/named.txt"; then
  echo "the example's build names the engine's build or source tree:" >&2
  cut -c1-300 "$work/named.txt" | head -3 >&2
  exit 1
fi

plugins=$prefix/lib/pendrel/plugins
"$work/build/pendrel-embed" "$source/app/data/tour.pendrel" 30 "$work/embed.png" "$plugins" | tee "$work/embed.txt"
"$host" compose "$source/app/data/tour.pendrel" --frame 30 --quality 2 --plugins "$plugins" --out "$work/compose.png" >/dev/null
python3 "$source/tests/install/same-pixels.py" "$work/embed.png" "$work/compose.png" ||
  { echo "the example's frame differs from compose's" >&2; exit 1; }
grep -qx "Set amount of net.pendrel.example.tint on layer 'Panel' from 1 to 0.5" "$work/embed.txt" ||
  { echo "the example changed another value than the tint's amount" >&2; exit 1; }

if [[ $edit == --edit ]]; then
  mkdir "$work/edited"
  cp "$source/app/data/example.png" "$work/edited/"
  sed '/<Name>amount<\/Name>/,/<\/Prop>/ s|<Static V="2"><f>1</f></Static>|<Static V="2"><f>0.5</f></Static>|' \
    "$source/app/data/tour.pendrel" >"$work/edited/tour.pendrel"
  "$host" compose "$work/edited/tour.pendrel" --frame 30 --quality 2 --plugins "$plugins" --out "$work/edited.png" >/dev/null
  if python3 "$source/tests/install/same-pixels.py" "$work/embed.png" "$work/edited.png" >/dev/null; then
    echo "the edit changes nothing in the frame: no check" >&2; exit 1
  fi
  python3 "$source/tests/install/same-pixels.py" "$work/embed-changed.png" "$work/edited.png" ||
    { echo "the frame drawn after the edit differs from compose's of the edited project" >&2; exit 1; }
fi

# pkg-config's flags alone build and link a program against the prefix.
echo '#include "platform/text/Utf.h"
int main() { return kavo::platform::Utf8ToWide("ok").size() == 2 ? 0 : 1; }' >"$work/one.cpp"
# shellcheck disable=SC2046
c++ -std=c++17 "$work/one.cpp" -o "$work/one" $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs pendrel)
"$work/one"
echo "installed, built against and drawn as compose draws"
