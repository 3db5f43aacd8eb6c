# Sourced by the script tests: each failure said on standard error and counted, and the test's end.

failures=0

fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}

# Ends the test: with status 1 after a failure, else saying it passed.
finish() {
  [ "$failures" -eq 0 ] || exit 1
  echo "passed"
}
