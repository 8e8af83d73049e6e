#!/bin/bash
# The Windows test kit, tested under Wine: scripts/windows-kit makes it, its
# zip is unpacked into a fresh prefix (wine-run gives this script one, with a
# display), and run-tests.cmd runs under Wine's cmd, first with the filtered
# token of a non-elevated administrator, then elevated without
# /machine-may-change.
#   kit-test.sh SOURCE BUILD
set -u
root="$1"; build="$2"
work="$WINEPREFIX/kit-test"
mkdir -p "$work"
failures=0
fail() { echo "kit-test: FAILED: $*" >&2; failures=$((failures + 1)); }

BUILD_DIR="$build" "$root/scripts/windows-kit" --no-build --out "$work/windows-kit" >"$work/make.txt" 2>&1 ||
  { cat "$work/make.txt" >&2; echo "kit-test: scripts/windows-kit failed" >&2; exit 1; }
zip="$work/windows-kit.zip"
listing="$(cd "$work" && cmake -E tar tf "$zip")"
for member in windows-kit/run-tests.cmd windows-kit/tests.txt windows-kit/bin/Oldscan.exe \
              windows-kit/bin/kit-helper.exe windows-kit/bin/windows_checks.exe windows-kit/bin/streamer30.msi; do
  grep -qx "$member" <<<"$listing" || fail "the zip lacks $member"
done
# As a setup engineer would: the zip unpacked on the machine, into a folder
# whose name has blanks (his Downloads, say).
(cd "$WINEPREFIX/drive_c" && cmake -E tar xf "$zip" && mv windows-kit "Oldscan test kit") ||
  { echo "kit-test: cannot unpack the zip" >&2; exit 1; }
kit="$WINEPREFIX/drive_c/Oldscan test kit"
kit_cmd='C:\Oldscan test kit\run-tests.cmd'

entries="$kit/tests.txt"

# Registry hives without Wine's per-key times, and without the date that
# Wine's display driver writes into its class key whenever a desktop starts;
# every file of drive C but the kit's own folder, with its size.
snapshot() {
  wineserver -w
  for hive in system.reg user.reg userdef.reg; do
    sed -E -e '/^#time=/d' -e 's/^(\[.*\]) [0-9]+$/\1/' -e '/^"DriverDateData"=/d' "$WINEPREFIX/$hive"
  done >"$1.reg"
  (cd "$WINEPREFIX/drive_c" && find . -path './Oldscan test kit' -prune -o -printf '%y %s %p\n' | sort) >"$1.files"
}

wine cmd /c exit >/dev/null 2>&1
snapshot "$work/before"

wine cmd /c "$kit_cmd" /machine-may-changes 2>/dev/null | tr -d '\r' >"$work/usage.txt"
usage_rc=${PIPESTATUS[0]}
[ "$usage_rc" = 2 ] || fail "an unknown argument: exit code $usage_rc, not 2"
grep -qx "usage: run-tests.cmd \[/machine-may-change\]" "$work/usage.txt" || fail "an unknown argument: no usage line"
[ ! -e "$kit/logs" ] || fail "an unknown argument: logs were written"

wine 'C:\Oldscan test kit\bin\kit-limited-token.exe' "cmd /c \"\"$kit_cmd\"\"" 2>/dev/null | tr -d '\r' \
  >"$work/limited.txt"
limited_rc=${PIPESTATUS[0]}
[ "$limited_rc" = 2 ] || fail "not elevated: exit code $limited_rc, not 2"
grep -q "^The kit is not elevated: the Administrators group is held but the token is not elevated" "$work/limited.txt" ||
  fail "not elevated: the refusal does not say why"
grep -q "^Nothing was run" "$work/limited.txt" || fail "not elevated: no \"Nothing was run\""
[ ! -e "$kit/logs" ] || fail "not elevated: logs were written"

wine cmd /c "$kit_cmd" 2>/dev/null | tr -d '\r' >"$work/run.txt"
run_rc=${PIPESTATUS[0]}
snapshot "$work/after"
cat "$work/run.txt"

head -n 4 "$work/run.txt" | grep -q "/machine-may-change" || fail "the first lines do not name /machine-may-change"
count() { cut -f2 "$entries" | grep -cx "$1"; }
everywhere=$(count everywhere); machine=$(count machine); windows_only=$(count windows-only)
not_on_windows=$(count not-on-windows)
passed=$(grep -c "^passed " "$work/run.txt"); failed=$(grep -c "^FAILED " "$work/run.txt")
[ "$passed" -gt 0 ] || fail "no test passed"
summary="$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$work/run.txt")"
[ "$summary" = "$passed passed, $failed failed" ] || fail "summary \"$summary\", the run listed $passed passed, $failed failed"
[ "$(tail -n 1 "$work/run.txt")" = "$summary" ] || fail "the summary is not the last line"
[ "$(tail -n 1 "$kit/logs/summary.txt" | tr -d '\r')" = "$summary" ] || fail "logs\\summary.txt does not end with the summary"
[ $((passed + failed)) = "$everywhere" ] || fail "$((passed + failed)) tests ran, the kit has $everywhere that run everywhere"
[ "$failed" = 0 ] || fail "$failed tests failed under Wine"
[ "$run_rc" = 0 ] || fail "run-tests.cmd ended with $run_rc"
while IFS=$'\t' read -r number where name command why; do
  case "$where" in
    windows-only) grep -qx "needs Windows  $number $name" "$work/run.txt" || fail "$name is not listed as needing Windows" ;;
    not-on-windows) grep -qxF "not on Windows $number $name: $why" "$work/run.txt" || fail "$name is not listed with its reason" ;;
    machine) grep -q "^held back      $number $name: " "$work/run.txt" || fail "$name is not listed as held back"
             [ ! -e "$kit/logs/$number-$name.log" ] || fail "$name ran without /machine-may-change" ;;
    everywhere) [ -s "$kit/logs/$number-$name.log" ] || fail "$name left no log" ;;
  esac
done <"$entries"
grep -qx "$windows_only need Windows (counted neither way), $machine held back for /machine-may-change, $not_on_windows cannot run on Windows (listed above with the reason)." \
  "$work/run.txt" || fail "the line of what did not run does not count $windows_only, $machine and $not_on_windows"

# Nothing outside the kit's folder changed.
diff "$work/before.reg" "$work/after.reg" >"$work/reg.diff" || { fail "the registry changed:"; head -n 40 "$work/reg.diff" >&2; }
diff "$work/before.files" "$work/after.files" >"$work/files.diff" || { fail "files outside the kit changed:"; head -n 40 "$work/files.diff" >&2; }

[ "$failures" = 0 ] || exit 1
echo "kit-test: $summary, $windows_only need Windows, $machine held back, $not_on_windows not on Windows"
