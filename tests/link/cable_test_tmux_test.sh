#!/usr/bin/env bash
# The cable test of the real program in a private tmux server, against the
# virtual TI-85 on LPT1: switched off, the cable works; with line B held
# low by the cable, the test fails and names the line; with the calculator
# left on, it says so; switched off again, the cable works.
# Usage: cable_test_tmux_test.sh <path to tessaro> <path to virtual-ti85>
set -u

bin=${1:?usage: $0 <tessaro> <virtual-ti85>}
calc=${2:?usage: $0 <tessaro> <virtual-ti85>}

sock="tessaro-cable-test-$$"
retry_steps=400  # about 20 s: a loaded machine slows the program and the calculator
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux nc
use_calculator "$calc"

start_calculator --listen "$work/ti85.sock" --control "$work/control.sock" --off --no-offer

start_program "TESSARO_PORTS=LPT1=virtual:$work/ti85.sock $bin"
wait_for "Tessaro v1.2"

# Ctrl+T: the reminder to switch the calculator off, then the result.
run_test() {
  tm send-keys -t t C-t
  wait_for "Make sure the link cable is not"
  tm send-keys -t t Enter
  wait_for "Link Test Results"
}

run_test
shows "Link cable is working properly!" || fail "a working cable was not reported as working"
close_box "Link Test Results"

command_calc "hold-low B"
run_test
shows "Link cable is not working properly!" || fail "a line held low was not reported"
shows "Line B (red) stays low when the PC releases it." || fail "the diagnosis does not name line B"
close_box "Link Test Results"

# The calculator switched on again, answering the PC's pulls.
command_calc "hold-low none"
command_calc "answer-lines on"
run_test
shows "the calculator is probably still switched on." || fail "a calculator left on was not reported"
close_box "Link Test Results"

command_calc "off"
run_test
shows "Link cable is working properly!" || fail "the mended cable was not reported as working"
close_box "Link Test Results"

tm send-keys -t t Escape
expect_exit_zero
