# Sourced by the test scripts: wait_for SECONDS COMMAND... runs the command
# every tenth of a second until it succeeds; false when it never did.
wait_for() {
  local tries=$(($1 * 10))
  shift
  while ((tries-- > 0)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}
