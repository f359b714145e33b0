# The league's routines for FTN mailers (binkd, Binkley-style outbound),
# sourced after brennick-league.sh by brennick-ftn-send, brennick-ftn-fetch
# and brennick-ftn-hub (POSIX sh).
#
# ftn_flo ADDRESS        prints the outbound name of ADDRESS without its
#                        ending ("00020065" or "00020065.pnt/00000007"), or
#                        fails: ADDRESS is zone:net/node[.point][@domain]
# ftn_attach OUTBOUND ADDRESS FILE...
#                        adds "^FILE" (the mailer deletes FILE once sent) to
#                        the node's .flo, each line once, under the node's
#                        .bsy lock, and makes the .flo durable (a script
#                        that uses it removes $FTN_LOCK in its exit trap)
# ftn_poll CONFIG ADDRESS SECONDS
#                        one binkd session with ADDRESS (binkd -p -P): sends
#                        what waits, receives what the node holds
# ftn_take INBOUND ALLOWED_SIGNERS ENDING HANDLER
#                        for each league packet in INBOUND whose signature
#                        verifies, runs HANDLER FILE SIGNATURE NAME (NAME:
#                        the packet's own name); on its success both leave
#                        INBOUND
# ftn_place FILE DIR [NAME]
#                        puts a copy of FILE (and its time) into DIR as NAME
#                        (default: FILE's own name) whole: a temporary name,
#                        synced, renamed; never replacing other contents
# After a failure FTN_WHY holds the reason, for league_say.

FTN_WHY=
# The .bsy lock held at the moment, for the scripts' exit trap.
FTN_LOCK=
# Seconds to wait for the mailer's session with a node to end before
# giving up on its .bsy lock.
FTN_LOCK_WAIT=${FTN_LOCK_WAIT:-30}

ftn_flo()
{
  _ff_a=${1%%@*}
  case $_ff_a in
  *[!0123456789:/.]* | *:*:* | */*/* | *.*.*) return 1 ;;
  [0-9]*:[0-9]*/[0-9]*) ;;
  *) return 1 ;;
  esac
  _ff_rest=${_ff_a#*:}
  _ff_net=${_ff_rest%%/*}
  _ff_node=${_ff_rest#*/}
  _ff_point=0
  case $_ff_node in
  *.*)
    _ff_point=${_ff_node#*.}
    _ff_node=${_ff_node%%.*}
    ;;
  esac
  for _ff_n in "$_ff_net" "$_ff_node" "$_ff_point"; do
    case $_ff_n in
    '' | *[!0123456789]*) return 1 ;;
    esac
    [ "${#_ff_n}" -le 5 ] && [ "$_ff_n" -le 65535 ] || return 1
  done
  if [ "$_ff_point" -eq 0 ]; then
    printf '%04x%04x\n' "$_ff_net" "$_ff_node"
  else
    printf '%04x%04x.pnt/%08x\n' "$_ff_net" "$_ff_node" "$_ff_point"
  fi
}

# Makes a path durable: the file's data, then its directory's entry.
ftn_sync()
{
  sync "$1" 2>/dev/null && sync "$(dirname "$1")" 2>/dev/null
  return 0
}

