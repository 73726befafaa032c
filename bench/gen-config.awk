# A Windows emulator configuration of `lines` lines (CR LF, about 48 bytes a line): a section
# header every 1000 lines, and the install folder placeholder, in one of three spellings, on every
# 50th line (2% of the lines), or on every `every`-th line where that is given.
#
#   awk -v lines=1000000 -f gen-config.awk > emulator.cfg
BEGIN {
  if (!every) every = 50
  spelling[0] = "c:\\Zarvex123"
  spelling[1] = "C:\\ZARVEX123"
  spelling[2] = "c:\\zarvex123"
  for (i = 1; i <= lines; i++) {
    if (i % every == 0)
      printf "rompath%07d=%s\\roms\\set%07d\\f\r\n", i, spelling[(i / every) % 3], i
    else if (i % 1000 == 1)
      printf "[section %07d of the emulator settings]\r\n", i
    else
      printf "setting%07d=value %07d for the emulators\r\n", i, i
  }
}
