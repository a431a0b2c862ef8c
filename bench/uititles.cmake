# Writes a C++ header with what a bare window needs to look like the reader's
# catalogue: the window's size, its font family and character height, and the
# list's rows, all read from the window definition.
# Usage: cmake -DUI=Unit1.ui -DOUT=uititles.h -P uititles.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${UI}" ui)

# The form's own properties come first in the file, before any control's.
string(REGEX MATCH "<width>([0-9]+)</width>" _ "${ui}")
set(width ${CMAKE_MATCH_1})
string(REGEX MATCH "<height>([0-9]+)</height>" _ "${ui}")
set(height ${CMAKE_MATCH_1})
string(REGEX MATCH "\"fontFamily\"[^>]*>[ \t\r\n]*<string[^>]*>([^<]+)</string>" _ "${ui}")
set(family ${CMAKE_MATCH_1})
string(REGEX MATCH "\"pixelHeight\"[^>]*>[ \t\r\n]*<number>([0-9]+)</number>" _ "${ui}")
set(pixel_height ${CMAKE_MATCH_1})

# The rows: the text of each item of ListBox1, up to the end of that control.
string(FIND "${ui}" "name=\"ListBox1\"" start)
string(SUBSTRING "${ui}" ${start} -1 list)
string(FIND "${list}" "</widget>" end)
string(SUBSTRING "${list}" 0 ${end} list)
string(REGEX MATCHALL "<item>[ \t\r\n]*<property name=\"text\">[ \t\r\n]*<string>[^<]*</string>" items "${list}")

if(NOT width OR NOT height OR NOT family OR NOT pixel_height OR NOT items)
    message(FATAL_ERROR "${UI}: no window size, font or list rows found")
endif()

# XML's character references back to characters, then C++ escapes.
function(cxx_literal text out)
    string(REPLACE "&lt;" "<" text "${text}")
    string(REPLACE "&gt;" ">" text "${text}")
    string(REPLACE "&quot;" "\"" text "${text}")
    string(REPLACE "&apos;" "'" text "${text}")
    string(REPLACE "&amp;" "&" text "${text}")
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "u\"${text}\"" PARENT_SCOPE)
endfunction()

set(rows "")
foreach(item IN LISTS items)
    string(REGEX REPLACE ".*<string>([^<]*)</string>" "\\1" title "${item}")
    cxx_literal("${title}" literal)
    string(APPEND rows "    ${literal},\n")
endforeach()
cxx_literal("${family}" family_literal)

file(CONFIGURE OUTPUT "${OUT}" @ONLY CONTENT "// Generated from the window definition; do not edit.
#pragma once

inline constexpr int FormWidth = @width@;
inline constexpr int FormHeight = @height@;
inline constexpr char16_t FormFontFamily[] = @family_literal@;
inline constexpr int FormPixelHeight = @pixel_height@;
inline constexpr const char16_t *CatalogueRows[] = {
@rows@};
")
