# Settings for every Java compilation of the project, and the JUnit 5 tests.
include(UseJava)
# Every javac warning is on (the options warning aside: --release 8 on a newer JDK names the old
# class format every time); KESTREL_WERROR makes them errors, as for the C++ code.
set(KESTREL_JAVAC_FLAGS -encoding UTF-8 -Xlint:all,-options)
if(KESTREL_WERROR)
  list(APPEND KESTREL_JAVAC_FLAGS -Werror)
endif()
# The project's classes are of the class format of 8 (add_jar compiles with these flags too).
set(CMAKE_JAVA_COMPILE_FLAGS --release 8 ${KESTREL_JAVAC_FLAGS})
find_jar(KESTREL_JUNIT_JAR junit-platform-console-standalone DOC "JUnit 5 console launcher (standalone archive)")

# kestrel_test_classes(TARGET TESTS_VAR CLASSPATH cp [DEPENDS targets or files...])
# Compiles every .java below the current source folder, for 17 and against JUnit 5, into the
# folder ${CMAKE_CURRENT_BINARY_DIR}/classes, from which the tests run: the runtime tests grant
# permissions to that folder and pack class files from it, so these are no archive. Sets
# TESTS_VAR to the test classes (every *Test.java), named after their folders as packages.
function(kestrel_test_classes target tests_var)
  cmake_parse_arguments(A "" "CLASSPATH" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.java)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/classes)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 17 ${KESTREL_JAVAC_FLAGS}
            -cp "${A_CLASSPATH}:${KESTREL_JUNIT_JAR}" -d ${out} ${sources}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${A_DEPENDS}
    COMMENT "javac ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
  set(tests "")
  foreach(src ${sources})
    file(RELATIVE_PATH cls ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    if(cls MATCHES "Test\\.java$")
      string(REGEX REPLACE "\\.java$" "" cls ${cls})
      string(REPLACE "/" "." cls ${cls})
      list(APPEND tests ${cls})
    endif()
  endforeach()
  set(${tests_var} ${tests} PARENT_SCOPE)
endfunction()

# kestrel_junit_test(NAME CLASS cls CLASSPATH cp LABELS l... [XVFB] [JAVA_ARGS a...] [ENV e...]
#                    [FRESH dir])
# One JUnit 5 test class as one CTest test, run in a scratch folder of its own
# (work/<class> under the current binary dir); XVFB runs it on a virtual 1024x768 display.
# FRESH names a folder removed before each run, so that what an interrupted or failed run left
# there (state, recent files, recovery copies) never reaches the next one.
function(kestrel_junit_test name)
  cmake_parse_arguments(A "XVFB" "CLASS;CLASSPATH;FRESH" "LABELS;JAVA_ARGS;ENV" ${ARGN})
  set(cmd ${Java_JAVA_EXECUTABLE} -Dfile.encoding=UTF-8 ${A_JAVA_ARGS} -jar ${KESTREL_JUNIT_JAR}
      --class-path "${A_CLASSPATH}" --select-class ${A_CLASS}
      --fail-if-no-tests --disable-banner --details=tree)
  if(A_XVFB)
    find_program(KESTREL_XVFB Xvfb REQUIRED)
    set(cmd ${CMAKE_SOURCE_DIR}/tests/on-display.sh ${cmd})
  endif()
  if(A_FRESH)
    set(cmd sh -c "rm -rf -- \"$1\" && shift && exec \"$@\"" fresh ${A_FRESH} ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  string(REGEX REPLACE ".*\\." "" short ${A_CLASS})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/work/${short})
  file(MAKE_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" WORKING_DIRECTORY ${work}
    ENVIRONMENT "LC_ALL=C.UTF-8;${A_ENV}")
endfunction()
