# A game list of `lines` lines (CR LF) in which every name but the one in the middle is barred by
# the exclusion file written to `exclusions` (CR LF):
#   by=extension  names "Game Title No NNNNNNN (U).bin", about 31 bytes a line, the kept one
#                 ending in ".nes"; the exclusion file holds the one entry ".bin"
#   by=name       short names "GmNNNNNNN.Nes", 15 bytes a line; the exclusion file holds every
#                 other name lower-cased, last first
#
#   awk -v lines=1000000 -v by=extension -v exclusions=excluderoms.lst \
#       -f gen-barred-list.awk > games.txt
BEGIN {
  split("U E J", region, " ")
  kept = int(lines / 2) + 1
  for (i = 1; i <= lines; i++) {
    if (by == "name")
      printf "Gm%07d.Nes\r\n", i
    else
      printf "Game Title No %07d (%s)%s\r\n", i, region[i % 3 + 1], (i == kept) ? ".nes" : ".bin"
  }
  if (by == "name") {
    for (i = lines; i >= 1; i--) if (i != kept) printf "gm%07d.nes\r\n", i > exclusions
  } else {
    printf ".bin\r\n" > exclusions
  }
}
