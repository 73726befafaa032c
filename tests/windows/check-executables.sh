#!/usr/bin/env bash
# Checks the cross-built Windows executables: the right machine type, no DLL imported beyond
# those that come with Windows itself, one application manifest that keeps the caller's rights
# (no virtualization) and allows long paths, and a version resource that names the product, the
# tool and the project version; and nothing that would set two builds of one commit apart: no
# link time stamp, no path of the source or build folder. Exits 77 (skipped) when the build is not
# there.
# Usage: check-executables.sh <bin folder> <i686|x86_64> <project version> <source folder>
#        <build folder>
set -euo pipefail
bin=$1 arch=$2 version=$3 source=$4 build=$5
format=$([ "$arch" = i686 ] && echo pei-i386 || echo pei-x86-64)
system_dlls='^(KERNEL32|ADVAPI32|USER32|msvcrt)\.dll$'
declare -A descriptions=(
  [luckdip]="Luckdip random game picker"
  [pathstamp]="Pathstamp install folder placeholder rewriter"
  [linekeep]="Linekeep occurrence line editor"
)

objdump=$(command -v "$arch-w64-mingw32-objdump" || true)
if [ -z "$objdump" ] || [ ! -d "$bin" ]; then
  echo "no $arch Windows build here: skipped"
  exit 77
fi

