# A full start through the scripted jvm.dll: the JNI call order, what the VM is given, the
# arguments as msvcrt parses them, and the log's path as GetModuleFileNameA reports it.
source "$(dirname "$0")/lib.sh"

w32_runtime app/jre
w32_app app/launch-full.exe

case_ "full start"
w32_launch app/launch-full.exe one two
expect_outcome 0x00000000
# Every call into Java is followed by ExceptionCheck; local references that would live as long
# as the launch are freed once used.
expect_eq "calls" "JNI_GetDefaultJavaVMInitArgs JNI_CreateJavaVM FindClass GetStaticMethodID \
CallStaticObjectMethod ExceptionCheck DefineClass GetStaticMethodID NewString CallStaticVoidMethod \
ExceptionCheck DeleteLocalRef DefineClass DefineClass GetStaticMethodID NewByteArray \
SetByteArrayRegion CallStaticObjectMethod ExceptionCheck DeleteLocalRef GetStaticMethodID \
GetStaticMethodID CallStaticIntMethod ExceptionCheck DefineClass GetStaticMethodID \
CallStaticVoidMethod ExceptionCheck RegisterNatives FindClass NewObjectArray DeleteLocalRef \
NewString SetObjectArrayElement DeleteLocalRef NewString SetObjectArrayElement DeleteLocalRef \
CallStaticVoidMethod ExceptionCheck DestroyJavaVM" \
  "$(w32_calls | tr '\n' ' ' | sed 's/ $//')"
exe=$(winpath app/launch-full.exe)
# The launcher's five options, then the vfprintf, exit and abort hooks.
expect_logged "JNI_CreateJavaVM version=0x10002 ignoreUnrecognized=1 nOptions=8" \
  "DefineClass FileLogStream size=13" \
  "CallStaticVoidMethod FileLogStream.initialize \"${exe//\\/\\\\}\"" \
  "DefineClass Toolkit size=12" "DefineClass Loader size=11" "NewByteArray 300" \
  "DefineClass UncaughtHandler size=14" \
  "RegisterNatives UncaughtHandler n=1 UncaughtException (Ljava/lang/String;Ljava/lang/String;)V" \
  "NewObjectArray 2 java/lang/String" \
  "CallStaticVoidMethod velkor/Velkor.main [\"one\", \"two\"]"

# Arguments as msvcrt splits the command line; a non-ASCII one goes through code page 932.
case_ "arguments"
while IFS='|' read -r logged args; do
  eval "set -- $args"
  w32_launch app/launch-full.exe "$@"
  expect_outcome 0x00000000
  expect_logged "CallStaticVoidMethod velkor/Velkor.main $logged"
done <<'CASES'
[]|
[""]|""
["a", "", "b c"]|a "" "b c"
["セーブ.dat"]|セーブ.dat
["say \"hi\"", "x\\y"]|'say "hi"' 'x\y'
CASES

finish
