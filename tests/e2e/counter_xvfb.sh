#!/usr/bin/env bash
# The counter as a cashier works it, under Xvfb and a kiosk window manager without titlebars (matchbox):
# wrong passwords at log-in until it waits, scans typed at 1 ms per key through a goods whose earliest batch is
# expired, a goods with only expired stock (the question defaults to No, the scan after it is kept),
# a scan into an open candidate list, Up/Down then a scan, Esc over the candidate list.
# Usage: counter_xvfb.sh <build dir> [WIDTHxHEIGHT] [screenshot.png]
# Exits 77 (skipped) only when the X server or its tools cannot run here.
set -euo pipefail
SKIP=77
for tool in Xvfb matchbox-window-manager xdotool xdpyinfo sqlite3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $SKIP; }
done
BUILD=$(cd "$1" && pwd)
SIZE=${2:-1280x800}
SHOT=${3:-}
WORK=$(mktemp -d)
DISP=:$((500 + RANDOM % 400))
cleanup() {
  [ -n "${TILL_PID:-}" ] && kill "$TILL_PID" 2>/dev/null || true
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -n "${FAILSHOT:-}" ] && import -window root "$FAILSHOT" 2>/dev/null || true
  cat "$WORK/till.log" >&2 2>/dev/null || true
  exit 1
}

export TILL_HOME=$WORK/home
mkdir -p "$TILL_HOME/data"
cp -r "$BUILD/skinfiles" "$TILL_HOME/" 2>/dev/null || true
DB=$TILL_HOME/data/jxc.db
"$BUILD/till-db" demo "$DB" >/dev/null
db() { sqlite3 "$DB" "$1"; }

Xvfb "$DISP" -screen 0 "${SIZE}x24" -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$DISP
up=
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && { up=1; break; }; sleep 0.1; done
[ -n "$up" ] || { echo "SKIP: Xvfb does not start here"; exit $SKIP; }
matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
WM_PID=$!
sleep 0.5
unset QT_QPA_PLATFORM

