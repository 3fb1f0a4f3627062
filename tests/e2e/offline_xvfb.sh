#!/usr/bin/env bash
# A till on a PostgreSQL server that goes away, under Xvfb and a kiosk window manager: the cashier logs in while
# the server answers (the till keeps sale numbers for offline selling), the server stops, a scan moves the till
# to its copy with one notice, the sale is paid in cash and taken back, the server starts again and the sale is on
# it within a minute, under the number the till gave it, with its return.
# Usage: offline_xvfb.sh <build dir> [screenshot folder]
# Exits 77 (skipped) only when the X server, its tools or the PostgreSQL server programs cannot run here.
set -euo pipefail
SKIP=77
for tool in Xvfb matchbox-window-manager xdotool xdpyinfo sqlite3 psql; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $SKIP; }
done
ls -d /usr/lib/postgresql/*/bin >/dev/null 2>&1 || { echo "SKIP: no PostgreSQL server programs"; exit $SKIP; }
BUILD=$(cd "$1" && pwd)
SHOTS=${2:-}
HERE=$(cd "$(dirname "$0")" && pwd)
PGSCRIPT=$HERE/../../scripts/pg-test-server
WORK=$(mktemp -d)
DISP=:$((500 + RANDOM % 400))
# A server of this test alone, stopped and started under the running till.
export TILL_PG_PORT=$((56000 + RANDOM % 3000))
cleanup() {
  [ -n "${TILL_PID:-}" ] && kill "$TILL_PID" 2>/dev/null || true
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  "$PGSCRIPT" stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  cat "$TILL_HOME/data/till.log" >&2 2>/dev/null || true
  exit 1
}

"$PGSCRIPT" start
BASE=$("$PGSCRIPT" uri)
URI=${BASE/\/postgres\?/\/shop?}
psq() { psql "$URI" -Atqc "$1"; }

export TILL_HOME=$WORK/home
mkdir -p "$TILL_HOME/data"
cp -r "$BUILD/skinfiles" "$TILL_HOME/" 2>/dev/null || true
"$BUILD/till-db" demo "$URI" >/dev/null
echo "$URI" >"$TILL_HOME/data/database.url"
COPY=$TILL_HOME/data/offline.db
"$BUILD/till-db" offline-copy "$URI" "$COPY" >/dev/null
copy() { sqlite3 "$COPY" "$1"; }

Xvfb "$DISP" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$DISP
up=
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && { up=1; break; }; sleep 0.1; done
[ -n "$up" ] || { echo "SKIP: Xvfb does not start here"; exit $SKIP; }
matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
WM_PID=$!
sleep 0.5
unset QT_QPA_PLATFORM

focused() {
  local id
  id=$(xdotool getactivewindow 2>/dev/null || xdotool getwindowfocus 2>/dev/null || true)
  [ -n "$id" ] && xdotool getwindowname "$id" 2>/dev/null || true
}
wait_focus() {
  for _ in $(seq 150); do
    case "$(focused)" in *"$1"*) return 0 ;; esac
    sleep 0.1
  done
  fail "expected the keys in '$1', they are in '$(focused)'"
}
scan() { xdotool key --delay 1 $(echo "$1" | sed 's/./& /g') Return; }

"$BUILD/till" >"$WORK/till.out" 2>&1 &
TILL_PID=$!
wait_focus "操作员登录"
sleep 0.3
xdotool key --delay 50 shift+Tab Down Tab
xdotool type --delay 80 1234
sleep 0.3
xdotool key Return
wait_focus "POS管理系统"

# Online, the till keeps numbers for the day on the server and in its copy.
for _ in $(seq 100); do
  [ "$(copy "select count(*) from pos_offline_block")" != 0 ] && break
  sleep 0.1
done
[ "$(copy "select count(*) from pos_offline_block")" != 0 ] || fail "no sale numbers kept for offline selling"
[ "$(psq "select count(*) from pos_offline_block")" = "$(copy "select count(*) from pos_offline_block")" ] ||
  fail "the server and the copy disagree on the kept numbers"

# The server goes away; the next scan says so once and is rung up from the copy.
"$PGSCRIPT" halt
scan 6921873101127
wait_focus "系统提示"
sleep 0.3
xdotool key Return
wait_focus "POS管理系统"
for _ in $(seq 50); do
  [ "$(copy "select count(*) from jxc_lsxssp where ls_till<>''")" = 1 ] && break
  sleep 0.1
done
[ "$(copy "select count(*) from jxc_lsxssp where ls_till<>''")" = 1 ] || fail "the scan did not reach the copy's basket"
scan 6920356101012
sleep 1
[ "$(copy "select count(*) from jxc_lsxssp where ls_till<>''")" = 2 ] || fail "the second scan did not reach the basket"
[ -z "$SHOTS" ] || import -window root "$SHOTS/offline-basket.png"
xdotool key F5
wait_focus "付款"
sleep 0.3
xdotool key F5
# Whatever box follows the payment (the receipt printer, the change) is answered with Enter.
for _ in $(seq 100); do
  [ "$(copy "select count(*) from pos_offline_queue")" != 0 ] && break
  sleep 0.1
done
for _ in $(seq 30); do
  case "$(focused)" in
    *"系统提示"*) xdotool key Return ;;
    *"POS管理系统"*) break ;;
  esac
  sleep 0.2
done
wait_focus "POS管理系统"
[ "$(copy "select count(*) from pos_offline_queue where os_sent=0")" = 1 ] || fail "the paid sale does not wait in the queue"
DOC=$(copy "select gl_djh from pos_offline_queue")
case "$DOC" in XS*) ;; *) fail "the offline sale has no sale number: $DOC" ;; esac

# Offline, the sale just made can be taken back: the supervisor's leave, the sale's number, the refund in cash.
wait_exact() {
  for _ in $(seq 150); do
    [ "$(focused)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "expected the keys in '$1', they are in '$(focused)'"
}
xdotool key Menu # the menu pops up over the selling window, which keeps the focus
sleep 0.5
xdotool key x
wait_focus "退货-柜长授权"
sleep 0.3
xdotool type --delay 80 admin
xdotool key Return
wait_exact "退货"
sleep 0.3
xdotool type --delay 20 "$DOC"
xdotool key Return
for _ in $(seq 50); do
  [ "$(copy "select count(*) from jxc_xsthsp where th_till<>''")" != 0 ] && break
  sleep 0.1
done
[ "$(copy "select count(*) from jxc_xsthsp where th_till<>''")" = 2 ] || fail "the offline sale did not load into the return"
xdotool key F5
wait_focus "退货金额"
sleep 0.3
xdotool key F5
for _ in $(seq 100); do
  [ "$(copy "select count(*) from pos_offline_queue")" = 2 ] && break
  sleep 0.1
done
[ "$(copy "select count(*) from pos_offline_queue where os_sent=0")" = 2 ] || fail "the offline return does not wait in the queue"
for _ in $(seq 30); do
  case "$(focused)" in
    *"系统提示"*) xdotool key Return ;;
    "退货") xdotool key Escape ;;
    *"POS管理系统"*) break ;;
  esac
  sleep 0.3
done
wait_focus "POS管理系统"

# The server is back: within a minute the sale is on it, once, under the same number, with nobody at the keys.
"$PGSCRIPT" resume
found=
for _ in $(seq 600); do
  if [ "$(psq "select count(*) from pos_offline_sale where gl_djh='$DOC'" 2>/dev/null || echo 0)" = 1 ]; then
    found=1
    break
  fi
  sleep 0.1
done
[ -n "$found" ] || fail "sale $DOC is not on the server a minute after it came back"
[ "$(psq "select count(*) from jxc_posxsd where gl_djh='$DOC'")" = 1 ] || fail "sale $DOC is not posted once"
[ "$(psq "select count(*) from jxc_posxssp where gl_djh='$DOC'")" = 2 ] || fail "sale $DOC lacks lines"
[ "$(psq "select count(*) from jxc_goodslist where gl_djh='$DOC'")" -ge 2 ] || fail "sale $DOC is not in the goods ledger"
for _ in $(seq 50); do
  [ "$(copy "select count(*) from pos_offline_queue where os_sent=0")" = 0 ] && break
  sleep 0.1
done
[ "$(copy "select count(*) from pos_offline_queue where os_sent=0")" = 0 ] || fail "the copy still holds the sale as waiting"
[ "$(psq "select count(*) from jxc_xsthd where gl_djhxs='$DOC'")" = 1 ] || fail "the offline return of $DOC is not posted once"
[ "$(psq "select count(*) from jxc_xsthsp a,jxc_xsthd b where a.gl_djh=b.gl_djh and b.gl_djhxs='$DOC'")" = 2 ] ||
  fail "the offline return of $DOC lacks lines"
[ -z "$SHOTS" ] || import -window root "$SHOTS/online-again.png"
echo "offline sale $DOC and its return handed over to the server"
