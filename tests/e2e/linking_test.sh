#!/usr/bin/env bash
# How the built program is linked, as its ELF headers say: by default every library but the C
# library's is inside it (QX_LINK=static), with -DQX_LINK_DYNAMIC=ON and in the sanitizer builds
# libstdc++ and ncursesw are shared ones (QX_LINK=dynamic). Either way the program holds no
# processor probe of its own: it asks the one the C library's loader made.
source "$(dirname "$0")/lib.sh"
: "${QX_PROGRAM:?QX_PROGRAM must name the built qxvorn file}"
: "${QX_LINK:?QX_LINK must say static or dynamic}"

readelf -dW "$QX_PROGRAM" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' >"$SAVED/needed"
needs() { grep -q "^$1" "$SAVED/needed" || { echo "  needs: $(tr '\n' ' ' <"$SAVED/needed")"; return 1; }; }
lacks() { ! grep -q "^$1" "$SAVED/needed" || { echo "  needs: $(tr '\n' ' ' <"$SAVED/needed")"; return 1; }; }
check "the C library is a shared one" needs libc.so
if [ "$QX_LINK" = static ]; then
  for library in libstdc++ libgcc_s libncursesw libtinfo; do
    check "$library is linked in" lacks "$library"
  done
else
  for library in libstdc++ libncursesw; do
    check "$library is a shared one" needs "$library"
  done
fi

# libgcc's probe runs CPUID as the process starts, a trap to the hypervisor on a virtual machine.
readelf -sW "$QX_PROGRAM" | awk '{ print $8 }' >"$SAVED/symbols"
check "the program has a symbol table" test -s "$SAVED/symbols"
no_probe() { ! grep -qE '^__cpu_(indicator_init|model)(@|$)' "$SAVED/symbols" || { echo "  libgcc's probe is linked"; return 1; }; }
check "no processor probe of its own" no_probe
finish
