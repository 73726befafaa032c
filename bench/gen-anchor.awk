# A Windows emulator configuration of `lines` lines (CR LF, about 48 bytes a line) like
# gen-config.awk's, with the install folder placeholder in the one spelling `C:\Zarvex123` on
# `percent` % of the lines, spread evenly (every 50th line for 2, every other one for 50). No other
# line holds the letter z in either case, so it is in the file only as the capital Z.
#
#   awk -v lines=1000000 -v percent=50 -f gen-anchor.awk > anchor-50.cfg
BEGIN {
  for (i = 1; i <= lines; i++) {
    if (int(i * percent / 100) > int((i - 1) * percent / 100))
      printf "rompath%07d=C:\\Zarvex123\\roms\\set%07d\\f\r\n", i, i
    else if (i % 1000 == 1)
      printf "[section %07d of the emulator settings]\r\n", i
    else
      printf "setting%07d=value %07d for the emulators\r\n", i, i
  }
}
