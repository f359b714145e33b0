# shellcheck disable=SC2154
# brennick-send CONF --check: everything a send or a fetch would trip on,
# one line each on standard error; a summary on standard output. Sourced by
# brennick-send after league_load_conf, with $work a scratch directory.

# PATH WHAT: a directory of this user's own that takes a real file.
league_check_dir()
{
  if [ -d "$1" ] && [ ! -O "$1" ]; then
    league_say "$BOARD" check "$2 directory $1 is not owned by $(id -un) (chown it)"
    return 1
  fi
  league_check_writable "$1" "$2"
}

league_check()
{
  _lc_bad=0
  league_check_dir "$DOOR_DIR" door || _lc_bad=1
  league_check_dir "$DOOR_DIR/in" incoming || _lc_bad=1
  league_check_dir "$DOOR_DIR/out" outgoing || _lc_bad=1
  # Without a usable key nothing at the hub can be tried.
  if [ -z "$KEY" ]; then
    league_say "$BOARD" check "KEY is not set: the board's key signs its packets"
    return 1
  elif [ ! -r "$KEY" ] || [ ! -O "$KEY" ]; then
    league_say "$BOARD" check "key $KEY is missing or not owned by $(id -un)"
    return 1
  elif [ -n "$(find "$KEY" -perm /077 2>/dev/null)" ]; then
    league_say "$BOARD" check "key $KEY is readable by others: ssh refuses it (chmod 600)"
    return 1
  fi
  if [ -n "$KNOWN_HOSTS" ] && [ ! -r "$KNOWN_HOSTS" ]; then
    league_say "$BOARD" check "no known_hosts file $KNOWN_HOSTS: accept the hub's key first"
    _lc_bad=1
  fi
  if ! league_remote /dev/null "$work/said" check; then
    league_say "$BOARD" "check hub $HUB" "$LEAGUE_WHY"
    return 1
  fi
  echo "hub $HUB reached; $(cat "$work/said")" >&3
  if ! league_remote /dev/null "$work/allowed_signers" get allowed_signers; then
    league_say "$BOARD" "check allowed_signers" "$LEAGUE_WHY"
    return 1
  fi
  if [ "$_lc_bad" -eq 0 ]; then
    # A packet signed here must verify as the other boards will verify it.
    league_check_signer "$work" "$work/allowed_signers" "the hub's allowed_signers" || _lc_bad=1
  fi
  if ! league_remote /dev/null "$work/list" list; then
    league_say "$BOARD" "check list" "$LEAGUE_WHY"
    return 1
  fi
  echo "spool: $(grep -cv '\.sig$' "$work/list") packets" >&3
  [ "$_lc_bad" -eq 0 ] && echo "ok: $BOARD can send and fetch" >&3
  return $_lc_bad
}
