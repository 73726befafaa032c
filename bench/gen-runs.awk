# Lines made of the letter e alone (CR LF), about `bytes` bytes in all, their lengths taken in
# turn from the comma-separated list `lengths`.
#
#   awk -v bytes=20000000 -v lengths=80 -f gen-runs.awk > runs-80.txt
#   awk -v bytes=40000000 -v lengths=640,999,1000,1001,1999,2000,2500,4001,200 \
#       -f gen-runs.awk > runs-mixed.txt
BEGIN {
  count = split(lengths, length_of, ",")
  run = "e"
  for (i = 1; i <= count; i++) while (length(run) < length_of[i] + 0) run = run run
  for (written = 0; written < bytes + 0; line++) {
    n = length_of[line % count + 1]
    printf "%s\r\n", substr(run, 1, n)
    written += n + 2
  }
}
