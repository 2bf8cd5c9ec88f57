# What a target may never link, however indirectly: checked once every target exists, so that
# a link added anywhere below a target fails the configuration that would build it.

# Anything of FFmpeg: the media layer's movie target, its pkg-config target, and the libraries
# themselves however they are named (imported targets list them by path).
set(VELMO_FFMPEG_LINKS
  "velmo_movies|VELMO_FFMPEG|avcodec|avdevice|avfilter|avformat|avutil|postproc|swresample|swscale")

# _velmo_linked_items(<target> <out>): everything <target> links, directly or through any target
# it links (private links of static libraries and imported targets' own links included).
function(_velmo_linked_items target out)
  set(seen "")
  set(items "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    # $<LINK_ONLY:x>, $<TARGET_NAME_IF_EXISTS:x>, $<BUILD_INTERFACE:x>: the x inside counts.
    while(item MATCHES "^\\$<(LINK_ONLY|TARGET_NAME_IF_EXISTS|BUILD_INTERFACE):(.*)>$")
      set(item "${CMAKE_MATCH_2}")
    endwhile()
    # Links made from another folder than the target's are fenced with directory marks.
    if(item STREQUAL "" OR item MATCHES "^::@" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    list(APPEND items "${item}")
    if(NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      list(APPEND queue "${aliased}")
      continue()
    endif()
    get_target_property(imported "${item}" IMPORTED)
    get_target_property(type "${item}" TYPE)
    set(links "")
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links "${item}" LINK_LIBRARIES)
    endif()
    get_target_property(interface "${item}" INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      if(link)
        list(APPEND queue "${link}")
      endif()
    endforeach()
  endwhile()
  set(${out} ${items} PARENT_SCOPE)
endfunction()

function(_velmo_check_forbidden_links target pattern reason)
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "velmo_forbid_links: no target ${target}")
  endif()
  _velmo_linked_items("${target}" items)
  foreach(item IN LISTS items)
    if(NOT item STREQUAL target AND item MATCHES "${pattern}")
      message(FATAL_ERROR "${target} must not link ${item}, even through other targets: ${reason}")
    endif()
  endforeach()
endfunction()

# velmo_forbid_links(<target> MATCHING <regex> BECAUSE <reason>): fails the configuration when
# anything <target> links, directly or not, matches <regex>. The target may be defined later.
function(velmo_forbid_links target)
  cmake_parse_arguments(ARG "" "MATCHING;BECAUSE" "" ${ARGN})
  if(NOT ARG_MATCHING OR NOT ARG_BECAUSE)
    message(FATAL_ERROR "velmo_forbid_links(${target}) needs MATCHING and BECAUSE")
  endif()
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
      CALL _velmo_check_forbidden_links [[${target}]] [[${ARG_MATCHING}]] [[${ARG_BECAUSE}]])")
endfunction()
