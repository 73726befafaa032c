# Linekeep's FILE add as a script does it, for the peer of the linekeep-file-add work: reads the
# occurrence list (first file), then the lines of the target that hold some occurrence
# (`grep -iFf list target`, the second file), and prints, CR LF, the occurrences to append in the
# order of the list: those in no target line and in no line appended before them, case ignored for
# A-Z; every blank list line appends an empty line.
#
#   grep -iFf list target | awk -f peer-file-add.awk list - > added
#
# A line holds an occurrence when one of its stretches of the occurrence's length is the
# occurrence, so every stretch of every occurrence length is looked up; only the lines that grep
# found, and the appended ones, are walked that way.
function note_occurrences_in(line,   size, at, last, stretch) {
  line = tolower(line)
  for (size in sizes) {
    last = length(line) - size + 1
    for (at = 1; at <= last; at++) {
      stretch = substr(line, at, size)
      if (stretch in wanted) found[stretch]
    }
  }
}
FILENAME == ARGV[1] {
  sub(/\r$/, "")
  occurrence[++count] = $0
  if ($0 != "") { wanted[tolower($0)]; sizes[length($0)] }
  next
}
{ note_occurrences_in($0) }
END {
  for (i = 1; i <= count; i++) {
    text = occurrence[i]
    if (text != "" && (tolower(text) in found)) continue
    printf "%s\r\n", text
    note_occurrences_in(text)
  }
}
