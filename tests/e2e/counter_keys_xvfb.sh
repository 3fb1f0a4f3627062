#!/usr/bin/env bash
# The counter's keys as a scanner and a cashier's fingers give them, under Xvfb and a kiosk window manager
# without titlebars (matchbox):
# - streams of 10 and 30 scans at 1 ms per key, each code followed by Enter, with every box that can open
#   mid-stream among them (the table below), and several such streams in a row on one growing basket: every
#   scan reaches the basket, in the order scanned, and only the cashier's own keys answer the boxes;
# - the pay key held as a finger holds it (key down, a quarter second, key up) on a member whose stored
#   value is below the total: the dialog's split is stored as offered, change 0; the payment dialog is gone
#   before a printer fault is shown;
# - the menu key opens "系统功能" and each entry's mnemonic opens its window (centred) or its box;
# - the selling window's layout after a member sale and a recall is the layout it started with.
# Usage: counter_keys_xvfb.sh <build dir> [WIDTHxHEIGHT] [screenshot folder]
# Exits 77 (skipped) only when the X server or its tools cannot run here.
set -euo pipefail
SKIP=77
for tool in Xvfb matchbox-window-manager xdotool xdpyinfo sqlite3 import compare convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $SKIP; }
done
BUILD=$(cd "$1" && pwd)
SIZE=${2:-1280x800}
WORK=$(mktemp -d)
SHOTS=${3:-$WORK/shots}
mkdir -p "$SHOTS"
SCREEN_W=${SIZE%x*}
SCREEN_H=${SIZE#*x}
DISP=:$((500 + RANDOM % 400))
cleanup() {
  [ -n "${TILL_PID:-}" ] && kill "$TILL_PID" 2>/dev/null || true
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($SIZE): $*" >&2
  import -window root "$SHOTS/failed-$SIZE.png" 2>/dev/null || true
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

POS="POS管理系统"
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
# Keys as a scanner sends them: every character of every code, each code followed by Enter, one key per
# millisecond, in one burst.
scan() {
  local keys=() code
  for code in "$@"; do
    keys+=($(echo "$code" | sed 's/./& /g') Return)
  done
  xdotool key --delay 1 "${keys[@]}"
}
basket() { db "select g_sn from jxc_lsxssp where a_name='收银员' and coalesce(ls_till,'')<>'' order by id"; }
lines() { basket | grep -c . || true; }
wait_lines() {
  for _ in $(seq 200); do
    [ "$(lines)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "expected $1 basket lines, found $(lines)"
}
# The active window is centred on the screen: within 2 % of the screen's size, give or take the window
# manager's frame around a dialog (a title strip above it).
centred() {
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getactivewindow getwindowgeometry --shell)"
  local dx=$(((X + WIDTH / 2) - SCREEN_W / 2)) dy=$(((Y + HEIGHT / 2) - SCREEN_H / 2))
  [ "${dx#-}" -le $((SCREEN_W / 50 + 8)) ] && [ "${dy#-}" -le $((SCREEN_H / 50 + 24)) ] ||
    fail "'$(focused)' is not centred: ${WIDTH}x${HEIGHT} at $X,$Y"
}

busy_cpu() { awk '{print $14 + $15}' "/proc/$TILL_PID/stat"; }

start_till() {
  "$BUILD/till" >>"$WORK/till.log" 2>&1 &
  TILL_PID=$!
  wait_focus "操作员登录"
  sleep 0.3
  xdotool key --delay 50 shift+Tab Down Tab
  xdotool type --delay 20 1234
  xdotool key Return
  wait_focus "$POS"
  sleep 1.5
}
# Leaves the till: the basket discarded, then Yes to leaving.
stop_till() {
  xdotool key Escape
  wait_focus "信息提醒"
  if [ "$(lines)" != 0 ]; then
    xdotool key n
    sleep 0.5
    wait_focus "信息提醒"
  fi
  xdotool key y
  for _ in $(seq 50); do kill -0 "$TILL_PID" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$TILL_PID" 2>/dev/null && fail "the till did not end"
  TILL_PID=
}

# The band of the screen below the sale's head and above the status bar (the number and the clock change).
band() {
  convert "$1" -crop "${SCREEN_W}x$((SCREEN_H * 86 / 100))+0+$((SCREEN_H * 10 / 100))" +repage "$2"
}
same_layout() {
  band "$SHOTS/selling-before-$SIZE.png" "$WORK/before.png"
  band "$1" "$WORK/after.png"
  local differ
  differ=$(compare -metric AE "$WORK/before.png" "$WORK/after.png" null: 2>&1 || true)
  # The entry box's blinking cursor may differ; a moved column, font or panel differs by thousands.
  [ "${differ%%.*}" -le 200 ] 2>/dev/null || fail "$2 changed the selling window's layout ($differ pixels differ)"
}

# ---- the shop
today=$(date +%Y-%m)
SWAB=6921873101158
SWAB_SN=$(db "select g_sn from jxc_goods where g_sptm='$SWAB'")
DISABLED=6922145101302
UNKNOWN=6900000000017
PARTIAL=6921873
[ "$(db "select g_jy from jxc_goods where g_sptm='$DISABLED'")" != 0 ] || fail "the demo's $DISABLED is not disabled"
[ "$(db "select count(*) from jxc_goods where g_sptm like '%$UNKNOWN%' or g_sn like '%$UNKNOWN%'")" = 0 ] ||
  fail "$UNKNOWN is known to the demo shop"
# The swabs keep only their expired batch.
db "update jxc_tkc set t_sl=0 where g_sn='$SWAB_SN' and t_yxq>'$today'"
[ "$(db "select count(*) from jxc_tkc where g_sn='$SWAB_SN' and t_sl>0")" -gt 0 ] || fail "no expired swabs"
mapfile -t GOODS < <(db "select g.g_sptm from jxc_goods g where g.g_jy=0 and g.g_sptm<>'' and g.g_sn<>'$SWAB_SN' and
  g.g_sptm not like '$PARTIAL%' and exists (select 1 from jxc_tkc t where t.g_sn=g.g_sn and t.t_sl>=100 and
  t.t_yxq>'$today' and t.ck_sn=(select ck_sn from jxc_ckxx where ck_pos<>0)) and
  (select count(*) from jxc_goods h where h.g_sptm=g.g_sptm)=1 order by g.g_sn")
[ "${#GOODS[@]}" -ge 8 ] || fail "the demo shop lacks goods to scan"
goods_of() { db "select g_sn from jxc_goods where g_sptm='$1'"; }

# Every box (or list) that can open among scans: the code that opens it, the window that takes the keys,
# the key the cashier answers with, the lines it adds. "ask" rows apply while the shop asks about expired
# batches, "refuse" rows once it refuses them (cs_cs017).
BOX_TABLE=(
  "disabled|$DISABLED|系统提示|Return|0|any"
  "unknown|$UNKNOWN|系统提示|Return|0|any"
  "expired-no|$SWAB|信息提醒|Return|0|ask"
  "expired-yes|$SWAB|信息提醒|y|1|ask"
  "expired-refused|$SWAB|系统提示|Return|0|refuse"
  "candidates|$PARTIAL|-|-|0|any"
)
RULE=ask

# One stream of `n` scans with every box of the table for the rule among them, then the answers, a pause
# after each box has the keys (as a person reads it). Checks the basket grew by every scan, in order.
EXPECT=()
stream() {
  local n=$1 rows=() row name code title key adds when
  for row in "${BOX_TABLE[@]}"; do
    IFS='|' read -r name code title key adds when <<<"$row"
    [ "$when" = any ] || [ "$when" = "$RULE" ] && rows+=("$row")
  done
  local codes=() boxes=() slot=$((n / (${#rows[@]} + 1))) g=$((RANDOM % ${#GOODS[@]})) i next=0
  for ((i = 0; i < n; i++)); do
    if [ "$next" -lt "${#rows[@]}" ] && [ $((i % slot)) = $((slot - 1)) ]; then
      IFS='|' read -r name code title key adds when <<<"${rows[$next]}"
      codes+=("$code")
      [ "$title" != - ] && boxes+=("${rows[$next]}")
      [ "$adds" = 1 ] && EXPECT+=("$(goods_of "$code")")
      next=$((next + 1))
    else
      codes+=("${GOODS[$((g % ${#GOODS[@]}))]}")
      EXPECT+=("$(goods_of "${GOODS[$((g % ${#GOODS[@]}))]}")")
      g=$((g + 1))
    fi
  done
  scan "${codes[@]}"
  local idle=
  for row in "${boxes[@]}"; do
    IFS='|' read -r name code title key adds when <<<"$row"
    wait_focus "$title"
    sleep 0.4
    if [ -z "$idle" ]; then
      # A box waiting for the cashier leaves the processor idle.
      local before spent
      before=$(busy_cpu)
      sleep 1
      spent=$(($(busy_cpu) - before))
      [ "$spent" -lt 30 ] || fail "the program kept the processor busy behind the box ($spent ticks in 1 s)"
      idle=1
    fi
    case "$(focused)" in *"$title"*) ;; *) fail "the box for $name closed by itself" ;; esac
    xdotool key "$key"
  done
  wait_focus "$POS"
  wait_lines "${#EXPECT[@]}"
  sleep 0.5
  [ "$(lines)" = "${#EXPECT[@]}" ] || fail "more lines than scans: $(lines)"
  [ "$(basket | tr '\n' ' ')" = "${EXPECT[*]} " ] || fail "the basket is not the scans in order"
  case "$(focused)" in *"$POS"*) ;; *) fail "a box is still open: $(focused)" ;; esac
}

start_till
import -window root "$SHOTS/selling-before-$SIZE.png"

# ---- scans behind boxes
stream 10
stream 30
for _ in 1 2 3; do stream 30; done
stop_till

# ---- the same once expired batches are refused
db "update jxc_xtcs set cs_cs017='1'"
RULE=refuse
EXPECT=()
start_till
stream 10
stream 30
xdotool key Next # Page Down: delete every line
wait_focus "信息提醒"
xdotool key y
wait_lines 0
wait_focus "$POS"

# ---- the pay key held on a member whose stored value is below the total: the offered split is stored
# $1 pay key, $2 member card, $3 its balance, $4.. codes
pay_held() {
  local key=$1 card=$2 balance=$3
  shift 3
  scan "$@"
  wait_lines $#
  xdotool key F2
  wait_focus "选择会员"
  sleep 0.3
  xdotool type --delay 20 "$card"
  xdotool key Return
  xdotool type --delay 20 123456
  # Enter on the focused 确定(F5) confirms.
  xdotool key Tab
  sleep 0.2
  xdotool key Return
  wait_focus "$POS"
  sleep 0.5
  xdotool keydown "$key"
  sleep 0.25
  xdotool keyup "$key"
  wait_focus "付款"
  sleep 0.5
  import -window root "$SHOTS/payment-$key-$SIZE.png"
  xdotool key F5
  wait_focus "信息提醒" # the balance is below the amount due: confirm
  sleep 0.3
  xdotool key y
  # No printer here: the fault is shown over the selling window alone.
  wait_focus "系统提示"
  [ -z "$(xdotool search --onlyvisible --name '^付款$' 2>/dev/null || true)" ] ||
    fail "the payment dialog stayed open behind the printer fault"
  sleep 0.3
  xdotool key Return
  wait_focus "$POS"
  wait_lines 0
  local row
  row=$(db "select round(pos_czk,2)||'|'||round(pos_xj,2)||'|'||pos_zlje||'|'||round(pos_yfje,2) from jxc_posxsd
            where hy_sn=(select hy_sn from jxc_hyxx where hy_bh='$card') order by id desc limit 1")
  IFS='|' read -r czk xj zl due <<<"$row"
  [ "$czk" = "$balance.0" ] || fail "$key held: stored value $czk, not the balance $balance"
  awk -v a="$czk" -v b="$xj" -v d="$due" 'BEGIN { exit !(a + b - d < 0.005 && d - a - b < 0.005) }' || fail "$key held: $czk + $xj is not the amount due $due"
  [ "$zl" = 0 ] || [ "$zl" = 0.0 ] || [ "$zl" = 0.00 ] || fail "$key held: change $zl"
}
pay_held F5 8800004 88 6923608101235 "${GOODS[0]}"
import -window root "$SHOTS/selling-after-member-sale-$SIZE.png"
same_layout "$SHOTS/selling-after-member-sale-$SIZE.png" "a member sale"
pay_held equal 8800001 500 6923608101235 6923608101235 6923608101235

# ---- a member sale held and recalled keeps the layout too
scan "${GOODS[1]}" "${GOODS[2]}"
wait_lines 2
xdotool key F2
wait_focus "选择会员"
sleep 0.3
xdotool type --delay 20 8800002
xdotool key Return
xdotool type --delay 20 123456
xdotool key F5
wait_focus "$POS"
xdotool key F8 # hold
wait_focus "系统提示"
sleep 0.3
xdotool key Return
wait_focus "$POS"
wait_lines 0
xdotool key F9 # recall
wait_focus "解挂"
sleep 0.5
xdotool key F5
wait_focus "$POS"
wait_lines 2
xdotool key F5 # the member's stored value covers the sale
wait_focus "付款"
sleep 0.3
xdotool key F5
wait_focus "系统提示"
sleep 0.3
xdotool key Return
wait_focus "$POS"
wait_lines 0
sleep 0.5
import -window root "$SHOTS/selling-after-recall-$SIZE.png"
same_layout "$SHOTS/selling-after-recall-$SIZE.png" "a recalled member sale"

# ---- the menu key: "系统功能", each entry by its mnemonic
# mnemonic | the window or box that takes the keys | how it is left | centred
MENU_TABLE=(
  "l|商品列表字体设置|Escape|yes"
  "m|明细|Escape|yes"
  "n|快捷键设置|Escape|yes"
  "o|打印设置|Escape|yes"
  "p|修改密码|Escape|yes"
  "q|补打当天小票|Escape|yes"
  "r|解挂|Escape|yes"
  "s|兑换赠品|Escape|yes"
  "t|增加会员信息|Escape|yes"
  "u|系统提示|Return|no"
  "v|入款-柜长授权|Escape|yes"
  "w|出款-柜长授权|Escape|yes"
  "x|退货-柜长授权|Escape|yes"
  "y|交班小票|Escape|yes"
  "z|信息提醒|n|no"
)
for row in "${MENU_TABLE[@]}"; do
  IFS='|' read -r letter title leave check <<<"$row"
  xdotool key Menu
  sleep 0.5
  case "$(focused)" in *"$POS"*) ;; *) fail "the menu key opened '$(focused)'" ;; esac
  xdotool key "$letter"
  wait_focus "$title"
  sleep 0.5
  [ "$check" = yes ] && centred
  xdotool key "$leave"
  wait_focus "$POS"
  sleep 0.3
done
# The return itself, authorized, opens centred too.
xdotool key Menu
sleep 0.5
xdotool key x
wait_focus "退货-柜长授权"
sleep 0.3
# Typed as a person types: a password and its Enter at a scanner's pace would be taken for a scan.
xdotool type --delay 80 admin # the first supervisor listed
sleep 0.3
xdotool key Return
wait_focus "退货"
sleep 0.5
centred
xdotool key Escape
wait_focus "$POS"

stop_till
echo "PASS ($SIZE)"
