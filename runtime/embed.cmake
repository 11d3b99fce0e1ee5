# Writes a copy of Loader.java that carries the class files of the in-memory URL support as
# string constants (two hexadecimal digits per byte). Called as
#   cmake -DSOURCE=Loader.java -DCLASSES=dir -DOUTPUT=gen/Loader.java -P embed.cmake
file(READ ${SOURCE} text)
foreach(cls MemoryURLConnection MemoryURLHandler)
  file(READ ${CLASSES}/${cls}.class hex HEX)
  if(cls STREQUAL "MemoryURLConnection")
    set(field MEMORY_URL_CONNECTION)
  else()
    set(field MEMORY_URL_HANDLER)
  endif()
  string(FIND "${text}" "${field} = \"\";" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SOURCE} has no empty ${field}")
  endif()
  string(REPLACE "${field} = \"\";" "${field} = \"${hex}\";" text "${text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
