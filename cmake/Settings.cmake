# Build settings. The defaults sit on the reserved domain orvel.example; a real build names the
# platform's hosts, and the test build uses hosts under the reserved .test domain.
set(ORVEL_PLATFORM_ORIGIN "https://app.orvel.example" CACHE STRING
    "https origin of the platform's app server (no path, no trailing slash)")
set(ORVEL_PLATFORM_DOMAIN "orvel.example" CACHE STRING
    "the platform's domain; every https subdomain of it may call page commands")
set(ORVEL_SECOND_ORIGIN "https://www.orvel.example" CACHE STRING
    "a second named https host of the platform domain that may call page commands")
set(ORVEL_SIGNIN_SERVICE_ID "example.orvel.desktop.signin" CACHE STRING
    "credential-store service shared by every desktop app of the platform")
set(ORVEL_APP_IDENTIFIER "example.orvel.desktop.analytics" CACHE STRING
    "reverse-domain application identifier, ending in .desktop.analytics")

set(ORVEL_UPDATE_PUBLIC_KEY "" CACHE STRING
    "the platform's Ed25519 update key: the 32 raw bytes of the public key in standard base64 (44 characters); empty refuses every installer")

foreach(origin ORVEL_PLATFORM_ORIGIN ORVEL_SECOND_ORIGIN)
  if(NOT ${origin} MATCHES "^https://[^/:?#]+$")
    message(FATAL_ERROR "${origin} must be https:// followed by a host alone, got '${${origin}}'")
  endif()
endforeach()
# The domain is written into the panel page script as a string, so it must be a bare host name.
if(NOT ORVEL_PLATFORM_DOMAIN MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
  message(FATAL_ERROR "ORVEL_PLATFORM_DOMAIN must be a host name, got '${ORVEL_PLATFORM_DOMAIN}'")
endif()
if(NOT ORVEL_UPDATE_PUBLIC_KEY STREQUAL "" AND
   NOT ORVEL_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$")
  message(FATAL_ERROR "ORVEL_UPDATE_PUBLIC_KEY must be 32 bytes in standard base64, as printed by "
                      "'openssl pkey -pubout -outform DER | tail -c 32 | base64'")
endif()
string(LENGTH "${ORVEL_UPDATE_PUBLIC_KEY}" orvel_update_key_length)
if(NOT orvel_update_key_length EQUAL 0 AND NOT orvel_update_key_length EQUAL 44)
  message(FATAL_ERROR "ORVEL_UPDATE_PUBLIC_KEY must be 44 characters of base64, got ${orvel_update_key_length}")
endif()
if(NOT ORVEL_APP_IDENTIFIER MATCHES "\\.desktop\\.analytics$")
  message(FATAL_ERROR "ORVEL_APP_IDENTIFIER must end in .desktop.analytics")
endif()

if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "the project version must have four numbers (the fourth is the panel's), got '${PROJECT_VERSION}'")
endif()
set(ORVEL_APP_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(ORVEL_PANEL_VERSION ${PROJECT_VERSION})

# The program's name: the executable, the desktop entry's file and icon names, and the X window's
# WM_CLASS, which GTK takes from the program name (instance as it is, class with its first letter
# in upper case). Docks match a window to its desktop entry by these, so they must agree.
set(ORVEL_PROGRAM_NAME orvel-analytics)
string(SUBSTRING ${ORVEL_PROGRAM_NAME} 0 1 first)
string(SUBSTRING ${ORVEL_PROGRAM_NAME} 1 -1 rest)
string(TOUPPER ${first} first)
set(ORVEL_WM_CLASS ${first}${rest})

set(ORVEL_SETTINGS_DIR ${CMAKE_BINARY_DIR}/generated)
orvel_configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in ${ORVEL_SETTINGS_DIR}/orvel/settings.h)
add_library(orvel_settings INTERFACE)
target_include_directories(orvel_settings INTERFACE ${ORVEL_SETTINGS_DIR})
