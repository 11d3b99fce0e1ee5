# Writes a copy of Loader.java that carries the class files of its support classes (in-memory URLs,
# the boot layer's packages) as string constants (two hexadecimal digits per byte). Called as
#   cmake -DSOURCE=Loader.java -DCLASSES=dir -DOUTPUT=gen/Loader.java -P embed.cmake
file(READ ${SOURCE} text)
foreach(pair MemoryURLConnection:MEMORY_URL_CONNECTION MemoryURLHandler:MEMORY_URL_HANDLER
             RuntimePackages:RUNTIME_PACKAGES)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 cls)
  list(GET pair 1 field)
  file(READ ${CLASSES}/${cls}.class hex HEX)
  string(FIND "${text}" "${field} = \"\";" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SOURCE} has no empty ${field}")
  endif()
  string(REPLACE "${field} = \"\";" "${field} = \"${hex}\";" text "${text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
