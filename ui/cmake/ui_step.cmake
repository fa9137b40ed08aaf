# One step of the UI build, run with cmake -P:
#   STEP=deps    npm ci when node_modules is missing or the lockfile changed
#   STEP=export  expo export --platform web into DIST
# Both take a lock in the project folder, since several build folders share
# its node_modules.
file(LOCK ${UI_DIR}/.build.lock GUARD PROCESS TIMEOUT 900)

if(STEP STREQUAL "deps")
  get_filename_component(stamp_dir ${STAMP} DIRECTORY)
  file(MAKE_DIRECTORY ${stamp_dir})
  file(SHA256 ${UI_DIR}/package-lock.json lock_hash)
  set(installed_hash "")
  if(EXISTS ${UI_DIR}/node_modules/.zuvo-lock-hash)
    file(READ ${UI_DIR}/node_modules/.zuvo-lock-hash installed_hash)
  endif()
  if(NOT IS_DIRECTORY ${UI_DIR}/node_modules OR NOT installed_hash STREQUAL lock_hash)
    message(STATUS "npm ci in ${UI_DIR}")
    execute_process(
      COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
      WORKING_DIRECTORY ${UI_DIR}
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "npm ci failed (${rc})")
    endif()
    file(WRITE ${UI_DIR}/node_modules/.zuvo-lock-hash ${lock_hash})
    file(TOUCH ${STAMP})
  elseif(NOT EXISTS ${STAMP})
    file(TOUCH ${STAMP})
  endif()
elseif(STEP STREQUAL "export")
  file(REMOVE_RECURSE ${DIST})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env CI=1 EXPO_NO_TELEMETRY=1 EXPO_OFFLINE=1 NODE_ENV=production
            ${NODE} node_modules/expo/bin/cli export --platform web --output-dir ${DIST}
    WORKING_DIRECTORY ${UI_DIR}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "expo export failed (${rc})")
  endif()
else()
  message(FATAL_ERROR "unknown step ${STEP}")
endif()