# check_resources <exe> <version> <file name> <description>: walks the resource tree of the PE
# file, prints one line per fault and fails when there is one.
check_resources() {
  python3 - "$@" <<'PY'
import struct
import sys
import xml.etree.ElementTree as ET

RT_VERSION, RT_MANIFEST = 16, 24
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SUPPORTED_OS = {  # 7, 8, 8.1, 10 and 11
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}


def resource_section(pe):
    """The resource directory's RVA and a function mapping an RVA to a file offset."""
    header = struct.unpack_from("<I", pe, 0x3C)[0]
    if pe[header:header + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    section_count, optional_size = struct.unpack_from("<H12xH", pe, header + 6)
    optional = header + 24
    pe32_plus = struct.unpack_from("<H", pe, optional)[0] == 0x20B
    directories = optional + (112 if pe32_plus else 96)
    rsrc_rva = struct.unpack_from("<I", pe, directories + 2 * 8)[0]
    sections = [struct.unpack_from("<8xII4xI", pe, optional + optional_size + 40 * i)
                for i in range(section_count)]

    def offset(rva):
        for size, start, raw in sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} outside every section")

    return rsrc_rva, offset


def resources(pe):
    """Every resource as {(type, name, language): bytes}; string names come as str."""
    rsrc_rva, offset = resource_section(pe)
    if rsrc_rva == 0:
        return {}
    base = offset(rsrc_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<12xHH", pe, base + directory)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", pe, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                length = struct.unpack_from("<H", pe, base + (name & 0x7FFFFFFF))[0]
                start = base + (name & 0x7FFFFFFF) + 2
                name = pe[start:start + 2 * length].decode("utf-16-le")
            yield name, target

    found = {}
    for kind, names in entries(0):
        for name, languages in entries(names & 0x7FFFFFFF):
            for language, leaf in entries(languages & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", pe, base + leaf)
                found[(kind, name, language)] = pe[offset(rva):offset(rva) + size]
    return found


def version_node(data, pos=0):
    """One node of a VS_VERSIONINFO tree: (key, value bytes, children)."""
    length, value_length, text = struct.unpack_from("<HHH", data, pos)
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    value_start = (key_end + 2 + 3) & ~3
    value_end = value_start + value_length * (2 if text else 1)
    children, child = [], (value_end + 3) & ~3
    while child < pos + length:
        children.append(version_node(data, child))
        child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
    return key, data[value_start:value_end], children


def manifest_faults(xml):
    root = ET.fromstring(xml)
    local = {element.tag.rsplit("}", 1)[-1]: element for element in root.iter()}
    level = local.get("requestedExecutionLevel")
    if level is None or level.get("level") != "asInvoker" or level.get("uiAccess") != "false":
        yield 'manifest: no requestedExecutionLevel level="asInvoker" uiAccess="false"'
    long_paths = root.find(f".//{WINDOWS_SETTINGS_2016}longPathAware")
    if long_paths is None or (long_paths.text or "").strip() != "true":
        yield "manifest: no longPathAware true (2016 WindowsSettings namespace)"
    if "activeCodePage" in local:
        yield "manifest: sets an activeCodePage"
    declared = {element.get("Id") for element in root.iter()
                if element.tag.endswith("}supportedOS")}
    if declared != SUPPORTED_OS:
        yield f"manifest: supportedOS {sorted(declared)}"


def version_faults(data, version, file_name, description):
    numbers = [int(part) for part in version.split(".")] + [0, 0, 0]
    expected_numbers = ((numbers[0] << 16 | numbers[1]), (numbers[2] << 16 | numbers[3]))
    key, fixed, children = version_node(data)
    signature, _, *versions = struct.unpack_from("<6I", fixed)
    if key != "VS_VERSION_INFO" or signature != 0xFEEF04BD:
        yield "version: no VS_VERSION_INFO"
        return
    if tuple(versions[0:2]) != expected_numbers or tuple(versions[2:4]) != expected_numbers:
        yield f"version: FILEVERSION/PRODUCTVERSION are not {version}"
    blocks = {child[0]: child[2] for child in children}
    tables = {table[0].upper(): table[2] for table in blocks.get("StringFileInfo", [])}
    strings = {name: value.decode("utf-16-le").rstrip("\0")
               for name, value, _ in tables.get("040904B0", [])}
    expected = {"FileDescription": description, "FileVersion": version,
                "InternalName": file_name, "OriginalFilename": file_name,
                "ProductName": "Zarvex batch tools", "ProductVersion": version}
    for name in sorted(expected.keys() | strings.keys()):
        if strings.get(name) != expected.get(name):
            yield f"version: {name} is {strings.get(name)!r}, want {expected.get(name)!r}"
    translations = {name: value for name, value, _ in blocks.get("VarFileInfo", [])}
    if translations.get("Translation") != struct.pack("<HH", 0x409, 1200):
        yield "version: Translation is not 0x409, 1200"


def main(exe, version, file_name, description):
    with open(exe, "rb") as stream:
        found = resources(stream.read())
    manifests = [key for key in found if key[0] == RT_MANIFEST]
    versions = [key for key in found if key[0] == RT_VERSION]
    faults = []
    if [key[1] for key in manifests] != [1]:
        faults.append(f"manifest: want one, id 1; found {manifests}")
    else:
        faults += manifest_faults(found[manifests[0]])
    if [key[1] for key in versions] != [1]:
        faults.append(f"version: want one, id 1; found {versions}")
    else:
        faults += version_faults(found[versions[0]], version, file_name, description)
    for fault in faults:
        print(f"{file_name}: {fault}")
    return 1 if faults else 0


sys.exit(main(*sys.argv[1:]))
PY
}

status=0
for tool in luckdip pathstamp linekeep; do
  exe=$bin/$tool.exe
  [ -f "$exe" ] || continue
  headers=$(TZ=UTC "$objdump" -p "$exe")
  if ! grep -q "file format $format" <<<"$headers"; then
    echo "$tool.exe: not $format"; status=1
  fi
  dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | sort -u)
  while read -r dll; do
    if ! grep -Eiq "$system_dlls" <<<"$dll"; then echo "$tool.exe imports $dll"; status=1; fi
  done <<<"$dlls"
  check_resources "$exe" "$version" "$tool.exe" "${descriptions[$tool]}" || status=1
  if ! grep -Eq '^Time/Date\s+Thu Jan  1 00:00:00 1970$' <<<"$headers"; then
    echo "$tool.exe carries a link time: $(grep '^Time/Date' <<<"$headers")"; status=1
  fi
  for folder in "$source" "$build"; do
    if grep -aqF "$folder" "$exe"; then echo "$tool.exe holds the path $folder"; status=1; fi
  done
  echo "$tool.exe: $format, $(stat -c %s "$exe") bytes, imports $(tr '\n' ' ' <<<"$dlls")"
done
exit $status
