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
