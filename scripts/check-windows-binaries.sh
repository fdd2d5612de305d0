#!/usr/bin/env bash
# Checks that the Windows build's programs and DLLs are PE32+ x86-64 files that need no MinGW
# runtime DLL, and that the programs ask for administrator rights.
set -euo pipefail
build=${1:?usage: check-windows-binaries.sh BUILD_DIR}
objdump=x86_64-w64-mingw32-objdump
status=0

mapfile -t files < <(find "$build" -maxdepth 3 \( -name '*.exe' -o -name '*.dll' \) -not -path '*/CMakeFiles/*' | sort)
if ((${#files[@]} == 0)); then
  echo "no Windows programs found under $build" >&2
  exit 1
fi

for f in "${files[@]}"; do
  # Payload copies are the same files again; check each built file once.
  case "$f" in */payload/*) continue ;; esac
  header=$($objdump -f "$f")
  if ! grep -q 'file format pei-x86-64' <<<"$header"; then
    echo "FAIL $f: not PE32+ x86-64" >&2; status=1; continue
  fi
  if $objdump -p "$f" | grep -iE 'DLL Name: (libstdc\+\+|libgcc|libwinpthread)' >&2; then
    echo "FAIL $f: needs a MinGW runtime DLL" >&2; status=1; continue
  fi
  case "$(basename "$f")" in
    velt.exe|pdloader.exe)
      if ! grep -q 'requireAdministrator' "$f"; then
        echo "FAIL $f: no manifest requiring administrator rights" >&2; status=1; continue
      fi ;;
  esac
  echo "ok   $f"
done
exit $status
