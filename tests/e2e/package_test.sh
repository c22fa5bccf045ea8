#!/usr/bin/env bash
# The packages of the build, as make package makes them with CPack: the .deb, its metadata and its
# files as dpkg-deb shows them, its dependencies those of the libraries the binary needs; unpacked
# into a scratch folder (never installed on the system), its program runs the example board;
# lintian finds nothing to warn of; and the binary tarball, named with the architecture, holds the
# same files.
source "$(dirname "$0")/lib.sh"
BUILD=$(dirname "$QX_BINARY")
OUT=$SAVED/packages
VERSION=$("$QX_BINARY" --version | sed -n '1s/^qxvorn //p')
ARCH=$(dpkg --print-architecture)
DEB=$OUT/qxvorn_${VERSION}_$ARCH.deb
TOP=qxvorn-$VERSION-Linux-$ARCH
TARBALL=$OUT/$TOP.tar.gz

if ! (cd "$BUILD" && cpack -B "$OUT") >"$SAVED/cpack" 2>&1; then
  cat "$SAVED/cpack"
  echo "FAILED: cpack"
  exit 1
fi
check "the .deb is made" test -s "$DEB"
check "the binary tarball is made" test -s "$TARBALL"

# ---- The .deb's metadata ----
dpkg-deb -f "$DEB" Package Version Architecture Section Priority Maintainer >"$SAVED/fields"
check "the .deb's fields" diff - "$SAVED/fields" <<EOF
Package: qxvorn
Version: $VERSION
Architecture: $ARCH
Section: utils
Priority: optional
Maintainer: the qxvorn authors <qxvorn@example.org>
EOF
dpkg-deb -f "$DEB" Description >"$SAVED/description"
check "the summary line" \
  test "$(head -n 1 "$SAVED/description")" = "download statistics per file area for a bulletin board system"
check "a long description follows" grep -q '^ .*--show' "$SAVED/description"

# Each library the binary needs, by the package that holds it, is among the dependencies.
dpkg-deb -f "$DEB" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort >"$SAVED/depends"
package_of() {  # package_of PATH: the package that holds the library, whichever /usr form dpkg knows
  local path
  for path in "$1" "/usr$1" "${1#/usr}"; do
    dpkg -S "$path" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return 0
  done
  return 1
}
depends_on() { grep -qx -- "$1" "$SAVED/depends" || { echo "  Depends: $(tr '\n' ' ' <"$SAVED/depends")"; return 1; }; }
objdump -p "$QX_BINARY" | awk '$1 == "NEEDED" { print $2 }' >"$SAVED/needed"
check "the binary needs the C library" grep -q '^libc\.so' "$SAVED/needed"
while read -r library; do
  # "libc.so.6 => /lib/.../libc.so.6 (...)", and for the loader "/lib64/ld-linux-....so.2 (...)".
  path=$(ldd "$QX_BINARY" | awk -v lib="$library" '$1 == lib { print $3 } $1 ~ "/" lib "$" { print $1 }')
  package=$(package_of "$path") || package="(no package holds $path)"
  check "$library: depends on $package" depends_on "$package"
done <"$SAVED/needed"

# ---- The .deb's files: the program, manual page, completion and documents, owned by root ----
# A program that holds ncursesw (QX_LINK=static) comes with lintian's override that says so.
dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k 3 >"$SAVED/contents.all"
grep -v '/lintian/overrides/' "$SAVED/contents.all" >"$SAVED/contents"
OVERRIDE="-rw-r--r-- root/root ./usr/share/lintian/overrides/qxvorn"
overridden() { grep -qxF -- "$OVERRIDE" "$SAVED/contents.all"; }
if [ "${QX_LINK:-}" = static ]; then
  check "a static program: lintian's override of its embedded ncurses" overridden
else
  check "a dynamic program: no override" test "$(grep -cxF -- "$OVERRIDE" "$SAVED/contents.all")" -eq 0
fi
check "the .deb's files" diff - "$SAVED/contents" <<'EOF'
-rwxr-xr-x root/root ./usr/bin/qxvorn
-rw-r--r-- root/root ./usr/share/bash-completion/completions/qxvorn
-rw-r--r-- root/root ./usr/share/doc/qxvorn/LICENSE
-rw-r--r-- root/root ./usr/share/doc/qxvorn/NEWS
-rw-r--r-- root/root ./usr/share/doc/qxvorn/README.md
-rw-r--r-- root/root ./usr/share/doc/qxvorn/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/qxvorn/copyright
-rw-r--r-- root/root ./usr/share/man/man1/qxvorn.1.gz
EOF

ROOT=$SAVED/root
dpkg-deb -x "$DEB" "$ROOT"
PACKAGED=$ROOT/usr/bin/qxvorn
check "the packaged program is stripped" grep -q ', stripped' <(file -b "$PACKAGED")
zcat "$ROOT/usr/share/man/man1/qxvorn.1.gz" >"$SAVED/page"
check "the packaged manual page is the source's" same_file "$SAVED/page" "$QX_SOURCE/man/qxvorn.1"
check "the packaged licence is the source's" same_file "$ROOT/usr/share/doc/qxvorn/LICENSE" "$QX_SOURCE/LICENSE"
zcat "$ROOT/usr/share/doc/qxvorn/changelog.gz" >"$SAVED/changelog"
check "the changelog's entry is the program's version" \
  grep -qx "qxvorn ($VERSION) unstable; urgency=medium" <(head -n 1 "$SAVED/changelog")
check "the copyright file names the licence" grep -qx 'License: Expat' "$ROOT/usr/share/doc/qxvorn/copyright"

# ---- lintian: no error and no warning, pedantic tags and informational ones shown ----
command -v lintian >/dev/null || { echo "FAILED: lintian is not installed"; exit 1; }
lintian -I -E --pedantic "$DEB" 2>&1 | grep -v '^running with root privileges' >"$SAVED/lintian" || true
cat "$SAVED/lintian"
no_error_or_warning() { ! grep -E '^[EW]: ' "$SAVED/lintian"; }
check "lintian reports no E: and no W:" no_error_or_warning

# ---- The unpacked program: its version, and the example board at the fixed moment ----
"$QX_BINARY" --version >"$SAVED/version.built"
"$PACKAGED" --version >"$SAVED/version.packaged"
check "--version as the built program's" same_file "$SAVED/version.packaged" "$SAVED/version.built"
empty_board
cp "$QX_SOURCE/examples/board/qxvorn.cfg" "$QX_SOURCE/examples/board/downloads.log" "$BOARD/"
QX_BINARY=$PACKAGED run_board
check "the example board's run exits 0" status_is 0
check "the example board's run: nothing on standard error" stderr_empty
for bulletin in areas ranked; do
  RUN_ARGS=(--show "$bulletin.bbs")
  QX_BINARY=$PACKAGED run_board
  check "$bulletin.bbs shown as the golden text" \
    same_file "$SAVED/stdout" "$QX_SOURCE/tests/golden/example_board/$bulletin.show.expected"
done

# ---- The binary tarball: named with the architecture, the same files under its own folder ----
tar -tvzf "$TARBALL" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k 3 >"$SAVED/tarball"
sed "s|\./usr/|$TOP/|" "$SAVED/contents" >"$SAVED/tarball.expected"
check "the tarball's files" same_file "$SAVED/tarball" "$SAVED/tarball.expected"
mkdir "$SAVED/unpacked"
tar -xzf "$TARBALL" -C "$SAVED/unpacked"
check "the tarball's program is the .deb's" same_file "$SAVED/unpacked/$TOP/bin/qxvorn" "$PACKAGED"
finish
