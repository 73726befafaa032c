# Rows of faults.sh: a file size limit below the new content.

echo "== a file size limit below the new content (ulimit -f)"
limit=$scratch/limit && mkdir "$limit"
# The file ends on a whole KiB, the limit's unit: any byte more is too much.
placeholder_file "$scratch/limit.orig" 2000
padding=$((1024 - $(stat -c %s "$scratch/limit.orig") % 1024 + 1024 - 2))
{ head -c $((padding % 1024)) /dev/zero | tr '\0' '#' && printf '\r\n'; } >>"$scratch/limit.orig"
blocks=$(($(stat -c %s "$scratch/limit.orig") / 1024))
for links in 1 2; do
  for tool in pathstamp linekeep; do
    rm -f "$limit/emu.cfg" "$limit/emu.cfg.link"
    cp "$scratch/limit.orig" "$limit/emu.cfg"
    [ $links = 1 ] || ln "$limit/emu.cfg" "$limit/emu.cfg.link"
    if [ "$tool" = pathstamp ]; then
      grown=('D:\Games\Zarvex\install folder') # longer than the placeholder
    else
      grown=('added line')
    fi
    run_under nonzero "$limit" bash -c 'ulimit -f "$0" && exec "$@"' "$blocks" -- "$tool" emu.cfg "${grown[@]}"
    check "$tool over the file size limit ($links links): the message does not say 'File too large': $err" \
      contains "$err" "File too large"
    same "$limit/emu.cfg" "$scratch/limit.orig"
  done
done
