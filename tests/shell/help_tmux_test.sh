#!/usr/bin/env bash
# The help in the real program, in a private tmux server on a PC with no
# link ports: F1 opens it on its contents beside the program, Tab and Enter
# follow a link, Back returns, Esc closes it and F1 shows it as it was left.
# Usage: help_tmux_test.sh <path to tessaro>
set -u

bin=${1:?usage: $0 <tessaro binary>}

sock="tessaro-help-test-$$"
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux

# The help view's title row (screen line 4).
title_is() { screen | sed -n 4p | grep -qF -- "$1"; }
wait_title() { retry title_is "$1" || fail "the help view's title never became \"$1\""; }

start_shell
start_portless "$bin"

tm send-keys -t t F1
wait_for "Tessaro Help"
wait_title "Tessaro Help: Contents"
wait_for "Getting started"

# The second link of Contents is Receiving.
tm send-keys -t t Tab
tm send-keys -t t Tab
tm send-keys -t t Enter
wait_title "Receiving variables from the calculator"
wait_for "Waiting for data..."

# Back puts the cursor on the link followed: Shift+Tab selects the one
# before it.
tm send-keys -t t b
wait_title "Tessaro Help: Contents"
tm send-keys -t t BTab
tm send-keys -t t Enter
wait_title "Getting started"
tm send-keys -t t Escape
wait_gone "Tessaro Help"
wait_for "Recieve a file from the calculator."

tm send-keys -t t F1
wait_title "Getting started"
tm send-keys -t t Escape
wait_gone "Tessaro Help"

tm send-keys -t t Escape
expect_exit_zero
echo "PASS"