# The window that has the keys (its title), as the window manager reports it.
focused() {
  local id
  id=$(xdotool getactivewindow 2>/dev/null || xdotool getwindowfocus 2>/dev/null || true)
  [ -n "$id" ] && xdotool getwindowname "$id" 2>/dev/null || true
}
# Waits until the window with the keys has a title containing $1.
wait_focus() {
  for _ in $(seq 100); do
    case "$(focused)" in *"$1"*) return 0 ;; esac
    sleep 0.1
  done
  fail "expected the keys in '$1', they are in '$(focused)'"
}
# A scan: the code and Enter, one key per millisecond in one burst, as a scanner types them.
scan() { xdotool key --delay 1 $(echo "$1" | sed 's/./& /g') Return; }
# The open basket of the cashier on this till: its lines, newest last.
basket() { db "select g_sn||'/'||t_yxq from jxc_lsxssp where a_name='收银员' and coalesce(ls_till,'')<>'' order by id"; }
lines() { basket | grep -c . || true; }
wait_lines() {
  for _ in $(seq 100); do
    [ "$(lines)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "expected $1 basket lines, found $(lines): $(basket | tr '\n' ' ')"
}
busy_cpu() { awk '{print $14 + $15}' "/proc/$TILL_PID/stat"; }

"$BUILD/till" >"$WORK/till.log" 2>&1 &
TILL_PID=$!

# ---- log-in: a wrong password shows its box above the log-in, with the keys; after the fifth in a
# row the log-in waits 30 s, and the right password is not taken meanwhile either.
wait_focus "操作员登录"
sleep 0.3
xdotool key --delay 50 shift+Tab Down Tab
for n in 1 2 3 4 5; do
  xdotool type --delay 20 "99$n"
  xdotool key Return
  wait_focus "系统提示"
  if [ "$n" = 1 ]; then
    # The box is no busy loop: the program idles while it waits for the cashier.
    before=$(busy_cpu)
    sleep 2
    spent=$(($(busy_cpu) - before))
    [ "$spent" -lt 50 ] || fail "the program kept the processor busy behind the box ($spent ticks in 2 s)"
  fi
  xdotool key Return
  wait_focus "操作员登录"
done
waiting_since=$(date +%s)
xdotool type --delay 20 1234
xdotool key Return
wait_focus "系统提示"
xdotool key Return
wait_focus "操作员登录"
[ "$(db "select count(*) from jxc_log where log_note like '登录密码错误%'")" = 5 ] ||
  fail "expected 5 wrong log-in passwords in jxc_log: $(db "select log_note from jxc_log")"
[ "$(db "select count(*) from jxc_log where log_note like '%99%'")" = 0 ] || fail "a typed password reached jxc_log"
# The till's files are its user's alone, whatever the umask of the shell that made them.
[ "$(stat -c %a "$TILL_HOME/data")" = 700 ] || fail "data/ is $(stat -c %a "$TILL_HOME/data")"
for f in jxc.db jxc.db-wal jxc.db-shm till.log till.lock till.wait; do
  [ ! -e "$TILL_HOME/data/$f" ] || [ "$(stat -c %a "$TILL_HOME/data/$f")" = 600 ] ||
    fail "data/$f is $(stat -c %a "$TILL_HOME/data/$f")"
done
left=$((31 - ($(date +%s) - waiting_since)))
[ "$left" -le 0 ] || sleep "$left"
xdotool type --delay 20 1234
xdotool key Return
wait_focus "POS管理系统"
sleep 1.5

SWAB=6921873101158
SWAB_SN=$(db "select g_sn from jxc_goods where g_sptm='$SWAB'")
[ -n "$SWAB_SN" ] || fail "the demo shop has no goods $SWAB"
today=$(date +%Y-%m)
[ "$(db "select count(*) from jxc_tkc where g_sn='$SWAB_SN' and t_sl>0 and t_yxq<'$today'")" -gt 0 ] ||
  fail "the demo's swabs have no expired batch in stock"

# ---- a goods whose earliest batch is expired: the valid batch is bound.
scan "$SWAB"
wait_lines 1
last=$(basket | tail -n 1)
[ "${last#*/}" \> "$today" ] || fail "the scan bound the batch $last, expired before $today"

# Two more goods of the shop, found by their own barcodes.
mapfile -t OTHER < <(db "select g.g_sptm from jxc_goods g where g.g_sn<>'$SWAB_SN' and g.g_jy=0 and g.g_sptm<>'' and
  exists (select 1 from jxc_tkc t where t.g_sn=g.g_sn and t.t_sl>10 and t.t_yxq>'$today') and
  (select count(*) from jxc_goods h where h.g_sptm=g.g_sptm)=1 order by g.g_sn limit 3")
[ "${#OTHER[@]}" -eq 3 ] || fail "the demo shop lacks goods to scan"

# ---- only expired stock left: the question's default is No, and the scan typed meanwhile is kept.
db "update jxc_tkc set t_sl=0 where g_sn='$SWAB_SN' and t_yxq>'$today'"
scan "$SWAB"
wait_focus "信息提醒"
scan "${OTHER[0]}"
sleep 0.5
case "$(focused)" in *"信息提醒"*) ;; *) fail "the scan answered the expiry question" ;; esac
[ "$(lines)" = 1 ] || fail "a line was added while the question was open"
xdotool key Return # the default: No
wait_focus "POS管理系统"
wait_lines 2
first=$(db "select g_sn from jxc_goods where g_sptm='${OTHER[0]}'")
[ "$(basket | tail -n 1 | cut -d/ -f1)" = "$first" ] || fail "the kept scan was not looked up: $(basket | tr '\n' ' ')"
[ "$(basket | grep -c "^$SWAB_SN/")" = 1 ] || fail "No sold the expired batch"

# ---- a scan into an open candidate list is a new lookup, not the highlighted candidate.
scan 6921873
sleep 0.5
[ "$(lines)" = 2 ] || fail "a part of a barcode rang up a line"
scan "${OTHER[1]}"
wait_lines 3
second=$(db "select g_sn from jxc_goods where g_sptm='${OTHER[1]}'")
[ "$(basket | tail -n 1 | cut -d/ -f1)" = "$second" ] || fail "the scan over the candidates took $(basket | tail -n 1)"

# ---- Up and Down move the line; the next scan still lands in the entry box.
xdotool key --delay 20 Up Up Down
scan "${OTHER[2]}"
wait_lines 4

# ---- Esc closes the candidate list and does not ask to leave.
scan 6921873
sleep 0.3
xdotool key Escape
sleep 0.5
case "$(focused)" in *"POS管理系统"*) ;; *) fail "Esc over the candidates opened '$(focused)'" ;; esac
scan "${OTHER[0]}"
wait_lines 5

[ -n "$SHOT" ] && { sleep 0.5; import -window root "$SHOT"; }

# ---- leaving: the basket question defaults to Cancel; No empties it, then Yes ends the program.
xdotool key Escape
wait_focus "信息提醒"
xdotool key Return
wait_focus "POS管理系统"
[ "$(lines)" = 5 ] || fail "Enter on the leave question emptied the basket"
xdotool key Escape
wait_focus "信息提醒"
xdotool key n
sleep 0.5
wait_focus "信息提醒"
xdotool key y
for _ in $(seq 50); do kill -0 "$TILL_PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$TILL_PID" 2>/dev/null && fail "the till did not end"
TILL_PID=
[ "$(lines)" = 0 ] || fail "leaving kept basket lines"
echo "PASS"
