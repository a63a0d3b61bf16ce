# Time controls of the match runner: control_args NAME sets control_xboard
# (xboard's options), control_st (seconds per move, 0 for a clock),
# control_timeout (seconds before the runner stops one game) and
# control_move_limit (moves after which xboard adjudicates a draw).
# shellcheck shell=bash
control_args() {
  control_st=0 control_timeout=1800 control_move_limit=150
  case $1 in
  classic) control_xboard=(-tc 2 -mps 40) ;;
  classic-1) control_xboard=(-tc 1 -mps 40) control_timeout=1200 ;;
  st) control_xboard=(-st 0:03) control_st=3 control_timeout=1500 ;;
  inc) control_xboard=(-tc 1 -inc 1) control_timeout=1200 ;;
  classic-fast) control_xboard=(-tc 0:10 -mps 40) control_timeout=300 control_move_limit=120 ;;
  inc-fast) control_xboard=(-tc 0:10 -inc 0.1) control_timeout=300 control_move_limit=120 ;;
  # -st takes minutes unless seconds are written out.
  st-fast) control_xboard=(-st 0:01) control_st=1 control_timeout=600 control_move_limit=120 ;;
  # 2 minutes + 1 second: the rating series, a control every opponent keeps to.
  blitz) control_xboard=(-tc 2 -inc 1) control_timeout=1500 ;;
  classic-short) control_xboard=(-tc 0:30 -mps 40) control_timeout=300 control_move_limit=80 ;;
  st-short) control_xboard=(-st 0:02) control_st=2 control_timeout=300 control_move_limit=80 ;;
  inc-short) control_xboard=(-tc 0:20 -inc 1) control_timeout=300 control_move_limit=80 ;;
  *) echo "unknown control $1" >&2 && return 1 ;;
  esac
}
