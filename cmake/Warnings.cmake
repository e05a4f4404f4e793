add_library(orvel_warnings INTERFACE)
target_compile_options(orvel_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local
                       -Wnon-virtual-dtor -Wcast-qual -Wformat=2 -Wimplicit-fallthrough)
if(ORVEL_WERROR)
  target_compile_options(orvel_warnings INTERFACE -Werror)
endif()
if(ORVEL_SANITIZE)
  # The vptr check is left out: WebKit's JavaScriptCore is C++ built without it, and its own
  # shared_ptr control blocks, released through the instrumented libstdc++ code in our binaries,
  # fail the check although nothing is wrong.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
