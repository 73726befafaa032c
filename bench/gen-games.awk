# A game list of `lines` lines (CR LF, about 31 bytes a line) and, in `exclusions`, an exclusion
# file of 100 entries: 10 extension entries (".bin" bars a tenth of the list, the other nine bar
# nothing) and 90 name entries, each naming one game of the list in another case.
#
#   awk -v lines=1000000 -v exclusions=excluderoms.lst -f gen-games.awk > games.txt
function game(i) {
  return sprintf("Game Title No %07d (%s)%s", i, region[i % 3], extension[i % 10])
}
BEGIN {
  split("U E J", regionList, " ")
  for (r = 0; r < 3; r++) region[r] = regionList[r + 1]
  split(".nes .zip .7z .smc .sfc .gba .gb .md .sms .bin", extensionList, " ")
  for (e = 0; e < 10; e++) extension[e] = extensionList[e + 1]
  for (i = 1; i <= lines; i++) printf "%s\r\n", game(i)

  split(".bin .bak .tmp .txt .dat .ips .sav .cfg .lst .bat", barred, " ")
  for (e = 1; e <= 10; e++) printf "%s\r\n", toupper(barred[e]) > exclusions
  for (n = 1; n <= 90; n++) printf "  %s  \r\n", tolower(game(1 + (n * 9973) % lines)) > exclusions
}
