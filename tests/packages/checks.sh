# Sourced by the package tests: `check WHAT COMMAND...` runs the command
# quietly and prints "ok" or "FAIL" with WHAT; `checks_done NAME` ends the
# test with the count of failures.
failures=0

check() {
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then
        echo "ok   $what"
    else
        echo "FAIL $what"
        failures=$((failures + 1))
    fi
}

checks_done() {
    if [ "$failures" -ne 0 ]; then
        echo "$1: $failures failed"
        exit 1
    fi
    echo "$1: all passed"
}
