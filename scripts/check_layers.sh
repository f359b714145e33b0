#!/usr/bin/env bash
# The include rule of the layers: a folder includes headers of its own and
# of the folders below it only; inside game/ each file includes only files
# further down its line (start -> menu -> play -> table -> cards), and
# inside scores/ likewise (import -> export -> table -> records and paths
# -> ids -> packet format -> score record). The packet format and the
# score record touch no file: they include no system I/O header. Inside
# term/ the console layer is a line too (the kit -> the face -> the public
# output, key reads and test mode -> start-up -> the real terminal -> the
# caller leaving -> the notice -> the parser -> the arriving keys and the
# encoder -> the limits, the key decoder and the trace -> the shared
# state -> the declarations of console.h -> the colour and telnet), and no
# part calls a routine of console.h that a part above it carries out.
# Prints every include or call that runs the wrong way; exit 1 when there
# is one. Test helpers (folder/testing/) are included by tests, fuzzers
# and helpers only.
set -uo pipefail
cd "$(dirname "$0")/.."

layers=(base term art door scores game)
rank_of_folder() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo 99  # tests/, bench/, data/: above every layer
}

# The line inside game/: a file may include files of a lower number.
rank_in_game() {
  case "$1" in
    main) echo 7 ;;
    start) echo 6 ;;
    menu) echo 5 ;;
    play) echo 4 ;;
    table|topscore|bulletin) echo 3 ;;
    paytable) echo 2 ;;  # the pay table, declared with the cards
    scorerow) echo 2 ;;  # a top scorers row, for the screen and the bulletins
    cards|modes) echo 1 ;;  # modes: the mode numbers, used from the table up
    *) echo 9 ;;  # the game's test kit and tests sit above the line
  esac
}

# The line inside scores/.
rank_in_scores() {
  case "$1" in
    ibbs_import) echo 7 ;;
    ibbs) echo 6 ;;  # export: records, placing and sending packets
    scores) echo 5 ;;  # the table: lock, journal, commits
    spool) echo 4 ;;  # the durable record of a result
    paths) echo 3 ;;
    packet) echo 2 ;;  # pure: the packet format
    ids|config) echo 2 ;;
    record) echo 1 ;;  # pure: the score record and the ranking rule
    *) echo 9 ;;  # tests, their support and the fuzzers sit above the line
  esac
}

# The line inside term/, by file: console.h declares what the layer offers
# (as a library's public header, every part sees it to define its share),
# console.cpp is the face on top of the parts.
rank_in_term() {
  case "$1" in
    boxes.*|input.*) echo 14 ;;
    pipe.*) echo 13 ;;
    console.cpp) echo 12 ;;
    output.*|keyboard.*|memterm.*) echo 11 ;;
    start.*) echo 10 ;;
    tty.*) echo 9 ;;
    gone.*) echo 8 ;;
    notice.*) echo 7 ;;
    screen.*) echo 6 ;;
    encoder.*|keyqueue.*) echo 5 ;;
    limits.*|keys.*|trace.*|rowplan.*) echo 4 ;;
    console_internal.*) echo 3 ;;
    console.h) echo 2 ;;
    colour.*|telnet.*|keybytes.h) echo 1 ;;
    *) echo 99 ;;  # tests and fuzzers sit above the line
  esac
}

# The routines of console.h (and of the parts' own headers) that a part
# high on the line carries out, by part; a part below it must not call them.
declare -A term_owner
for row in \
  "console.cpp Pause SuspendConsole ResumeConsole UseRemoteLine UseSocketLine AskPlainYesNo
    CallerLeftLine CallEnding SetInactivityLimit SetCallTimeLeft SetUtf8Output ConsoleStats" \
  "output.cpp WriteText WriteChar WriteColour MoveCursor CursorColumn CursorRow ClearScreen
    SetWindow WindowLeft WindowTop WindowRight WindowBottom ScreenWidth ScreenHeight
    ScreenCopyChar ScreenCopyAttr" \
  "keyboard.cpp KeyWaiting GetKey ReadKey DropWaitingKeys" \
  "start.cpp EnsureStarted InitConsole FlushConsole ResetConsole InstallHooks" \
  "tty.cpp StartTty CatchHangupSignals" \
  "gone.cpp CheckGone TakeGonePath EndCallAtLimit ConsoleQuit DoneConsole SetHangupHandler" \
  "notice.cpp ShowLimitWarning PutLimitRowBack"; do
  # shellcheck disable=SC2086
  set -- $row
  owner=$1
  shift
  for routine in "$@"; do term_owner[$routine]=$owner; done
