#!/usr/bin/env bash
# stub_imports.sh STUB: the stub imports only DLLs that Windows always loads from System32
# (KnownDLLs), so no DLL planted beside it can be loaded in their place.
set -u
known="advapi32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll user32.dll
       comdlg32.dll shlwapi.dll"
imports=$(objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "FAIL: no import table read from $1"; exit 1; }
status=0
for dll in $imports; do
  case " $(echo $known) " in
    *" $dll "*) echo "imports $dll" ;;
    *) echo "FAIL: imports $dll, which Windows may look for beside the program"; status=1 ;;
  esac
done
objdump -p "$1" | grep -q 'Entry d [0-9a-f]*[1-9a-f][0-9a-f]* .*Delay Import' && { echo "FAIL: delay-load imports"; status=1; }
exit $status
