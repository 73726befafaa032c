# The file names of a game folder of `files` entries, 99% of them save files (".sav", barred by
# the exclusion file) and 1% games (".nes"). One name a line, for `xargs touch`.
#
#   awk -v files=100000 -f gen-folder.awk | xargs touch
BEGIN {
  for (i = 1; i <= files; i++) {
    if (i % 100 == 0) printf "game%07d.nes\n", i
    else printf "game%07d.sav\n", i
  }
}
