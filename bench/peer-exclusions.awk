# Splits a Luckdip exclusion file for the peers of the Luckdip works: the extension entries go to
# exts.lst (for `grep -viFf`), the name entries to names.lst (for `grep -vixFf` or an awk hash),
# one a line, each trimmed and lower-cased as the tool reads them; blank entries bar nothing and
# go nowhere. Both files are written, empty when there is no such entry.
#
#   awk -f peer-exclusions.awk excluderoms.lst
{
  gsub(/^[[:space:][:cntrl:]]+|[[:space:][:cntrl:]]+$/, "")
  $0 = tolower($0)
  if ($0 ~ /^\./) print > "exts.lst"
  else if ($0 != "") print > "names.lst"
}
END { printf "" > "exts.lst"; printf "" > "names.lst" }
