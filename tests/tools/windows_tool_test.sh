#!/usr/bin/env bash
# kivdict.exe under Wine, in one pass (each start of a Windows program costs
# Wine time): file names and words beyond ASCII on the command line, in
# patterns and in the library's own file search; pack, info, lookup, check,
# dump and diff; the replacement rules (a file that is not a dictionary is
# not replaced without --force, a command's input is never its output, a
# failed replacement leaves the old file as it was, no temporary file stays
# behind); CSV through the cross-built libcsv; standard input and output as
# bytes, "\n" and UTF-8 in files. With a Linux build of the tool beside it,
# check gives the same verdicts, byte for byte, on the sample set that the
# Linux tool packed (and on damaged copies of it), and dump the same
# sources.
#   windows_tool_test.sh WINE-RUN KIVDICT.EXE SAMPLE-SOURCES WORK [LINUX-BUILD]
set -euo pipefail
wine_run=${1:?usage: windows_tool_test.sh WINE-RUN KIVDICT.EXE SAMPLE-SOURCES WORK [LINUX-BUILD]}
exe=${2:?}
samples=${3:?}
work=${4:?}
linux_build=${5:-}

failures=0
fail() { echo "windows_tool_test: FAILED: $*" >&2; failures=$((failures + 1)); }
# kivdict.exe ARGS...: its output in $work/out, its messages in $work/err,
# its exit status in $status.
kivdict() {
  set +e
  "$wine_run" "$exe" "$@" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  set -e
}
expect_status() {  # WANTED WHAT
  if [[ $status != "$1" ]]; then
    fail "$2: exit status $status, not $1; it said: $(cat "$work/err")"
  fi
}
contains() { grep -qF -- "$2" "$1"; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
dir="Verzeichnis-ä"
mkdir "$dir"
source="Wörterbuch-ü.jsonl"
packed="$dir/Wörter-日本.kdd"
cp "$samples/kueche.jsonl" "$source"

# pack: a source and an output whose names are beyond ASCII and beyond the
# ANSI code page.
kivdict pack "$source" "$packed"
expect_status 0 "pack $source"
[[ -s $packed ]] || fail "pack wrote no $packed"
contains out "wrote \"$packed\"" || fail "pack does not name $packed: $(cat out)"

# info and lookup through the library's search of a directory beyond ASCII.
kivdict info --json "$work/$dir/*.kdd"  # an absolute path: "/..." is no option
expect_status 0 "info"
contains out "Küche & Haushalt" || fail "info does not show the resource name: $(cat out)"
contains out "Wörter-日本.kdd" || fail "info does not name the file: $(cat out)"
kivdict lookup "$dir/*.kdd" "Käse" "Bœuf"
expect_status 0 "lookup Käse"
contains out "Käse: " || fail "lookup does not show Käse: $(cat out)"
contains out "Bœuf: " || fail "lookup does not show Bœuf: $(cat out)"
if grep -q $'\r' out; then fail "lookup's output to a file holds CR bytes"; fi
kivdict lookup "$dir/*.kdd" "Ärger-日本"
expect_status 1 "lookup of a word that no file holds"
contains err "Ärger-日本" || fail "the word without records is not named: $(cat err)"

# On a console (Wine makes one of a terminal: script(1) gives it one) both
# streams show every character, whatever the console's code page; its cursor
# sequences are taken out before looking.
if command -v script >/dev/null; then
  set +e
  timeout 120 script -qec "$(printf '%q ' "$wine_run" "$exe" lookup "$dir/*.kdd" Käse Ärger-日本)" \
    /dev/null </dev/null >console.raw 2>&1
  set -e
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' console.raw | tr -d '\r' >console.txt
  contains console.txt "Käse: " || fail "the console does not show Käse: $(head -c 300 console.txt)"
  contains console.txt "Ärger-日本: no records" ||
    fail "the console does not show Ärger-日本 on standard output: $(cat console.txt)"
  contains console.txt "日 (U+65E5)" ||
    fail "the console does not show 日 on standard error: $(cat console.txt)"
else
  echo "windows_tool_test: no script(1): the console is not tried"
fi

# The command line's words reach the tool whole, beyond the ANSI code page.
kivdict "Übersetzen-日本"
expect_status 2 "an unknown subcommand"
contains err "unknown subcommand \"Übersetzen-日本\"" || fail "the subcommand is not named: $(cat err)"

# A pattern that a shell expanded, with Windows' separator: the hint names
# the pattern meant, in the directory given.
kivdict info "$dir\\Wörter-日本.kdd" "$dir\\stdin.kdd"
expect_status 2 "info with two file names"
contains err "'$dir\\*.kdd'" || fail "the hint does not name '$dir\\*.kdd': $(cat err)"

# dump to a file, and to standard output redirected to a file: UTF-8, "\n".
kivdict dump "$packed" "$dir/aus-日本.jsonl"
expect_status 0 "dump to a file"
set +e
"$wine_run" "$exe" dump "$packed" >"$work/stdout.jsonl" 2>"$work/err" </dev/null
status=$?
set -e
expect_status 0 "dump to standard output"
cmp -s "$dir/aus-日本.jsonl" stdout.jsonl || fail "dump to standard output differs from dump to a file"
if grep -q $'\r' stdout.jsonl; then fail "dump's output holds CR bytes"; fi
contains stdout.jsonl '"headword": "Käse"' || fail "dump lacks Käse in UTF-8: $(head -c 300 stdout.jsonl)"
cmp -s "$dir/aus-日本.jsonl" "$source" || fail "dump does not give back the source that was packed"

# Standard output that is the command's input is refused (as by identity:
# volume and file index).
cp "$packed" "$dir/selbst.kdd"
set +e
"$wine_run" "$exe" dump "$dir/selbst.kdd" >>"$dir/selbst.kdd" 2>"$work/err" </dev/null
status=$?
set -e
expect_status 1 "dump whose standard output is its input"
cmp -s "$dir/selbst.kdd" "$packed" || fail "dump X >> X changed X"

# pack from standard input (binary: the same bytes as from the file).
set +e
"$wine_run" "$exe" pack --quiet - "$dir/stdin.kdd" <"$source" >"$work/out" 2>"$work/err"
status=$?
set -e
expect_status 0 "pack from standard input"
cmp -s "$dir/stdin.kdd" "$packed" || fail "pack from standard input wrote other bytes than from the file"

# CSV: dump as CSV, pack that again: the same dictionary.
kivdict dump "$packed" "$dir/Küche.csv"
expect_status 0 "dump to CSV"
contains "$dir/Küche.csv" "headword" || fail "the CSV lacks its column row"
kivdict pack --quiet "$dir/Küche.csv" "$dir/aus-csv.kdd"
expect_status 0 "pack from CSV"
kivdict diff "$packed" "$dir/aus-csv.kdd"
expect_status 0 "diff of the dictionary and its CSV round trip"

# The replacement rules. A file that is not a dictionary of this key stays
# without --force; with it, it is replaced.
other="$dir/Notizen-ö.kdd"
printf 'meine Notizen\n' >"$other"
kivdict pack --quiet "$source" "$other"
expect_status 1 "pack over a file that is not a dictionary"
contains err "--force" || fail "the refusal does not mention --force: $(cat err)"
[[ $(cat "$other") == "meine Notizen" ]] || fail "the refused pack changed $other"
kivdict pack --quiet --force "$source" "$other"
expect_status 0 "pack --force over a file that is not a dictionary"
cmp -s "$other" "$packed" || fail "pack --force did not replace $other"
# dump does not replace a dictionary file, nor write over its own input.
kivdict dump "$packed" "$other"
expect_status 1 "dump over a dictionary file"
cmp -s "$other" "$packed" || fail "the refused dump changed $other"
kivdict dump "$packed" "$packed"
expect_status 1 "dump over its own input"
kivdict pack "$source" "$source"
expect_status 1 "pack over its own source"
cmp -s "$source" "$dir/aus-日本.jsonl" || fail "pack over its own source changed it"
# A source with an error leaves the old dictionary as it was.
cp "$packed" "$dir/alt.kdd"
printf '{"headword": "Kaputt", "entries": [\n' >"$dir/kaputt.jsonl"
kivdict pack --quiet "$dir/kaputt.jsonl" "$dir/alt.kdd"
expect_status 1 "pack of a source with an error"
cmp -s "$dir/alt.kdd" "$packed" || fail "a failed pack changed the old file"
# A read-only file is not replaced (Windows keeps it): the new file was
# written whole beside it, and is removed again; the old one stays.
chmod a-w "$dir/alt.kdd"
kivdict pack --quiet "$source" "$dir/alt.kdd"
expect_status 1 "pack over a read-only file"
contains err "the old file is left as it was" || fail "the failed replacement says nothing of the old file: $(cat err)"
cmp -s "$dir/alt.kdd" "$packed" || fail "the failed replacement changed the old file"
chmod u+w "$dir/alt.kdd"
leftovers=$(find "$work" -name '*.kivdict-*')
[[ -z $leftovers ]] || fail "temporary files were left behind: $leftovers"

# check: the same verdicts as the Linux tool on the set the Linux tool
# packed, with a file changed after packing and one cut short.
linux_tool="$linux_build/tools/kivdict"
if [[ -n $linux_build && -x $linux_tool && -d $linux_build/data/sample ]]; then
  mkdir set
  cp "$linux_build"/data/sample/*.kdd set/
  first=$(ls set/*.kdd | head -n 1)
  cp "$first" "set/geändert.kdd"
  printf 'XXXXXXXXXXXXXXXX' | dd of="set/geändert.kdd" bs=1 seek=600 conv=notrunc 2>/dev/null
  head -c 1000 "$first" >"set/gekürzt.kdd"
  kivdict check --json "set/*.kdd"
  expect_status 1 "check of the Linux-packed set with two damaged files"
  cp out check-windows.json
  set +e
  "$linux_tool" check --json "set/*.kdd" >check-linux.json 2>/dev/null
  set -e
  cmp -s check-windows.json check-linux.json ||
    fail "check's verdicts differ from the Linux tool's: $(diff check-linux.json check-windows.json | head -20)"
  contains check-windows.json '"state": "damaged"' || fail "check found no damaged file"
  # dump of a Linux-packed file gives the Linux tool's source.
  kivdict dump "$first" "dump-windows.jsonl"
  expect_status 0 "dump of a Linux-packed file"
  "$linux_tool" dump "$first" "dump-linux.jsonl" 2>/dev/null
  cmp -s dump-windows.jsonl dump-linux.jsonl || fail "dump of a Linux-packed file differs from the Linux tool's"
else
  echo "windows_tool_test: no Linux build of the tool at '$linux_build': the comparison with its verdicts is skipped"
fi

if [[ $failures -gt 0 ]]; then
  echo "windows_tool_test: $failures failures" >&2
  exit 1
fi
echo "windows_tool_test: passed"
