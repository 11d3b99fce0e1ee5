# Shared settings for every Java compilation of the project.
set(KESTREL_JAVAC_FLAGS --release 8 -encoding UTF-8 -Xlint:-options -nowarn)
set(KESTREL_JUNIT_JAR /usr/share/java/junit-platform-console-standalone.jar)

# kestrel_javac(TARGET OUTDIR SOURCES... [CLASSPATH cp] [DEPENDS targets])
# Compiles the sources into OUTDIR; the stamp file is the output the target depends on.
function(kestrel_javac target outdir)
  cmake_parse_arguments(A "" "CLASSPATH;RELEASE" "SOURCES;DEPENDS" ${ARGN})
  set(flags ${KESTREL_JAVAC_FLAGS})
  if(A_RELEASE)
    set(flags --release ${A_RELEASE} -encoding UTF-8 -Xlint:-options -nowarn)
  endif()
  set(cp "")
  if(A_CLASSPATH)
    set(cp -cp "${A_CLASSPATH}")
  endif()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${outdir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND ${Java_JAVAC_EXECUTABLE} ${flags} ${cp} -d ${outdir} ${A_SOURCES}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${A_SOURCES} ${A_DEPENDS}
    COMMENT "javac ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
  if(A_DEPENDS)
    add_dependencies(${target} ${A_DEPENDS})
  endif()
endfunction()

# kestrel_junit_test(NAME CLASS cls CLASSPATH cp LABELS l... [XVFB] [JAVA_ARGS a...] [ENV e...])
# One JUnit 5 test class as one CTest test, run in a scratch folder of its own
# (work/<class> under the current binary dir); XVFB runs it on a virtual 1024x768 display.
function(kestrel_junit_test name)
  cmake_parse_arguments(A "XVFB" "CLASS;CLASSPATH" "LABELS;JAVA_ARGS;ENV" ${ARGN})
  set(cmd ${Java_JAVA_EXECUTABLE} -Dfile.encoding=UTF-8 ${A_JAVA_ARGS} -jar ${KESTREL_JUNIT_JAR}
      --class-path "${A_CLASSPATH}" --select-class ${A_CLASS}
      --fail-if-no-tests --disable-banner --details=tree)
  if(A_XVFB)
    find_program(XVFB_RUN xvfb-run REQUIRED)
    set(cmd ${XVFB_RUN} -a -s "-screen 0 1024x768x24" ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  string(REGEX REPLACE ".*\\." "" short ${A_CLASS})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/work/${short})
  file(MAKE_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" WORKING_DIRECTORY ${work}
    ENVIRONMENT "LC_ALL=C.UTF-8;${A_ENV}")
endfunction()
