# The league's shared routines, sourced by brennick-send, brennick-fetch,
# brennick-hub and any other carrier of packets (POSIX sh):
#   . /path/to/brennick-league.sh
#
# league_say BOARD STEP MESSAGE...
#     One failure line on standard error:
#     "brennick-league: BOARD: STEP: MESSAGE" (line breaks and controls in
#     the message become blanks, so the door's log gets one clean line).
# league_is_packet_name NAME ENDING
#     Status 0 only for exactly "zolta-" BOARD "-" ID ENDING: BOARD 1-12
#     lower-case letters and digits, ID 1-32 of the same, ENDING "." and
#     1-10 letters or digits. Nothing else: no "/", no dots, no blanks.
# league_board_of PATH
#     Prints the BOARD part of a file named "zolta-BOARD-<rest>" (the
#     directory part of PATH is passed over) or fails, printing nothing.
# league_sign PACKET KEYFILE
#     Writes PACKET.sig, the signature of PACKET made with the private key
#     KEYFILE in the namespace "brennick-league" (ssh-keygen -Y sign).
# league_verify PACKET SIGFILE ALLOWED_SIGNERS
#     Status 0 only when SIGFILE is a good signature of PACKET, in that
#     namespace, by the principal named BOARD in ALLOWED_SIGNERS, BOARD
#     being league_board_of PACKET.
# league_store FILE STAGE DIR NAME
#     Puts a copy of FILE into DIR as NAME, whole: written and synced in
#     STAGE (a directory on DIR's file system), its time set back a minute
#     past the door's wait for packets still being written, then renamed.
# After a failure of league_sign, league_verify or league_store, LEAGUE_WHY
# holds the reason (ssh-keygen's own last line) for league_say; the routines print
# nothing themselves.

LEAGUE_NAMESPACE=brennick-league
LEAGUE_WHY=

# Letters and digits spelled out: bracket ranges follow the locale.
LEAGUE_ALNUM=abcdefghijklmnopqrstuvwxyz0123456789

league_say()
{
  _ls_board=$1 _ls_step=$2
  shift 2
  _ls_text=$(printf '%s' "$*" | tr -c '[:print:]' ' ')
  printf 'brennick-league: %s: %s: %s\n' "$_ls_board" "$_ls_step" "$_ls_text" >&2
}

# WORD MAX: 1 to MAX lower-case letters and digits.
league_word_ok()
{
  case $1 in
  '' | *[!$LEAGUE_ALNUM]*) return 1 ;;
  esac
  [ "${#1}" -le "$2" ]
}

# VALUE: a count of 1 or more, digits only.
league_count_ok()
{
  case $1 in
  '' | *[!0123456789]* | 0) return 1 ;;
  esac
}

league_ending_ok()
{
  case $1 in
  .*) ;;
  *) return 1 ;;
  esac
  # No fork here: the hub checks every name of the spool with it.
  case ${1#.} in
  '' | *[!ABCDEFGHIJKLMNOPQRSTUVWXYZ$LEAGUE_ALNUM]*) return 1 ;;
  esac
  [ "${#1}" -le 11 ]
}

league_is_packet_name()
{
  [ $# -eq 2 ] || return 1
  league_ending_ok "$2" || return 1
  case $1 in
  zolta-*"$2") ;;
  *) return 1 ;;
  esac
  _lp_core=${1#zolta-}
  _lp_core=${_lp_core%"$2"}
  _lp_board=${_lp_core%%-*}
  _lp_id=${_lp_core#*-}
  [ "$_lp_board" != "$_lp_core" ] || return 1
  league_word_ok "$_lp_board" 12 && league_word_ok "$_lp_id" 32
}

league_board_of()
{
  _lb_name=${1##*/}
  case $_lb_name in
  zolta-*-?*) ;;
  *) return 1 ;;
  esac
  _lb_board=${_lb_name#zolta-}
  _lb_board=${_lb_board%%-*}
  league_word_ok "$_lb_board" 12 || return 1
  printf '%s\n' "$_lb_board"
}

# BOARD SIGNERS: SIGNERS (an allowed_signers file) has a line for BOARD.
league_has_signer()
{
  grep -q "^$1[ 	]" "$2" 2>/dev/null
}

# The last non-empty line of standard input.
league_last_line()
{
  sed -n '/[^[:space:]]/h; ${x;p;}'
}

# DIR SIGNERS WHERE: a probe packet signed in DIR with $KEY must verify
# against SIGNERS as the other boards will verify it; WHERE names SIGNERS
# in the failure line.
league_check_signer()
{
  _lcs_probe=$1/zolta-$BOARD-0$ENDING
  echo check >"$_lcs_probe"
  if ! league_sign "$_lcs_probe" "$KEY"; then
    league_say "$BOARD" "check sign" "$LEAGUE_WHY"
    return 1
  fi
  if ! league_verify "$_lcs_probe" "$_lcs_probe.sig" "$2"; then
    league_say "$BOARD" "check signer" "$3 has no line for $BOARD with this key ($KEY.pub): \
$LEAGUE_WHY"
    return 1
  fi
}

# DIR STEP: makes DIR and its parents, or one line under STEP saying why.
league_mkdir()
{
  _lm_err=$(mkdir -p "$1" 2>&1) && return 0
  league_say "$BOARD" "$2" "$(printf '%s\n' "$_lm_err" | league_last_line)"
  return 1
}

# PATH WHAT: a directory that takes a real file (written and flushed), or
# one line on standard error saying why not. $BOARD names the board.
league_check_writable()
{
  if [ ! -d "$1" ]; then
    league_say "$BOARD" check "no $2 directory $1 (mkdir it as the door's user)"
    return 1
  fi
  _lcw_probe=$1/.brennick-check-$$
  if ! _lcw_err=$( (head -c 4096 /dev/zero >"$_lcw_probe" && sync "$_lcw_probe") 2>&1); then
    rm -f "$_lcw_probe"
    league_say "$BOARD" check "cannot write into $2 directory $1: $(printf '%s\n' "$_lcw_err" |
      league_last_line)"
    return 1
  fi
  rm -f "$_lcw_probe"
}