ftn_attach()
{
  FTN_WHY=
  _fa_out=$1 _fa_addr=$2
  shift 2
  if ! _fa_base=$(ftn_flo "$_fa_addr"); then
    FTN_WHY="$_fa_addr is not an FTN address (zone:net/node)"
    return 1
  fi
  _fa_base=$_fa_out/$_fa_base
  if ! mkdir -p "$(dirname "$_fa_base")" 2>/dev/null; then
    FTN_WHY="cannot make the outbound directory $(dirname "$_fa_base")"
    return 1
  fi
  # binkd holds a node's .bsy for the whole of a session with it and
  # rewrites the .flo at its end, so the file is changed only while that
  # lock is ours.
  _fa_tries=0
  while ! (set -C && printf '%s\n' "$$" >"$_fa_base.bsy") 2>/dev/null; do
    if [ ! -d "$(dirname "$_fa_base")" ] || [ ! -w "$(dirname "$_fa_base")" ]; then
      FTN_WHY="cannot write into the outbound directory $(dirname "$_fa_base")"
      return 1
    fi
    _fa_tries=$((_fa_tries + 1))
    if [ "$_fa_tries" -gt "$FTN_LOCK_WAIT" ]; then
      FTN_WHY="$_fa_base.bsy stays: a session with $_fa_addr lasts over ${FTN_LOCK_WAIT}s, or a \
stale lock (delete it if no binkd runs)"
      return 1
    fi
    sleep 1
  done
  FTN_LOCK=$_fa_base.bsy
  _fa_status=0
  _fa_lines=
  for _fa_file in "$@"; do
    grep -qxF "^$_fa_file" "$_fa_base.flo" 2>/dev/null && continue
    _fa_lines="$_fa_lines^$_fa_file
"
  done
  # One write: a scan of the outbound never sees half a line.
  if [ -n "$_fa_lines" ] && ! _fa_err=$(printf '%s' "$_fa_lines" 2>&1 >>"$_fa_base.flo"); then
    FTN_WHY="cannot write $_fa_base.flo: $(printf '%s\n' "$_fa_err" | league_last_line)"
    _fa_status=1
  fi
  [ $_fa_status -eq 0 ] && ftn_sync "$_fa_base.flo"
  rm -f "$_fa_base.bsy"
  # shellcheck disable=SC2034 # read by the trap that removes a held lock
  FTN_LOCK=''
  return $_fa_status
}

# The message of a binkd console line, its level, time and pid left out.
ftn_said()
{
  sed 's/^[^]]*\] //' | tr -c '[:print:]\n' ' '
}

ftn_poll()
{
  FTN_WHY=
  _fp_cfg=$1 _fp_addr=$2 _fp_secs=$3
  if ! command -v binkd >/dev/null 2>&1; then
    FTN_WHY="binkd is not installed (apt-get install binkd)"
    return 1
  fi
  if [ ! -r "$_fp_cfg" ]; then
    FTN_WHY="cannot read binkd's configuration $_fp_cfg"
    return 1
  fi
  _fp_dir=$(mktemp -d "${TMPDIR:-/tmp}/brennick-ftn.XXXXXX") || {
    FTN_WHY="cannot make a temporary directory"
    return 1
  }
  # The sysop's configuration, with its session messages on the console
  # for this run and every wait bounded.
  printf 'include %s\nconlog 4\ntimeout %s\nconnect-timeout %s\n' "$_fp_cfg" "$_fp_secs" \
    "$_fp_secs" >"$_fp_dir/poll.cfg"
  timeout -k 2 $((_fp_secs + 5)) binkd -p -P "$_fp_addr" "$_fp_dir/poll.cfg" \
    >"$_fp_dir/said" 2>&1 </dev/null
  _fp_status=$?
  ftn_said <"$_fp_dir/said" >"$_fp_dir/lines"
  rm -rf "$_fp_dir/poll.cfg" "$_fp_dir/said"
  _fp_line() { grep -m1 "$1" "$_fp_dir/lines"; }
  if _fp_l=$(_fp_line 'no enough free space'); then
    FTN_WHY="this board's inbound is full; binkd: $_fp_l"
  elif _fp_l=$(_fp_line 'skipped by remote'); then
    FTN_WHY="$_fp_addr skipped a file (its inbound is full or refuses it); binkd: $_fp_l"
  elif grep -q "^done (to [^,]*, OK" "$_fp_dir/lines"; then
    rm -rf "$_fp_dir"
    return 0
  elif _fp_l=$(grep -i -m1 'password' "$_fp_dir/lines"); then
    FTN_WHY="session with $_fp_addr refused: wrong session password; binkd: $_fp_l"
  elif _fp_l=$(_fp_line 'connection to .* failed\|unable to connect\|timeout\|timed out'); then
    FTN_WHY="$_fp_addr is not answering; binkd: $_fp_l"
  elif [ $_fp_status -eq 124 ] || [ $_fp_status -eq 137 ]; then
    FTN_WHY="$_fp_addr is not answering: no session within ${_fp_secs}s"
  elif _fp_l=$(_fp_line 'busy'); then
    # Another binkd is in a session with the node: that one carries the mail.
    rm -rf "$_fp_dir"
    return 0
  elif ! grep -q '^call to' "$_fp_dir/lines"; then
    _fp_l=$(grep -v '^BEGIN\|^creating\|^clientmgr\|quitting' "$_fp_dir/lines" | league_last_line)
    FTN_WHY="binkd made no call to $_fp_addr (a .hld file holding it, or no node line for it \
in $_fp_cfg)${_fp_l:+; binkd: $_fp_l}"
  else
    _fp_l=$(grep '^[^ ]' "$_fp_dir/lines" | grep -v 'quitting\|^rc(' | league_last_line)
    FTN_WHY="the session with $_fp_addr failed; binkd: $_fp_l"
  fi
  rm -rf "$_fp_dir"
  return 1
}

