# The win32 target (included by launcher/CMakeLists.txt when cross compiling for Windows):
# the core over the Win32 platform layer, the stub kestrel.exe (icons and version block only),
# the packed editor velkor.exe (all resources from launcher/resources/velkor.rc) and the
# resource packer kestrel-pe-pack, a tool of the build machine.

set(_launcher ${CMAKE_CURRENT_SOURCE_DIR})
set(_resources ${_launcher}/resources)

foreach(part console dialog files instance output resources runtime text trust)
  target_sources(kestrel_core PRIVATE ${_launcher}/platform/win32/${part}.cpp)
endforeach()
target_link_libraries(kestrel_core PUBLIC user32 advapi32)

# What the Java build produced (the editor archive and the hosted classes), if anything yet.
if(NOT KESTREL_JAVA_BUILD_DIR)
  set(KESTREL_JAVA_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/linux)
endif()
set(_java ${KESTREL_JAVA_BUILD_DIR})

# generated.rc: version numbers, the RCDATA entries whose files exist, the optional texts.
set(KESTREL_EXTFLAGS "CDS" CACHE STRING "EXTFLAGS text packed into velkor.exe (empty: none)")
set(KESTREL_VMARGS "" CACHE STRING "VMARGS text packed into velkor.exe (empty: none)")
# The editor's classes are of the class format of 8.
set(KESTREL_MINJAVA "8" CACHE STRING "MINJAVA text packed into velkor.exe (empty: none)")
function(_kestrel_rc_text out name text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  set(${out} "${${out}}${name} RCDATA { \"${text}\\0\" }\n" PARENT_SCOPE)
endfunction()

set(_stub_texts "#define KESTREL_STUB\n")
set(_full_texts "")
set(_full_depends "")
set(_missing "")
foreach(file velkor.jar runtime/Loader.class runtime/Toolkit.class runtime/FileLogStream.class
             runtime/UncaughtHandler.class)
  list(APPEND _full_depends ${_java}/${file})
  if(NOT EXISTS ${_java}/${file})
    list(APPEND _missing ${_java}/${file})
  endif()
endforeach()
if(NOT KESTREL_EXTFLAGS STREQUAL "")
  _kestrel_rc_text(_full_texts EXTFLAGS "${KESTREL_EXTFLAGS}")
endif()
if(NOT KESTREL_VMARGS STREQUAL "")
  _kestrel_rc_text(_full_texts VMARGS "${KESTREL_VMARGS}")
endif()
if(NOT KESTREL_MINJAVA STREQUAL "")
  _kestrel_rc_text(_full_texts MINJAVA "${KESTREL_MINJAVA}")
endif()

foreach(variant stub full)
  set(KESTREL_RC_TEXTS "${_${variant}_texts}")
  configure_file(${_resources}/generated.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${variant}/generated.rc @ONLY)
endforeach()

set_source_files_properties(${_resources}/velkor.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_CURRENT_BINARY_DIR}/stub/generated.rc;${CMAKE_CURRENT_BINARY_DIR}/full/generated.rc;${_resources}/velkor.ico;${_resources}/velkor.manifest")
function(_kestrel_exe target output variant)
  add_executable(${target} WIN32 ${_launcher}/platform/win32/main.cpp ${_resources}/velkor.rc)
  target_link_libraries(${target} PRIVATE kestrel_core kestrel_warnings)
  # wmain: msvcrt's wide command-line arguments.
  target_link_options(${target} PRIVATE -s -municode)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output}
                                             RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${variant} ${_resources}
                                                ${_java})
endfunction()
_kestrel_exe(kestrel kestrel stub)
if(_missing)
  message(WARNING "velkor.exe is not built: ${_missing} missing (build the linux preset first)")
else()
  _kestrel_exe(velkor_exe velkor full)
  # windres reads the archive and the class files: a change of them rebuilds the resources.
  set_property(SOURCE ${_resources}/velkor.rc APPEND PROPERTY OBJECT_DEPENDS ${_full_depends})
endif()

# The packer runs on the build machine: a project of its own (packer/host/), built with the host's
# C++ compiler.
include(ExternalProject)
find_program(KESTREL_HOST_CXX NAMES c++ g++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(KESTREL_PE_PACK ${CMAKE_BINARY_DIR}/kestrel-pe-pack CACHE INTERNAL "the PE resource packer")
ExternalProject_Add(kestrel_pe_pack
  SOURCE_DIR ${_launcher}/packer/host
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/host-packer
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${KESTREL_HOST_CXX} -DCMAKE_BUILD_TYPE=Release
             -DKESTREL_VERSION=${PROJECT_VERSION} -DKESTREL_WERROR=${KESTREL_WERROR}
             -DKESTREL_OUTPUT_DIR=${CMAKE_BINARY_DIR}
  BUILD_ALWAYS ON # its own build decides what changed
  BUILD_BYPRODUCTS ${KESTREL_PE_PACK}
  INSTALL_COMMAND "")
if(TARGET velkor_exe)
  # The linker puts .reloc after .rsrc: the packer writes the resources again as the file's last
  # section with the archive at its end, so that JarFile opens velkor.exe as the editor's jar.
  add_dependencies(velkor_exe kestrel_pe_pack)
  add_custom_command(TARGET velkor_exe POST_BUILD
    COMMAND ${KESTREL_PE_PACK} $<TARGET_FILE:velkor_exe> $<TARGET_FILE:velkor_exe>
    VERBATIM)
endif()
