#!/usr/bin/env bash
# ferrit.exe on a console: Wine gives a program started inside a terminal a
# console, which script(1) provides. Names outside ASCII reach the terminal
# as the characters they are, through the wide console output; characters
# that cannot be seen (a right-to-left override, a zero-width space, a tag
# character) and the ESC of an argument echoed by an error message are
# shown as \xHH escapes.
#
#   console_names.sh <wine-run> <ferrit.exe>
set -euo pipefail
wine_run=$1
ferrit=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/папка"
rlo=$(printf '\342\200\256')   # U+202E
zwsp=$(printf '\342\200\213')  # U+200B
tag=$(printf '\363\240\201\245')  # U+E0065, the tag "e"
touch "$work/tree/café.txt" "$work/tree/папка/файл.txt" "$work/tree/文件.txt" \
      "$work/tree/plain.txt" "$work/tree/report${rlo}txt.exe" "$work/tree/zw${zwsp}x.txt" \
      "$work/tree/tag${tag}.txt"
root="Z:${work//\//\\}\\tree"
run="FERRIT_WINE_CONSOLE=1 timeout 120 '$wine_run' '$ferrit'"
# script(1) runs the command with $SHELL, which may not know $'...'; the
# argument with the ESC travels in the environment instead.
export FERRIT_TEST_ARG=$'a/\e[2J'
script -q -e -c "$run -s -f -r '$root' '*.txt;*.exe'; $run -s \"\$FERRIT_TEST_ARG\"" \
  "$work/typescript" >/dev/null </dev/null || true
# Wine draws standard error a character at a time, between sequences of its
# own that move the cursor; without them the text reads whole (less its
# blanks, which those sequences stand for).
sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/typescript" >"$work/shown"
status=0
for text in café.txt файл.txt 文件.txt plain.txt 'report\xe2\x80\xaetxt.exe' \
            'zw\xe2\x80\x8bx.txt' 'tag\xf3\xa0\x81\xa5.txt' '"a\\x1b[2J"'; do
  if ! grep -qF -- "$text" "$work/shown"; then
    echo "console_names: $text is not on the console" >&2
    status=1
  fi
done
for raw in "$rlo" "$zwsp" "$tag" $'\e[2J'; do
  if grep -qF -- "$raw" "$work/typescript"; then
    echo "console_names: $(printf %q "$raw") reached the console raw" >&2
    status=1
  fi
done
if [ $status -ne 0 ]; then
  echo "console_names: the console showed:" >&2
  cat -v "$work/shown" >&2
fi
exit $status