ftn_place()
{
  FTN_WHY=
  _fl_name=${3:-${1##*/}}
  _fl_tmp=$2/.brennick-$$-$_fl_name
  if [ -f "$2/$_fl_name" ]; then
    cmp -s "$1" "$2/$_fl_name" && return 0
    FTN_WHY="$2/$_fl_name is there already with other contents"
    return 1
  fi
  if ! _fl_err=$( (cp -p "$1" "$_fl_tmp" && sync "$_fl_tmp" &&
    mv "$_fl_tmp" "$2/$_fl_name") 2>&1); then
    rm -f "$_fl_tmp"
    # shellcheck disable=SC2034 # read by the scripts that source this file
    FTN_WHY="cannot store $_fl_name in $2: $(printf '%s\n' "$_fl_err" | league_last_line)"
    return 1
  fi
  sync "$2" 2>/dev/null
  return 0
}

# FILE: the league packet a name in an inbound stands for, printed, when it
# is one (binkd saves a second file of one name as NAME.1, NAME.2, ...).
ftn_packet_of()
{
  _fo_name=${1##*/}
  case $_fo_name in
  *.[0-9] | *.[0-9][0-9] | *.[0-9][0-9][0-9]) _fo_name=${_fo_name%.*} ;;
  esac
  league_is_packet_name "$_fo_name" "$2" && printf '%s\n' "$_fo_name"
}

ftn_take()
{
  _ft_in=$1 _ft_signers=$2 _ft_ending=$3 _ft_handler=$4
  _ft_failed=0
  for _ft_path in "$_ft_in"/zolta-*; do
    [ -f "$_ft_path" ] || continue
    _ft_file=${_ft_path##*/}
    _ft_name=$(ftn_packet_of "$_ft_file" "$_ft_ending") || continue
    _ft_board=$(league_board_of "$_ft_name")
    if ! league_has_signer "$_ft_board" "$_ft_signers"; then
      league_say "$BOARD" "verify $_ft_file" "left in $_ft_in: no signer for board \
$_ft_board in $_ft_signers (add its line)"
      _ft_failed=1
      continue
    fi
    # The signature saved beside this copy first, then any of that name.
    _ft_sig=
    for _ft_try in "$_ft_in/$_ft_name.sig${_ft_file#"$_ft_name"}" "$_ft_in/$_ft_name.sig" \
      "$_ft_in/$_ft_name".sig.*; do
      [ -f "$_ft_try" ] || continue
      if league_verify "$_ft_path" "$_ft_try" "$_ft_signers"; then
        _ft_sig=$_ft_try
        break
      fi
    done
    if [ -z "$_ft_sig" ]; then
      if [ -n "$(find "$_ft_in" -maxdepth 1 -name "$_ft_name.sig*" 2>/dev/null)" ]; then
        ftn_refuse "$_ft_path" "signature refused, not ranked: $LEAGUE_WHY"
        _ft_failed=1
      fi
      # No signature yet: it is sent before its packet, so it is on its way.
      continue
    fi
    if "$_ft_handler" "$_ft_path" "$_ft_sig" "$_ft_name"; then
      rm -f "$_ft_path" "$_ft_sig"
    else
      _ft_failed=1
    fi
  done
  # Signatures left alone: those of a refused packet follow it; others wait
  # for their packet, which is sent after them, for the league's retention.
  for _ft_path in "$_ft_in"/zolta-*.sig "$_ft_in"/zolta-*.sig.*; do
    [ -f "$_ft_path" ] || continue
    _ft_file=${_ft_path##*/}
    _ft_name=${_ft_file%.sig*}
    league_is_packet_name "$_ft_name" "$_ft_ending" || continue
    [ -n "$(find "$_ft_in" -maxdepth 1 \( -name "$_ft_name" -o -name "$_ft_name.[0-9]*" \) \
      2>/dev/null)" ] && continue
    if [ -e "$REFUSED/$_ft_name" ]; then
      mv "$_ft_path" "$REFUSED/$_ft_file" 2>/dev/null
    elif [ -n "$(find "$_ft_path" -mtime +"$((RETENTION_DAYS - 1))" 2>/dev/null)" ]; then
      rm -f "$_ft_path"
    fi
  done
  return $_ft_failed
}

# PATH WHY: a packet that will never verify leaves the inbound for
# REFUSED, so it is said once.
ftn_refuse()
{
  mkdir -p "$REFUSED" 2>/dev/null
  if mv "$1" "$REFUSED/${1##*/}" 2>/dev/null; then
    league_say "$BOARD" "verify ${1##*/}" "$2; moved to $REFUSED"
  else
    league_say "$BOARD" "verify ${1##*/}" "$2; cannot move it to $REFUSED"
  fi
}

# The settings' defaults, read by the scripts that source this file.
ftn_conf_defaults()
{
  # shellcheck disable=SC2034
  BOARD='' ADDRESS='' HUB_ADDRESS='' OUTBOUND='' INBOUND='' BINKD_CONFIG='' POLL_TIMEOUT=20 KEY=''
  # shellcheck disable=SC2034
  ALLOWED_SIGNERS='' ENDING=.ibs DOOR_DIR='' SPOOL='' REFUSED='' RETENTION_DAYS=30 BOARDS=''
}

# ftn_load_conf CONF [SPOOL REFUSED]: reads an ftn.conf (see the sample
# beside this file); SPOOL and REFUSED, when CONF leaves them empty, are
# these names under DOOR_DIR (default: a board's league/ftn-spool and
# league/ftn-refused). Fails with a line of its own.
ftn_load_conf()
{
  league_read_conf "$1" ftn_conf_defaults || return 1
  for _fc_key in ADDRESS OUTBOUND INBOUND ALLOWED_SIGNERS; do
    eval "_fc_value=\$$_fc_key"
    if [ -z "$_fc_value" ]; then
      league_say "$BOARD" settings "$_fc_key is not set in $1"
      return 1
    fi
  done
  for _fc_key in ADDRESS HUB_ADDRESS; do
    eval "_fc_value=\$$_fc_key"
    if [ -n "$_fc_value" ] && ! ftn_flo "$_fc_value" >/dev/null; then
      league_say "$BOARD" settings "$_fc_key=$_fc_value in $1 is not an FTN address (zone:net/node)"
      return 1
    fi
  done
  league_count_ok "$POLL_TIMEOUT" || POLL_TIMEOUT=20
  league_count_ok "$RETENTION_DAYS" || RETENTION_DAYS=30
  [ -n "$DOOR_DIR" ] || DOOR_DIR=$(cd "$(dirname "$1")" && pwd)
  [ -n "$SPOOL" ] || SPOOL=$DOOR_DIR/${2:-league/ftn-spool}
  [ -n "$REFUSED" ] || REFUSED=$DOOR_DIR/${3:-league/ftn-refused}
  # The mailer and the league's files are shared with binkd's group.
  umask 007
  return 0
}