done
term_routines=$(IFS='|'; echo "${!term_owner[*]}")

# Headers that do I/O, which the pure modules of scores/ leave alone.
io_headers='^(fcntl\.h|unistd\.h|dirent\.h|sys/.*|cstdio|stdio\.h|fstream|filesystem|base/(log|command|fatal|home|testing/.*)\.h)$'

bad=0
while IFS= read -r file; do
  folder=${file%%/*}
  own=$(rank_of_folder "$folder")
  [ "$own" = 99 ] && continue
  stem=$(basename "$file"); stem=${stem%.*}
  while IFS= read -r header; do
    hfolder=${header%%/*}
    [ "$hfolder" = "$header" ] && continue
    theirs=$(rank_of_folder "$hfolder")
    if [ "$theirs" -gt "$own" ]; then
      echo "$file includes $header: $hfolder is above $folder"
      bad=1
    elif [ "$folder" = game ] && [ "$hfolder" = game ]; then
      hstem=$(basename "$header" .h)
      [ "$hstem" = "$stem" ] && continue
      case "$stem" in *_test) continue ;; esac
      if [ "$(rank_in_game "$hstem")" -ge "$(rank_in_game "$stem")" ]; then
        echo "$file includes $header: against the line start -> menu -> play -> table -> cards"
        bad=1
      fi
    fi
    if [ "$folder" = term ] && [ "$hfolder" = term ]; then
      mine=$(rank_in_term "$(basename "$file")")
      if [ "$mine" != 99 ] && [ "$(rank_in_term "$(basename "$header")")" -ge "$mine" ] &&
        [ "$(basename "$header" .h)" != "$stem" ]; then
        echo "$file includes $header: against the console layer's line"
        bad=1
      fi
    fi
    if [ "$folder" = scores ] && [ "$hfolder" = scores ]; then
      hstem=$(basename "$header" .h)
      [ "$hstem" = "$stem" ] && continue
      case "$stem" in *_test|*_fuzz|test_support) continue ;; esac
      if [ "$(rank_in_scores "$hstem")" -ge "$(rank_in_scores "$stem")" ]; then
        echo "$file includes $header: against the line import -> export -> table -> records -> ids -> packet -> record"
        bad=1
      fi
    fi
    # Test helpers (folder/testing/) are for tests, fuzzers and tools:
    # nothing the door is built from includes them.
    if [[ "$header" == */testing/* ]] && [[ "$file" != */testing/* ]] && [[ "$file" != */fuzz/* ]] &&
        [[ "$stem" != *_test ]]; then
      echo "$file includes $header: test helpers stay out of the door"
      bad=1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
  if [ "$folder" = term ] && [ "${file##*.}" = cpp ]; then
    mine=$(rank_in_term "$(basename "$file")")
    if [ "$mine" != 99 ]; then
      while IFS= read -r routine; do
        owner=${term_owner[$routine]}
        if [ "$(rank_in_term "$owner")" -gt "$mine" ]; then
          echo "$file calls $routine: $owner is above it on the console layer's line"
          bad=1
        fi
      done < <(sed -E 's://.*$::' "$file" | grep -oE "(^|[^A-Za-z0-9_])($term_routines)[[:space:]]*\(" |
        sed -E 's/^[^A-Za-z]*//; s/[[:space:](]*$//' | sort -u)
    fi
  fi
  if [ "$folder" = scores ] && { [ "$stem" = packet ] || [ "$stem" = record ]; }; then
    while IFS= read -r header; do
      if [[ "$header" =~ $io_headers ]]; then
        echo "$file includes $header: the packet format and the score record touch no file"
        bad=1
      fi
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1/p' "$file")
  fi
done < <(git ls-files --cached --others --exclude-standard -- "*.cpp" "*.h")
[ $bad = 0 ] && echo "layers: every include runs downward"
exit $bad
