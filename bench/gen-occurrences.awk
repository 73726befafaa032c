# The target file and the occurrence list of Linekeep's FILE mode.
#
#   awk -v lines=200000 -v occurrences=10000 -v list=occurrences.lst -v added=added.txt \
#       -f gen-occurrences.awk > target.ini
#
# The target (standard output, CR LF) has `lines` lines "entryNNNNNNN=...". The list (LF) holds
# `occurrences` lines, alternately one that is in the target (the key of every k-th entry, every
# other one upper-cased) and one that is in no line ("addedNNNNNNN=1"). A FILE add therefore
# appends the absent half, which `added` lists in order; a FILE DEL removes one target line per
# present occurrence.
BEGIN {
  for (i = 1; i <= lines; i++)
    printf "entry%07d=value %07d of the target file\r\n", i, i
  present = int((occurrences + 1) / 2)
  step = int(lines / present)
  for (j = 1; j <= occurrences; j++) {
    if (j % 2 == 1) {
      key = sprintf("entry%07d=", step * int((j + 1) / 2))
      print ((j % 4 == 1) ? toupper(key) : key) > list
    } else {
      text = sprintf("added%07d=1", j / 2)
      print text > list
      print text > added
    }
  }
}
