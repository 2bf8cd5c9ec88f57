# The app information file, app-info.json: what this build knows about the outside services
# Velmo talks to (addresses, the application's own client identifiers). The program reads it
# at run time (src/platform/AppInfo.h); VELMO_APP_INFO=<file> replaces it. Each value comes
# from a cache variable, so a packager sets them with -D... at configure time. Real client
# values never belong in the repository: the defaults leave the clients empty, and a feature
# without its client says so to the user.
#
# To add a key: a cache variable below and one velmo_app_info_string() or
# velmo_app_info_bool() line in velmo_write_app_info().

set(VELMO_GOOGLE_CLIENT_ID "" CACHE STRING
  "Velmo's Google OAuth client identifier (a Desktop app client); empty: Calendar asks the user for one")
set(VELMO_GOOGLE_CLIENT_SECRET "" CACHE STRING "The secret of that Google OAuth client, if it has one")
set(VELMO_GOOGLE_AUTHORIZATION_URL "https://accounts.google.com/o/oauth2/v2/auth" CACHE STRING
  "Google's OAuth authorisation endpoint")
set(VELMO_GOOGLE_TOKEN_URL "https://oauth2.googleapis.com/token" CACHE STRING "Google's OAuth token endpoint")
set(VELMO_GOOGLE_API_URL "https://www.googleapis.com/calendar/v3" CACHE STRING
  "The Google Calendar API root that request paths are appended to")
set(VELMO_GOOGLE_CALENDAR_WEB_URL "https://calendar.google.com" CACHE STRING "Google Calendar's web host")
set(VELMO_GOOGLE_WEB_URL "https://www.google.com" CACHE STRING "Google's main web host")
option(VELMO_SHARED_AI_ENABLED "Draft tasks through Velmo's shared AI service instead of the user's OpenAI key" OFF)
set(VELMO_SHARED_AI_URL "" CACHE STRING "The shared AI service's https address; empty: the shared service refuses")
set(VELMO_OPENAI_URL "https://api.openai.com" CACHE STRING "The OpenAI API root that /v1/responses is appended to")

set(VELMO_CLOUD_URL "" CACHE STRING
  "The hosted cloud backend's base address (https, on the provider's project domain); empty: no cloud sync")
set(VELMO_CLOUD_PUBLISHABLE_KEY "" CACHE STRING "The cloud backend's publishable (client) key")

function(velmo_app_info_string key value)
  if(value STREQUAL "")
    return()
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set_property(GLOBAL APPEND PROPERTY VELMO_APP_INFO_ENTRIES "  \"${key}\": \"${value}\"")
endfunction()

function(velmo_app_info_bool key value)
  if(value)
    set_property(GLOBAL APPEND PROPERTY VELMO_APP_INFO_ENTRIES "  \"${key}\": true")
  else()
    set_property(GLOBAL APPEND PROPERTY VELMO_APP_INFO_ENTRIES "  \"${key}\": false")
  endif()
endfunction()

# Writes the file next to `target` (the build tree's program finds it there) and installs it
# into <datadir>/velmo.
function(velmo_write_app_info target)
  velmo_app_info_string(VelmoGoogleClientID "${VELMO_GOOGLE_CLIENT_ID}")
  velmo_app_info_string(VelmoGoogleClientSecret "${VELMO_GOOGLE_CLIENT_SECRET}")
  velmo_app_info_string(VelmoGoogleAuthorizationURL "${VELMO_GOOGLE_AUTHORIZATION_URL}")
  velmo_app_info_string(VelmoGoogleTokenURL "${VELMO_GOOGLE_TOKEN_URL}")
  velmo_app_info_string(VelmoGoogleAPIURL "${VELMO_GOOGLE_API_URL}")
  velmo_app_info_string(VelmoGoogleCalendarWebURL "${VELMO_GOOGLE_CALENDAR_WEB_URL}")
  velmo_app_info_string(VelmoGoogleWebURL "${VELMO_GOOGLE_WEB_URL}")
  velmo_app_info_bool(VelmoSharedAIEnabled "${VELMO_SHARED_AI_ENABLED}")
  velmo_app_info_string(VelmoSharedAIURL "${VELMO_SHARED_AI_URL}")
  velmo_app_info_string(VelmoOpenAIURL "${VELMO_OPENAI_URL}")
  velmo_app_info_string(VelmoCloudURL "${VELMO_CLOUD_URL}")
  velmo_app_info_string(VelmoCloudPublishableKey "${VELMO_CLOUD_PUBLISHABLE_KEY}")
  velmo_app_info_string(VelmoWebsiteURL "${VELMO_WEBSITE_URL}")

  get_property(entries GLOBAL PROPERTY VELMO_APP_INFO_ENTRIES)
  list(JOIN entries ",\n" body)
  set(text "{\n${body}\n}\n")
  file(WRITE "${CMAKE_BINARY_DIR}/app-info.json.in" "${text}")
  file(GENERATE OUTPUT "$<TARGET_FILE_DIR:${target}>/app-info.json"
    INPUT "${CMAKE_BINARY_DIR}/app-info.json.in")
  install(FILES "${CMAKE_BINARY_DIR}/app-info.json.in" DESTINATION "${CMAKE_INSTALL_DATADIR}/velmo"
    RENAME app-info.json)
endfunction()
