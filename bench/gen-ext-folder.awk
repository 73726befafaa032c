# The file names of a game folder of `files` entries, one a line for `xargs touch`, and in
# `exclusions` an exclusion file (LF, so that `grep -f` reads it too) of `entries` extension
# entries that bar every name but one: the names end in `entries` - 1 extensions ".x0000",
# ".x0001", ... in turn, save the one in the middle, a ".nes" game; the entries are those
# extensions upper-cased and ".LST", which bars the exclusion file itself.
#
#   awk -v files=300000 -v entries=10000 -v exclusions=excluderoms.lst -f gen-ext-folder.awk |
#     xargs touch
BEGIN {
  kept = int(files / 2) + 1
  for (i = 1; i <= files; i++) {
    if (i == kept) printf "file%07d.nes\n", i
    else printf "file%07d.x%04d\n", i, (i - 1) % (entries - 1)
  }
  for (e = 0; e < entries - 1; e++) printf ".X%04d\n", e > exclusions
  printf ".LST\n" > exclusions
}
