# Makes the installed copy of a README from the one in the source folder, so
# that the two never need editing apart:
#   cmake -DSOURCE=README.md -DOUTPUT=build/.../README.md -P installed_doc.cmake
#
# The installed copy speaks of the programs as the commands on the PATH:
# - of the text before the first "## " heading it keeps the title and the
#   first paragraph; the rest of it is how to work in a source folder;
# - it leaves out what stands between the lines "<!-- source folder -->"
#   and "<!-- end source folder -->", and every other HTML comment;
# - `build/tessaro`, `build/ti85-link`, `build/ti85-files` and
#   `build/virtual-ti85` become the bare command names (their logs and
#   folders, such as build/virtual-ti85.log, stay as they are: those belong
#   to text about a source folder);
# - the documents it names are named as they are installed:
#   tools/virtual_ti85/README.md is README.virtual-ti85.md, and the licence
#   in `LICENSE` is in `copyright`.
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DSOURCE=FILE -DOUTPUT=FILE -P installed_doc.cmake")
endif()
file(READ ${SOURCE} text)

# The title and the first paragraph, then the sections from the first "## ".
string(FIND "${text}" "\n## " sections)
string(FIND "${text}" "\n\n" title_end)
if(sections GREATER_EQUAL 0 AND title_end GREATER_EQUAL 0)
  math(EXPR paragraph_start "${title_end} + 2")
  string(SUBSTRING "${text}" ${paragraph_start} -1 after_title)
  string(FIND "${after_title}" "\n\n" paragraph_length)
  math(EXPR preamble_kept "${paragraph_start} + ${paragraph_length}")
  if(paragraph_length GREATER_EQUAL 0 AND preamble_kept LESS sections)
    string(SUBSTRING "${text}" 0 ${preamble_kept} head)
    string(SUBSTRING "${text}" ${sections} -1 tail)
    set(text "${head}\n${tail}")
  endif()
endif()

# Takes out of the variable every span from OPEN to the next CLOSE, both
# included.
function(remove_spans variable open close)
  set(text "${${variable}}")
  string(LENGTH "${close}" close_length)
  while(TRUE)
    string(FIND "${text}" "${open}" start)
    if(start LESS 0)
      break()
    endif()
    string(SUBSTRING "${text}" ${start} -1 rest)
    string(FIND "${rest}" "${close}" length)
    if(length LESS 0)
      message(FATAL_ERROR "${SOURCE}: \"${open}\" without \"${close}\"")
    endif()
    math(EXPR after "${start} + ${length} + ${close_length}")
    string(SUBSTRING "${text}" 0 ${start} head)
    string(SUBSTRING "${text}" ${after} -1 tail)
    set(text "${head}${tail}")
  endwhile()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# Passages for a source folder only, then any other comment: notes for
# whoever edits the source.
remove_spans(text "<!-- source folder -->" "<!-- end source folder -->")
remove_spans(text "<!--" "-->")

string(REGEX REPLACE "build/(tessaro|ti85-link|ti85-files|virtual-ti85)([^-./A-Za-z0-9_]|$)" "\\1\\2"
  text "${text}")
string(REPLACE "tools/virtual_ti85/README.md" "README.virtual-ti85.md" text "${text}")
string(REPLACE "`LICENSE`" "`copyright`" text "${text}")

# What was taken out leaves no run of blank lines behind.
string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
string(REGEX REPLACE "\n+$" "\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
