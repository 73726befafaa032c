# A file that begins with one long line of `bytes` bytes of configuration text, then `lines` lines
# (CR LF, about 40 bytes a line) that each hold the placeholder `C:\Zarvex123`. The long line has
# no letter z in either case; with `marks` = 1 it holds the placeholder three times (at its start,
# in its middle and at its end). With no lines after it, the long line has no line break at all.
#
#   awk -v bytes=4000000 -v lines=80000 -f gen-long-line.awk > long-first.cfg
#   awk -v bytes=100000000 -v marks=1 -f gen-long-line.awk > line-marked.txt
function filler(n) {  # prints n bytes of the repeated text
  for (; n >= length(block); n -= length(block)) printf "%s", block
  printf "%s", substr(block, 1, n)
}
BEGIN {
  placeholder = "C:\\Zarvex123"
  block = ""
  while (length(block) < 65536) block = block "setting=value for the emulators; "
  if (marks) {
    half = int((bytes - 3 * length(placeholder)) / 2)
    printf "%s", placeholder
    filler(half)
    printf "%s", placeholder
    filler(bytes - 3 * length(placeholder) - half)
    printf "%s", placeholder
  } else {
    filler(bytes)
  }
  if (lines) printf "\r\n"
  for (i = 1; i <= lines; i++) printf "rompath%07d=%s\\roms\\set%07d\\f\r\n", i, placeholder, i
}
