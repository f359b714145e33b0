# shellcheck disable=SC2154
# brennick-ftn-send CONF --check: everything a send or a fetch over FTN
# would trip on, one line each on standard error; a summary on standard
# output. Sourced by brennick-ftn-send after ftn_load_conf, with $work a
# scratch directory.

ftn_check()
{
  _fk_bad=0
  league_check_writable "$DOOR_DIR/in" incoming || _fk_bad=1
  league_check_writable "$DOOR_DIR/out" outgoing || _fk_bad=1
  mkdir -p "$SPOOL" 2>/dev/null
  league_check_writable "$SPOOL" spool || _fk_bad=1
  league_check_writable "$OUTBOUND" "binkd's outbound" || _fk_bad=1
  league_check_writable "$INBOUND" "binkd's inbound" || _fk_bad=1
  if [ -z "$KEY" ]; then
    league_say "$BOARD" check "KEY is not set: the board's key signs its packets"
    _fk_bad=1
  elif [ ! -r "$KEY" ]; then
    league_say "$BOARD" check "cannot read the key $KEY"
    _fk_bad=1
  elif [ -n "$(find "$KEY" -perm /077 2>/dev/null)" ]; then
    league_say "$BOARD" check "key $KEY is readable by others: ssh-keygen refuses it (chmod 600)"
    _fk_bad=1
  fi
  if [ ! -r "$ALLOWED_SIGNERS" ]; then
    league_say "$BOARD" check "cannot read $ALLOWED_SIGNERS (the league's signers, from the hub)"
    _fk_bad=1
  elif [ "$_fk_bad" -eq 0 ]; then
    # A packet signed here must verify as the other boards will verify it.
    league_check_signer "$work" "$ALLOWED_SIGNERS" "$ALLOWED_SIGNERS" || _fk_bad=1
  fi
  if [ -n "$BINKD_CONFIG" ]; then
    if ! grep -qs "^[[:space:]]*address[[:space:]].*${ADDRESS%%@*}" "$BINKD_CONFIG"; then
      league_say "$BOARD" check "$BINKD_CONFIG has no address line with $ADDRESS"
      _fk_bad=1
    fi
    if ftn_poll "$BINKD_CONFIG" "$HUB_ADDRESS" "$POLL_TIMEOUT"; then
      echo "hub $HUB_ADDRESS answered a poll"
    else
      league_say "$BOARD" "check poll $HUB_ADDRESS" "$FTN_WHY"
      _fk_bad=1
    fi
  fi
  [ "$_fk_bad" -eq 0 ] && echo "ok: $BOARD ($ADDRESS) can send to and fetch from $HUB_ADDRESS"
  return $_fk_bad
}