league_sign()
{
  LEAGUE_WHY=
  if [ ! -f "$1" ]; then
    LEAGUE_WHY="no packet $1"
    return 1
  fi
  if [ ! -r "$2" ]; then
    LEAGUE_WHY="cannot read signing key $2"
    return 1
  fi
  rm -f "$1.sig"
  _lsg_err=$(ssh-keygen -q -Y sign -f "$2" -n "$LEAGUE_NAMESPACE" "$1" 2>&1 </dev/null)
  _lsg_status=$?
  if [ $_lsg_status -ne 0 ] || [ ! -s "$1.sig" ]; then
    LEAGUE_WHY=$(printf '%s\n' "$_lsg_err" | league_last_line)
    [ -n "$LEAGUE_WHY" ] || LEAGUE_WHY="ssh-keygen -Y sign: exit status $_lsg_status"
    rm -f "$1.sig"
    return 1
  fi
  return 0
}

league_verify()
{
  LEAGUE_WHY=
  if ! _lv_board=$(league_board_of "$1"); then
    LEAGUE_WHY="not a packet name: ${1##*/}"
    return 1
  fi
  for _lv_file in "$1" "$2" "$3"; do
    if [ ! -f "$_lv_file" ] || [ ! -r "$_lv_file" ]; then
      LEAGUE_WHY="cannot read $_lv_file"
      return 1
    fi
  done
  _lv_err=$(ssh-keygen -Y verify -f "$3" -I "$_lv_board" -n "$LEAGUE_NAMESPACE" -s "$2" \
    <"$1" 2>&1)
  _lv_status=$?
  if [ $_lv_status -ne 0 ]; then
    LEAGUE_WHY=$(printf '%s\n' "$_lv_err" | league_last_line)
    [ -n "$LEAGUE_WHY" ] || LEAGUE_WHY="ssh-keygen -Y verify: exit status $_lv_status"
    LEAGUE_WHY="signature refused for $_lv_board: $LEAGUE_WHY"
    return 1
  fi
  return 0
}

league_store()
{
  LEAGUE_WHY=
  if ! _lst_err=$( (cp "$1" "$2/$4" && sync "$2/$4" && touch -d '1 minute ago' "$2/$4" &&
    mv "$2/$4" "$3/$4") 2>&1); then
    rm -f "$2/$4"
    LEAGUE_WHY=$(printf '%s\n' "$_lst_err" | league_last_line)
    return 1
  fi
  sync "$3" 2>/dev/null
  return 0
}

# ---- A board's side of the hub ---------------------------------------------

