#!/bin/bash
# Checks the built Oldscan.exe on the host: a 32-bit GUI program whose imports
# are all on Windows' KnownDLLs list (so none can be planted beside it), with
# the administrator manifest and the version resource.
#   check-binary.sh Oldscan.exe FILE_VERSION PRODUCT_VERSION
set -u
exe="$1"; file_version="$2"; product_version="$3"
objdump=i686-w64-mingw32-objdump
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }

check "PE32 GUI executable for i386" "file '$exe' | grep -q 'PE32 executable (GUI) Intel 80386'"

known="advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32 ws2_32"
imports=$($objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sed 's/\.dll$//')
[ -n "$imports" ] || { echo "FAIL: no import table read"; fail=1; }
for dll in $imports; do
  if ! grep -qw -- "$dll" <<<"$known"; then
    echo "FAIL: imports $dll.dll, which is not a KnownDLL and could be planted beside the program"
    fail=1
  fi
done
echo "imports: $(echo $imports)"

rsrc=$(mktemp); trap 'rm -f "$rsrc"' EXIT
i686-w64-mingw32-objcopy -O binary --only-section=.rsrc "$exe" "$rsrc"
check "manifest asks for requireAdministrator without UI access" \
  "grep -aq 'level=\"requireAdministrator\" uiAccess=\"false\"' '$rsrc'"
for id in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
          4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
          8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
  check "manifest declares supportedOS $id" "grep -aq '$id' '$rsrc'"
done
# The version resource's texts are UTF-16LE at even offsets of the section.
rsrc_text=$(mktemp); trap 'rm -f "$rsrc" "$rsrc_text"' EXIT
iconv -f UTF-16LE -t UTF-8 -c < "$rsrc" | tr '\0' '\n' > "$rsrc_text"
check "version resource gives the file version $file_version" \
  "grep -qxF '$file_version' '$rsrc_text'"
check "version resource gives the product version $product_version" \
  "grep -qxF '$product_version' '$rsrc_text'"
exit $fail
