# Build settings compiled into the host and the web client.
set(QUORVANE_SERVER_ORIGIN "http://127.0.0.1:8080" CACHE STRING
    "Origin of the communication server (scheme://host[:port], no path)")
option(QUORVANE_RELEASE "Release build: the server origin must be HTTPS" OFF)
set(QUORVANE_UPDATER_PUBKEY "" CACHE STRING
    "Updater minisign public-key document (Base64, 152 characters)")

if(NOT QUORVANE_SERVER_ORIGIN MATCHES "^https?://[^/]+$")
  message(FATAL_ERROR "QUORVANE_SERVER_ORIGIN must look like scheme://host[:port]: ${QUORVANE_SERVER_ORIGIN}")
endif()
if(QUORVANE_RELEASE AND NOT QUORVANE_SERVER_ORIGIN MATCHES "^https://")
  message(FATAL_ERROR "a release build needs an HTTPS server origin, got ${QUORVANE_SERVER_ORIGIN}")
endif()
