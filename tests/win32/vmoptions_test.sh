# The user's options file beside the Windows executable: named after it less ".exe", its options
# after VMARGS, comments, blank lines and CR LF line ends as Notepad writes them, a line that is
# no option skipped with a trace line.
source "$(dirname "$0")/lib.sh"

w32_runtime app/jre
w32_app app/opts.exe --text VMARGS "-Xmx64m -Da=packed"

case_ "no options file: VMARGS alone"
w32_launch app/opts.exe
expect_outcome 0x00000000
expect_eq "options after the launcher's" "-Xmx64m
-Da=packed" "$(w32_options | tail -n +6)"

case_ "options file after VMARGS"
printf '# more memory\r\n-Xmx512m\r\n\r\n  -Da=user  \r\nXss2m\r\n' >app/opts.vmoptions
printf -- '-Dnot.read=1\r\n' >app/opts.exe.vmoptions
KESTREL_DEBUG=1 w32_launch app/opts.exe
expect_outcome 0x00000000
expect_eq "options after the launcher's" "-Xmx64m
-Da=packed
-Xmx512m
-Da=user" "$(w32_options | tail -n +6)"
expect_eq "trace" "kestrel: options file: $(winpath app/opts.vmoptions)
kestrel: options file: line 5 skipped, not an option: Xss2m" \
  "$(grep -a '^kestrel: options file' "$W32_STDERR" | tr -d '\r')"

# Wine builds a file's access list from its Unix mode: "others may write" is a write right of
# Everyone, so the trust check can be seen here (real Windows access lists cannot).
case_ "options file that anyone may write: passed over"
chmod 666 app/opts.vmoptions
KESTREL_DEBUG=1 w32_launch app/opts.exe
expect_outcome 0x00000000
expect_eq "options after the launcher's" "-Xmx64m
-Da=packed" "$(w32_options | tail -n +6)"
expect_eq "trace" "kestrel: options file: $(winpath app/opts.vmoptions) passed over, open to other users: $(winpath app/opts.vmoptions) may be changed by S-1-1-0" \
  "$(grep -a '^kestrel: options file' "$W32_STDERR" | tr -d '\r')"

# A FIFO exists only on the Unix side: Wine shows it to some calls as no file at all, to others
# as a pipe. Either way it is not read and the start does not wait on it.
for kind in folder fifo; do
  case_ "an options file that is a $kind: not read, the start goes on"
  rm -rf app/opts.vmoptions
  if [[ $kind == folder ]]; then mkdir app/opts.vmoptions; else mkfifo app/opts.vmoptions; fi
  KESTREL_DEBUG=1 w32_launch app/opts.exe
  expect_outcome 0x00000000
  expect_eq "options after the launcher's" "-Xmx64m
-Da=packed" "$(w32_options | tail -n +6)"
  trace=$(grep -a '^kestrel: options file' "$W32_STDERR" | tr -d '\r')
  if [[ $kind == folder ]]; then
    expect_eq "trace" "kestrel: options file: $(winpath app/opts.vmoptions) is a folder, not read" "$trace"
  elif [[ -n $trace ]]; then
    expect_eq "trace" "kestrel: options file: $(winpath app/opts.vmoptions) is not a regular file, not read" "$trace"
  fi
done
rm -rf app/opts.vmoptions

finish
