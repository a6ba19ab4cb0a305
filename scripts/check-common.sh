# Shared by the scripts that drive the built program on the test services'
# display; sourced, not run. The script sets $check (its name) and $log (the
# program's log) before it calls these.

fail() {
    echo "$check: FAILED: $*" >&2
    if [ -n "${log:-}" ] && [ -f "$log" ]; then
        echo "---- program log (last 40 lines) ----" >&2
        tail -n 40 "$log" >&2
        echo "-------------------------------------" >&2
    fi
    exit 1
}

# Waits up to $1 seconds for the log to hold the text $2.
log_shows() {
    local until_time=$((SECONDS + $1))
    while [ "$SECONDS" -lt "$until_time" ]; do
        grep -qF -- "$2" "$log" && return 0
        sleep 0.2
    done
    grep -qF -- "$2" "$log"
}

# The id of a viewable window of the program titled $2, waiting up to $1 seconds.
window_of() {
    local until_time=$((SECONDS + $1)) id
    while :; do
        for id in $(xwininfo -root -tree | grep -F "\"$2\": (\"ovara\"" | awk '{print $1}'); do
            if xwininfo -id "$id" | grep -q "IsViewable"; then echo "$id"; return 0; fi
        done
        [ "$SECONDS" -lt "$until_time" ] || return 1
        sleep 0.2
    done
}

# Return as a user presses it: the window made active, then a real key press
# (keys sent to a window that is not yet focused can be dropped).
press_return() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers Return
}
