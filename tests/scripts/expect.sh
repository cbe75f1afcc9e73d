# Checks for the script tests: each failed check is reported and fails the run at its end.
# Sourced by the *_test.sh files.

expect_failures=0

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  [ "$2" = "$3" ] && return 0
  expect_failures=$((expect_failures + 1))
  printf 'FAIL %s\n' "$1"
  diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed -n 's/^</  expected:/p; s/^>/  actual:  /p'
  return 1
}

# expect_contains WHAT NEEDLE TEXT
expect_contains() {
  [[ $3 == *"$2"* ]] && return 0
  expect_failures=$((expect_failures + 1))
  printf 'FAIL %s\n  expected to contain: %s\n  actual:\n%s\n' "$1" "$2" "$(printf '%s\n' "$3" | sed 's/^/    /')"
  return 1
}

expect_done() {
  if ((expect_failures)); then
    echo "$expect_failures checks failed"
    exit 1
  fi
  echo "all checks passed"
}
