#!/usr/bin/env bash
# The bash completion of tessaro, ti85-link, ti85-files and virtual-ti85,
# sourced into this shell and asked as bash asks it, in a folder holding a
# few files of each kind; virtual-ti85's options against its --help; and, installed
# into a DESTDIR, found by bash-completion under each command's name.
# Usage: completion_test.sh <the completion file> <build folder>
set -u
completion=${1:?usage: $0 <completion file> <build folder>}
build=${2:?usage: $0 <completion file> <build folder>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir class
touch A.85n GROUP.85G PIC1.85i lcd.png shot.BMP notes.txt 'my prog.txt' marks.csv home.pbm
# shellcheck source=/dev/null
. "$completion"

# The candidates for LINE (completed at its end), sorted, one a line.
candidates() {
  local line=$1 function
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  function=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

failed=0
expect() {
  local line=$1 want got
  shift
  want=$(printf '%s\n' "$@" | sort)
  got=$(candidates "$line")
  if [ "$got" != "$want" ]; then
    echo "FAIL: \"$line\" completed to [$(echo $got)], wanted [$(echo $want)]"
    failed=1
  fi
}

expect "ti85-link " receive send screen test detect ports
expect "ti85-link p" ports
expect "ti85-link --pa" --pause
expect "tessaro --" --port --pause --no-pause --help --version
expect "tessaro --port c" COM1 COM2 COM3 COM4
expect "ti85-link s" send screen
expect "ti85-link --port " LPT1 LPT2 LPT3 LPT4 COM1 COM2 COM3 COM4
expect "ti85-link --port co" COM1 COM2 COM3 COM4
expect "ti85-link --port COM1 s" send screen
expect "ti85-link send " A.85n GROUP.85G PIC1.85i class
expect "ti85-link --quiet send A.85n G" GROUP.85G
expect "ti85-link receive --sp" --split
expect "ti85-link receive -o " A.85n GROUP.85G PIC1.85i class
expect "ti85-link screen -o " - lcd.png shot.BMP home.pbm class
expect "ti85-link test --v" --version
expect "ti85-files " info check show group ungroup picture program make csv unbackup
expect "ti85-files show " A.85n GROUP.85G PIC1.85i class
expect "ti85-files ungroup GROUP.85G " class
expect "ti85-files ungroup --f" --force
expect "ti85-files picture PIC1.85i " lcd.png class
expect "ti85-files program my" "my prog.txt"
expect "ti85-files program notes.txt -o " A.85n GROUP.85G PIC1.85i class
expect "ti85-files program notes.txt --name " 
expect "ti85-files info --" 
expect "ti85-files make L1 --csv " marks.csv class
expect "ti85-files make L1 --csv marks.csv --m" --matrix
expect "ti85-files make L1 {1} -o " A.85n GROUP.85G PIC1.85i class
expect "ti85-files csv " A.85n GROUP.85G PIC1.85i class
expect "ti85-files csv A.85n -o " marks.csv class
expect "ti85-files unbackup GROUP.85G " class
expect "ti85-files unbackup --g" --group
expect "virtual-ti85 --st" --store --stdin --stall-after
expect "virtual-ti85 --store " class
expect "virtual-ti85 --screen " home.pbm lcd.png class
expect "virtual-ti85 --send A.85n " A.85n GROUP.85G PIC1.85i class
expect "virtual-ti85 --send A.85n --quiet " 
expect "virtual-ti85 --hold-low " A B both
expect "virtual-ti85 --refuse e" exit
expect "virtual-ti85 --memory " 

# Every option virtual-ti85 --help lists, and no other.
listed=$(TESSARO_PORTS= "$build/virtual-ti85" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
offered=$(candidates "virtual-ti85 --")
if [ "$listed" != "$offered" ]; then
  echo "FAIL: virtual-ti85 -- completes to [$(echo $offered)], its --help lists [$(echo $listed)]"
  failed=1
fi

# Installed: bash-completion loads the file by the name of the command
# completed first, whichever of the four that is.
if [ -r /usr/share/bash-completion/bash_completion ]; then
  DESTDIR="$work/installed" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { echo "FAIL: cmake --install: $(cat "$work/install.log")"; failed=1; }
  for command in tessaro ti85-link ti85-files virtual-ti85; do
    loaded=$(XDG_DATA_DIRS="$work/installed/usr/share" BASH_COMPLETION_USER_DIR="$work/none" \
      bash --norc --noprofile -c '. /usr/share/bash-completion/bash_completion
        __load_completion "$1" && complete -p "$1"' _ "$command" 2>&1)
    if [[ $loaded != "complete -F _"*" $command" ]]; then
      echo "FAIL: bash-completion did not load the installed completion of $command: $loaded"
      failed=1
    fi
  done
else
  echo "bash-completion is not installed: the installed completion's loading is not tried"
fi

[ "$failed" = 0 ] && echo PASS
exit "$failed"
