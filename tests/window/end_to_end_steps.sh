# What the window's end-to-end scripts share (sourced): failing with a reason, and waiting for a condition.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Polls until the command succeeds; gives up after about half a minute.
wait_for() {
  for _ in $(seq 150); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
