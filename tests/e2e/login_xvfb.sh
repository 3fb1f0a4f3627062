#!/usr/bin/env bash
# Whole-program check under Xvfb: the till starts, shows the log-in, the demo cashier logs in and
# the selling window opens; Esc and Yes end the program. Usage: login_xvfb.sh <build dir> [screenshot.png]
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SHOT=${2:-}
WORK=$(mktemp -d)
DISP=:$((90 + RANDOM % 400))
cleanup() {
  [ -n "${TILL_PID:-}" ] && kill "$TILL_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$WORK/till.log" >&2 2>/dev/null; exit 1; }
# Waits for a window whose title contains the text; windows that come and go (the splash) may
# make a single search fail, so it is simply asked again.
window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

export TILL_HOME=$WORK/home
mkdir -p "$TILL_HOME/data"
cp -r "$BUILD/skinfiles" "$TILL_HOME/" 2>/dev/null || true
"$BUILD/till-db" demo "$TILL_HOME/data/jxc.db" >/dev/null

Xvfb "$DISP" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$DISP
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
unset QT_QPA_PLATFORM

"$BUILD/till" >"$WORK/till.log" 2>&1 &
TILL_PID=$!

# The log-in dialog appears after the splash (about three seconds).
LOGIN=$(window "操作员登录") || fail "no log-in dialog"
xdotool windowfocus --sync "$LOGIN" 2>/dev/null || true
sleep 0.5
# The operator list starts at the administrator; the cashier is the next entry.
xdotool key --delay 80 shift+Tab Down Tab
xdotool type --delay 80 1234
xdotool key Return

MAIN=$(window "POS管理系统") || fail "no selling window"
sleep 2
[ -n "$SHOT" ] && import -window root "$SHOT"

who=$(sqlite3 "$TILL_HOME/data/jxc.db" "select a_name from jxc_log where log_note='登录POS系统' order by id desc limit 1")
[ "$who" = "收银员" ] || fail "log-in row names '$who'"
sale=$(sqlite3 "$TILL_HOME/data/jxc.db" "select count(*) from jxc_kcjs where js_rq=strftime('%Y-%m','now','localtime')")
[ "$sale" -gt 0 ] || fail "activation did not reach the month stock rows"

# Esc asks whether to leave; the question's default is No, so Y answers Yes.
xdotool windowfocus --sync "$MAIN" 2>/dev/null || true
xdotool key Escape
sleep 1
xdotool key y
for _ in $(seq 50); do kill -0 "$TILL_PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$TILL_PID" 2>/dev/null && fail "the till did not end"
TILL_PID=
bye=$(sqlite3 "$TILL_HOME/data/jxc.db" "select count(*) from jxc_log where log_note='退出POS系统' and a_name='收银员'")
[ "$bye" = "1" ] || fail "no exit row in the log"
# Closing wrote a checked backup of the shop file, owner-only, holding the exit row.
backups() { ls "$TILL_HOME/data/backup" 2>/dev/null | grep -c '^jxc-.*\.db$' || true; }
[ "$(backups)" = "1" ] || fail "no backup after the close: $(ls -la "$TILL_HOME/data/backup" 2>&1)"
COPY=$(ls "$TILL_HOME"/data/backup/jxc-*.db)
[ "$(stat -c %a "$COPY")" = "600" ] || fail "backup mode $(stat -c %a "$COPY")"
[ "$(stat -c %a "$TILL_HOME/data/backup")" = "700" ] || fail "backup folder mode"
[ "$(sqlite3 "$COPY" "select count(*) from jxc_log where log_note='退出POS系统'")" = "1" ] || fail "backup lacks the exit row"

# A system shutdown: SIGTERM while the selling window is up ends the till as its exit does, with the close
# backup, and the lock file marks a clean end.
sleep 1 # the backup names have one-second steps
"$BUILD/till" >>"$WORK/till.log" 2>&1 &
TILL_PID=$!
LOGIN=$(window "操作员登录") || fail "no log-in dialog the second time"
xdotool windowfocus --sync "$LOGIN" 2>/dev/null || true
sleep 0.5
xdotool key --delay 80 shift+Tab Down Tab
xdotool type --delay 80 1234
xdotool key Return
sleep 1
window "POS管理系统" >/dev/null || fail "no selling window the second time"
sleep 1
kill -TERM "$TILL_PID"
status=0
for _ in $(seq 100); do kill -0 "$TILL_PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$TILL_PID" 2>/dev/null && fail "SIGTERM did not end the till"
wait "$TILL_PID" || status=$?
TILL_PID=
[ "$status" = "0" ] || fail "the till ended with $status on SIGTERM"
[ ! -s "$TILL_HOME/data/till.lock" ] || fail "the lock file does not mark a clean end"
bye=$(sqlite3 "$TILL_HOME/data/jxc.db" "select count(*) from jxc_log where log_note='退出POS系统' and a_name='收银员'")
[ "$bye" = "2" ] || fail "no exit row after SIGTERM"
grep -q "signal 15 received" "$TILL_HOME/data/till.log" || fail "SIGTERM not in till.log"
# Both backups are of today: the day keeps the newest, which holds the second exit row.
COPY=$(ls "$TILL_HOME"/data/backup/jxc-*.db | tail -n 1)
[ "$(sqlite3 "$COPY" "select count(*) from jxc_log where log_note='退出POS系统'")" = "2" ] || fail "no backup after SIGTERM"
"$BUILD/till-db" check "$COPY" >/dev/null || fail "the backup fails till-db check"
echo "PASS"
