#!/bin/sh
# Runs one Windows program under Wine with the test prefix that ./run prepares.
# WINEPREFIX, DISPLAY and the wineserver are set up by ./run before CTest starts.
export WINEDEBUG="${WINEDEBUG:--all,err+module}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
