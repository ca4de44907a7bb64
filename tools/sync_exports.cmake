# What quillfield-window must give quillfield-sync.so (CMakeLists.txt).
#
#   cmake -DNM=nm -DMODULE=quillfield-sync.so -DLIST=out -P sync_exports.cmake
#       writes the linker options that make the window program export, and
#       link in, every symbol of our namespace qf (in its mangled name:
#       functions, data, vtables, type information, templates of our types)
#       that the module leaves undefined;
#   cmake -DNM=nm -DPROGRAM=quillfield-window -DLIST=out -P sync_exports.cmake
#       checks that the program exports every one of them; when one is
#       missing the program is removed (the module could not be loaded).

# Mangled names only: "2qf" is the length-prefixed name of the namespace,
# as an outer name (N2qf) or an argument (I...N2qf, RKN2qf...).
set(ours "^_Z.*[A-Z]2qf[0-9a-z]")

# The symbols of `file`'s dynamic symbol table, undefined or defined.
function(dynamic_symbols file which out)
  execute_process(COMMAND ${NM} -D ${which} ${file} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${file}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(names "")
  foreach(line ${lines})
    # "address type name" or "type name"; a versioned name ends in @VERSION.
    string(REGEX REPLACE "^.* " "" name "${line}")
    string(REGEX REPLACE "@.*$" "" name "${name}")
    if(name MATCHES "${ours}")
      list(APPEND names ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

if(DEFINED MODULE)
  dynamic_symbols(${MODULE} --undefined-only needed)
  set(options "")
  foreach(name ${needed})
    string(APPEND options "--undefined=${name}\n--export-dynamic-symbol=${name}\n")
  endforeach()
  file(WRITE ${LIST} "${options}")
elseif(DEFINED PROGRAM)
  file(STRINGS ${LIST} lines REGEX "^--undefined=")
  dynamic_symbols(${PROGRAM} --defined-only exported)
  set(missing "")
  foreach(line ${lines})
    string(REPLACE "--undefined=" "" name "${line}")
    list(FIND exported ${name} found)
    if(found EQUAL -1)
      list(APPEND missing ${name})
    endif()
  endforeach()
  if(missing)
    file(REMOVE ${PROGRAM})
    string(REPLACE ";" "\n  " missing "${missing}")
    message(FATAL_ERROR "${PROGRAM} lacks what quillfield-sync.so needs (removed):\n  ${missing}")
  endif()
else()
  message(FATAL_ERROR "give MODULE or PROGRAM")
endif()
