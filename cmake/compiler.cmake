# The language level and the warnings of every C and C++ target, the tests' included: each links
# kestrel_warnings. The separate projects built with another compiler (the fuzz targets, the VM of
# the other width, the Windows presets' host packer) include this file too, with KESTREL_WERROR
# handed down.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

option(KESTREL_WERROR "Treat compiler warnings as errors (scripts/test.sh and .ci/run turn it on)" OFF)
set(KESTREL_WARNING_FLAGS -Wall -Wextra)
if(KESTREL_WERROR)
  list(APPEND KESTREL_WARNING_FLAGS -Werror)
endif()
add_library(kestrel_warnings INTERFACE)
target_compile_options(kestrel_warnings INTERFACE ${KESTREL_WARNING_FLAGS})
