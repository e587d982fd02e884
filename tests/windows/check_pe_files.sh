#!/usr/bin/env bash
# The Windows deliverables as a user receives them: each imports only DLLs that every Windows
# system has (everything else is linked in statically), and the plug-in exports exactly its two
# entry points.
#   check_pe_files.sh OBJDUMP PLUGIN.dll PROGRAM.exe...
set -euo pipefail
objdump=$1
plugin=$2
shift 2
system_dlls='^(KERNEL32|USER32|GDI32|msvcrt)\.dll$'
status=0
for file in "$plugin" "$@"; do
    imports=$("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p' | sort -u)
    echo "$(basename "$file"): $(echo $imports)"
    while read -r dll; do
        if [[ -n "$dll" && ! "$dll" =~ $system_dlls ]]; then
            echo "  imports $dll, which Windows does not bring" >&2
            status=1
        fi
    done <<<"$imports"
done
exports=$("$objdump" -p "$plugin" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
echo "$(basename "$plugin") exports: $exports"
if [[ "$exports" != "VSTPluginMain main " ]]; then
    echo "  the plug-in must export exactly VSTPluginMain and main" >&2
    status=1
fi
exit $status
