#!/bin/bash
# Counts the includes between the folders of src/ and fails on any that
# points up: app above setup above uninstall above product and ui (side by
# side, neither includes the other) above system. A folder may include
# itself and the folders below it only.
#   check-includes.sh SRC_DIR
set -u
src="$1"
rank() {
  case "$1" in
    app) echo 4 ;; setup) echo 3 ;; uninstall) echo 2 ;; product|ui) echo 1 ;; system) echo 0 ;; *) echo -1 ;;
  esac
}
fail=0
count=0
declare -A pairs
for dir in app setup uninstall product ui system; do
  [ -d "$src/$dir" ] || { echo "FAIL: no folder $src/$dir"; fail=1; continue; }
  own=$(rank "$dir")
  while IFS=: read -r file line target; do
    count=$((count + 1))
    pairs["$dir -> $target"]=$(( ${pairs["$dir -> $target"]:-0} + 1 ))
    [ "$target" = "$dir" ] && continue
    theirs=$(rank "$target")
    if [ "$theirs" -lt 0 ] || [ "$theirs" -ge "$own" ]; then
      echo "FAIL: ${file#$src/}:$line includes $target/, which is not below $dir/"
      fail=1
    fi
  done < <(grep -HnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"/]+/' "$src/$dir"/*.h "$src/$dir"/*.cpp \
             2>/dev/null | sed -E 's/#[[:space:]]*include[[:space:]]+"([^"/]+)\/$/\1/')
done
# A bare name ("Log.h") would be found by the compiler in the including
# file's own folder only; every include names its folder so this count sees it.
bare=$(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"/]+"' "$src"/*/*.h "$src"/*/*.cpp 2>/dev/null)
if [ -n "$bare" ]; then
  echo "FAIL: includes without a folder:"; echo "$bare"; fail=1
fi
[ "$count" -gt 0 ] || { echo "FAIL: no include counted"; fail=1; }
for pair in "${!pairs[@]}"; do echo "$pair: ${pairs[$pair]}"; done | sort
echo "includes counted: $count"
exit $fail
