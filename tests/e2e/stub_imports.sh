#!/usr/bin/env bash
# stub_imports.sh STUB: the stub imports only DLLs that Windows always loads from System32
# (KnownDLLs), so no DLL planted beside it can be loaded in their place; and only functions that
# Windows 7, the oldest system it loads on, exports, so that it starts there at all.
set -u
known="advapi32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll user32.dll
       comdlg32.dll shlwapi.dll"
# Every function the stub may import, by DLL. Each one is in Windows 7 (K32GetMappedFileNameW is
# the newest: Windows 7); a function that came later is bound at run time, in the table of
# src/package/late_bound_win32.h, and has a fallback.
# Before adding a function here, look up its "Minimum supported client". ExitProcess and
# FatalAppExitA are left out on purpose: WinMain's return is the process's one end.
allowed="
advapi32.dll: AdjustTokenPrivileges ConvertSidToStringSidA ConvertStringSecurityDescriptorToSecurityDescriptorA
  CreateWellKnownSid GetAce GetAclInformation GetSecurityDescriptorDacl GetSecurityInfo GetTokenInformation
  LookupPrivilegeValueA OpenProcessToken RegCloseKey RegCreateKeyExA RegDeleteKeyA RegOpenKeyExA RegQueryValueExA
  RegSetValueExA SetSecurityInfo
gdi32.dll: CreateFontIndirectA DeleteObject GetStockObject IntersectClipRect RestoreDC SaveDC SetDIBitsToDevice
kernel32.dll: CloseHandle CompareStringOrdinal CreateDirectoryA CreateDirectoryW CreateFileA CreateFileMappingA
  CreateFileW CreateProcessA CreateProcessW CreateToolhelp32Snapshot DeleteCriticalSection DosDateTimeToFileTime
  DuplicateHandle EnterCriticalSection FindClose FindFirstFileA FindNextFileA
  FindResourceA FreeLibrary GetCommandLineW GetCurrentProcess GetCurrentProcessId GetCurrentThreadId
  GetEnvironmentVariableA GetFileAttributesA GetFileInformationByHandle GetFileInformationByHandleEx GetFileSizeEx GetFileType
  GetFinalPathNameByHandleW GetFullPathNameA GetLastError GetLongPathNameA GetModuleFileNameA GetModuleFileNameW GetModuleHandleA
  GetModuleHandleW GetNativeSystemInfo GetProcAddress GetShortPathNameA GetStartupInfoA GetSystemDirectoryA
  GetSystemInfo GetTempPathW GetTickCount InitializeCriticalSection IsDBCSLeadByteEx K32GetMappedFileNameW
  LeaveCriticalSection LoadLibraryA LocalFree LoadLibraryExA LoadResource LockResource MapViewOfFile MoveFileExA MoveFileExW
  MultiByteToWideChar
  OpenProcess Process32First Process32Next QueryFullProcessImageNameA QueryFullProcessImageNameW ReadFile
  SetCurrentDirectoryW SetDllDirectoryA SetEndOfFile SetFileInformationByHandle SetFileTime
  SetUnhandledExceptionFilter SizeofResource Sleep TerminateProcess TlsGetValue UnmapViewOfFile VirtualProtect
  VirtualQuery WaitForSingleObject WideCharToMultiByte WinExec WriteFile __C_specific_handler
msvcrt.dll: ___lc_codepage_func ___mb_cur_max_func __getmainargs __initenv __iob_func __p__acmdln __p__commode
  __p__fmode __set_app_type __setusermatherr _acmdln _amsg_exit _cexit _close _commode _errno _fdopen _filelengthi64
  _fileno _fmode _initterm _iob _onexit _open _setjmp _setjmp3 _setmode abort calloc exit fclose ferror fflush fgetpos fopen fprintf fputwc fread free
  fseek fsetpos ftell fwprintf fwrite localeconv longjmp malloc memchr memcmp memcpy memmove memset realloc signal
  strchr strcmp strerror strlen strncmp toupper vfprintf wcslen
ole32.dll: CoAllowSetForegroundWindow CoCreateInstance CoTaskMemFree OleInitialize OleUninitialize
oleaut32.dll: SysAllocStringLen SysFreeString VariantClear VariantInit
shell32.dll: SHBrowseForFolderA SHGetFolderPathA SHGetPathFromIDListA SHGetSpecialFolderPathA ShellExecuteA
user32.dll: BeginPaint CreateIconFromResourceEx CreateWindowExA DefWindowProcA DestroyIcon DestroyWindow
  DispatchMessageA EnableWindow EndPaint EnumThreadWindows EqualRect FillRect GetActiveWindow GetClientRect
  GetDlgCtrlID GetDlgItem GetForegroundWindow GetMessageA GetParent GetSysColor GetSysColorBrush GetSystemMetrics
  GetWindowLongA GetWindowLongPtrA GetWindowRect GetWindowTextA GetWindowTextLengthA GetWindowThreadProcessId
  InvalidateRect IsChild IsWindowEnabled LoadCursorA LoadImageA MapWindowPoints MessageBoxA MoveWindow OffsetRect
  PeekMessageA PostQuitMessage RegisterClassA SendMessageA SetActiveWindow SetCursor SetForegroundWindow
  SetWindowLongA SetWindowLongPtrA SetWindowTextA ShowWindow TranslateMessage UpdateWindow WaitForInputIdle
"
# "dll function" for every allowed function.
allowedPairs=$(echo "$allowed" | awk '/^[a-z0-9]+\.dll:/ { dll = $1; sub(":", "", dll); $1 = "" } { for (i = 1; i <= NF; i++) print dll, $i }')
table=$(objdump -p "$1")
imports=$(echo "$table" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "FAIL: no import table read from $1"; exit 1; }
status=0
for dll in $imports; do
  case " $(echo $known) " in
    *" $dll "*) echo "imports $dll" ;;
    *) echo "FAIL: imports $dll, which Windows may look for beside the program"; status=1 ;;
  esac
done
# The functions, by DLL, as objdump lists them: "<address> <hint> <name>" after each "DLL Name:".
functions=$(echo "$table" | awk '/DLL Name:/ { dll = tolower($3); next }
  /^$/ { next } dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll, $3 }
  /^ *[0-9a-f]+\t[0-9a-f]+ / { dll = "" }')
count=$(echo "$functions" | grep -c .)
[ "$count" -gt 0 ] || { echo "FAIL: no imported function read from $1"; exit 1; }
while read -r dll function; do
  echo "$allowedPairs" | grep -qxF "$dll $function" ||
    { echo "FAIL: imports $function from $dll, which is not on the list of functions Windows 7 has" \
        "(bind a newer function at run time, with a fallback)"; status=1; }
done <<<"$functions"
echo "imports $count functions"
echo "$table" | grep -q 'Entry d [0-9a-f]*[1-9a-f][0-9a-f]* .*Delay Import' && { echo "FAIL: delay-load imports"; status=1; }
exit $status
