# A short settings file of `lines` lines (CR LF, about 12 bytes a line), the text zarvex123 in
# every 10th line.
#
#   awk -v lines=40 -f gen-short-lines.awk > settings.ini
BEGIN {
  for (i = 1; i <= lines; i++) {
    if (i % 10 == 0)
      printf "path%02d=c:\\Zarvex123\r\n", i
    else
      printf "key%02d=%d\r\n", i, i * 7
  }
}
