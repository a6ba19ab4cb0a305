# Shared by the scripts that drive the built program on the test services'
# display; sourced, not run. The script sets $check (its name) and $log (the
# program's log) before it calls these, and $pid while the program runs.

# How long a check waits for something the program is sure to do (start,
# listen, end): a 2-core machine busy with the sanitizer builds and the other
# checks is slower, never this slow. A program that takes longer has hung,
# and the failure shows where.
patience="${OVARA_CHECK_PATIENCE:-90}"

# What process $1 is doing: its threads' stacks (gdb), or at least each
# thread's name and state where the process cannot be traced.
program_state() {
    local p="$1" task stacks=""
    kill -0 "$p" 2>/dev/null || return 0
    echo "---- what process $p is doing ----"
    if command -v gdb >/dev/null; then
        stacks="$(timeout 60 gdb -p "$p" -batch -nx -iex "set debuginfod enabled off" -ex "set pagination off" \
            -ex "thread apply all bt" 2>/dev/null | grep -E '^(Thread |#[0-9]+ )' | cut -c1-200)" || true
    fi
    if [ -n "$stacks" ]; then
        echo "$stacks" | head -n 300
        return 0
    fi
    for task in /proc/"$p"/task/*; do
        echo "thread $(basename "$task") $(cat "$task/comm" 2>/dev/null): $(awk '{print $3}' "$task/stat" 2>/dev/null)" \
            "in $(cat "$task/wchan" 2>/dev/null)"
    done
}

fail() {
    echo "$check: FAILED: $*" >&2
    [ -z "${pid:-}" ] || program_state "$pid" >&2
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

# Waits up to $2 seconds for process $1 to end; its exit status goes into
# $status (when it is a child of this shell).
ends_within() {
    local until_time=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null && [ "$SECONDS" -lt "$until_time" ]; do sleep 0.1; done
    kill -0 "$1" 2>/dev/null && return 1
    status=0
    wait "$1" 2>/dev/null || status=$?
    return 0
}

# Ends process $1 as a session manager does: SIGTERM, and SIGKILL (with
# what it was doing) if it has not ended within the patience.
stop_process() {
    [ -n "$1" ] || return 0
    kill -TERM "$1" 2>/dev/null || return 0
    ends_within "$1" "$patience" && return 0
    echo "$check: process $1 did not end on SIGTERM; killing it" >&2
    program_state "$1" >&2
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The numbers of Ovara's record streams on the sound server: there while it
# listens. The server numbers every new stream above all earlier ones.
stream_numbers() {
    pactl list source-outputs 2>/dev/null |
        awk '/^Source Output #/ {n = substr($3, 2)} /application.name = "Ovara"/ {print n}'
}
listening() {
    [ -n "$(stream_numbers)" ]
}
listening_becomes() {  # yes|no, seconds
    local until_time=$((SECONDS + $2))
    while :; do
        if listening; then [ "$1" = yes ] && return 0; else [ "$1" = no ] && return 0; fi
        [ "$SECONDS" -lt "$until_time" ] || return 1
        sleep 0.2
    done
}
# Waits for exactly $1 streams, all numbered above $3 when it is given (those
# of a session that started after the one whose streams went up to $3).
streams_become() {  # count, seconds[, above]
    local until_time=$((SECONDS + $2)) numbers
    while :; do
        numbers="$(stream_numbers)"
        if [ "$(grep -c . <<<"$numbers")" = "$1" ] &&
            awk -v above="${3:--1}" '$1 <= above {old = 1} END {exit old}' <<<"$numbers"; then
            return 0
        fi
        [ "$SECONDS" -lt "$until_time" ] || return 1
        sleep 0.2
    done
}
# The highest number of Ovara's streams now (-1 without any).
newest_stream() {
    stream_numbers | sort -n | tail -n 1 | grep . || echo -1
}

# Alt+T once the log says the hotkey is bound, until listening begins. A
# press that came before the grab is lost, so a press that led nowhere is
# repeated, but only after a long wait: a second press while the first one's
# start is still under way on a busy machine would stop it again.
press_until_listening() {
    local _
    for _ in 1 2 3; do
        kill -0 "$pid" 2>/dev/null || fail "the program exited"
        xdotool key --clearmodifiers alt+t
        listening_becomes yes $((patience / 3)) && return 0
    done
    return 1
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