# league_read_conf CONF DEFAULTS: runs DEFAULTS (a routine setting the
# settings' defaults), then reads CONF and checks its BOARD and ENDING, the
# settings every carrier shares. Fails with a line of its own.
league_read_conf()
{
  if [ ! -r "$1" ]; then
    league_say "${BOARD:-?}" settings "cannot read $1"
    return 1
  fi
  "$2"
  # A name without a slash is read here, never looked up on PATH.
  case $1 in
    */*) _lrc_file=$1 ;;
    *) _lrc_file=./$1 ;;
  esac
  # shellcheck disable=SC1090
  . "$_lrc_file" || return 1
  if ! league_word_ok "$BOARD" 12; then
    league_say "${BOARD:-?}" settings "BOARD in $1 must be 1-12 lower-case letters and digits"
    return 1
  fi
  if ! league_ending_ok "$ENDING"; then
    league_say "$BOARD" settings "ENDING in $1 must be \".\" and 1-10 letters or digits"
    return 1
  fi
}

league_conf_defaults()
{
  HUB='' BOARD='' PORT=22 KEY='' KNOWN_HOSTS='' CONNECT_TIMEOUT=15 ENDING=.ibs DOOR_DIR=''
}

# Reads a board's league.conf: HUB, BOARD, PORT, KEY, KNOWN_HOSTS,
# CONNECT_TIMEOUT, ENDING, DOOR_DIR. Fails with a line of its own.
league_load_conf()
{
  league_read_conf "$1" league_conf_defaults || return 1
  if [ -z "$HUB" ]; then
    league_say "$BOARD" settings "HUB is not set in $1"
    return 1
  fi
  [ -n "$DOOR_DIR" ] || DOOR_DIR=$(dirname "$1")
  LEAGUE_SSH="ssh -p $PORT -o BatchMode=yes -o ConnectTimeout=$CONNECT_TIMEOUT"
  LEAGUE_SSH="$LEAGUE_SSH -o ServerAliveInterval=10 -o ServerAliveCountMax=3 -o LogLevel=ERROR"
  [ -n "$KEY" ] && LEAGUE_SSH="$LEAGUE_SSH -i $KEY -o IdentitiesOnly=yes"
  [ -n "$KNOWN_HOSTS" ] && LEAGUE_SSH="$LEAGUE_SSH -o UserKnownHostsFile=$KNOWN_HOSTS"
  return 0
}

# league_remote INFILE OUTFILE REQUEST...: one request to the hub's forced
# command, reading INFILE and writing OUTFILE. On failure LEAGUE_WHY holds
# what the hub (or ssh) said last.
league_remote()
{
  _lr_in=$1 _lr_out=$2
  shift 2
  LEAGUE_WHY=
  _lr_err=$(
    # shellcheck disable=SC2086
    $LEAGUE_SSH "$HUB" "$*" <"$_lr_in" 2>&1 >"$_lr_out"
  )
  _lr_status=$?
  [ $_lr_status -eq 0 ] && return 0
  LEAGUE_WHY=$(printf '%s\n' "$_lr_err" | league_last_line)
  [ -n "$LEAGUE_WHY" ] || LEAGUE_WHY="ssh: exit status $_lr_status"
  # The hub's own lines name this board already.
  [ $_lr_status -eq 255 ] || LEAGUE_WHY="hub said: ${LEAGUE_WHY#"brennick-league: $BOARD: "}"
  return 1
}

# PACKET CONF DIR: PACKET, one of this board's own, copied into DIR and
# signed there with $KEY. Status 2 when the packet or CONF is at fault, 1
# when the copy or the signature failed, each with a line of its own.
league_sign_own()
{
  _lso_name=${1##*/}
  if [ ! -f "$1" ]; then
    league_say "$BOARD" send "no packet $1"
    return 2
  fi
  if ! league_is_packet_name "$_lso_name" "$ENDING"; then
    league_say "$BOARD" send "$_lso_name is not a packet name (zolta-<board>-<id>$ENDING)"
    return 2
  fi
  _lso_named=$(league_board_of "$_lso_name")
  if [ "$_lso_named" != "$BOARD" ]; then
    league_say "$BOARD" send "$_lso_name is named for board $_lso_named: set BOARD=$_lso_named \
in $2"
    return 2
  fi
  if [ -z "$KEY" ]; then
    league_say "$BOARD" sign "KEY is not set in $2"
    return 2
  fi
  if ! cp "$1" "$3/$_lso_name"; then
    league_say "$BOARD" send "cannot copy $1"
    return 1
  fi
  if ! league_sign "$3/$_lso_name" "$KEY"; then
    league_say "$BOARD" sign "$LEAGUE_WHY"
    return 1
  fi
}

# DIR TEST...: the packets of DIR that find's TEST matches (their age) go,
# each before its signature, so a packet kept always has one.
league_prune()
{
  _lpr_dir=$1
  shift
  find "$_lpr_dir" -maxdepth 1 -type f -name 'zolta-*' ! -name '*.sig' "$@" 2>/dev/null |
    while IFS= read -r _lpr_old; do
      rm -f "$_lpr_old" && rm -f "$_lpr_old.sig"
    done
}

# The sha256 digest of a file, hex.
league_digest()
{
  sha256sum <"$1" | cut -c1-64
}
