#!/usr/bin/env bash
# ferrit.exe on a console: Wine gives a program started inside a terminal a
# console, which script(1) provides. Names outside ASCII reach the terminal
# as the characters they are, through the wide console output.
#
#   console_names.sh <wine-run> <ferrit.exe>
set -euo pipefail
wine_run=$1
ferrit=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/папка"
touch "$work/tree/café.txt" "$work/tree/папка/файл.txt" "$work/tree/文件.txt" \
      "$work/tree/plain.txt"
root="Z:${work//\//\\}\\tree"
script -q -e -c "FERRIT_WINE_CONSOLE=1 timeout 120 '$wine_run' '$ferrit' -s -f -r '$root' '*.txt'" \
  "$work/typescript" >/dev/null </dev/null
status=0
for name in café.txt файл.txt 文件.txt plain.txt; do
  if ! grep -q "$name" "$work/typescript"; then
    echo "console_names: $name is not on the console" >&2
    status=1
  fi
done
if [ $status -ne 0 ]; then
  echo "console_names: the console showed:" >&2
  cat -v "$work/typescript" >&2
fi
exit $status
