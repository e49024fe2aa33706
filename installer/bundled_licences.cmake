# The licence texts of what the Windows program carries: one text file per bundled work,
# made of a heading, the Debian copyright record of the source package the library was
# built from (scripts/setup-windows builds each from Debian's sources) and the full text of
# the licence that record names. Debian's records come with the Linux build's packages
# (scripts/setup); the licence texts from /usr/share/common-licenses.

set(castora_debian_docs /usr/share/doc)
set(castora_common_licences /usr/share/common-licenses)

# castora_bundled_licence(OUTPUT_FOLDER NAME HEADING DOC_PACKAGE_GLOB [LICENCE...])
# Writes OUTPUT_FOLDER/NAME.txt; fails the configuration when a record or text is missing.
function(castora_bundled_licence folder name heading doc_glob)
  file(GLOB records LIST_DIRECTORIES false ${castora_debian_docs}/${doc_glob}/copyright)
  list(SORT records)
  list(LENGTH records count)
  if(count EQUAL 0)
    message(FATAL_ERROR "No Debian copyright record ${castora_debian_docs}/${doc_glob}/copyright "
                        "for ${name}'s licence (run scripts/setup)")
  endif()
  list(GET records -1 record)
  file(READ ${record} record_text)
  set(text "${heading}\n\nThe copyright record of Debian's package (${record}):\n\n${record_text}")
  foreach(licence ${ARGN})
    set(licence_file ${castora_common_licences}/${licence})
    if(NOT EXISTS ${licence_file})
      message(FATAL_ERROR "The licence text ${licence_file} is missing")
    endif()
    file(READ ${licence_file} licence_text)
    string(APPEND text "\n\n==== The full text of ${licence} ====\n\n${licence_text}")
  endforeach()
  string(REPLACE "\n" "\r\n" text "${text}")  # read on Windows
  set(output ${folder}/${name}.txt)
  set(previous "")
  if(EXISTS ${output})
    file(READ ${output} previous)
  endif()
  if(NOT previous STREQUAL text)  # written only when changed: the setup file is made again only then
    file(WRITE ${output} "${text}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${record})
endfunction()

# castora_bundled_licences(OUTPUT_FOLDER): every work that castora.exe, virtmon.dll or
# libopenh264.dll holds besides Castora's own code (the link lines: x264, LAME, libswscale
# and libavutil, FlatBuffers' headers, GCC's and mingw-w64's run-time libraries linked
# statically; OpenH264 as its own DLL).
function(castora_bundled_licences folder)
  castora_bundled_licence(${folder} x264
    "x264 (GPL-2.0-or-later), linked into castora.exe for H.264 encoding." "libx264-[0-9]*" GPL-2)
  castora_bundled_licence(${folder} lame
    "LAME (LGPL-2.0-or-later), linked into castora.exe for MP3 encoding." "libmp3lame0" LGPL-2)
  castora_bundled_licence(${folder} ffmpeg
    "FFmpeg's libswscale and libavutil (LGPL-2.1-or-later; built without the GPL parts), linked into castora.exe for picture scaling and conversion."
    "libswscale[0-9]*" LGPL-2.1)
  castora_bundled_licence(${folder} openh264
    "OpenH264 (BSD-2-Clause), libopenh264.dll, for H.264 decoding and encoding." "libopenh264-[0-9]*")
  castora_bundled_licence(${folder} flatbuffers
    "FlatBuffers (Apache-2.0), its header library compiled into castora.exe for the receiver's discovery messages."
    "libflatbuffers-dev" Apache-2.0)
  castora_bundled_licence(${folder} gcc-runtime
    "GCC's run-time libraries (libstdc++, libgcc, libatomic; GPL-3.0 with the GCC Runtime Library Exception, whose text is in the record below), linked into castora.exe, virtmon.dll and libopenh264.dll."
    "gcc-mingw-w64-base" GPL-3)
  castora_bundled_licence(${folder} mingw-w64-runtime
    "The mingw-w64 run-time (C start-up code, libmingwex, winpthreads; ZPL-2.1 and the permissive licences of the record below), linked into castora.exe, virtmon.dll and libopenh264.dll."
    "mingw-w64-common")
endfunction()
