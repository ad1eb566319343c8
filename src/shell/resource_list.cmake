# Writes the resource list for glib-compile-resources: every file of the built page
# (ui/dist), or the placeholder page when there is none, plus the shell's own files.
# Run at every build; the list is rewritten only when it changes, so new or renamed
# page files rebuild the bundle and nothing else does.
# The list carries a digest of every embedded file's contents, so a changed file
# changes the list too, and the bundle is rebuilt.
#   -DSOURCE_DIR=<repo> -DOUTPUT=<file.gresource.xml>
set(page_dir "${SOURCE_DIR}/ui/dist")
if(EXISTS "${page_dir}/index.html")
  file(GLOB_RECURSE page_files LIST_DIRECTORIES false RELATIVE "${page_dir}" "${page_dir}/*")
else()
  set(page_dir "${SOURCE_DIR}/src/shell/placeholder")
  set(page_files index.html)
endif()
list(SORT page_files)
file(RELATIVE_PATH page_rel "${SOURCE_DIR}" "${page_dir}")

set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n")
string(APPEND xml "  <gresource prefix=\"/com/pevrin/velunda/page\">\n")
foreach(f IN LISTS page_files)
  # Already-compressed formats are stored as they are.
  if(f MATCHES "\\.(png|jpe?g|webp|woff2?|gz|br)$")
    set(compressed "")
  else()
    set(compressed " compressed=\"true\"")
  endif()
  string(APPEND xml "    <file alias=\"${f}\"${compressed}>${page_rel}/${f}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n")
string(APPEND xml "  <gresource prefix=\"/com/pevrin/velunda/shell\">\n")
string(APPEND xml "    <file alias=\"bridge.js\" compressed=\"true\">src/shell/bridge.js</file>\n")
string(APPEND xml "    <file alias=\"velunda.png\">src/shell/data/com.pevrin.velunda.png</file>\n")
string(APPEND xml "  </gresource>\n</gresources>\n")

set(digests "")
foreach(f IN LISTS page_files)
  file(SHA256 "${page_dir}/${f}" digest)
  string(APPEND digests "${digest}")
endforeach()
foreach(f "src/shell/bridge.js" "src/shell/data/com.pevrin.velunda.png")
  file(SHA256 "${SOURCE_DIR}/${f}" digest)
  string(APPEND digests "${digest}")
endforeach()
string(SHA256 digest "${digests}")
string(APPEND xml "<!-- contents ${digest} -->\n")

function(write_if_changed path content)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${path}" "${content}")
  endif()
endfunction()

write_if_changed("${OUTPUT}" "${xml}")

